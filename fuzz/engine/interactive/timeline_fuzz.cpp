// A page's time line from outside bytes, played as the page renderer plays it: the input's
// units (up to its first NUL byte) and page part (the rest) are put in a one-page package,
// whose page is read with its resources; then every segment is set to a few times, drawn on
// the measuring device and restored, and the time ranges are asked for. Whatever the input,
// a restore puts back exactly what the references drew with before.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/storage/IEosContainer.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

// The entry point cuts the input in two, WritePackage wraps the halves in fixed XML and saves them
// as a package in the temp folder, and the engine opens that package from disk. Play then takes
// the page's time line and holds a Snapshot from before the first segment against one taken after
// each set, draw and restore. Input the engine refuses ends the run with 0, while a broken promise
// of the engine traps. The library start and the path strings are static and shared by the runs of
// a process; the package is written anew for each.
constexpr unsigned kMaxSegments = 8;
constexpr unsigned kMaxAnimations = 32;

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

// The DocRoot path here, and the PublicRes and BaseLoc paths in kDocument, lead to the part names
// listed in WritePackage; change them together, or the page and its units are not found.
const char kMain[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<__main Version=\"1.2\" PhysicalModel=\"ZPR\" "
    "SubsetType=\"KTVF_Full\"><DocBody><DocInfo><DocID>FUZZ</DocID><Title>Fuzz</Title>"
    "</DocInfo><DocRoot>Doc_1/Document.xml</DocRoot></DocBody></__main>";
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document><CommonData><MaxUnitID>1000"
    "</MaxUnitID><PageArea><PhysicalBox>0 0 2100 2970</PhysicalBox><ApplicationBox>0 0 2100 "
    "2970</ApplicationBox></PageArea><PublicRes>Res/Units.xml</PublicRes></CommonData><Pages>"
    "<PageSet Count=\"1\"><Page ID=\"1\" BaseLoc=\"Pages/Page_1.xml\"/></PageSet></Pages>"
    "</Document>";

/// The package of the input's parts; false when the container refuses it.
bool WritePackage(const std::wstring& path, const std::string& units, const std::string& page) {
  // The units go in unescaped, so input may close the Res element early or leave it malformed.
  const std::string res = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Res BaseLoc=\"\">" +
                          units + "</Res>";
  // This is the file the caller passes as path, spelled as a narrow string. Removing it first
  // keeps the last run's package out of this one.
  qx::fuzz::Remove(qx::fuzz::TempDir() + "/book.ktvf");
  static const std::wstring tmp = W(qx::fuzz::TempDir());
  EOS_CONTAINER_PARAM param;
  param.tempFolder = tmp.c_str();
  param.schemaFolder = tmp.c_str();
  param.noPathTree = true;
  IEosContainer* raw = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, raw) != 0) return false;
  // From here the container is owned, so each early return below also frees it.
  std::unique_ptr<IEosContainer> c(raw);
  if (c->Create(path.c_str(), 16, 0x0102, 4, 0) != 0) return false;
  const struct {
    const wchar_t* path;
    const char* text;
    size_t size;
  } parts[] = {{L"/__main.xml", kMain, sizeof kMain - 1},
               {L"/Doc_1/Document.xml", kDocument, sizeof kDocument - 1},
               {L"/Doc_1/Res/Units.xml", res.data(), res.size()},
               {L"/Doc_1/Pages/Page_1.xml", page.data(), page.size()}};
  for (const auto& p : parts) {
    if (c->InsertFile(p.path, reinterpret_cast<const unsigned char*>(p.text),
                      static_cast<long long>(p.size), nullptr, 0, false) != 0)
      return false;
  }
  return c->Save(true, false) == 0;
}

/// What a reference draws with, as far as the nodes may change it, its draw parameter's own
/// values included.
struct Drawn {
  __DK_MATRIX matrix;
  __DK_POS offset;
  const CXPLDrawParam* param;
  // A width is read only when the parameter has one, so -1 stands for both no parameter and no
  // width.
  double ownWidth;  // -1: unset
  int ownFill, ownStroke;
  float alpha;
  bool invisible;
  bool operator==(const Drawn& o) const {
    // Comparing bytes lets a NaN equal itself, where == would report a change that never happened.
    return std::memcmp(&matrix, &o.matrix, sizeof matrix) == 0 && offset.x == o.offset.x &&
           offset.y == o.offset.y && param == o.param &&
           std::memcmp(&ownWidth, &o.ownWidth, sizeof ownWidth) == 0 && ownFill == o.ownFill &&
           ownStroke == o.ownStroke && std::memcmp(&alpha, &o.alpha, sizeof alpha) == 0 &&
           invisible == o.invisible;
  }
};

// Entries follow the order of GetAnimatedRefs, so two snapshots are equal only if the same number
// of references comes back in the same order.
std::vector<Drawn> Snapshot(const CXPLTimeLine& line) {
  std::vector<Drawn> out;
  for (const CXPLGraphicRef* ref : line.GetAnimatedRefs()) {
    const CXPLGraphicUnit* unit = ref->GetGraphicUnitObj();
    const CXPLDrawParam* param = ref->m_pDrawParamObj;
    __DK_ARGBCOLOR fill, stroke;
    out.push_back({ref->GetCTM(), ref->GetAnimOffset(), param,
                   param && param->m_pWidth ? *param->m_pWidth : -1,
                   param ? param->GetFillColor(fill, true) : 0,
                   param ? param->GetStrokeColor(stroke, true) : 0, unit ? unit->m_fAlpha : 0,
                   unit && unit->m_bInvisible});
  }
  return out;
}

DK_CLOCKTIME At(double ms) {
  DK_CLOCKTIME t;
  t.time = ms;
  return t;
}

void Play(CXPLTimeLine& line, ICPKOutputSystem* device) {
  const unsigned segments = std::min(line.GetSegmentCount(), kMaxSegments);
  // Taken once, before any segment is set, so a small drift left by one restore still shows after
  // later ones.
  const std::vector<Drawn> before = Snapshot(line);
  for (unsigned s = 0; s < segments; ++s) {
    __XEK_TIMELINESEGINFO info;
    if (line.GetSegmentInfo(s, info) != 0) __builtin_trap();
    // An indefinite segment has no usable end, so 10000 replaces it and the times become 0, about
    // 3333.3, 5000, 10000 and 10001; the last lies just past the end.
    const double end = info.endIndefinite ? 10000 : info.end;
    for (const double ms : {0.0, end / 3, end / 2, end, end + 1}) {
      if (line.SetCurrentTime(s, At(ms)) != 0) __builtin_trap();
      line.Draw(device, __DK_MATRIX(), nullptr);
      // Restore has to follow each SetCurrentTime before the next one, since the comparison below
      // expects the state from before any time was applied.
      line.Restore();
      if (!(Snapshot(line) == before)) __builtin_trap();
    }
  }
  // A segment past the last applies nothing.
  if (line.SetCurrentTime(line.GetSegmentCount(), At(0)) != DKR_INVALIDARG) __builtin_trap();
  __DK_ANIMRENDERINFO from, to;
  line.GetTimeRange(from, to);
  const unsigned animations = std::min(line.GetAnimationCount(), kMaxAnimations);
  for (unsigned i = 0; i < animations; ++i)
    line.GetAnimationTimeRange(line.GetAnimationByIndex(i), from, to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // The initialiser runs once per process. Both strings are static too, so the pointers handed to
  // XEK_Initialize stay valid after the lambda returns.
  static const bool started = [] {
    static const std::wstring res = W(qx::fuzz::TempDir() + "/res");
    static const std::wstring work = W(qx::fuzz::TempDir());
    return XEK_Initialize(res.c_str(), work.c_str()) == 0;
  }();
  if (!started) __builtin_trap();
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
  // The bytes "ab", NUL, "cd" give units "ab" and page "cd". Without a NUL everything is units and
  // the page part is written empty; further NULs stay in the page.
  const std::string units(bytes, nul ? nul : bytes + size);
  const std::string page = nul ? std::string(nul + 1, bytes + size) : std::string();
  static const std::wstring path = W(qx::fuzz::TempDir() + "/book.ktvf");
  if (!WritePackage(path, units, page)) return 0;

  IXEKKTVFFile* file = nullptr;
  if (XEK_CreateKTVFFile(file) != 0) __builtin_trap();
  IXEKDoc* opened = nullptr;
  if (file->Open(path.c_str(), 0) == 0 && file->OpenDoc(opened, 0) == 0) {
    auto* doc = static_cast<CXPLDocument*>(opened);
    if (const CUnicodeString* loc = doc->GetPageLoc(1)) {
      // The page and the device live in inner scopes, so both are gone before the file is
      // destroyed below.
      CXPLPage pageObject(doc, 1, *loc);
      if (pageObject.Parse(XPL_PAGE_PARSED_RESOURCES) == 0) {
        if (CXPLTimeLine* line = pageObject.GetTimeLine()) {
          std::unique_ptr<ICPKOutputSystem> device(ICPKOutputSystem::CreateEmptyOutputSystem(1));
          if (!device) __builtin_trap();
          Play(*line, device.get());
        }
      }
    }
  }
  XEK_DestroyKTVFFile(file);
  return 0;
}
