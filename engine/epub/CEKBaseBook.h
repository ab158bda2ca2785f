// CEKBaseBook, package part: what the container, OPF and NCX readers yield for one book, kept
// and owned in one place, with the link look-up the readers and the outline share.
#pragma once
#include "engine/epub/EKCSSRecords.h"
#include "engine/epub/EKCSSStyle.h"
#include "engine/epub/EKPackageRecords.h"

#include <map>

class COCFContainer;
class CE2XPageParserKey;

/// Metadata kinds; entry k of the book information is the text of kind k.
enum : int {
  EK_META_TITLE = 1, EK_META_LANGUAGE, EK_META_SUBJECT, EK_META_CREATOR, EK_META_AUTHOR,
  EK_META_PUBLISHER, EK_META_IDENTIFIER, EK_META_UNUSED8, EK_META_UNUSED9,
  EK_META_DESCRIPTION, EK_META_COVERAGE, EK_META_SOURCE, EK_META_DATE, EK_META_RIGHTS,
  EK_META_CONTRIBUTOR, EK_META_TYPE, EK_META_FORMAT, EK_META_RELATION, EK_META_BUILDER,
  EK_META_BUILDERVERSION,
  EK_META_COUNT = 21,  // index 0 stays empty
};

class CEKBaseBook {
 public:
  CEKBaseBook() = default;
  CEKBaseBook(const CEKBaseBook&) = delete;
  CEKBaseBook& operator=(const CEKBaseBook&) = delete;

  /// Reads container.xml, the first rootfile's OPF and the spine's NCX. 0, or the container
  /// or OPF reader's failure; what was read before a failure stays. A missing or broken NCX
  /// is no failure: the book keeps the points read before it; ncxResult, when given, gets
  /// the NCX reader's result (-1 when the OPF names none).
  long ReadPackageFiles(COCFContainer* container, long* ncxResult = nullptr);

  /// Completes a link target from its href: the item of the href before the first "#",
  /// and the anchor after it.
  void MapHrefToManifest(__EKHTMLHREFINFO& info) const;
  /// The item under an id or a resolved href; null when none.
  __EKEPUBMANIFEST* FindById(const CUnicodeString& id) const;
  __EKEPUBMANIFEST* FindByHref(const CUnicodeString& href) const;

  /// The text of a metadata kind, or null.
  const wchar_t* GetInfo(int kind) const;

  /// Makes and fills the process-wide keyword registry (once); UnInit frees it.
  static long Init();
  static void UnInit();
  long GenerateID() { return nextId++; }

  // Style registry, partial: the three calls of the CSS parser. Rules are kept as registered,
  // in order, until the selector index and the cascade arrive.
  /// Takes the style over (true) and keeps it with its selectors.
  bool AddBasicStyle(__EKCSSSTYLE* style, const std::vector<__EKBASECSSADDVAL>& selectors,
                     long sheetId, unsigned long order);
  /// Enters each family of the font record into the fonts, with the variant that fits its
  /// style and weight; files, when given, become that variant's font files.
  void AddFontInfo(__EKCSSFONTINFO* font, const std::vector<const __EKEPUBMANIFEST*>* files,
                   bool first);
  /// The record of a style sheet path (exact), made with a new id when missing (isNew true).
  __EKCSSINCLUDEDATA* FindOrAddStyleFileRel(const CUnicodeString& path, bool& isNew);

  static CE2XPageParserKey* m_psPageParserKey;  // owned; made by Init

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
  const __EKEPUBMANIFEST* navFile = nullptr;
  const __EKEPUBMANIFEST* guideCoverImage = nullptr;
  const __EKEPUBMANIFEST* guideCoverPage = nullptr;
  const __EKEPUBMANIFEST* metaCover = nullptr;
  const __EKEPUBMANIFEST* idCoverPage = nullptr;
  const __EKEPUBMANIFEST* idCoverImage = nullptr;

  struct BasicStyle {
    long sheetId = 0;
    unsigned long order = 0;
    std::vector<__EKBASECSSADDVAL> selectors;
    std::unique_ptr<__EKCSSSTYLE> style;
  };
  COCFContainer* container = nullptr;  // borrowed; where style sheets and fonts are looked up
  std::vector<BasicStyle> basicStyles;
  std::map<CUnicodeString, std::unique_ptr<__EKCSSFONT>, CompareWString> fonts;
  std::map<CUnicodeString, std::unique_ptr<__EKCSSINCLUDEDATA>, CompareWString> styleFiles;
  long nextId = 1;
};
