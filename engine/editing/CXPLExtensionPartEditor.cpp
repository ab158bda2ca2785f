// Extension parts: the part editor and the document's operations on its list of parts.
#include "engine/editing/CXPLExtensionPartEditor.h"

#include "engine/base/CDKRWLock.h"
#include "engine/base/DKResult.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/model/base/XPLPlainID.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "engine/xml/writer/XMLWriteSteps.h"

#include <new>
#include <utility>

namespace {

/// The document an extension part belongs to (part, extension record, document).
CXPLDocument* DocumentOf(CXPLObject* part) {
  CXPLObject* record = part ? part->GetParent() : nullptr;
  CXPLObject* document = record ? record->GetParent() : nullptr;
  return document && document->GetObjType() == XPL_OBJ_DOCUMENT
             ? static_cast<CXPLDocument*>(document)
             : nullptr;
}

/// The extension record lists the parts but has no editor: the document root that holds the
/// list is rewritten through the document's editor.
void AnnounceToDocument(CXPLDocument* document) {
  if (!document) return;
  if (CXPLEditorObject* editor = document->GetEditorObj()) editor->OnChange();
}

CXPLContainerFileEditor* FileEditorOf(CXPLExtensionPart* part) {
  return dynamic_cast<CXPLContainerFileEditor*>(part->m_data.GetEditorObj());
}

/// Takes the part out of the list and frees it; its file leaves the registry of changed parts
/// first, which would otherwise keep a pointer to it.
void ErasePart(XPL_EXTENSION* record, size_t index) {
  CXPLExtensionPart* part = record->m_pParts[index].get();
  if (part->m_data.HasEditor()) part->m_data.GetEditorObj()->OnDelete();
  if (part->HasEditor()) part->GetEditorObj()->OnDelete();
  record->m_pParts.erase(record->m_pParts.begin() + static_cast<long>(index));
}

}  // namespace

CXPLExtensionPart* CXPLExtensionPartEditor::Part() const {
  return static_cast<CXPLExtensionPart*>(GetTarget());
}

long CXPLExtensionPartEditor::Copy(const __DK_EXTENSION_PART& record) {
  CXPLExtensionPart* part = Part();
  CXPLContainerFileEditor* file = FileEditorOf(part);
  if (!file) return DKR_OUTOFMEMORY;
  // The data first: a record whose data is refused changes nothing of the part.
  long rc = (record.dataFilePath && *record.dataFilePath)
                ? DKSiteCode(file->SetData(record.dataFilePath), XPLR_EXT_COPYFILE)
                : DKSiteCode(file->SetData(record.data), XPLR_EXT_COPYMEMORY);
  if (rc != 0) return rc;
  const CUnicodeString texts[] = {CUnicodeString(record.partID), CUnicodeString(record.name), CUnicodeString(record.version),
                                  CUnicodeString(record.author), CUnicodeString(record.company)};
  CUnicodeString* fields[] = {&part->m_strPartID, &part->m_strName, &part->m_strVersion,
                              &part->m_strAuthor, &part->m_strCompany};
  bool changed = false;
  for (size_t i = 0; i < 5; ++i) {
    if (*fields[i] == texts[i]) continue;
    *fields[i] = texts[i];
    changed = true;
  }
  // Changed texts live only in the document root, which nothing else would rewrite.
  if (changed) AnnounceToDocument(DocumentOf(part));
  return 0;
}

long CXPLExtensionPartEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  CXPLExtensionPart* part = Part();
  const std::pair<const wchar_t*, const CUnicodeString*> attrs[] = {
      {L"PartID", &part->m_strPartID}, {L"Name", &part->m_strName},
      {L"Version", &part->m_strVersion}, {L"Author", &part->m_strAuthor},
      {L"Company", &part->m_strCompany}};
  long site = XPLR_EXT_WRITE_PARTID;
  for (const auto& a : attrs) {
    long rc = XMLWriteAttributeStep(writer, site++, a.first, *a.second);
    if (rc != 0) return rc;
  }
  CUnicodeString location = part->m_data.GetLocation();
  writer->AbsToRelLoc(location);
  if (writer->WriteStartElement(L"Data") != 0 || writer->WriteValue(location) != 0 ||
      writer->WriteEndElement(L"Data") != 0)
    return XPLR_EXT_WRITE_DATA;
  return 0;
}

// ---- The document's extension parts

CXPLExtensionPart* XPLGetOrCreateExtPart(CXPLDocument* document, const CUnicodeString& id) {
  if (!document) return nullptr;
  if (!document->m_pExtension) {
    document->m_pExtension.reset(new (std::nothrow) XPL_EXTENSION());
    if (!document->m_pExtension) return nullptr;
    document->m_pExtension->SetParent(document);
  }
  XPL_EXTENSION* record = document->m_pExtension.get();
  for (const auto& part : record->m_pParts) {
    if (part->m_strPartID.CompareNoCase(id.GetBuffer()) == 0) return part.get();
  }
  CXPLParserContext* context = document->GetParserContext();
  CXPLRoadMap* roadMap = context ? context->RoadMap() : nullptr;
  if (!roadMap) return nullptr;
  // The road map names files in the folder of the document it last met; this one's counts.
  if (!document->m_strBaseLoc.IsEmpty()) roadMap->SetDocFolder(document->m_strBaseLoc);
  CUnicodeString location;
  if (roadMap->GenerateExtensionPartDataLoc(id, location) != 0) return nullptr;
  std::unique_ptr<CXPLExtensionPart> made(new (std::nothrow) CXPLExtensionPart());
  if (!made) return nullptr;
  made->m_strPartID = id;
  made->m_data = location.GetBuffer();
  made->SetParent(record);
  CXPLExtensionPart* part = made.get();
  try {
    record->m_pParts.push_back(std::move(made));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  AnnounceToDocument(document);
  return part;
}

long XPLSetExtensionPartByID(CXPLDocument* document, const __DK_EXTENSION_PART& record) {
  if (!document || !record.partID) return DKR_INVALIDARG;
  const CUnicodeString id(record.partID);
  if (!XPLIsPlainID(id)) return DKR_INVALIDARG;
  CDKRWLock lock(document->LockHandle(), DK_RWLOCK_WRITE);
  const unsigned before = document->m_pExtension
                              ? static_cast<unsigned>(document->m_pExtension->m_pParts.size())
                              : 0;
  CXPLExtensionPart* part = XPLGetOrCreateExtPart(document, id);
  if (!part) return DKR_OUTOFMEMORY;
  auto* editor = dynamic_cast<CXPLExtensionPartEditor*>(part->GetEditorObj());
  long rc = editor ? DKSiteCode(editor->Copy(record), XPLR_EXT_SETPART) : DKR_OUTOFMEMORY;
  if (rc != 0 && document->m_pExtension->m_pParts.size() > before) {
    // A part made for a record that was refused would be listed without data.
    ErasePart(document->m_pExtension.get(), before);
  }
  return rc;
}

long XPLRemoveExtensionPartByIndex(CXPLDocument* document, unsigned index) {
  if (!document || !document->m_pExtension ||
      index >= document->m_pExtension->m_pParts.size())
    return XPLR_ED_NOSUCHITEM;
  ErasePart(document->m_pExtension.get(), index);
  AnnounceToDocument(document);
  return 0;
}

long XPLRemoveExtensionPartByID(CXPLDocument* document, const wchar_t* id) {
  if (!id || !*id) return DKR_INVALIDARG;
  if (!document || !document->m_pExtension) return XPLR_ED_NOSUCHITEM;
  const auto& parts = document->m_pExtension->m_pParts;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i]->m_strPartID.CompareNoCase(id) == 0)
      return XPLRemoveExtensionPartByIndex(document, static_cast<unsigned>(i));
  }
  return XPLR_ED_NOSUCHITEM;
}
