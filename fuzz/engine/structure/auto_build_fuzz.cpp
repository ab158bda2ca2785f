// Paragraphs built from fixed pages of outside bytes: the input's units (up to its first NUL
// byte) and up to three page parts (between the next NUL bytes) are put in a package whose
// document stores no flow structure; its built structure is read to the end, as reflow of
// such a book reads it. Whatever the pages hold, reading ends, every paragraph lies on one
// page, its element count is that of its pieces, each element maps to a point on that page,
// and a rebuild gives the same paragraphs again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/storage/IEosContainer.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLStructureAutoBuilder.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

// Input past the third page part is ignored, because the splitting loop in the entry point stops
// once this many are collected.
constexpr size_t kMaxPages = 3;

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

// The DocRoot path here, the part names in DocumentPart and the paths WritePackage inserts must
// agree, so change them together.
const char kMain[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<__main Version=\"1.2\" PhysicalModel=\"ZPR\" "
    "SubsetType=\"KTVF_Full\"><DocBody><DocInfo><DocID>FUZZ</DocID><Title>Fuzz</Title>"
    "</DocInfo><DocRoot>Doc_1/Document.xml</DocRoot></DocBody></__main>";

std::string DocumentPart(size_t pages) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document><CommonData><MaxUnitID>100000"
      "</MaxUnitID><PageArea><PhysicalBox>0 0 2100 2970</PhysicalBox><ApplicationBox>0 0 2100 "
      "2970</ApplicationBox></PageArea><PublicRes>Res/Units.xml</PublicRes></CommonData>"
      "<Pages><PageSet Count=\"" +
      std::to_string(pages) + "\">";
  for (size_t n = 1; n <= pages; ++n) {
    out += "<Page ID=\"" + std::to_string(n) + "\" BaseLoc=\"Pages/Page_" + std::to_string(n) +
           ".xml\"/>";
  }
  return out + "</PageSet></Pages></Document>";
}

/// The package of the input's parts; false when the container refuses it.
bool WritePackage(const std::wstring& path, const std::string& units,
                  const std::vector<std::string>& pages) {
  // The units go in unescaped, so the input can break the markup or close Res early as well as
  // describe units.
  const std::string res =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Res BaseLoc=\"\">" + units + "</Res>";
  const std::string document = DocumentPart(pages.size());
  // Every input uses the same package path, so the package left by the previous one is removed
  // first. The name must match the path built in the entry point.
  qx::fuzz::Remove(qx::fuzz::TempDir() + "/autobuild.ktvf");
  static const std::wstring tmp = W(qx::fuzz::TempDir());
  EOS_CONTAINER_PARAM param;
  param.tempFolder = tmp.c_str();
  param.schemaFolder = tmp.c_str();
  param.noPathTree = true;
  IEosContainer* raw = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, raw) != 0) return false;
  // Ownership is taken at once, so each early return below also frees the container.
  std::unique_ptr<IEosContainer> c(raw);
  if (c->Create(path.c_str(), 16, 0x0102, 4, 0) != 0) return false;
  auto insert = [&](const std::wstring& where, const std::string& text) {
    return c->InsertFile(where.c_str(), reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<long long>(text.size()), nullptr, 0, false) == 0;
  };
  // The size less one leaves out the literal's closing NUL, which would otherwise become a byte of
  // the XML part.
  if (!insert(L"/__main.xml", std::string(kMain, sizeof kMain - 1)) ||
      !insert(L"/Doc_1/Document.xml", document) || !insert(L"/Doc_1/Res/Units.xml", res))
    return false;
  for (size_t n = 0; n < pages.size(); ++n) {
    if (!insert(L"/Doc_1/Pages/Page_" + std::to_wstring(n + 1) + L".xml", pages[n])) return false;
  }
  // The container is destroyed on return, before the caller opens the saved package by its path.
  return c->Save(true, false) == 0;
}

/// Checks one built paragraph; answers its element count.
unsigned CheckParagraph(const CXPLAutoBuildParagraph& p) {
  std::set<long> pages;
  p.CollectPageIDs(pages);
  unsigned elements = 0;
  // The pieces are summed independently of the paragraph's own count, so the two can be checked
  // against each other.
  for (const auto& record : p.GetRecords()) elements += record.piece->GetElementCount();
  if (elements != p.GetElementCount()) __builtin_trap();
  // A paragraph without records has no page to check, and the single-page test below must not be
  // applied to it.
  if (p.GetRecords().empty()) return 0;
  if (pages.size() != 1) __builtin_trap();
  const long page = *pages.begin();
  if (!p.ContainsPage(page)) __builtin_trap();
  // The cap of 256 bounds the work for a long paragraph; the full element count is still returned.
  for (unsigned e = 0; e < elements && e < 256; ++e) {
    long at = 0;
    __DK_POS point;
    if (p.GetFixedPosition(e, at, point) != 0 || at != page) __builtin_trap();
    double distance = 0;
    unsigned hit = 0;
    // The point just obtained is mapped back to an element. The hit only has to be a valid index,
    // not e itself.
    if (!p.ContainsPage(page, point, distance, hit) || hit >= elements) __builtin_trap();
  }
  return elements;
}

// Equal results from two calls mean the same number of paragraphs, with the same element counts in
// the same order.
std::vector<unsigned> ReadAll(CXPLStructureRoot& root, CXPLStructureAutoBuilder& builder) {
  if (root.ParseToEnd() != 0 || !builder.IsFinished()) __builtin_trap();
  std::vector<unsigned> counts;
  for (unsigned i = 0; i < builder.GetParaCount(); ++i)
    counts.push_back(CheckParagraph(*builder.GetBuiltParagraph(i)));
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // The static initialiser runs once per process, and the start hooks are added before
  // XEK_Initialize is called.
  static const bool started = [] {
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    XEKAddStartHook(XPLStructureStartHook());
    static const std::wstring res = W(qx::fuzz::TempDir() + "/res");
    static const std::wstring work = W(qx::fuzz::TempDir());
    if (XEK_Initialize(res.c_str(), work.c_str()) != 0) return false;
    XEK_RegisterFontFaceName(L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return true;
  }();
  if (!started) __builtin_trap();
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* end = bytes + size;
  const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
  const std::string units(bytes, nul ? nul : end);
  std::vector<std::string> pages;
  // An input of A, NUL, B, NUL, NUL, C gives units "A" and pages "B", "" and "C". A NUL at the
  // very end adds no further empty page, since p then equals end.
  for (const char* p = nul ? nul + 1 : end; p < end && pages.size() < kMaxPages;) {
    const char* next = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    pages.emplace_back(p, next ? next : end);
    p = next ? next + 1 : end;
  }
  // Input with nothing after its units still gets one empty page, so the document's page list is
  // never empty.
  if (pages.empty()) pages.emplace_back();
  static const std::wstring path = W(qx::fuzz::TempDir() + "/autobuild.ktvf");
  if (!WritePackage(path, units, pages)) return 0;

  IXEKKTVFFile* file = nullptr;
  if (XEK_CreateKTVFFile(file) != 0) __builtin_trap();
  IXEKDoc* opened = nullptr;
  // Failing to open is an accepted outcome for arbitrary bytes; once the document is open, every
  // failure below traps.
  if (file->Open(path.c_str(), 0) == 0 && file->OpenDoc(opened, 0) == 0) {
    auto* doc = static_cast<CXPLDocument*>(opened);
    auto* root = static_cast<CXPLStructureRoot*>(doc->GetAutoBuildStructureDoc());
    if (!root) __builtin_trap();
    auto* builder = dynamic_cast<CXPLStructureAutoBuilder*>(root->GetParagraphSource());
    if (!builder) __builtin_trap();
    const std::vector<unsigned> first = ReadAll(*root, *builder);
    // The same builder pointer is read again after the rebuild, while the first counts are held in
    // a separate vector that the rebuild cannot alter.
    if (root->RebuildAll() != 0) __builtin_trap();
    if (ReadAll(*root, *builder) != first) __builtin_trap();
  }
  XEK_DestroyKTVFFile(file);
  return 0;
}
