// The main entry part as its parser fills it: format version, physical model and subset, and
// per document its body (root location, information record) and revision track.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLResult.h"
#include "engine/storage/IEosContainer.h"

#include <memory>
#include <utility>
#include <vector>

typedef int KTVF_PHYSICALMODEL_TYPE;  // 1 the ZPR package; 0 anything else

class CXPLDocInfo;
class CXPLMainEntry;

struct __XPL_DOCREVISION {
  int m_nPhysicalSeqNumber = 0;  // the package revision holding this document revision
  int m_nRevisionNumber = 0;
};

class CXPLRevisionTrack : public CXPLObject {
 public:
  CXPLRevisionTrack() = default;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_REVISIONTRACK; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// Post-parse hook: at least one revision, every number 1 or more.
  long PostParse();
  /// The largest revision number, 0 without revisions.
  int GetMaxRevisionNumber() const;
  /// The package revision of a document revision, and back; 0 for 0 or below or no match.
  int GetPhysicalSeqNumber(int revision) const;
  int GetDocRevisionNumber(int physicalSeqNumber) const;

  std::vector<__XPL_DOCREVISION> m_pRevisions;
};

class CXPLDocBody : public CXPLObject {
 public:
  CXPLDocBody() = default;
  ~CXPLDocBody() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_DOCBODY; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// Post-parse hook: makes the root location absolute and takes the revision track read last
  /// before this body; the entry's other pending tracks are dropped. DKR_INVALIDARG for a
  /// null entry; XPLR_BODY_BADROOT for a root above the package root.
  long PostParse(CXPLMainEntry* entry);
  void SetRevisionTrack(std::unique_ptr<CXPLRevisionTrack> track) {
    m_pRevisionTrack = std::move(track);
  }

  CUnicodeString m_strDocRoot;                       // "DocRoot"
  std::unique_ptr<CXPLRevisionTrack> m_pRevisionTrack;
  std::unique_ptr<CXPLDocInfo> m_pDocInfo;
};

class CXPLMainEntry : public CXPLObject {
 public:
  CXPLMainEntry() = default;
  ~CXPLMainEntry() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_MAINENTRY; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

  int GetDocumentCount() const { return m_pDocBodies ? static_cast<int>(m_pDocBodies->size()) : 0; }
  /// The first body whose information's id equals id without regard to case; -1 otherwise.
  int GetDocumentIndexByID(const CUnicodeString& id) const;
  // Null (or empty) for an index out of range.
  CXPLDocBody* GetDocBody(int index) const;
  CXPLDocInfo* GetDocInfo(int index) const;
  CXPLRevisionTrack* GetRevisionTrack(int index) const;
  CUnicodeString GetDocRootLoc(int index) const;

  KTVF_VERSION m_nVersion = 0x102;
  KTVF_PHYSICALMODEL_TYPE m_nPhysicalModel = 1;
  KTVF_SUBSET m_nSubsetType = 0x10;
  // Tracks read and not yet taken by a body; only used while parsing. Owned.
  std::vector<CXPLRevisionTrack*>* m_pRevisionTracks = nullptr;
  // One per document, in part order: the index is the document index. Owned.
  std::vector<CXPLDocBody*>* m_pDocBodies = nullptr;
};
