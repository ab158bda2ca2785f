// CEKBaseBook: the book model of one open EPUB file. It owns the container and the converters
// over it, reads the package files once, parses and releases chapters, hands out package files,
// resolves links, issues book-wide ids, and keeps the style registry: every sheet's rules by
// selector, the combined styles of elements and the inherited styles of pieces.
#pragma once
#include "engine/base/DKFile.h"
#include "engine/epub/EKCSSRecords.h"
#include "engine/epub/EKCSSStyle.h"
#include "engine/epub/EKPackageRecords.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/epub/EKResult.h"

#include <list>
#include <map>
#include <memory>

class COCFContainer;
class CE2XPageParserKey;
class CE2XPageStyleParser;
class CEKBaseBook;

/// Metadata kinds; entry k of the book information is the text of kind k.
enum : int {
  EK_META_TITLE = 1, EK_META_LANGUAGE, EK_META_SUBJECT, EK_META_CREATOR, EK_META_AUTHOR,
  EK_META_PUBLISHER, EK_META_IDENTIFIER, EK_META_UNUSED8, EK_META_UNUSED9,
  EK_META_DESCRIPTION, EK_META_COVERAGE, EK_META_SOURCE, EK_META_DATE, EK_META_RIGHTS,
  EK_META_CONTRIBUTOR, EK_META_TYPE, EK_META_FORMAT, EK_META_RELATION, EK_META_BUILDER,
  EK_META_BUILDERVERSION,
  EK_META_COUNT = 21,  // index 0 stays empty
};

/// The metadata the book hands out: entry k is the text of kind k + 1, or null. Not owned.
struct __EKBOOKINFO {
  const wchar_t* texts[EK_META_COUNT - 1] = {};
};

/// One selector of one rule, as the registry keeps it.
struct __EKBASECSSVAL {
  long sheetId = 0;  // 0: the default sheet
  unsigned long order = 0;
  std::vector<__EKBASECSSADDVALITEM> chain;  // nearest first
  __EKCSSSTYLE* style = nullptr;             // lent by the styles-by-id map
};
typedef std::vector<__EKBASECSSVAL> EKCSSRuleVec;
typedef std::list<std::pair<long long, __EKCSSSTYLE*>> EKCSSMatchList;

/// What turns a chapter's XHTML into page data. Parse answers 0 or an error, DKR_FAILED for
/// a failure of its own.
class IEKPageParser {
 public:
  virtual ~IEKPageParser() = default;
  virtual long Parse(COCFContainer* container, const CUnicodeString& href, CEKBaseBook* book,
                     __EKHTMLPAGE* page) = 0;
};

class CEKBaseBook {
 public:
  /// A book with no container of its own (the readers and the registry still work; files and
  /// the basic-info parse answer their no-container results).
  CEKBaseBook();
  /// The container of path, extracting into workDir (null or empty: the engine's temporary
  /// folder). Nothing is read until ParseBasicInfo.
  CEKBaseBook(const wchar_t* path, const wchar_t* workDir);
  virtual ~CEKBaseBook();
  CEKBaseBook(const CEKBaseBook&) = delete;
  CEKBaseBook& operator=(const CEKBaseBook&) = delete;

  // --- Process-wide part ---
  /// Makes the keyword registry, the blank and the default style once; true when all exist.
  static bool Init();
  static void UnInit();
  static void SetDefaultCSS();
  /// The default sheet's text.
  static const char* const EK_DEFAULT_CSSDEF;

  static long m_nsInitStatus;                 // 0 never, 1 made, -1 failed
  static std::unique_ptr<CE2XPageParserKey> m_psPageParserKey;
  static std::unique_ptr<__EKCSSSTYLE> m_psBlankStyle;
  static std::unique_ptr<__EKCSSSTYLE> m_psDefaultStyle;

  // --- Package ---
  /// Reads container.xml, the OPF and the NCX once, then the default sheet. 0; 7202 on every
  /// call after a failed one.
  long ParseBasicInfo();
  /// Rebuilds the metadata record from the texts; the book owns it.
  __EKBOOKINFO* InitBookInfoContnet();
  const __EKBOOKINFO* GetBookInfo() const { return m_pBookInfo.get(); }
  long GetStatus() const { return m_lStatus; }

  /// Reads the package files through a container the caller owns (tests, tools). 0, or the
  /// container or OPF reader's failure; a missing or broken NCX is no failure (ncxResult gets
  /// its result, -1 when the OPF names none).
  long ReadPackageFiles(COCFContainer* container, long* ncxResult = nullptr);

  // --- Chapters ---
  long GetChapterCount() const { return static_cast<long>(chapters.size()); }
  long ParseChapter(long chapter);
  long ParsePageData(__EKHTMLPAGE* page);
  void ReleaseChapter(long chapter);
  /// Installs the chapter converter (the book owns it).
  void SetPageParser(std::unique_ptr<IEKPageParser> parser) { m_pPageParser = std::move(parser); }
  /// A page the running page parse wants parsed as well (frames).
  void AddPendingPage(__EKHTMLPAGE* page) { m_pendingPages.push_back(page); }

  // --- Files ---
  /// The path of a temporary file holding the entry; the container names it and deletes it
  /// when the book closes. The same entry extracted twice gives the same file.
  long ExtractFile(const wchar_t* path, const wchar_t*& file);
  /// The entry read whole (within the reader ceiling), its type the text after the last ".";
  /// the caller frees it with ReleaseFileInfo. Null on any failure.
  __DKFILEINFO* GetFileInfo(const wchar_t* path);
  static void ReleaseFileInfo(__DKFILEINFO* info);
  long GetPageFileSize(long chapter, long& size);

  // --- Links and ids ---
  /// Completes a link target from its href: the item of the href before the first "#",
  /// and the anchor after it.
  void MapHrefToManifest(__EKHTMLHREFINFO& info) const;
  void MapHrefToManifest(__EKHTMLHREFINFO* info) const {
    if (info) MapHrefToManifest(*info);
  }
  __EKEPUBMANIFEST* FindById(const CUnicodeString& id) const;
  __EKEPUBMANIFEST* FindByHref(const CUnicodeString& href) const;
  /// The text of a metadata kind, or null.
  const wchar_t* GetInfo(int kind) const;
  long GenerateID() { return m_idGenerator.Next(); }

  // --- Style registry ---
  /// Registers a rule under each of its selectors; true when the book keeps the style itself
  /// (else it was merged into rules already there, or had no selector, and is freed).
  bool AddBasicStyle(std::unique_ptr<__EKCSSSTYLE> style,
                     const std::vector<__EKBASECSSADDVAL>& selectors,
                     long sheetId, unsigned long order);
  void AddStyleRef(EKCSSRuleVec& rules, __EKCSSSTYLE* style, const __EKBASECSSADDVAL& selector,
                   long sheetId, unsigned long order, unsigned& taken);
  void AddCopyOrMergeStyle(__EKCSSSTYLE* style, __EKCSSSTYLE*& target, unsigned& taken);
  /// The combined style of the innermost open element, or the blank style.
  const __EKCSSSTYLE* FindBasicStyleRef(const std::vector<__EKPAGEPARSERTAGINFO*>& open,
                                        const std::vector<long>& sheets);
  void FindExactStyle(const EKCSSRuleVec& rules, EKCSSMatchList& matches,
                      EKCSSMatchList::iterator& insertAt,
                      const std::vector<__EKPAGEPARSERTAGINFO*>& open,
                      const std::vector<long>& sheets) const;
  /// The style of a piece from its open elements' style ids (outermost first); null when
  /// none of them is known.
  __EKCSSSTYLE* FindOrAddPageRefStyle(const std::vector<long>& ids, short flags,
                                      bool inheritedOnly);
  /// Enters each family of the font record into the fonts, with the variant that fits its
  /// style and weight; files, when given, become that variant's font files.
  void AddFontInfo(__EKCSSFONTINFO* font, const std::vector<const __EKEPUBMANIFEST*>* files,
                   bool first);
  /// The record of a style sheet path (exact), made with a new id when missing (isNew true).
  __EKCSSINCLUDEDATA* FindOrAddStyleFileRel(const CUnicodeString& path, bool& isNew);
  /// The style registered under an id, or null.
  __EKCSSSTYLE* FindStyleById(long id) const;
  /// How many rule records the registry holds, and page-style cache hits so far.
  size_t RuleCount() const;
  size_t PageRefCacheHits() const { return m_pageRefHits; }
  size_t PageRefStyleCount() const { return m_pageRefStyles.size(); }

  // The package model; the readers fill it, the rest of the kit reads it.
  std::vector<CUnicodeString> rootFiles;
  std::vector<std::unique_ptr<__EKEPUBMANIFEST>> manifest;  // in document order
  std::map<CUnicodeString, __EKEPUBMANIFEST*, CompareWString> hrefMap;
  std::map<CUnicodeString, __EKEPUBMANIFEST*, CompareWString> idMap;  // first item per id
  std::map<CUnicodeString, std::unique_ptr<__EKHTMLPAGE>, CompareWString> pageMap;
  std::vector<__EKHTMLPAGE*> chapters;  // spine order; a page named twice stands twice
  std::vector<std::unique_ptr<__EKEPUBTOC>> guide;  // guide references and tour sites
  std::vector<std::unique_ptr<__EKNCXPOINT>> navPoints;  // top level
  std::unique_ptr<CUnicodeString> info[EK_META_COUNT];
  /// Image ids of the images pages use, by href.
  std::map<CUnicodeString, std::pair<long, const __EKEPUBMANIFEST*>, CompareWString> imageMap;
  const __EKEPUBMANIFEST* navFile = nullptr;
  const __EKEPUBMANIFEST* guideCoverImage = nullptr;
  const __EKEPUBMANIFEST* guideCoverPage = nullptr;
  const __EKEPUBMANIFEST* metaCover = nullptr;
  const __EKEPUBMANIFEST* idCoverPage = nullptr;
  const __EKEPUBMANIFEST* idCoverImage = nullptr;

  /// A registration as the CSS parser made it, kept only while keepRegistrationLog is set
  /// (dumps and tools): the style as given, before any merge.
  struct BasicStyle {
    long sheetId = 0;
    unsigned long order = 0;
    std::vector<__EKBASECSSADDVAL> selectors;
    std::unique_ptr<__EKCSSSTYLE> style;
  };
  bool keepRegistrationLog = false;
  std::vector<BasicStyle> basicStyles;

  COCFContainer* container = nullptr;  // the book's own, or borrowed by ReadPackageFiles
  std::map<CUnicodeString, std::unique_ptr<__EKCSSFONT>, CompareWString> fonts;
  std::map<CUnicodeString, std::unique_ptr<__EKCSSINCLUDEDATA>, CompareWString> styleFiles;

 private:
  struct SelectorRules {
    EKCSSRuleVec untagged;
    std::map<long, EKCSSRuleVec> byTag;
  };
  struct IdVecLess {
    bool operator()(const std::vector<long>& a, const std::vector<long>& b) const {
      return EKCompareCSSIDVec()(&a, &b);
    }
  };
  void FreePageData(__EKHTMLPAGE* page);
  long ReadPackage(COCFContainer* c);

  std::unique_ptr<COCFContainer> m_ownedContainer;
  std::unique_ptr<IEKPageParser> m_pPageParser;
  std::unique_ptr<CE2XPageStyleParser> m_pStyleParser;
  CUnicodeString m_strPath;
  long m_lStatus = -1;
  std::unique_ptr<__EKBOOKINFO> m_pBookInfo;
  std::vector<__EKHTMLPAGE*> m_pendingPages;
  CEKIDGenerator m_idGenerator;

  std::map<long, std::unique_ptr<__EKCSSSTYLE>> m_stylesById;
  std::map<std::vector<long>, __EKCSSSTYLE*, IdVecLess> m_combined;
  std::vector<std::unique_ptr<__EKCSSSTYLE>> m_pageRefStyles;
  std::map<std::vector<long>, __EKCSSSTYLE*, IdVecLess> m_pageRefByKey;
  std::map<CUnicodeString, SelectorRules, CompareWString> m_selectorIndex;
  EKCSSRuleVec m_universalRules;
  std::map<long, EKCSSRuleVec> m_tagRules;
  size_t m_pageRefHits = 0;
  // A style copy failed for want of memory: the read under way answers EKR_OUTOFMEMORY rather
  // than keep a book whose styles silently lack a rule.
  bool m_bNoMemory = false;
};
