// CEKOPFParser: reads the package document (OPF) into the base book: Dublin Core metadata,
// manifest, spine, guide and tour, the navigation file and the cover candidates.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKXMLParser.h"

#include <set>
#include <string>
#include <vector>

class CEKBaseBook;
struct __EKEPUBMANIFEST;
class COCFContainer;

class CEKOPFParser : public CEKXMLParser {
 public:
  /// Elements of one metadata kind a book keeps (creators count as one kind); those after
  /// them are read past. A book names a few; a package of thousands of titles is damaged.
  static constexpr size_t kMaxEntriesPerKind = 128;

  CEKOPFParser();
  /// 0 when a spine was seen; EKR_PKG_BADARG, EKR_PKG_EXTRACT, EKR_PKG_XML, EKR_PKG_NOSPINE.
  /// What was read before a failure stays in the book.
  long Parse(COCFContainer* container, const CUnicodeString& path, CEKBaseBook* book);

  long OnStartElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attributes) override;
  long OnEndElement(const EK_XMLCHAR* name) override;
  long OnCharacter(const EK_XMLCHAR* text, int length) override;
  /// Attribute names lose the declared OPF prefix before they are compared.
  const EK_XMLCHAR* AttrValue(const EK_XMLCHAR** attributes, const EK_XMLCHAR* name) override;

 private:
  enum State { kStart, kPackage, kMetadata, kLeaf, kManifest, kSpine, kGuide, kTour, kIgnore };
  const EK_XMLCHAR* StripOPF(const EK_XMLCHAR* name) const;
  void LearnPrefixes(const EK_XMLCHAR** attributes);
  void StartMetadataElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attributes);
  void AddManifestItem(const EK_XMLCHAR** attributes);
  void ReadNavFile(const EK_XMLCHAR** attributes);
  void AddSpineItem(const EK_XMLCHAR** attributes);
  void AddGuideEntry(const EK_XMLCHAR** attributes);
  void MatchCoverInfo(const CUnicodeString& id, const __EKEPUBMANIFEST* item);
  /// Creators an EPUB 3 role meta names authors join the authors; the creator and author
  /// texts are then joined anew from the creators in their order.
  void ApplyRefinedRoles();

  std::vector<State> m_states;
  CUnicodeString m_strPath;
  CEKBaseBook* m_pBook = nullptr;
  CUnicodeString m_strCoverId;
  int m_nMetaKind = 0;
  bool m_bMetaFirstChunk = false;  // the next chunk starts a new element of its kind
  // The texts of each kind's elements, joined with ", " into the book once the package is
  // read (a text appended to at every element would be copied again each time).
  std::vector<std::wstring> m_metaTexts[EK_META_COUNT];
  /// Joins the kinds' texts into the book's information.
  void StoreMetadata();
  std::wstring m_prefixOPF, m_prefixDC, m_prefixDC2;  // empty: none declared
  bool m_bSpineSeen = false;
  // Creators as read, whose role an EPUB 3 meta element may give later (refines="#id").
  struct Creator {
    std::wstring id;
    std::wstring text;
    bool author = false;
  };
  std::vector<Creator> m_creators;
  bool m_bInCreator = false;
  bool m_bInRoleMeta = false;  // a meta element giving the role of m_roleTarget
  std::wstring m_roleTarget, m_roleText;
  std::set<std::wstring> m_refinedAuthors;  // creator ids a role meta makes authors
};
