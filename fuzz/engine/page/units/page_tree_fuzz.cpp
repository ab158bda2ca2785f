// A document part's page tree read from outside bytes, then used as the document uses it:
// indexed, located, edited by page inserts and removals the input chooses, written back and
// read again. Whatever the input: the indexes agree with the tree after every edit, and the
// tree written reads back to the same pages.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

namespace {

// The context and handler live only for this call, while the tree stays in doc. The reader's
// result is ignored, so malformed XML leaves whatever was built before the error, and callers must
// test m_pPages.
void Parse(CXPLParserTrees* trees, CXPLDocument& doc, const uint8_t* data, size_t size) {
  CXPLParserContext context(L"/nonexistent");
  context.Logger().SetEnabled(false);
  CXPLParserSAXHandler handler(trees->GetDocumentParserTree(), &doc, &context.Logger());
  CExpatSAXReader reader;
  reader.SetContentHandler(&handler);
  reader.SetErrorHandler(&handler);
  reader.Parse(data, static_cast<unsigned>(size));
}

// Page numbers start at 1, and each leaf must carry the number it is found under. A tree without a
// page set has nothing to compare.
void CheckIndexes(const CXPLPages& pages) {
  if (!pages.m_pPageSet) return;
  if (pages.m_pPageSet->m_nCount != pages.GetPageCount()) __builtin_trap();
  for (unsigned n = 1; n <= pages.GetPageCount(); ++n) {
    const CXPLPageLeaf* leaf = pages.GetPageLeaf(n);
    if (!leaf || leaf->m_nPosition != n) __builtin_trap();
  }
  // Just outside the range, count + 1 must give no leaf and page 0 must give id 0.
  if (pages.GetPageLeaf(pages.GetPageCount() + 1) || pages.GetPageIDByNum(0)) __builtin_trap();
}

// The text is returned even when the tree refuses to be written, so callers must look at rc before
// using it.
std::string Write(CXPLPages& pages, KTVF_VERSION version, long& rc) {
  CEosDynamicMemoryStream stream;
  {
    IEosXMLSAXWriter* w = IEosXMLSAXWriter::CreateXMLSAXWriter(&stream, L"/Doc_0/Document.xml");
    XMLSAXDocumentParam param;
    // The result is pasted into the middle of another document, where a byte order mark or XML
    // declaration would be malformed.
    param.noBOM = 1;
    param.noDeclaration = 1;
    w->WriteStartDocument(&param);
    w->WriteStartElement(L"Pages");
    rc = pages.Write(w, KTVF_SUBSET_FULL, version);
    w->WriteEndElement(L"Pages");
    w->WriteEndDocument();
    delete w;
  }
  std::string out;
  if (stream.Open(DK_OPENMODE_READ) != 0) return out;
  out.resize(static_cast<size_t>(stream.GetLength()));
  long long read = 0;
  if (!out.empty()) stream.GetData(reinterpret_cast<unsigned char*>(&out[0]), out.size(), read);
  stream.Close();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 1 << 20) return 0;
  XPLRegisterSchemaTrees();
  // Byte 0 picks the version, byte 1 the number of edits, each edit one of the last bytes.
  const KTVF_VERSION versions[] = {KTVF_VERSION_10, KTVF_VERSION_11, KTVF_VERSION_12};
  const KTVF_VERSION version = versions[data[0] % 3];
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(version, KTVF_SUBSET_FULL);
  if (!trees) return 0;
  // Capping at size - 2 keeps the XML length below from wrapping. With size 5 and data[1] = 9,
  // edits is 3 and the XML is empty.
  const size_t edits = std::min<size_t>(data[1] % 16, size - 2);
  CXPLDocument doc;
  Parse(trees, doc, data + 2, size - 2 - edits);
  if (!doc.m_pPages) return 0;
  CXPLPages& pages = *doc.m_pPages;
  pages.PostParse();
  std::vector<CUnicodeString> locs;
  pages.GetAllPageLoc(locs, CUnicodeString(L"/Doc_0/"));
  CheckIndexes(pages);
  for (size_t i = 0; i < edits; ++i) {
    // Edits are read backwards from the last byte. The low bit chooses removal or insertion, the
    // other bits the page.
    const uint8_t op = data[size - 1 - i];
    // The range runs from 0 to count + 2, so invalid numbers are tried as well. With 4 pages, op
    // 0x0D is a removal with n = 6 % 7 = 6, past the end.
    const unsigned n = (op >> 1) % (pages.GetPageCount() + 3);
    const unsigned before = pages.GetPageCount();
    const long rc = op & 1 ? pages.RemovePage(n)
                           : pages.InsertPage(n, 1000 + static_cast<long>(i),
                                              CUnicodeString(L"/Doc_0/Pages/new.xml"));
    // A successful edit changes the count by exactly one, and a refused edit must leave it alone.
    if (rc == 0 && pages.GetPageCount() != (op & 1 ? before - 1 : before + 1)) __builtin_trap();
    if (rc != 0 && pages.GetPageCount() != before) __builtin_trap();
    CheckIndexes(pages);
  }
  long rc = 0;
  const std::string written = Write(pages, version, rc);
  if (rc != 0) return 0;  // a page without id or location is refused, not written
  const std::string doc2 = "<Document><CommonData><MaxUnitID>1</MaxUnitID><PageArea>"
                           "<PhysicalBox>0 0 1 1</PhysicalBox><ApplicationBox>0 0 1 1"
                           "</ApplicationBox><ContentBox>0 0 1 1</ContentBox></PageArea>"
                           "</CommonData>" + written + "</Document>";
  CXPLDocument again;
  Parse(trees, again, reinterpret_cast<const uint8_t*>(doc2.data()), doc2.size());
  if (!again.m_pPages) __builtin_trap();
  again.m_pPages->PostParse();
  if (again.m_pPages->GetPageCount() != pages.GetPageCount()) __builtin_trap();
  // Ids are compared by page number, so a change of order is caught as well as a lost page.
  for (unsigned n = 1; n <= pages.GetPageCount(); ++n)
    if (again.m_pPages->GetPageIDByNum(n) != pages.GetPageIDByNum(n)) __builtin_trap();
  return 0;
}
