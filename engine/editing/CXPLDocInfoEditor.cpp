// Document information editors.
#include "engine/editing/CXPLDocInfoEditor.h"

#include "engine/base/DKResult.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/XPLPlainID.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "engine/xml/writer/XMLWriteSteps.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// Changes a document's information record in memory, stores or deletes its cover image in the
// package, and writes the record as XML. The setters edit the CXPLDocInfo that Info() takes from
// the editor's target, which must be set and of that type, and then report the change through
// OnChange. Write later turns the same fields into elements, leaving the creator and modifier
// content to the editors of those records. Cover changes do not wait for Write: the image goes
// into the container at once, and XPLIsOwnCoverLoc decides whether the old entry may be deleted.
// FlushData carries the cover and metadata entries over to another container.
constexpr KTVF_VERSION kVersion11 = 0x101;
constexpr KTVF_VERSION kVersion10 = 0x100;

/// Copies one entry, whole and decoded, from source to dest (stored deflated).
long CopyEntry(IEosContainer* source, IEosContainer* dest, const CUnicodeString& location,
               long readSite, long storeSite) {
  // The first call passes no buffer and only asks for the size; the second one fills a buffer of
  // that size. The two site codes let the caller tell a failed read from a failed store.
  long long size = 0;
  long rc = source->ExtractFile(location.GetBuffer(), nullptr, size, 0, nullptr);
  // A negative size with rc 0 is turned into DKR_FAILED, since passing on the 0 would report
  // success for an entry that was never copied.
  if (rc != 0 || size < 0) return DKSiteCode(rc ? rc : DKR_FAILED, readSite);
  // An empty entry still gets one byte, so the second call passes a real buffer and not the null
  // pointer that asks for the size.
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
  if (!bytes) return DKR_OUTOFMEMORY;
  rc = source->ExtractFile(location.GetBuffer(), bytes.get(), size, 0, nullptr);
  if (rc != 0) return DKSiteCode(rc, readSite);
  __DKDECORATIONINFO steps[2];
  steps[0].code = DK_DECORATION_ZLIB;
  rc = dest->ReplaceFile(location.GetBuffer(), bytes.get(), size, steps, 2, false);
  return DKSiteCode(rc, storeSite);
}

}  // namespace

long XPLGenerateDocID(CUnicodeString& id) {
  unsigned char bytes[16];
  size_t have = 0;
  // getrandom may give fewer bytes than asked for, so the loop goes on where the last call
  // stopped: after 10 of 16 bytes it asks for 6 more at bytes + 10.
  while (have < sizeof(bytes)) {
    ssize_t got = getrandom(bytes + have, sizeof(bytes) - have, 0);
    if (got < 0) {
      // A signal interrupted the call before it gave any bytes; that is no failure, so the same
      // request is made again.
      if (errno == EINTR) continue;
      return XPLR_DIE_RANDOM;
    }
    have += static_cast<size_t>(got);
  }
  ByteArrayToHexString(bytes, sizeof(bytes), id);
  return 0;
}

// Matches the fixed head first and then walks over what follows it. With id "AB12" the head
// "/DocInfoAB12Cover" has 17 characters; in "/DocInfoAB12Cover(3).png" the bracket part ends
// before index 20, where the dot stands, and "png" is left as the extension.
// "/DocInfoAB12Cover2.png" fails, because "2" is neither "(" nor ".".
bool XPLIsOwnCoverLoc(const CUnicodeString& location, const CUnicodeString& docID) {
  // Without an id the head would be "/DocInfoCover", which is tied to no particular document, so
  // nothing counts as its own then.
  if (docID.IsEmpty() || !XPLIsPlainID(docID)) return false;
  CUnicodeString head(L"/DocInfo");
  head += docID;
  head += L"Cover";
  if (location.Length() < head.Length() || location.Left(head.Length()) != head) return false;
  unsigned at = head.Length();
  // Nothing but the road map's "(n)" and one extension may follow.
  if (location.GetAt(at) == L'(') {
    unsigned digits = 0;
    // The increment comes before the test, so the first pass steps over "(" and the loop stops on
    // the first character that is no digit. "()" is refused because digits stays 0.
    while (++at < location.Length() && location.GetAt(at) >= L'0' && location.GetAt(at) <= L'9')
      ++digits;
    if (digits == 0 || location.GetAt(at) != L')') return false;
    ++at;
  }
  if (at == location.Length()) return true;
  if (location.GetAt(at) != L'.') return false;
  const CUnicodeString extension = location.Mid(at + 1, location.Length() - at - 1);
  // A second dot is refused, so "Cover.png.bak" does not pass as a cover with an extension.
  return extension.Find(L'.') < 0 && XPLIsPlainID(extension);
}

// ---- CXPLDocInfoEditor

CXPLDocInfo* CXPLDocInfoEditor::Info() const { return static_cast<CXPLDocInfo*>(GetTarget()); }

void* CXPLDocInfoEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKDocInfoEditor) return static_cast<IXEKDocInfoEditor*>(this);
  CXPLObject* info = GetTarget();
  return info ? info->QueryInterface(id) : nullptr;
}

// The field must belong to the record of this editor, as OnChange reports the change for that
// record. It is called even when the new text equals the old one.
long CXPLDocInfoEditor::SetText(CUnicodeString& field, const wchar_t* text) {
  field = CUnicodeString(text);
  OnChange();
  return 0;
}

long CXPLDocInfoEditor::SetTitle(const wchar_t* text) { return SetText(Info()->m_strTitle, text); }
long CXPLDocInfoEditor::SetAuthor(const wchar_t* text) {
  return SetText(Info()->m_strAuthor, text);
}
long CXPLDocInfoEditor::SetSubject(const wchar_t* text) {
  return SetText(Info()->m_strSubject, text);
}
long CXPLDocInfoEditor::SetKeywords(const wchar_t* text) {
  return SetText(Info()->m_strKeywords, text);
}
long CXPLDocInfoEditor::SetModDate(const wchar_t* text) {
  return SetText(Info()->m_strModDate, text);
}
long CXPLDocInfoEditor::SetDocType(const wchar_t* text) {
  return SetText(Info()->m_strDocType, text);
}

// Replaces all four texts together; there is no way to change one and keep the rest. The creator
// record is made on first use and gets its parent before it is attached.
long CXPLDocInfoEditor::SetCreatorInfo(const __XEK_DOCCREATORINFO& info) {
  CXPLDocInfo* record = Info();
  if (!record->m_pCreatorInfo) {
    std::unique_ptr<CXPLDocCreatorInfo> made(new (std::nothrow) CXPLDocCreatorInfo());
    if (!made) return DKR_OUTOFMEMORY;
    made->SetParent(record);
    record->m_pCreatorInfo = std::move(made);
  }
  CXPLDocCreatorInfo* creator = record->m_pCreatorInfo.get();
  // Write needs this editor to put out the creator's content, so the call is refused here, before
  // any of the four texts changes.
  if (!creator->GetEditorObj()) return DKR_OUTOFMEMORY;
  creator->m_strCreator = CUnicodeString(info.creator);
  creator->m_strCreationDate = CUnicodeString(info.creationDate);
  creator->m_strVersion = CUnicodeString(info.version);
  creator->m_strCreatorID = CUnicodeString(info.creatorID);
  OnChange();
  return 0;
}

long CXPLDocInfoEditor::RemoveCreatorInfo() {
  Info()->m_pCreatorInfo.reset();
  OnChange();
  return 0;
}

// Works like SetCreatorInfo, but Write puts this record out only for versions above 0x101; up to
// that version the text from SetModDate is written instead.
long CXPLDocInfoEditor::SetModifierInfo(const __XEK_DOCMODIFIERINFO& info) {
  CXPLDocInfo* record = Info();
  if (!record->m_pModifierInfo) {
    std::unique_ptr<CXPLDocModifierInfo> made(new (std::nothrow) CXPLDocModifierInfo());
    if (!made) return DKR_OUTOFMEMORY;
    made->SetParent(record);
    record->m_pModifierInfo = std::move(made);
  }
  CXPLDocModifierInfo* modifier = record->m_pModifierInfo.get();
  if (!modifier->GetEditorObj()) return DKR_OUTOFMEMORY;
  modifier->m_strModifier = CUnicodeString(info.modifier);
  modifier->m_strModDate = CUnicodeString(info.modDate);
  modifier->m_strVersion = CUnicodeString(info.version);
  modifier->m_strModifierID = CUnicodeString(info.modifierID);
  OnChange();
  return 0;
}

long CXPLDocInfoEditor::RemoveModifierInfo() {
  Info()->m_pModifierInfo.reset();
  OnChange();
  return 0;
}

// The id is made in a local string, so a failure leaves the old one in place. A cover stored under
// the old id no longer matches XPLIsOwnCoverLoc afterwards: replacing or removing it drops the
// location but leaves the entry in the package.
long CXPLDocInfoEditor::RegenerateDocID() {
  CUnicodeString id;
  long rc = XPLGenerateDocID(id);
  if (rc != 0) return rc;
  Info()->m_strDocID = id;
  m_bDocIDRegenerated = true;
  OnChange();
  return 0;
}

// Reads the old location from m_strCover and leaves the field as it is, so callers must run this
// before they overwrite or empty it.
void CXPLDocInfoEditor::DeleteOwnCover() {
  CXPLDocInfo* record = Info();
  CXPLParserContext* context = record->GetParserContext();
  IEosContainer* dest = context ? context->DestContainer() : nullptr;
  if (!dest || record->m_strCover.IsEmpty()) return;
  if (XPLIsOwnCoverLoc(record->m_strCover, record->m_strDocID))
    dest->DeleteFile(record->m_strCover.GetBuffer());
}

long CXPLDocInfoEditor::SetCoverData(const __DKFILEINFO& data) {
  CXPLDocInfo* record = Info();
  CXPLParserContext* context = record->GetParserContext();
  if (!context || data.length <= 0 || !data.data) return XPLR_DIE_COVER_BADDATA;
  // The record's name is the image's extension, given with or without a file name before it.
  CUnicodeString extension(data.name);
  // A name without a dot, such as "png", is taken as the extension itself. Otherwise the name is
  // copied first, so that input and output of GetFileExtName are separate strings.
  if (extension.Find(L'.') >= 0) {
    CUnicodeString name = extension;
    GetFileExtName(name, extension);
  }
  // Both become part of the entry's name.
  if (!XPLIsPlainID(record->m_strDocID) || (!extension.IsEmpty() && !XPLIsPlainID(extension)))
    return DKR_INVALIDARG;
  CXPLRoadMap* roadMap = context->RoadMap();
  CUnicodeString location;
  long rc = roadMap ? roadMap->GenerateNewDocCoverLoc(record->m_strDocID, extension, location)
                    : DKR_FAILED;
  if (rc != 0) return DKSiteCode(rc, XPLR_DIE_COVER_NOLOC);
  // Stored before the old one goes, so a failed store keeps the cover there was.
  rc = context->ReplaceFile(location, data.data, data.length, DK_DECORATION_ZLIB);
  if (rc != 0) return DKSiteCode(rc, XPLR_DIE_COVER_STORE);
  // m_strCover must still hold the old location here. If it were set to the new one first,
  // DeleteOwnCover would delete the image just stored.
  DeleteOwnCover();
  record->m_strCover = location;
  OnChange();
  return 0;
}

long CXPLDocInfoEditor::RemoveCoverData() {
  DeleteOwnCover();
  Info()->m_strCover.Empty();
  OnChange();
  return 0;
}

// Appends without looking for an equal name, so duplicates are kept. An item with an empty name is
// accepted too, but Write leaves it out.
long CXPLDocInfoEditor::AddCustomInfo(const __XEK_DOCCUSTOMINFO& item) {
  __XPL_DOCCUSTOMINFO entry;
  entry.m_strName = CUnicodeString(item.name);
  entry.m_strValue = CUnicodeString(item.value);
  try {
    Info()->m_pCustomInfos.push_back(entry);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  OnChange();
  return 0;
}

long CXPLDocInfoEditor::SetCustomInfoByIndex(unsigned index, const __XEK_DOCCUSTOMINFO& item) {
  auto& items = Info()->m_pCustomInfos;
  if (index >= items.size()) return DKR_INVALIDARG;
  items[index].m_strName = CUnicodeString(item.name);
  items[index].m_strValue = CUnicodeString(item.value);
  OnChange();
  return 0;
}

// Later items move down by one: after removing index 1 of three, the former index 2 is index 1. To
// remove several, go from the highest index down.
long CXPLDocInfoEditor::RemoveCustomInfoByIndex(unsigned index) {
  auto& items = Info()->m_pCustomInfos;
  if (index >= items.size()) return DKR_INVALIDARG;
  items.erase(items.begin() + static_cast<long>(index));
  OnChange();
  return 0;
}

// Puts the elements out in a fixed order and returns at the first failure, which leaves the XML
// incomplete. Apart from DocID, empty texts and absent records are left out.
long CXPLDocInfoEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version,
                              bool freshID) {
  if (!writer) return DKR_INVALIDARG;
  CXPLDocInfo* record = Info();
  long rc = 0;
  if (freshID) {
    CUnicodeString id;
    // A failure to make the id and a failure to write it answer the same code.
    rc = XPLGenerateDocID(id) == 0 ? XMLWriteElementStep(writer, XPLR_DIE_WRITE_FRESHID, L"DocID", id)
                                   : XPLR_DIE_WRITE_FRESHID;
  } else {
    rc = XMLWriteElementStep(writer, XPLR_DIE_WRITE_DOCID, L"DocID", record->m_strDocID);
  }
  if (rc != 0) return rc;
  // Reached only once DocID is written; a failed DocID step returns above with the flag unchanged.
  m_bDocIDRegenerated = false;

  // The entries refer to the record's own strings without copying them. Their order here is the
  // order in the XML, and each has its own site code.
  const struct {
    const wchar_t* name;
    const CUnicodeString& text;
    long site;
  } texts[] = {{L"Title", record->m_strTitle, XPLR_DIE_WRITE_TITLE},
               {L"Author", record->m_strAuthor, XPLR_DIE_WRITE_AUTHOR},
               {L"Subject", record->m_strSubject, XPLR_DIE_WRITE_SUBJECT},
               {L"Keywords", record->m_strKeywords, XPLR_DIE_WRITE_KEYWORDS}};
  for (const auto& t : texts) {
    if (t.text.IsEmpty()) continue;
    rc = XMLWriteElementStep(writer, t.site, t.name, t.text);
    if (rc != 0) return rc;
  }

  if (CXPLDocCreatorInfo* creator = record->m_pCreatorInfo.get()) {
    // The creator's content is written by its editor, so a missing editor, or one of another type,
    // ends the whole write before the element is opened.
    auto* editor = dynamic_cast<CXPLDocCreatorInfoEditor*>(creator->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    rc = DKSiteCode(writer->WriteStartElement(L"CreatorInfo"), XPLR_DIE_WRITE_CREATOR_START);
    if (rc == 0) rc = DKSiteCode(editor->Write(writer, subset, version), XPLR_DIE_WRITE_CREATOR);
    if (rc == 0)
      rc = DKSiteCode(writer->WriteEndElement(L"CreatorInfo"), XPLR_DIE_WRITE_CREATOR_END);
    if (rc != 0) return rc;
  }

  // The two forms exclude each other. At 0x101 the record's own ModDate is written and a modifier
  // record is ignored; at 0x102 ModifierInfo is written, if there is one, and ModDate is ignored.
  if (version <= kVersion11) {
    if (!record->m_strModDate.IsEmpty()) {
      rc = XMLWriteElementStep(writer, XPLR_DIE_WRITE_MODDATE, L"ModDate", record->m_strModDate);
      if (rc != 0) return rc;
    }
  } else if (CXPLDocModifierInfo* modifier = record->m_pModifierInfo.get()) {
    auto* editor = dynamic_cast<CXPLDocModifierInfoEditor*>(modifier->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    rc = DKSiteCode(writer->WriteStartElement(L"ModifierInfo"), XPLR_DIE_WRITE_MODIFIER_START);
    if (rc == 0) rc = DKSiteCode(editor->Write(writer, subset, version), XPLR_DIE_WRITE_MODIFIER);
    if (rc == 0)
      rc = DKSiteCode(writer->WriteEndElement(L"ModifierInfo"), XPLR_DIE_WRITE_MODIFIER_END);
    if (rc != 0) return rc;
  }

  if (!record->m_strDocType.IsEmpty()) {
    rc = XMLWriteElementStep(writer, XPLR_DIE_WRITE_DOCTYPE, L"DocType", record->m_strDocType);
    if (rc != 0) return rc;
  }
  if (!record->m_strCover.IsEmpty()) {
    // AbsToRelLoc changes the string it is given, so it works on a copy; DeleteOwnCover and
    // FlushData need the absolute location in the record.
    CUnicodeString location = record->m_strCover;
    writer->AbsToRelLoc(location);
    rc = XMLWriteElementStep(writer, XPLR_DIE_WRITE_COVER, L"Cover", location);
    if (rc != 0) return rc;
  }

  // Custom items are dropped without an error at version 0x100. At 0x101 they are written
  // alongside the older ModDate form.
  if (version > kVersion10) {
    for (const auto& item : record->m_pCustomInfos) {
      if (item.m_strName.IsEmpty()) continue;
      rc = DKSiteCode(writer->WriteStartElement(L"CustomInfo"), XPLR_DIE_WRITE_CUSTOM_START);
      if (rc != 0) return rc;
      // Attributes belong to the start tag, so both must be written between WriteStartElement and
      // WriteEndElement, before any content.
      rc = XMLWriteAttributeStep(writer, XPLR_DIE_WRITE_CUSTOM_NAME, L"ItemName", item.m_strName);
      if (rc == 0)
        rc = XMLWriteAttributeStep(writer, XPLR_DIE_WRITE_CUSTOM_VALUE, L"ItemValue", item.m_strValue);
      if (rc != 0) return rc;
      rc = DKSiteCode(writer->WriteEndElement(L"CustomInfo"), XPLR_DIE_WRITE_CUSTOM_END);
      if (rc != 0) return rc;
    }
  }

  if (!record->m_strMetadata.IsEmpty()) {
    CUnicodeString location = record->m_strMetadata;
    writer->AbsToRelLoc(location);
    rc = XMLWriteElementStep(writer, XPLR_DIE_WRITE_METADATA, L"Metadata", location);
    if (rc != 0) return rc;
  }
  return 0;
}

// Both entries keep their locations in dest, so the record needs no change after the copy. Version
// and subset play no part.
long CXPLDocInfoEditor::FlushData(IEosContainer* source, IEosContainer* dest, KTVF_VERSION,
                                  KTVF_SUBSET) {
  if (!source || !dest) return 0;
  CXPLDocInfo* record = Info();
  if (!record->m_strCover.IsEmpty()) {
    long rc = CopyEntry(source, dest, record->m_strCover, XPLR_DIE_FLUSH_COVER_READ,
                        XPLR_DIE_FLUSH_COVER_STORE);
    if (rc != 0) return rc;
  }
  if (!record->m_strMetadata.IsEmpty()) {
    return CopyEntry(source, dest, record->m_strMetadata, XPLR_DIE_FLUSH_METADATA_READ,
                     XPLR_DIE_FLUSH_METADATA_STORE);
  }
  return 0;
}

// ---- Creator and modifier records

long CXPLDocCreatorInfoEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  const auto* info = static_cast<CXPLDocCreatorInfo*>(GetTarget());
  // The caller writes the surrounding CreatorInfo tags. Each later step runs only while rc is 0,
  // so the first failure is the one returned.
  long rc = XMLWriteElementStep(writer, XPLR_DIE_CREATOR_CREATOR, L"Creator", info->m_strCreator);
  if (rc == 0)
    rc = XMLWriteElementStep(writer, XPLR_DIE_CREATOR_DATE, L"CreationDate", info->m_strCreationDate);
  if (rc == 0) rc = XMLWriteElementStep(writer, XPLR_DIE_CREATOR_VERSION, L"Version", info->m_strVersion);
  if (rc == 0 && !info->m_strCreatorID.IsEmpty())
    rc = XMLWriteElementStep(writer, XPLR_DIE_CREATOR_ID, L"CreatorID", info->m_strCreatorID);
  return rc;
}

long CXPLDocModifierInfoEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  const auto* info = static_cast<CXPLDocModifierInfo*>(GetTarget());
  long rc = XMLWriteElementStep(writer, XPLR_DIE_MODIFIER_MODIFIER, L"Modifier", info->m_strModifier);
  // This date is the modifier record's own, set through SetModifierInfo, and not the ModDate text
  // of the document information record.
  if (rc == 0) rc = XMLWriteElementStep(writer, XPLR_DIE_MODIFIER_DATE, L"ModDate", info->m_strModDate);
  if (rc == 0) rc = XMLWriteElementStep(writer, XPLR_DIE_MODIFIER_VERSION, L"Version", info->m_strVersion);
  if (rc == 0 && !info->m_strModifierID.IsEmpty())
    rc = XMLWriteElementStep(writer, XPLR_DIE_MODIFIER_ID, L"ModifierID", info->m_strModifierID);
  return rc;
}
