// Book records of the older book store: a book file on the device (`BookInfo`), one that came
// from the e-book platform and hears its download progress (`BookInfoDownloaded`), and the
// full row of a book (`BookBaseFullInfo`). Data only; the store fills them and writes them back.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "libs/tools/qxdatetime.h"
#include "platform/foundation/notificationcenter.h"

/// Records are not copied: a downloaded book's subscription and the progress observer
/// belong to one object.
class BookInfo {
 public:
  BookInfo() = default;
  explicit BookInfo(const std::string& path) : path_(path) {}  // initWithPath:
  virtual ~BookInfo();
  BookInfo(const BookInfo&) = delete;
  BookInfo& operator=(const BookInfo&) = delete;

  int order() const { return order_; }
  void setOrder(int v) { order_ = v; }
  const std::optional<std::string>& path() const { return path_; }
  void setPath(std::optional<std::string> v) { path_ = std::move(v); }
  const std::optional<std::string>& relativePath() const { return relativePath_; }
  void setRelativePath(std::optional<std::string> v) { relativePath_ = std::move(v); }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> v) { title_ = std::move(v); }
  const std::optional<std::string>& author() const { return author_; }
  void setAuthor(std::optional<std::string> v) { author_ = std::move(v); }
  const std::optional<std::string>& coverPath() const { return coverPath_; }
  void setCoverPath(std::optional<std::string> v) { coverPath_ = std::move(v); }
  int classifier() const { return classifier_; }
  void setClassifier(int v) { classifier_ = v; }
  const std::optional<int>& totalNo() const { return totalNo_; }
  void setTotalNo(std::optional<int> v) { totalNo_ = v; }
  const std::optional<std::string>& identifer() const { return identifer_; }
  void setIdentifer(std::optional<std::string> v) { identifer_ = std::move(v); }
  const std::optional<std::string>& publisher() const { return publisher_; }
  void setPublisher(std::optional<std::string> v) { publisher_ = std::move(v); }
  bool isDownloading() const { return isDownloading_; }
  void setIsDownloading(bool v) { isDownloading_ = v; }
  bool isDownloadFile() const { return isDownloadFile_; }
  void setIsDownloadFile(bool v) { isDownloadFile_ = v; }
  int groupIndex() const { return groupIndex_; }
  void setGroupIndex(int v) { groupIndex_ = v; }

  float progress() const { return progress_; }
  /// Tells the observer of "progress", if any, after the change.
  void setProgress(float v);
  /// The one object observing "progress" (not owned); a second call replaces the first.
  /// The observation ends when the record goes.
  const void* observer() const { return observer_; }
  void setObserver(const void* observer, std::function<void(float)> onChange);

  /// The notice's attached value ("object" of its user info), a number as text.
  void updateDownloadProgress(const qx::Notification& notification);

 private:
  int order_ = 0;
  std::optional<std::string> path_;
  std::optional<std::string> relativePath_;
  std::optional<std::string> title_;
  std::optional<std::string> author_;
  std::optional<std::string> coverPath_;
  int classifier_ = 0;
  std::optional<int> totalNo_;
  std::optional<std::string> identifer_;
  std::optional<std::string> publisher_;
  bool isDownloading_ = false;
  bool isDownloadFile_ = false;
  int groupIndex_ = 0;
  float progress_ = 0;
  const void* observer_ = nullptr;
  std::function<void(float)> onProgress_;
};

/// Listens, from construction until it goes, for the notices named after its file's name
/// without extension, posted by anyone.
class BookInfoDownloaded : public BookInfo {
 public:
  explicit BookInfoDownloaded(const std::string& path);
  ~BookInfoDownloaded() override;

  /// The notice name a book file's progress comes under: its last component, extension cut.
  static std::string progressNotificationName(const std::string& path);

  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> v) { identifier_ = std::move(v); }

 private:
  std::optional<std::string> identifier_;
};

class BookBaseFullInfo : public BookInfo {
 public:
  BookBaseFullInfo() = default;
  /// The format comes from the path's extension.
  explicit BookBaseFullInfo(const std::string& path);

  /// "KTVF", "PDF", "TXT" or "EPUB" for the extension in any case; nothing for any other.
  static std::optional<std::string> formatOfPath(const std::string& path);

  /// Fills this record from `source` (see the store's row rules); nothing changes without a
  /// source or without its path.
  void setBookInfo(const BookInfo* source);

  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> v) { identifier_ = std::move(v); }
  const std::optional<std::string>& format() const { return format_; }
  void setFormat(std::optional<std::string> v) { format_ = std::move(v); }
  const std::optional<std::string>& publisherDate() const { return publisherDate_; }
  void setPublisherDate(std::optional<std::string> v) { publisherDate_ = std::move(v); }
  const std::optional<QXDateTime>& date() const { return date_; }
  void setDate(std::optional<QXDateTime> v) { date_ = v; }
  long long fileSize() const { return fileSize_; }
  void setFileSize(long long v) { fileSize_ = v; }
  int groupID() const { return groupID_; }
  void setGroupID(int v) { groupID_ = v; }

 private:
  void setFormatFromPath(const std::string& path);

  std::optional<std::string> identifier_;
  std::optional<std::string> format_;
  std::optional<std::string> publisherDate_;
  std::optional<QXDateTime> date_;
  long long fileSize_ = 0;
  int groupID_ = 0;
};
