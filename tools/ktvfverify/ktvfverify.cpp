// ktvfverify: reads the parts of an unpacked KTVF document (a folder holding "__main.xml" and
// the parts it names: documents, their shared resources, pages, forms, structure root and
// style table) through the part schemas
// and prints every message the parsers log, one per line: level, code, part and the message
// with its element path. What an author or a reviewer sees when a book is malformed.
//
//   ktvfverify DIR     exit 0 without errors, 1 with errors, 2 when the folder is unusable
//
// Part locations come from the document: a location is taken inside DIR only, never with a
// ".." segment, so a malformed book cannot make the tool read elsewhere.
#include "engine/base/DKCodeConvert.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/structure/CXPLStructureTypes.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) DKAppendUTF8(out, static_cast<uint32_t>(*text));
  return out;
}

/// The package location as a path inside dir; empty when it would leave it.
std::string InsideDir(const std::string& dir, std::string location) {
  while (!location.empty() && location.front() == '/') location.erase(0, 1);
  if (location.empty()) return {};
  size_t start = 0;
  while (start <= location.size()) {
    size_t end = location.find('/', start);
    if (end == std::string::npos) end = location.size();
    if (location.compare(start, end - start, "..") == 0) return {};
    start = end + 1;
  }
  return dir + "/" + location;
}

bool ReadAll(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

/// Parses one part into its root object; 1 when it cannot be read.
long ParsePart(CXPLParserContext& context, const std::string& dir, const wchar_t* location,
               CXPLXMLElementParser* root, void* object) {
  context.Logger().SetCurrentFilename(location);
  std::string path = InsideDir(dir, Utf8(location));
  std::string data;
  if (path.empty() || !ReadAll(path, data)) {
    context.Logger().AddError(XPL_LOG_PARSEFAILED, location);
    return 1;
  }
  CXPLParserSAXHandler handler(root, object, &context.Logger());
  CExpatSAXReader reader;
  reader.SetContentHandler(&handler);
  reader.SetErrorHandler(&handler);
  return reader.Parse(reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<unsigned>(data.size()));
}

/// A location of a part named by the part at base: absolute ones from the package root,
/// relative ones from base's folder.
std::wstring Resolve(const std::wstring& base, const wchar_t* location) {
  std::wstring loc = location ? location : L"";
  if (!loc.empty() && loc.front() == L'/') return loc;
  size_t slash = base.rfind(L'/');
  return (slash == std::wstring::npos ? std::wstring() : base.substr(0, slash + 1)) + loc;
}

/// Every page leaf of a page set, nested sets included, in document order.
void CollectPages(const CXPLPageSet* set, std::vector<std::wstring>& out) {
  if (!set) return;
  for (const auto& node : set->m_pNodes) {
    if (auto* leaf = dynamic_cast<CXPLPageLeaf*>(node.get()))
      out.push_back(leaf->m_strBaseLoc.GetBuffer() ? leaf->m_strBaseLoc.GetBuffer() : L"");
    else
      CollectPages(dynamic_cast<CXPLPageSet*>(node.get()), out);
  }
}

/// The document part, then its shared resources and its pages.
void VerifyDocument(CXPLParserContext& context, CXPLParserTrees& trees, const std::string& dir,
                    const wchar_t* docRoot) {
  const std::wstring docLoc = docRoot ? docRoot : L"";
  CXPLDocument document;
  ParsePart(context, dir, docLoc.c_str(), trees.GetDocumentParserTree(), &document);
  if (document.m_pCommonData && document.m_pCommonData->m_pPublicRes) {
    for (const CUnicodeString& res : *document.m_pCommonData->m_pPublicRes) {
      std::wstring loc = Resolve(docLoc, res.GetBuffer());
      CXPLSingleResource resource;
      resource.SetParserContext(&context);
      ParsePart(context, dir, loc.c_str(), trees.GetResourceParserTree(), &resource);
    }
  }
  std::vector<std::wstring> pages;
  if (document.m_pPages) CollectPages(document.m_pPages->m_pPageSet.get(), pages);
  for (const std::wstring& page : pages) {
    std::wstring loc = Resolve(docLoc, page.c_str());
    CXPLPage model;
    ParsePart(context, dir, loc.c_str(), trees.GetPageParserTree(), &model);
  }
  if (!document.m_strFormsLoc.IsEmpty()) {
    std::wstring loc = Resolve(docLoc, document.m_strFormsLoc.GetBuffer());
    CXPLForms forms;
    forms.SetParserContext(&context);
    ParsePart(context, dir, loc.c_str(), trees.GetFormsParserTree(), &forms);
  }
  if (!document.m_strStructureLoc.IsEmpty()) {
    std::wstring loc = Resolve(docLoc, document.m_strStructureLoc.GetBuffer());
    CXPLStructureRoot root;
    root.SetParserContext(&context);
    ParsePart(context, dir, loc.c_str(), trees.GetStructureRootParserTree(), &root);
    if (!root.m_strStyleTableLoc.IsEmpty()) {
      std::wstring styles = Resolve(loc, root.m_strStyleTableLoc.GetBuffer());
      CXPLStyleTable table;
      table.SetParserContext(&context);
      ParsePart(context, dir, styles.c_str(), trees.GetStyleTableParserTree(), &table);
    }
  }
}

const char* LevelName(XEK_VERIFYLEVEL_TYPE level) {
  switch (level) {
    case XEK_VERIFYLEVEL_WARNING: return "warning";
    case XEK_VERIFYLEVEL_FATAL: return "fatal";
    default: return "error";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ktvfverify DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  XPLRegisterSchemaTrees();
  CXPLParserContext context(L"/nonexistent");
  context.Logger().SetEnabled(true);

  const wchar_t kMain[] = L"__main.xml";
  std::string probe;
  if (!ReadAll(dir + "/__main.xml", probe)) {
    std::fprintf(stderr, "ktvfverify: no __main.xml in %s\n", dir.c_str());
    return 2;
  }
  CXPLMainEntry version;
  ParsePart(context, dir, kMain, CXPLParserTrees::GetMainEntryVersionParserTree(), &version);
  CXPLParserTrees* trees = nullptr;
  if (version.m_nVersion != 0 && version.m_nSubsetType != 0)
    trees = CXPLParserTreesMgr::GetParserTrees(version.m_nVersion, version.m_nSubsetType);
  CXPLMainEntry entry;
  if (trees) {
    context.SetKTVFVersionSpec(version.m_nVersion, version.m_nSubsetType);
    ParsePart(context, dir, kMain, trees->GetMainEntryParserTree(), &entry);
    if (entry.m_pDocBodies) {
      for (CXPLDocBody* body : *entry.m_pDocBodies)
        VerifyDocument(context, *trees, dir, body->m_strDocRoot.GetBuffer());
    }
  }

  int errors = trees ? 0 : 1;
  for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r;
    context.Logger().GetLog(i, r);
    if (r.level != XEK_VERIFYLEVEL_WARNING) errors = 1;
    std::printf("%s %ld %s %s\n", LevelName(r.level), r.code, Utf8(r.partName).c_str(),
                Utf8(r.message).c_str());
    CXPLParserLogger::FreeResult(r);
  }
  if (!trees) std::printf("error 0 __main.xml no readable version and subset\n");
  return errors;
}
