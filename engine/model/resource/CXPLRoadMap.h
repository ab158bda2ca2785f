// CXPLRoadMap: makes up the package locations of new parts and files (documents, pages,
// resources, images, fonts, extension data, ...) after the package's fixed layout. A name is
// free when the package holds nothing there and this road map has not handed it out since the
// last Clear (compared without case); a taken name is numbered on with "(k)", k from 2.
// Writes nothing itself. One per open file, held by its parser context (XPLInitRoadMap).
#pragma once
#include "engine/base/CUnicodeString.h"

#include <list>
#include <set>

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

 private:
  struct NoCase {
    bool operator()(const CUnicodeString& a, const CUnicodeString& b) const;
  };
  /// head + tail is the first candidate; head + "(k)" + tail the numbered ones.
  long Renumbered(const CUnicodeString& head, const CUnicodeString& tail, CUnicodeString& out);
  bool Taken(const CUnicodeString& candidate) const;
  long Record(const CUnicodeString& name);

  IEosContainer* m_pContainer;  // borrowed
  CUnicodeString m_strDocFolder;
  std::set<CUnicodeString, NoCase> m_handedOut;
  std::list<CUnicodeString> m_order;  // handed-out names in order
};
