/*
 * Maps document revisions to package revisions and finds documents by index or id in a parsed main
 * entry. While the entry is parsed, tracks collect in its pending list until a body's PostParse
 * takes the last one and empties the list, so a track has to be there before its body is finished.
 * The entry owns both lists and lends what its getters point to. The getters by index go through
 * GetDocBody, whose range check serves them all.
 */
#include "engine/model/file/CXPLMainEntry.h"

#include "engine/base/DKFile.h"
#include "engine/model/base/XPLOwnedList.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/document/CXPLDocInfo.h"

long CXPLRevisionTrack::PostParse() {
  if (m_pRevisions.empty()) return XPLR_TRACK_EMPTY;
  for (const __XPL_DOCREVISION& r : m_pRevisions) {
    // With every number at 1 or more, the lookups below can use 0 for "no match".
    if (r.m_nRevisionNumber < 1 || r.m_nPhysicalSeqNumber < 1) return XPLR_TRACK_BADNUMBER;
  }
  return 0;
}

int CXPLRevisionTrack::GetMaxRevisionNumber() const {
  int best = 0;
  for (const __XPL_DOCREVISION& r : m_pRevisions)
    best = r.m_nRevisionNumber > best ? r.m_nRevisionNumber : best;
  return best;
}

int CXPLRevisionTrack::GetPhysicalSeqNumber(int revision) const {
  if (revision <= 0) return 0;
  for (const __XPL_DOCREVISION& r : m_pRevisions) {
    if (r.m_nRevisionNumber == revision) return r.m_nPhysicalSeqNumber;
  }
  return 0;
}

int CXPLRevisionTrack::GetDocRevisionNumber(int physicalSeqNumber) const {
  if (physicalSeqNumber <= 0) return 0;
  for (const __XPL_DOCREVISION& r : m_pRevisions) {
    if (r.m_nPhysicalSeqNumber == physicalSeqNumber) return r.m_nRevisionNumber;
  }
  return 0;
}

CXPLDocBody::~CXPLDocBody() {
  m_pRevisionTrack.reset();
}

long CXPLDocBody::PostParse(CXPLMainEntry* entry) {
  if (!entry) return DKR_INVALIDARG;
  // A root that climbs out of the package names no part of it; the body is refused rather
  // than read from a location the package does not define.
  if (!m_strDocRoot.IsEmpty() && !RelToAbsLoc(m_strDocRoot, CUnicodeString(L"/")))
    return XPLR_BODY_BADROOT;
  std::vector<CXPLRevisionTrack*>* pending = entry->m_pRevisionTracks;
  if (pending && !pending->empty()) {
    // The last track leaves the list before the rest are deleted. With tracks A, B and C pending,
    // C is kept and A and B are freed; clearing the list stops the next body from taking any of
    // them.
    CXPLRevisionTrack* last = pending->back();
    pending->pop_back();
    for (CXPLRevisionTrack* dropped : *pending) delete dropped;
    pending->clear();
    m_pRevisionTrack.reset(last);
  }
  return 0;
}

CXPLMainEntry::~CXPLMainEntry() {
  // Tracks that no body took, as after a parse that broke off, are freed here.
  XPLDeleteList(m_pRevisionTracks);
  XPLDeleteList(m_pDocBodies);
}

int CXPLMainEntry::GetDocumentIndexByID(const CUnicodeString& id) const {
  if (id.IsEmpty() || !m_pDocBodies) return -1;
  for (size_t i = 0; i < m_pDocBodies->size(); ++i) {
    const CXPLDocInfo* info = (*m_pDocBodies)[i]->m_pDocInfo.get();
    // A body without an information record is passed over but still counts, so the result stays a
    // document index.
    if (info && info->m_strDocID.CompareNoCase(id.GetBuffer()) == 0) return static_cast<int>(i);
  }
  return -1;
}

CXPLDocBody* CXPLMainEntry::GetDocBody(int index) const {
  if (!m_pDocBodies || index < 0 || index >= static_cast<int>(m_pDocBodies->size())) return nullptr;
  return (*m_pDocBodies)[index];
}

CXPLDocInfo* CXPLMainEntry::GetDocInfo(int index) const {
  CXPLDocBody* body = GetDocBody(index);
  return body ? body->m_pDocInfo.get() : nullptr;
}

CXPLRevisionTrack* CXPLMainEntry::GetRevisionTrack(int index) const {
  CXPLDocBody* body = GetDocBody(index);
  return body ? body->m_pRevisionTrack.get() : nullptr;
}

CUnicodeString CXPLMainEntry::GetDocRootLoc(int index) const {
  CXPLDocBody* body = GetDocBody(index);
  return body ? body->m_strDocRoot : CUnicodeString();
}
