// Plain records of the older book store: a book's page-crop setting (also made by the reading
// screens' page-crop editor), a piece of text on a page, a download row and a reading position.
#pragma once
#include <any>
#include <optional>
#include <string>
#include <vector>

#include "libs/tools/qxdatetime.h"

/// A rectangle in the page's own coordinates.
struct BookRect {
  float x = 0, y = 0, width = 0, height = 0;
  // Compares the floats exactly, without tolerance, so rectangles that differ by a rounding step
  // count as different.
  bool operator==(const BookRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Type, parity and rectangles are stored independently. Switching the type to 0 and back to 2
// therefore finds the same rectangles again.
class BookCropsInfo {
 public:
  /// 0 the whole page, 1 automatic margins, 2 the rectangles below.
  int eCropsType() const { return eCropsType_; }
  // Takes any number as it is; keeping to the three listed types is up to the caller.
  void setECropsType(int v) { eCropsType_ = v; }
  /// Off: `rcCropsOdd` applies to every page.
  bool isParityEnabled() const { return isParityEnabled_; }
  void setIsParityEnabled(bool v) { isParityEnabled_ = v; }
  const BookRect& rcCropsOdd() const { return rcCropsOdd_; }
  void setRcCropsOdd(const BookRect& v) { rcCropsOdd_ = v; }
  const BookRect& rcCropsEven() const { return rcCropsEven_; }
  void setRcCropsEven(const BookRect& v) { rcCropsEven_ = v; }
  /// The rectangle that crops page `pageNo` (1 is odd).
  const BookRect& rectForPage(int pageNo) const {
    // With parity on, page 4 takes the even rectangle and page 3 the odd one; with it off, both
    // take the odd one. Page 0 would count as even. The crop type plays no part here, so a caller
    // has to check it separately.
    return isParityEnabled_ && pageNo % 2 == 0 ? rcCropsEven_ : rcCropsOdd_;
  }

 private:
  int eCropsType_ = 0;
  bool isParityEnabled_ = false;
  BookRect rcCropsOdd_;
  BookRect rcCropsEven_;
};

class TextInfo {
 public:
  // Hands out the list itself, not a copy: a caller can change it in place, and a reference to an
  // element is lost once the list is replaced or grows beyond its capacity.
  std::vector<BookRect>& textRectArray() { return textRectArray_; }
  void setTextRectArray(std::vector<BookRect> v) { textRectArray_ = std::move(v); }
  const std::optional<std::string>& strContent() const { return strContent_; }
  void setStrContent(std::optional<std::string> v) { strContent_ = std::move(v); }
  // The value carries its own type. A reader must any_cast to exactly the type that was stored,
  // and an empty value means nothing was set.
  const std::any& refContent() const { return refContent_; }
  void setRefContent(std::any v) { refContent_ = std::move(v); }
  std::vector<BookRect>& srcRectArray() { return srcRectArray_; }
  void setSrcRectArray(std::vector<BookRect> v) { srcRectArray_ = std::move(v); }

 private:
  std::vector<BookRect> textRectArray_;
  std::optional<std::string> strContent_;
  std::any refContent_;
  std::vector<BookRect> srcRectArray_;
};

class BookDownloadingInfo {
 public:
  /// For an insert, the book's platform identifier; read back and for an update, its
  /// FileID in decimal digits.
  const std::optional<std::string>& fileID() const { return fileID_; }
  // Nothing in the record tells which of the two meanings the text has, so set it to suit the
  // operation that follows.
  void setFileID(std::optional<std::string> v) { fileID_ = std::move(v); }
  int eStatus() const { return eStatus_; }
  void setEStatus(int v) { eStatus_ = v; }
  float process() const { return process_; }
  // Stored without clamping or any link to the status; a caller that changes one sets the other
  // itself.
  void setProcess(float v) { process_ = v; }
  const std::optional<std::string>& strURL() const { return strURL_; }
  void setStrURL(std::optional<std::string> v) { strURL_ = std::move(v); }
  int nNetFlag() const { return nNetFlag_; }
  void setNNetFlag(int v) { nNetFlag_ = v; }

 private:
  std::optional<std::string> fileID_;
  int eStatus_ = 0;
  float process_ = 0;
  std::optional<std::string> strURL_;
  int nNetFlag_ = 0;
};

// The position fields are optional so that a value never recorded stays distinct from a real 0,
// such as page index 0 or paragraph 0. A reader has to test them before use.
class BookHistoryInfo {
 public:
  const std::optional<std::string>& path() const { return path_; }
  void setPath(std::optional<std::string> v) { path_ = std::move(v); }
  const std::optional<int>& readingMode() const { return readingMode_; }
  void setReadingMode(std::optional<int> v) { readingMode_ = v; }
  const std::optional<int>& curPageNo() const { return curPageNo_; }
  void setCurPageNo(std::optional<int> v) { curPageNo_ = v; }
  const std::optional<int>& reflowStartParaIndex() const { return reflowStartParaIndex_; }
  void setReflowStartParaIndex(std::optional<int> v) { reflowStartParaIndex_ = v; }
  const std::optional<int>& reflowStartElemIndex() const { return reflowStartElemIndex_; }
  void setReflowStartElemIndex(std::optional<int> v) { reflowStartElemIndex_ = v; }
  const std::optional<float>& reflowScale() const { return reflowScale_; }
  void setReflowScale(std::optional<float> v) { reflowScale_ = v; }
  const std::optional<float>& fixedScale() const { return fixedScale_; }
  void setFixedScale(std::optional<float> v) { fixedScale_ = v; }
  const std::optional<QXDateTime>& date() const { return date_; }
  void setDate(std::optional<QXDateTime> v) { date_ = v; }
  // Unlike the fields above it is not optional, so an unset value and the very start of a book
  // both read as 0.
  float readingProcess() const { return readingProcess_; }
  void setReadingProcess(float v) { readingProcess_ = v; }

 private:
  std::optional<std::string> path_;
  std::optional<int> readingMode_;
  std::optional<int> curPageNo_;
  std::optional<int> reflowStartParaIndex_;
  std::optional<int> reflowStartElemIndex_;
  std::optional<float> reflowScale_;
  std::optional<float> fixedScale_;
  std::optional<QXDateTime> date_;
  // Starts at 0 because a plain float would otherwise be indeterminate in a new record.
  float readingProcess_ = 0;
};
