// A document's signature listing part from outside bytes, read from a package beside one sound
// signature part as a document reads it when it opens: a part that does not read leaves an
// empty list; every entry kept belongs to the list, has its sign data and an absolute part
// location, and new ids go above every id read. A list that read takes one more signature,
// saves, and reads back with exactly one entry more.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/base/CUnicodeString.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

const wchar_t kList[] = L"/Doc/Signatures.xml";
const char kSignature[] =
    "<BinarySignature ID=\"1\"><DigestMethod>SHA-1</DigestMethod><DigestValue>AA==</DigestValue>"
    "<SignatureMethod>RSA</SignatureMethod><SignatureValue>AQ==</SignatureValue>"
    "<CertificationType>X509</CertificationType><CertificationData>Ag==</CertificationData>"
    "</BinarySignature>";

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

long Insert(IEosContainer* c, const wchar_t* path, const uint8_t* data, size_t size) {
  __DKDECORATIONINFO steps[1];
  return c->InsertFile(path, data, static_cast<long long>(size), steps, 1, false);
}

/// Reads the list at kList; traps on a broken promise. The number of entries kept.
size_t ReadList(CXPLParserContext& context, CXPLSignatures& list, long& rc) {
  list.SetParserContext(&context);
  list.m_strLocation = kList;
  rc = list.Parse();
  if (rc != 0 && list.GetSignatureCount() != 0) __builtin_trap();
  for (size_t i = 0; i < list.GetSignatureCount(); ++i) {
    const CXPLSignature* s = list.m_pSignatures[i].get();
    if (!s || s->GetParent() != &list || !s->m_pSignData || s->m_strSignatureFile.IsEmpty() ||
        s->m_strSignatureFile.GetAt(0) != L'/' || (list.NextID() != 0 && s->m_nID >= list.NextID()))
      __builtin_trap();
  }
  long id = 0;
  int revision = 0;
  size_t steps = 0;
  for (long ask = 0; list.GetLastSignatureID(id, revision, ask) == 0; ask = id)
    if (++steps > list.GetSignatureCount()) __builtin_trap();  // the walk always ends
  return list.GetSignatureCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  XPLRegisterSchemaTrees();
  static const std::wstring temp = W(qx::fuzz::TempDir());
  static const std::wstring schema = W(qx::fuzz::TempDir() + "/schema");
  static const std::wstring path = W(qx::fuzz::TempDir() + "/signatures.ktvf");
  EOS_CONTAINER_PARAM p;
  p.tempFolder = temp.c_str();
  p.schemaFolder = schema.c_str();
  p.noTempFolder = true;
  IEosContainer* made = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, made) != 0) __builtin_trap();
  std::unique_ptr<IEosContainer> container(made);
  if (container->Create(path.c_str(), 16, 0x102, 4, 0) != 0) __builtin_trap();
  if (Insert(container.get(), L"/Doc/Signature/Signature_1.xml",
             reinterpret_cast<const uint8_t*>(kSignature), sizeof kSignature - 1) != 0 ||
      (size > 0 && Insert(container.get(), kList, data, size) != 0))
    return 0;

  CXPLParserContext context(L"/nonexistent");
  if (XPLInitRoadMap(context, container.get()) != 0) __builtin_trap();
  context.SetKTVFVersionSpec(0x102, 16);
  long rc = 0;
  CXPLSignatures list;
  const size_t kept = ReadList(context, list, rc);
  if (rc != 0) return 0;

  if (list.NextID() == 0) return 0;
  auto entry = std::make_unique<CXPLSignature>();
  entry->SetParserContext(&context);
  entry->m_nID = list.NextID();
  entry->m_nType = 1;
  entry->m_nRevisionNumber = 1;
  entry->m_strTimeStamp = L"2026-01-01T00:00:00Z";
  entry->m_strSignatureFile = L"/Doc/Signature/New.xml";
  auto* sign = new CXPLBinarySignData(entry.get(), entry->m_strSignatureFile);
  entry->m_pSignData.reset(sign);
  sign->m_nDigestMethod = XEK_ALGORITHM_SHA1;
  sign->m_nSignatureMethod = XEK_ALGORITHM_RSA;
  sign->m_strDigestValue = L"AA==";
  sign->m_strSignatureValue = L"AQ==";
  const unsigned char cert[] = {2};
  if (sign->SetCertData(cert, 1, 1) != 0 || list.AddSignature(std::move(entry)) != 0) __builtin_trap();
  rc = list.Save(&context);
  // A stored part that is no longer XML cannot be appended to; anything else must save.
  if (rc != 0) {
    if (rc != XPLR_SIGNS_READLIST) __builtin_trap();
    return 0;
  }
  CXPLSignatures again;
  if (ReadList(context, again, rc) != kept + 1 || rc != 0) __builtin_trap();
  return 0;
}
