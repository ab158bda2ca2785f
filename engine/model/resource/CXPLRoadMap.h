// CXPLRoadMap: makes up the package locations of new parts and files (documents, pages,
// resources, images, fonts, extension data, ...) after the package's fixed layout. A name is
// free when the package holds nothing there and this road map has not handed it out since the
// last Clear (compared without case); a taken name is numbered on with "(k)", k from 2.
// Writes nothing itself. One per open file, held by its parser context (XPLInitRoadMap).
//
// Each numbered name remembers the counter below which every form is known to be taken, so a
// name asked for again and again (the page at the end of a document whose pages come and go)
// starts there instead of testing every form from the plain one: the same names, found in
// time that does not grow with the names already handed out.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <map>

class CXPLParserContext;
class IEosContainer;

/// Gives the context a road map over the package it reads, which becomes its source container:
/// 0, or DKR_OUTOFMEMORY (the context unchanged).
long XPLInitRoadMap(CXPLParserContext& context, IEosContainer* container);

class CXPLRoadMap {
 public:
  static constexpr unsigned kMaxCounter = 9999;  // the last "(k)" tried before giving up

  explicit CXPLRoadMap(IEosContainer* container) : m_pContainer(container) {}
  virtual ~CXPLRoadMap() { Clear(); }
  CXPLRoadMap(const CXPLRoadMap&) = delete;
  CXPLRoadMap& operator=(const CXPLRoadMap&) = delete;

  IEosContainer* Container() const { return m_pContainer; }
  /// The folder of the document most recently read or made, ending with "/".
  void SetDocFolder(const CUnicodeString& folder);
  const CUnicodeString& GetDocFolder() const { return m_strDocFolder; }

  // Each gives 0 with the location in out, DKR_FAILED when every numbered form up to
  // kMaxCounter is taken (out unchanged), DKR_OUTOFMEMORY without memory for the record.
  long GenerateNewDocFileLoc(unsigned index, CUnicodeString& out);
  long GenerateNewPageContentFileLoc(unsigned page, CUnicodeString& out);
  long GenerateNewTemplatePageContentFileLoc(unsigned n, CUnicodeString& out);
  long GenerateNewPageResFileLoc(const CUnicodeString& folder, CUnicodeString& out);
  /// out is relative to the resource file's folder ("Res", "Res_(2)", ...).
  long GenerateNewPageResBaseLoc(const CUnicodeString& resFile, CUnicodeString& out);
  long GenerateNewLaunchActionFileLoc(const CUnicodeString& ext, CUnicodeString& out);
  long GenerateExtensionPartDataLoc(const CUnicodeString& name, CUnicodeString& out);
  long GenerateNewDocCoverLoc(const CUnicodeString& docID, const CUnicodeString& ext,
                              CUnicodeString& out);
  long GenerateNewImageResFileLoc(const CUnicodeString& folder, const CUnicodeString& ext,
                                  const CUnicodeString& id, const CUnicodeString& suffix,
                                  CUnicodeString& out);
  long GenerateNewCGUResLoc(const CUnicodeString& folder, const CUnicodeString& id,
                            CUnicodeString& out);
  long GenerateNewMediaResFileLoc(const CUnicodeString& folder, const CUnicodeString& ext,
                                  const CUnicodeString& id, CUnicodeString& out);
  long GenerateNewFontResFileLoc(const CUnicodeString& folder, const CUnicodeString& ext,
                                 const CUnicodeString& id, CUnicodeString& out);
  long GenerateNewEFCResFileLoc(const CUnicodeString& folder, const CUnicodeString& id,
                                CUnicodeString& out);
  long GenerateFormsLoc(CUnicodeString& out);
  /// The part listing the document's signatures: F + "Signatures.xml", one per document.
  long GenerateSignaturesLoc(CUnicodeString& out);
  long GenerateFormDataLoc(const CUnicodeString& name, bool isDefault, CUnicodeString& out);
  long GenerateSignatureDataLoc(CUnicodeString& out, long id);
  long GenerateStructureRootLoc(CUnicodeString& out);
  long GenerateStyleTableLoc(const CUnicodeString& folder, CUnicodeString& out);

  /// Forgets every name handed out (after a save, when the package holds them).
  void Clear();
  /// Forgets the names handed out at or under a folder (ending with "/"; compared without
  /// case): the parts there were dropped unsaved, so the package will never hold them and
  /// their names may be handed out again.
  void ReleaseUnder(const CUnicodeString& folder);
  /// How many names are handed out now.
  size_t HandedOutCount() const { return m_handedOut.size(); }

 private:
  struct NoCase {
    bool operator()(const CUnicodeString& a, const CUnicodeString& b) const;
  };
  struct Exact {
    bool operator()(const CUnicodeString& a, const CUnicodeString& b) const;
  };
  /// Where a numbered name came from: the key of its head and tail, and its counter (1 for the
  /// plain form). Empty for a name not numbered.
  struct Origin {
    CUnicodeString key;
    unsigned counter = 0;
  };
  /// head + tail is the first candidate; head + "(k)" + tail the numbered ones.
  long Renumbered(const CUnicodeString& head, const CUnicodeString& tail, CUnicodeString& out);
  /// The first free form of a numbered name: `form(1)` the plain one, `form(k)` the one
  /// numbered k; the form found is recorded and its counter given in `counter`. DKR_FAILED
  /// past kMaxCounter.
  template <typename Form>
  long FirstFree(const CUnicodeString& key, const Form& form, CUnicodeString& found,
                 unsigned& counter);
  bool Taken(const CUnicodeString& candidate) const;
  long Record(const CUnicodeString& name) { return Record(name, CUnicodeString(), 0); }
  long Record(const CUnicodeString& name, const CUnicodeString& key, unsigned counter);

  IEosContainer* m_pContainer;  // borrowed
  CUnicodeString m_strDocFolder;
  std::map<CUnicodeString, Origin, NoCase> m_handedOut;
  // By key without case, then the exact key: the counter to start from. Every form of the
  // exact key numbered below it is taken, in the package or in the record.
  std::map<CUnicodeString, std::map<CUnicodeString, unsigned, Exact>, NoCase> m_nextCounter;
};
