// A stored flow structure from outside bytes: a "StructureRoot" part and, after the input's
// first NUL byte, the "StyleTable" part it names, read from a package as a document reads them
// (StartParse on the reader's thread, then ParseToEnd). Whatever the bytes, the reader ends,
// every registered paragraph stays in the tree in registration order, the flat list and the
// paragraph ranges agree with it, and the root goes without leaks while its reader sleeps
// (every other input stops it after the first paragraph).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CUnicodeString.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/storage/IEosContainer.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

const wchar_t kStructure[] = L"/Doc/Flow/Structure.xml";
const wchar_t kStyles[] = L"/Doc/Flow/StyleTable.xml";

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

long Insert(IEosContainer* c, const wchar_t* path, const uint8_t* data, size_t size) {
  __DKDECORATIONINFO steps[1];
  return c->InsertFile(path, data, static_cast<long long>(size), steps, 1, false);
}

/// Checks what the whole read promises.
void CheckRead(CXPLStructureRoot& root, CXPLStructureParser& parser) {
  std::vector<CXPLParagraph*> all;
  root.GetAllParagraphs(all);
  if (all.size() != parser.GetParaCount()) __builtin_trap();
  for (size_t i = 0; i < all.size(); ++i)
    if (parser.GetRegistered(static_cast<unsigned>(i)) != all[i]) __builtin_trap();
  std::vector<__DK_STRUCTSECTIONINFO> info;
  root.GetAllSectionInfo(info);
  for (size_t i = 0; i < info.size(); ++i) {
    unsigned first = 0, end = 0;
    if (info[i].index != i || !root.GetSectionParaRange(static_cast<unsigned>(i), first, end) ||
        first > end || end > all.size())
      __builtin_trap();
    if (info[i].kind == 0 && info[i].depth != 0) __builtin_trap();
  }
  unsigned first = 0, end = 0;
  if (root.GetSectionParaRange(static_cast<unsigned>(info.size()), first, end)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  XPLRegisterSchemaTrees();
  static const std::wstring temp = W(qx::fuzz::TempDir());
  static const std::wstring schema = W(qx::fuzz::TempDir() + "/schema");
  static const std::wstring path = W(qx::fuzz::TempDir() + "/structure.ktvf");
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t structureSize = nul ? static_cast<size_t>(nul - data) : size;

  EOS_CONTAINER_PARAM p;
  p.tempFolder = temp.c_str();
  p.schemaFolder = schema.c_str();
  p.noTempFolder = true;
  IEosContainer* made = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, made) != 0) __builtin_trap();
  std::unique_ptr<IEosContainer> container(made);
  if (container->Create(path.c_str(), 16, 0x102, 4, 0) != 0) __builtin_trap();
  if ((structureSize > 0 && Insert(container.get(), kStructure, data, structureSize) != 0) ||
      (nul && size > structureSize + 1 &&
       Insert(container.get(), kStyles, nul + 1, size - structureSize - 1) != 0))
    return 0;

  CXPLParserContext context(L"/nonexistent");
  if (XPLInitRoadMap(context, container.get()) != 0) __builtin_trap();
  context.SetKTVFVersionSpec(0x102, 16);
  CXPLDocument doc;
  doc.SetParserContext(&context);
  auto root = std::make_unique<CXPLStructureRoot>(&doc, DK_STRUCTURE_STORED, kStructure);
  auto* parser = dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource());
  if (!parser) __builtin_trap();
  context.SetStructureRoot(root.get());
  const long rc = root->StartParse();
  if (rc != 0) {
    if (parser->GetParaCount() != 0 || !parser->IsFinished()) __builtin_trap();
  } else {
    if (!root->GetStyleTable()) __builtin_trap();
    if (!parser->IsFinished() && parser->GetParaCount() != 1) __builtin_trap();
    // Half the inputs destroy the root while its reader sleeps.
    if ((size & 1) == 0) {
      if (root->ParseToEnd() != 0 || !parser->IsFinished()) __builtin_trap();
      CheckRead(*root, *parser);
    }
  }
  context.SetStructureRoot(nullptr);
  root.reset();
  return 0;
}
