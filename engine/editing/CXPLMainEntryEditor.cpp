// The main entry part "/__main.xml": the bodies of the file's documents with their
// information records and revision tracks, written deflate-compressed.
#include "engine/editing/CXPLKTVFFileEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLDocInfoEditor.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "engine/xml/writer/XMLWriteSteps.h"

#include <memory>
#include <new>

namespace {

// Changes the main entry in memory and turns it into the XML part of a package. InsertEmptyDocbody
// and AddDocumentRevision alter the entry's bodies and tracks, then call OnChange so that a later
// flush knows there is something to write. FlushData decides whether to write and in which format,
// lets SaveToXML fill a memory stream, and replaces the part in the container only once the XML is
// complete. SaveToXML hands bodies and tracks to their own editors, which write the contents of
// elements that SaveToXML opens and closes.
const wchar_t kMainFileLoc[] = L"/__main.xml";

}  // namespace

// Null doubles as the validity check: SaveAs refuses such a version before it makes its temporary
// folder, and SaveToXML before it writes anything.
const wchar_t* XPLVersionText(KTVF_VERSION version) {
  switch (version) {
    case 0x100: return L"1.0";
    case 0x101: return L"1.1";
    case 0x102: return L"1.2";
    case 0x103: return L"1.3";
    default: return nullptr;
  }
}

// The version matters only for subset 8: with 0x100 the result is null, with 0x101 it is "KTVF_M".
// Whether the version itself is known is not checked here, so callers ask XPLVersionText as well.
const wchar_t* XPLSubsetText(KTVF_SUBSET subset, KTVF_VERSION version) {
  switch (subset) {
    case 16: return L"KTVF_Full";
    case 1: return L"KTVF_A";
    case 2: return L"KTVF_P";
    case 4: return L"KTVF_I";
    case 8: return version > 0x100 ? L"KTVF_M" : nullptr;
    default: return nullptr;
  }
}

// ---- Main entry

CXPLMainEntry* CXPLMainEntryEditor::Entry() const { return static_cast<CXPLMainEntry*>(GetTarget()); }

long CXPLMainEntryEditor::InsertEmptyDocbody(unsigned index, const CUnicodeString& location) {
  CXPLMainEntry* entry = Entry();
  if (!entry) return DKR_OUTOFMEMORY;
  // An index equal to the count is allowed and appends: with two documents 0, 1 and 2 pass, 3 is
  // refused.
  if (index > static_cast<unsigned>(entry->GetDocumentCount())) return DKR_INVALIDARG;
  std::unique_ptr<CXPLDocBody> body(new (std::nothrow) CXPLDocBody());
  if (!body) return DKR_OUTOFMEMORY;
  body->SetParent(entry);
  auto* bodyEditor = dynamic_cast<CXPLDocBodyEditor*>(body->GetEditorObj());
  if (!bodyEditor) return DKR_OUTOFMEMORY;
  long rc = bodyEditor->InitEmptyDocBody(location);
  if (rc != 0) return DKSiteCode(rc, XPLR_MED_INSERT_BODY);
  if (!entry->m_pDocBodies) {
    entry->m_pDocBodies = new (std::nothrow) std::vector<CXPLDocBody*>();
    if (!entry->m_pDocBodies) return DKR_OUTOFMEMORY;
  }
  try {
    // The list holds raw pointers, so the unique_ptr keeps the body until the insert has
    // succeeded; if the insert throws, the body is freed on return. Bodies from index on move up
    // by one: inserting at 1 among three turns the old 1 and 2 into 2 and 3.
    entry->m_pDocBodies->insert(entry->m_pDocBodies->begin() + index, body.get());
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // From here the list holds the body. Whoever takes it out again must erase the pointer and
  // delete the body, as InsertDoc does when a later step fails.
  body.release();
  OnChange();
  return 0;
}

long CXPLMainEntryEditor::AddDocumentRevision(int index, int sequence) {
  CXPLMainEntry* entry = Entry();
  CXPLDocBody* body = entry ? entry->GetDocBody(index) : nullptr;
  if (!body) return DKR_FAILED;
  if (!body->m_pRevisionTrack) {
    std::unique_ptr<CXPLRevisionTrack> track(new (std::nothrow) CXPLRevisionTrack());
    if (!track) return DKR_OUTOFMEMORY;
    track->SetParent(body);
    body->SetRevisionTrack(std::move(track));
  }
  // Read again from the body, because a track made above was moved into it and the inner pointer
  // is empty by then.
  CXPLRevisionTrack* track = body->m_pRevisionTrack.get();
  // Counts on from the largest number in the track, not from its length: with a largest revision
  // of 3 and sequence 5 the new record is {5, 4}.
  const int revision = track->GetMaxRevisionNumber() + 1;
  // Only positive numbers are recorded; otherwise the track stays as it is, while the entry is
  // still marked changed and the call succeeds.
  if (sequence > 0 && revision > 0) {
    __XPL_DOCREVISION record;
    record.m_nPhysicalSeqNumber = sequence;
    record.m_nRevisionNumber = revision;
    try {
      track->m_pRevisions.push_back(record);
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
  }
  OnChange();
  return 0;
}

long CXPLMainEntryEditor::FlushData(IEosContainer* container, bool forced, KTVF_VERSION version,
                                    KTVF_SUBSET subset) {
  if (!container) return DKR_INVALIDARG;
  if (!Flags().IsChanged() && !forced) {
    OnSaveToContainer();
    return 0;
  }
  // The stream is released through Destroy() on every return path, hence the custom deleter.
  std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)> stream(
      new (std::nothrow) CEosDynamicMemoryStream(), [](CEosDynamicMemoryStream* s) { s->Destroy(); });
  if (!stream) return XPLR_MED_FLUSH_STREAM;
  CXPLMainEntry* entry = Entry();
  // Without forced, the version and subset arguments are ignored: SaveDocInfo passes 0x102 and 16,
  // yet an entry whose own version is 0x103 is written as "1.3". The forced flag also travels down
  // to the bodies, where it asks for new document ids.
  long rc = forced ? DKSiteCode(SaveToXML(stream.get(), version, subset, true), XPLR_MED_FLUSH_FORCED)
                   : DKSiteCode(SaveToXML(stream.get(), entry->m_nVersion, entry->m_nSubsetType, false),
                                XPLR_MED_FLUSH_XML);
  if (rc != 0) return rc;
  // The step list ends with DK_DECORATION_END, and the count of 2 passed below includes that end
  // mark.
  __DKDECORATIONINFO steps[2];
  steps[0].code = DK_DECORATION_ZLIB;
  steps[1].code = DK_DECORATION_END;
  rc = container->ReplaceFile(kMainFileLoc, stream.get(), steps, 2, false);
  if (rc != 0) return DKSiteCode(rc, XPLR_MED_FLUSH_STORE);
  // Reached only after the container has taken the part, so a failed write leaves the entry
  // pending. A forced write went into a copy and says nothing about the source's own package.
  if (!forced) OnSaveToContainer();
  return 0;
}

long CXPLMainEntryEditor::SaveToXML(IEosStream* stream, KTVF_VERSION version, KTVF_SUBSET subset,
                                    bool forced) {
  CXPLMainEntry* entry = Entry();
  if (!stream || !entry) return DKR_INVALIDARG;
  const wchar_t* versionText = XPLVersionText(version);
  if (!versionText) return XPLR_MED_XML_VERSION;
  const wchar_t* subsetText = XPLSubsetText(subset, version);
  if (!subsetText) return XPLR_ED_UNSUPPORTED;
  // An entry without documents cannot be written, so a newly initialised file needs an InsertDoc
  // before its first flush.
  if (entry->GetDocumentCount() == 0) return XPLR_MED_XML_NOBODY;
  std::unique_ptr<IEosXMLSAXWriter> writer(
      IEosXMLSAXWriter::CreateXMLSAXWriter(stream, CUnicodeString(kMainFileLoc)));
  if (!writer) return XPLR_MED_XML_WRITER;
  IEosXMLSAXWriter* w = writer.get();
  // Each step runs only while rc is 0, so the first failure skips the rest and is the one
  // returned. The unfinished XML stays in the caller's stream, which FlushData then drops.
  long rc = DKSiteCode(w->WriteStartDocument(nullptr), XPLR_MED_XML_START);
  if (rc == 0) rc = DKSiteCode(w->WriteStartElement(L"__main"), XPLR_MED_XML_START);
  if (rc == 0) rc = XMLWriteAttributeStep(w, XPLR_MED_XML_VERSION, L"Version", versionText, -1, false);
  if (rc == 0) rc = XMLWriteAttributeStep(w, XPLR_MED_XML_MODEL, L"PhysicalModel", L"ZPR", -1, false);
  if (rc == 0) rc = XMLWriteAttributeStep(w, XPLR_MED_XML_SUBSET, L"SubsetType", subsetText, -1, false);
  // A body's track comes right before the body: the reader gives each body the track read
  // last before it.
  for (int i = 0; rc == 0 && i < entry->GetDocumentCount(); ++i) {
    CXPLDocBody* body = entry->GetDocBody(i);
    if (CXPLRevisionTrack* track = body->m_pRevisionTrack.get()) {
      auto* trackEditor = dynamic_cast<CXPLRevisionTrackEditor*>(track->GetEditorObj());
      if (!trackEditor) return DKR_OUTOFMEMORY;
      rc = DKSiteCode(w->WriteStartElement(L"RevisionTrack"), XPLR_MED_XML_TRACK);
      if (rc == 0) rc = DKSiteCode(trackEditor->Write(w, subset, version), XPLR_MED_XML_TRACK);
      if (rc == 0) rc = DKSiteCode(w->WriteEndElement(L"RevisionTrack"), XPLR_MED_XML_TRACK);
      if (rc != 0) break;
    }
    auto* bodyEditor = dynamic_cast<CXPLDocBodyEditor*>(body->GetEditorObj());
    if (!bodyEditor) return DKR_OUTOFMEMORY;
    rc = DKSiteCode(w->WriteStartElement(L"DocBody"), XPLR_MED_XML_BODY);
    if (rc == 0) rc = DKSiteCode(bodyEditor->Write(w, subset, version, forced), XPLR_MED_XML_BODY);
    if (rc == 0) rc = DKSiteCode(w->WriteEndElement(L"DocBody"), XPLR_MED_XML_BODY);
  }
  if (rc == 0) rc = DKSiteCode(w->WriteEndElement(L"__main"), XPLR_MED_XML_END);
  if (rc == 0) rc = DKSiteCode(w->WriteEndDocument(), XPLR_MED_XML_END);
  return rc;
}

// ---- Document body

CXPLDocBody* CXPLDocBodyEditor::Body() const { return static_cast<CXPLDocBody*>(GetTarget()); }

long CXPLDocBodyEditor::InitEmptyDocBody(const CUnicodeString& location) {
  CXPLDocBody* body = Body();
  if (!body) return DKR_OUTOFMEMORY;
  if (location.IsEmpty()) return XPLR_MED_BODY_NOLOC;
  // An existing record keeps its id; only a missing one is made and numbered.
  if (!body->m_pDocInfo) {
    body->m_pDocInfo.reset(new (std::nothrow) CXPLDocInfo());
    if (!body->m_pDocInfo) return DKR_OUTOFMEMORY;
    body->m_pDocInfo->SetParent(body);
    auto* info = dynamic_cast<CXPLDocInfoEditor*>(body->m_pDocInfo->GetEditorObj());
    if (!info) return DKR_OUTOFMEMORY;
    long rc = info->RegenerateDocID();
    if (rc != 0) return DKSiteCode(rc, XPLR_MED_BODY_DOCID);
  }
  // Set last, so a failure to make the id leaves the old location in place.
  body->m_strDocRoot = location;
  return 0;
}

long CXPLDocBodyEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version,
                              bool freshID) {
  CXPLDocBody* body = Body();
  if (!w || !body) return DKR_INVALIDARG;
  long rc = 0;
  if (CXPLDocInfo* info = body->m_pDocInfo.get()) {
    auto* infoEditor = dynamic_cast<CXPLDocInfoEditor*>(info->GetEditorObj());
    if (infoEditor) {
      rc = DKSiteCode(w->WriteStartElement(L"DocInfo"), XPLR_MED_BODY_DOCINFO);
      // The result is passed on as it is, without a site code of this method.
      if (rc == 0) rc = infoEditor->Write(w, subset, version, freshID);
      if (rc == 0) rc = DKSiteCode(w->WriteEndElement(L"DocInfo"), XPLR_MED_BODY_DOCINFO);
      if (rc != 0) return rc;
    }
  }
  if (!body->m_strDocRoot.IsEmpty()) {
    // The location is made relative on a local copy, so the body keeps its stored form for later
    // use.
    CUnicodeString root = body->m_strDocRoot;
    w->AbsToRelLoc(root);
    rc = DKSiteCode(w->WriteStartElement(L"DocRoot"), XPLR_MED_BODY_DOCROOT);
    if (rc == 0) rc = DKSiteCode(w->WriteValue(root), XPLR_MED_BODY_DOCROOT);
    if (rc == 0) rc = DKSiteCode(w->WriteEndElement(L"DocRoot"), XPLR_MED_BODY_DOCROOT);
  }
  return rc;
}

// ---- Revision track

long CXPLRevisionTrackEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  auto* track = static_cast<CXPLRevisionTrack*>(GetTarget());
  if (!w || !track) return DKR_INVALIDARG;
  // Records go out in stored order; {5, 4} becomes a "DocRevision" with PhysicalSeqNumber 5 and
  // RevisionNumber 4. An empty track writes nothing and succeeds, leaving the caller's
  // "RevisionTrack" element empty.
  for (const __XPL_DOCREVISION& r : track->m_pRevisions) {
    long rc = DKSiteCode(w->WriteStartElement(L"DocRevision"), XPLR_MED_TRACK_REVISION);
    if (rc == 0) rc = XMLWriteAttributeStep(w, XPLR_MED_TRACK_REVISION, L"PhysicalSeqNumber", r.m_nPhysicalSeqNumber);
    if (rc == 0) rc = XMLWriteAttributeStep(w, XPLR_MED_TRACK_REVISION, L"RevisionNumber", r.m_nRevisionNumber);
    if (rc == 0) rc = DKSiteCode(w->WriteEndElement(L"DocRevision"), XPLR_MED_TRACK_REVISION);
    if (rc != 0) return rc;
  }
  return 0;
}
