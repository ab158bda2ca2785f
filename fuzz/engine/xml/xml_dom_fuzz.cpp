// The DOM over outside bytes, as form data and extension parts arrive: opened, walked, looked
// up by path, changed and saved in both encodings; a UTF-16 save must open again.
#include <cstdint>
#include <memory>

#include "engine/xml/dom/CXMLDOMDocument.h"

namespace {

void Walk(const CXMLDOMNode& node, int depth) {
  CUnicodeString name, text, value;
  node.GetName(name);
  node.GetText(text, true);
  for (int i = 0; i < node.GetAttributeCount() && i < 64; ++i) {
    node.GetAttributeByIndex(i, name);
    node.GetAttributeByName(name, value);
  }
  if (depth > CEosXMLParser::kMaxDepth + 1) __builtin_trap();  // the bound let it through
  CXMLDOMNode child;
  if (node.GetFirstElementChild(&child) != 0) return;
  for (int n = 0; n < 256; ++n) {
    Walk(child, depth + 1);
    CXMLDOMNode next;
    if (child.GetNextElementSibling(&next) != 0) break;
    child = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CEosXMLParser::Initialize();
  std::unique_ptr<CXMLDOMDocument> doc(
      CEosXMLParser::OpenXMLForDocument(data, static_cast<long>(size)));
  if (!doc) return 0;
  CXMLDOMNode root;
  if (doc->GetRootElement(&root) == 0) {
    Walk(root, 1);
    CUnicodeString name;
    if (root.GetName(name) == 0) {
      CUnicodeString path = L"/";
      path += name;
      path += L"/Field[3]/Value";
      doc->SetTextOfXPath(path, L"a\fb\U00020000");
    }
  }
  unsigned char* buffer = nullptr;
  long length = 0;
  if (doc->SaveXML(0, buffer, length)) CXMLDOMDocument::ReleaseBuffer(buffer);
  if (doc->SaveXML(1, buffer, length)) {
    std::unique_ptr<CXMLDOMDocument> again(CEosXMLParser::OpenXMLForDocument(buffer, length));
    CXMLDOMDocument::ReleaseBuffer(buffer);
  }
  return 0;
}
