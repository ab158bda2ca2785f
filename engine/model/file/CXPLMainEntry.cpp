#include "engine/model/file/CXPLMainEntry.h"

#include "engine/model/base/XPLOwnedList.h"
#include "engine/model/document/CXPLDocInfo.h"

long CXPLRevisionTrack::PostParse() {
  return (m_pRevisions && !m_pRevisions->empty()) ? 0 : 1;
}

CXPLDocBody::~CXPLDocBody() {
  delete m_pRevisionTrack;
  delete m_pDocInfo;
}

long CXPLDocBody::PostParse(CXPLMainEntry* entry) {
  if (!entry) return 5;
  std::vector<CXPLRevisionTrack*>* pending = entry->m_pRevisionTracks;
  if (!m_pRevisionTrack && pending && !pending->empty()) {
    m_pRevisionTrack = pending->back();
    pending->pop_back();
  }
  return 0;
}

CXPLMainEntry::~CXPLMainEntry() {
  XPLDeleteList(m_pRevisionTracks);
  XPLDeleteList(m_pDocBodies);
}
