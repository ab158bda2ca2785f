// The main entry part as its parser fills it: format version, physical model and subset, and
// per document its body (root location, information record) and revision track.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/storage/IEosContainer.h"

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
  ~CXPLRevisionTrack() override { delete m_pRevisions; }
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_REVISIONTRACK; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// Post-parse hook: a track names at least one revision (1 without).
  long PostParse();

  std::vector<__XPL_DOCREVISION>* m_pRevisions = nullptr;  // owned
};

class CXPLDocBody : public CXPLObject {
 public:
  CXPLDocBody() = default;
  ~CXPLDocBody() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_DOCBODY; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// Post-parse hook: takes the revision track read just before this body, if the entry still
  /// holds one. 5 for a null entry.
  long PostParse(CXPLMainEntry* entry);

  CUnicodeString m_strDocRoot;                       // "DocRoot"
  CXPLRevisionTrack* m_pRevisionTrack = nullptr;  // owned
  CXPLDocInfo* m_pDocInfo = nullptr;              // owned
};

class CXPLMainEntry : public CXPLObject {
 public:
  CXPLMainEntry() = default;
  ~CXPLMainEntry() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_MAINENTRY; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

  KTVF_VERSION m_nVersion = 0x102;
  KTVF_PHYSICALMODEL_TYPE m_nPhysicalModel = 1;
  KTVF_SUBSET m_nSubsetType = 0x10;
  // Tracks read and not yet taken by a body; only used while parsing. Owned.
  std::vector<CXPLRevisionTrack*>* m_pRevisionTracks = nullptr;
  // One per document, in part order: the index is the document index. Owned.
  std::vector<CXPLDocBody*>* m_pDocBodies = nullptr;
};
