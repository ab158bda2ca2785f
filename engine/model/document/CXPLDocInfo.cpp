/*
 * Reads package parts into client records and answers queries on a document's information. A part
 * goes from the parser context into a new[] buffer, which XPLTakeBufferInto hands to the record;
 * the cover takes this path and is given back through FreeCoverData. PostParse has to run before
 * the cover is read, since it makes the location absolute.
 */
#include "engine/model/document/CXPLDocInfo.h"

#include "engine/base/DKValueText.h"
#include "engine/model/base/XPLResult.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cstdint>
#include <cstring>

long XPLReadPartInto(CXPLParserContext* context, const CUnicodeString& location,
                     __DKFILEINFO& info) {
  if (!context || location.IsEmpty()) return DKR_INVALIDARG;
  unsigned char* data = nullptr;
  long long length = 0;
  long rc = context->ExtractFileToMemory(location, data, length, false);
  if (rc != 0) return rc;
  return XPLTakeBufferInto(location, data, length, info);
}

long XPLTakeBufferInto(const CUnicodeString& location, unsigned char* data, long long length,
                       __DKFILEINFO& info) {
  // The buffer belongs to this function from the call on, so the caller must not free it on either
  // outcome.
  if (length > INT32_MAX) {
    delete[] data;
    return DKR_FAILED;
  }
  CUnicodeString extension;
  GetFileExtName(location, extension);
  // One element is kept for the terminator: a name array of 8 would hold at most 7 characters, and
  // a longer extension is cut.
  const unsigned capacity = sizeof(info.name) / sizeof(info.name[0]) - 1;
  unsigned n = extension.Length() < capacity ? extension.Length() : capacity;
  for (unsigned i = 0; i < n; ++i) info.name[i] = extension.GetAt(i);
  info.name[n] = 0;
  info.data = data;
  info.length = static_cast<int32_t>(length);
  return 0;
}

CXPLDocInfo::~CXPLDocInfo() = default;

long CXPLDocInfo::PostParse() {
  if (m_strDocID.IsEmpty()) return DKR_FAILED;
  const CUnicodeString root(L"/");
  // A location that cannot be resolved is dropped without failing the parse; GetCoverData then
  // answers as for a document with no cover.
  if (!m_strCover.IsEmpty() && !RelToAbsLoc(m_strCover, root)) m_strCover.Empty();
  if (!m_strMetadata.IsEmpty() && !RelToAbsLoc(m_strMetadata, root)) m_strMetadata.Empty();
  return 0;
}

long CXPLDocInfo::GetDocID(unsigned char* id) const {
  if (m_strDocID.IsEmpty()) return XPLR_DOCINFO_NOID;
  // Cleared first because a short text fills only the leading bytes; id must have room for 16.
  std::memset(id, 0, 16);
  HexStringToByteArray(m_strDocID, id, 16);
  return 0;
}

long CXPLDocInfo::GetCreatorInfo(__XEK_DOCCREATORINFO& info) const {
  if (!m_pCreatorInfo) return DKR_FAILED;
  // These pointers are borrowed: they hold only while the record lives and its strings are
  // unchanged.
  info.creator = m_pCreatorInfo->m_strCreator.GetBufferOrNull();
  info.creationDate = m_pCreatorInfo->m_strCreationDate.GetBufferOrNull();
  info.version = m_pCreatorInfo->m_strVersion.GetBufferOrNull();
  info.creatorID = m_pCreatorInfo->m_strCreatorID.GetBufferOrNull();
  return 0;
}

long CXPLDocInfo::GetModifierInfo(__XEK_DOCMODIFIERINFO& info) const {
  if (!m_pModifierInfo) return DKR_FAILED;
  info.modifier = m_pModifierInfo->m_strModifier.GetBufferOrNull();
  info.modDate = m_pModifierInfo->m_strModDate.GetBufferOrNull();
  info.version = m_pModifierInfo->m_strVersion.GetBufferOrNull();
  info.modifierID = m_pModifierInfo->m_strModifierID.GetBufferOrNull();
  return 0;
}

long CXPLDocInfo::GetCoverData(__DKFILEINFO& data) const {
  if (m_strCover.IsEmpty()) return XPLR_DOCINFO_NOCOVER;
  long rc = XPLReadPartInto(GetParserContext(), m_strCover, data);
  return DKSiteCode(rc, XPLR_DOCINFO_COVERREAD);
}

long CXPLDocInfo::FreeCoverData(__DKFILEINFO& data) const {
  // Matches the new[] of the read; with the pointer then null, a repeated call deletes nothing.
  delete[] data.data;
  data.data = nullptr;
  data.length = 0;
  data.name[0] = 0;
  return 0;
}

unsigned CXPLDocInfo::GetCustomInfoCount() const {
  return static_cast<unsigned>(m_pCustomInfos.size());
}

long CXPLDocInfo::GetCustomInfoByIndex(unsigned index, __XEK_DOCCUSTOMINFO& item) const {
  // The index counts from 0, so three items accept 0 to 2.
  if (index >= GetCustomInfoCount()) return DKR_INVALIDARG;
  item.name = m_pCustomInfos[index].m_strName.GetBufferOrNull();
  item.value = m_pCustomInfos[index].m_strValue.GetBufferOrNull();
  return 0;
}
