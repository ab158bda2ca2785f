/*
 * Fills, copies and writes a signature entry, and stores the signature part it names. Init gives
 * the entry its fields, sign data and time stamp and then marks the part changed. Write puts the
 * entry's own element into the document's list, while FlushSignData serialises the sign data into
 * the package when that mark or a forced save asks for it. Both read the same entry and refuse one
 * that lacks what they need.
 */
#include "engine/model/editor/CXPLSignatureEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/model/editor/XPLEditClock.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>

namespace {

constexpr KTVF_VERSION kSignedFrom = 0x101;  // signatures exist from 1.1 on

// Writes one attribute and swaps whatever code the writer fails with for site, so the caller
// learns which attribute failed but not the writer's own code.
template <typename V>
long SgedAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc == 0 ? 0 : site;
}

// Whether an absolute location lies below folder ("/Doc_0/"); any location does for an empty
// folder, which only the package root bounds.
bool Inside(const CUnicodeString& location, const CUnicodeString& folder) {
  if (folder.IsEmpty()) return true;
  // The folder ends in a slash, so for "/Doc_0/" the location "/Doc_0/Signs/S.xml" passes and
  // "/Doc_01/S.xml" does not. The length must be greater, which refuses the folder itself.
  return location.Length() > folder.Length() && location.Find(folder.GetBuffer()) == 0;
}

}  // namespace

CXPLSignature* CXPLSignatureEditor::Signature() const {
  return static_cast<CXPLSignature*>(GetTarget());
}

long CXPLSignatureEditor::Init(XEK_SIGNATURE_TYPE kind, long id, int revision,
                               const CUnicodeString& location, const CUnicodeString& base) {
  if (revision <= 0 || location.IsEmpty()) return DKR_INVALIDARG;
  CUnicodeString resolved = location;
  CUnicodeString folder;
  GetMaxPath(base, folder);
  // Resolving comes first because the prefix test only means something on an absolute location.
  // Both refusals come before the first change to the entry, so a refused call leaves it as it
  // was.
  if (!RelToAbsLoc(resolved, folder) || !Inside(resolved, folder)) return XPLR_SGED_OUTSIDE;
  CXPLSignature* entry = Signature();
  entry->m_nID = id;
  entry->m_nRevisionNumber = revision;
  entry->m_nType = kind;
  entry->m_strSignatureFile = resolved;
  entry->m_strBaseLoc = folder;
  // Created after the fields above are set, since the new data is handed the entry itself along
  // with the resolved location.
  entry->m_pSignData.reset(IXPLSignData::CreateSignatureData(kind, resolved, entry));
  if (!entry->m_pSignData) return XPLR_SGED_INIT_DATA;
  if (CreateTimeStamp() != 0) return XPLR_SGED_INIT_TIMESTAMP;
  // Reached only when data and time stamp both exist; this mark is what makes the next
  // FlushSignData store the part.
  m_signFlags.MarkUnlistedChange();
  return 0;
}

long CXPLSignatureEditor::CreateTimeStamp() {
  return XPLEditTimeStamp(Signature()->m_strTimeStamp) ? 0 : 1;
}

// Copies the entry field by field. The changed mark lives in this editor and not in the entry, so
// the copy does not carry it.
std::unique_ptr<CXPLSignature> CXPLSignatureEditor::Clone() const {
  const CXPLSignature* entry = Signature();
  std::unique_ptr<CXPLSignature> copy(new (std::nothrow) CXPLSignature());
  if (!copy) return nullptr;
  // An entry without a parent passes on its parser context directly.
  if (entry->GetParent()) copy->SetParent(entry->GetParent());
  else copy->SetParserContext(entry->GetParserContext());
  copy->m_nID = entry->m_nID;
  copy->m_nRevisionNumber = entry->m_nRevisionNumber;
  copy->m_nType = entry->m_nType;
  copy->m_strSignatureFile = entry->m_strSignatureFile;
  copy->m_strBaseLoc = entry->m_strBaseLoc;
  copy->m_strTimeStamp = entry->m_strTimeStamp;
  if (entry->m_pSignData) {
    copy->m_pSignData.reset(entry->m_pSignData->Clone());
    if (!copy->m_pSignData) return nullptr;
    // The copied data names the entry it belongs to: the copy, not the original.
    if (auto* binary = dynamic_cast<CXPLBinarySignData*>(copy->m_pSignData.get()))
      binary->m_pSignature = copy.get();
  }
  return copy;
}

long CXPLSignatureEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION version) {
  // The checks for missing values run between the writes: a revision of 0, for instance, is found
  // once ID and Type are already out. On any error the caller is left with a partly written
  // element.
  if (version < kSignedFrom) return XPLR_SGED_NOVERSION;
  if (!writer) return DKR_INVALIDARG;
  const CXPLSignature* entry = Signature();
  if (!entry->m_pSignData) return XPLR_SGED_NODATA;
  if (entry->m_nID == 0) return XPLR_SGED_NOID;
  long rc = SgedAttribute(writer, L"ID", entry->m_nID, XPLR_SGED_WRITE_ID);
  if (rc == 0) {
    const wchar_t* type = entry->m_pSignData->GetTypeName();
    rc = SgedAttribute(writer, L"Type", CUnicodeString(type ? type : L""), XPLR_SGED_WRITE_TYPE);
  }
  if (rc != 0) return rc;
  if (entry->m_nRevisionNumber <= 0) return XPLR_SGED_NOREVISION;
  rc = SgedAttribute(writer, L"RevisionNumber", entry->m_nRevisionNumber, XPLR_SGED_WRITE_REVISION);
  if (rc != 0) return rc;
  if (entry->m_strTimeStamp.IsEmpty()) return XPLR_SGED_NOTIMESTAMP;
  rc = SgedAttribute(writer, L"TimeStamp", entry->m_strTimeStamp, XPLR_SGED_WRITE_TIMESTAMP);
  if (rc != 0) return rc;
  if (entry->m_strSignatureFile.IsEmpty()) return XPLR_SGED_NOLOCATION;
  CUnicodeString relative = entry->m_strSignatureFile;
  // Works on a copy, so the entry keeps its absolute location, which FlushSignData needs to name
  // the part.
  writer->AbsToRelLoc(relative);
  rc = writer->WriteStartElement(L"SignatureFile");
  if (rc == 0) rc = writer->WriteValue(relative);
  if (rc == 0) rc = writer->WriteEndElement(L"SignatureFile");
  return rc == 0 ? 0 : long{XPLR_SGED_WRITE_FILE};
}

long CXPLSignatureEditor::FlushSignData(KTVF_SUBSET subset, KTVF_VERSION version) {
  if (version < kSignedFrom) return XPLR_SGED_NOSUBSET;
  CXPLSignature* entry = Signature();
  CXPLParserContext* context = entry->GetParserContext();
  // An unchanged entry returns 0 here, before the checks for data and location, so those can fail
  // only when there is something to store. A forced save gets past this even without a change.
  if (!m_signFlags.IsChanged() && !(context && context->IsForceSave())) return 0;
  if (!entry->m_pSignData) return XPLR_SGED_NODATA;
  if (entry->m_strSignatureFile.IsEmpty()) return XPLR_SGED_NOLOCATION;
  if (!context) return DKR_OUTOFMEMORY;
  // The stream is released through Destroy, not delete, hence the custom deleter; it covers every
  // return below.
  std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)> stream(
      new (std::nothrow) CEosDynamicMemoryStream(), [](CEosDynamicMemoryStream* s) { s->Destroy(); });
  if (!stream) return XPLR_SGED_FLUSH_STREAM;
  long rc = entry->m_pSignData->SaveToXML(stream.get(), subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_SGED_FLUSH_XML);
  rc = context->ReplaceFile(entry->m_strSignatureFile, stream.get(), DK_DECORATION_ZLIB);
  if (rc != 0) return DKSiteCode(rc, XPLR_SGED_FLUSH_STORE);
  // A save as wrote another package: this one still lacks the part.
  if (!context->IsSaveAs()) m_signFlags.OnSaveToContainer(this);
  return 0;
}
