// The tree of the part that lists a document's signature entries: root "Signatures", one
// "Signature" element per entry with its "SignatureFile". An entry takes the list as its
// parent before its children are read and reads its own signature part once it ends, so an
// entry whose part does not read is dropped and logged while the others stay.
#include "engine/model/signature/CXPLSignature.h"
#include "engine/schema/XPLSchemaTrees.h"

using namespace xpl_schema;

CXPLXMLElementParser* XPLBuildSignaturesTree(CXPLParserTrees& trees) {
  using S = CXPLSignature;
  CXPLXMLElementParser* root = Elem(trees, C5XML_SIGNS_ROOT, XPL_OCCUR_ONCE);
  CXPLXMLElementParser* entry = ListElem<S>(trees, C5XML_SIGNS_SIGNATURE, XPL_OCCUR_ANY,
                                            From11(), &CXPLSignatures::m_pSignatures);
  if (!entry->IsNull()) {
    entry->SetPreParseFunc(
        new CXPLParentFuncPtr<S, CXPLSignatures, CXPLSignatures>(&S::PreParse));
  }
  PostParse(entry, &S::PostParse);
  entry->AddAttribute(ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, kXPLAll, &S::m_nID));
  entry->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_SIGNATURE_TYPE>>(
      trees, C5XML_SIGNS_TYPE, XPL_OCCUR_ONCE, kXPLAll, &S::m_nType,
      XPLKeywords_XEK_SIGNATURE_TYPE));
  entry->AddAttribute(ValueAttr(trees, C5XML_SIGNS_REVISIONNUMBER, XPL_OCCUR_ONCE, kXPLAll,
                                &S::m_nRevisionNumber));
  entry->AddAttribute(
      ValueAttr(trees, C5XML_SIGNS_TIMESTAMP, XPL_OCCUR_ONCE, kXPLAll, &S::m_strTimeStamp));
  entry->AddChildElem(ValueElem(trees, C5XML_SIGNS_SIGNATUREFILE, XPL_OCCUR_ONCE, kXPLAll,
                                &S::m_strSignatureFile));
  root->AddChildElem(entry);
  return root;
}
