// CE2XPageStyleParser: CSS text (a linked sheet, a style element, a style attribute, the book's
// default sheet) into style records registered with the book with their selectors, and
// @font-face rules into the book's fonts. Values go through the shared keyword registry.
#pragma once
#include "engine/epub/CE2XPageParserKey.h"
#include "engine/epub/EKCSSRecords.h"
#include "engine/epub/EKResult.h"

#include <vector>

class CEKBaseBook;
class COCFContainer;

/// One simple selector while a selector is split: its text and the combinator after it.
struct __EKCSSSTRREFWITHFUNC {
  int combinator = 0;
  EKCSSREF range;
};

class CE2XPageStyleParser {
 public:
  CE2XPageStyleParser() = default;
  virtual ~CE2XPageStyleParser() = default;
  CE2XPageStyleParser(const CE2XPageStyleParser&) = delete;
  CE2XPageStyleParser& operator=(const CE2XPageStyleParser&) = delete;

  /// A linked sheet of the container. Imports found go to pending (null: none are followed)
  /// and to the record's imports. The record is marked parsed whatever the result, so a sheet
  /// importing itself is read once.
  long Parse(COCFContainer* container, __EKCSSINCLUDEDATA* record, CEKBaseBook* book,
             std::vector<__EKCSSINCLUDEDATA*>* pending);
  /// CSS held in memory (the default sheet, base path "@DefaultCSS", id 0). Never imports.
  long Parse(const CUnicodeString& css, const CUnicodeString& basePath, long sourceId,
             CEKBaseBook* book);

  /// Settings for a caller-driven DoParse (style elements and attributes). text and basePath
  /// are borrowed until ClearSettings.
  void SetSettings(CEKBaseBook* book, long sourceId, const wchar_t* text,
                   const CUnicodeString* basePath, __EKCSSINCLUDEDATA* record = nullptr,
                   std::vector<__EKCSSINCLUDEDATA*>* pending = nullptr);
  void ClearSettings();
  /// Runs the tokenizer over the settings: 0, or EKR_CSS_NOTEXT.
  long DoParse();

  /// The sheet's bytes as text: a UTF-16 byte-order mark (either order) selects UTF-16, else
  /// UTF-8; a leading mark is dropped. 0, or EKR_CSS_DECODE.
  static long DecodeSheet(const unsigned char* bytes, long long length, CUnicodeString& out);

  // Steps of the parse, public for the page parser and tests.
  void ParseCSSPseudoClass(const wchar_t*& cursor, EKCSSREF& token);
  void ParseAndSaveCurCSS(unsigned ruleIndex);
  void ParseAndSaveCurFontFace();
  void ParseCSSClassName(const EKCSSREF& selector, std::vector<__EKBASECSSADDVAL>& out) const;
  void GetCSSFuncStrVec(std::vector<__EKCSSSTRREFWITHFUNC>& out, const EKCSSREF& selector) const;
  void AddSrcUrl(CEKBaseBook* book, const CUnicodeString& text, const CUnicodeString& basePath,
                 std::vector<CUnicodeString>& urls, std::vector<const __EKEPUBMANIFEST*>& manifests,
                 long mediaKind);
  bool SetImage(const EKCSSREF& value, CUnicodeString* path, const __EKEPUBMANIFEST** manifest);
  bool SetBackground(__EKCSSBACKGROUNDINFO* bg, const EKCSSREF& value);
  bool SetBackgroundPos(__EKCSSBACKGROUNDINFO* bg, const EKCSSREF& value);
  void SetListStyle(__EKCSSLISTINFO* list, const EKCSSREF& value);
  static bool TrimSpaceForWord(EKCSSREF& range) {
    return CE2XPageParserKey::TrimSpaceForWord(range);
  }

 private:
  struct Declaration {
    EKCSSREF name{nullptr, nullptr};
    EKCSSREF value{nullptr, nullptr};
    bool important = false;  // "! important" followed the value
  };
  const CE2XPageParserKey* Key() const;
  void StoreDeclaration(__EKCSSSTYLE& style, long property, const EKCSSREF& value);
  // Skips from p (on a '{') past its matching '}'; answers the position after it.
  static const wchar_t* SkipBlock(const wchar_t* p);
  static bool MediaListApplies(const EKCSSREF& list);

  __EKCSSINCLUDEDATA* m_includeRecord = nullptr;
  CEKBaseBook* m_book = nullptr;
  long m_sourceId = 0;
  const wchar_t* m_text = nullptr;
  const CUnicodeString* m_basePath = nullptr;
  unsigned m_state = 0;
  std::vector<__EKCSSINCLUDEDATA*>* m_pendingIncludes = nullptr;
  EKCSSREF m_selectorRange{nullptr, nullptr};
  std::vector<Declaration> m_declarations;
  COCFContainer* m_container = nullptr;  // where url() files are looked up; borrowed
};
