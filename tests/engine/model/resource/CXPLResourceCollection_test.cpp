// A resource part whose XML breaks partway, as the document's part, as the page's own and as a
// composite unit's own: the page still binds and draws, with the units the part held before the
// break, and the part is reported; and a composite's own part read with each allocation failing
// in turn. Packages are written here, one per case.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/page/units/imagefixtures.h"
#include "tests/engine/model/ktvf_testutil.h"
#ifndef QX_NO_FAILALLOC
#include "tests/engine/support/failalloc.h"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const char kMain[] =
    "<__main Version=\"1.2\" PhysicalModel=\"ZPR\" SubsetType=\"KTVF_Full\"><DocBody><DocInfo>"
    "<DocID>BROKEN</DocID><Title>Broken</Title></DocInfo><DocRoot>Doc_1/Document.xml</DocRoot>"
    "</DocBody></__main>";
const char kDocument[] =
    "<Document><CommonData><MaxUnitID>1000</MaxUnitID><PageArea><PhysicalBox>0 0 2100 2970"
    "</PhysicalBox><ApplicationBox>0 0 2100 2970</ApplicationBox></PageArea>"
    "<PublicRes>Res/Public.xml</PublicRes></CommonData><Pages><PageSet Count=\"1\">"
    "<Page ID=\"1\" BaseLoc=\"Pages/Page_1.xml\"/></PageSet></Pages></Document>";
// A square of 10 units, drawn ten times as large by the page with its layer's draw parameter.
const char kPaths[] =
    "<Paths><Path ID=\"30\" Fill=\"true\" Stroke=\"false\"><AbbreviatedData>S 0 0 L 10 0 "
    "L 10 10 L 0 10 C</AbbreviatedData></Path></Paths>";
// The same square as a composite unit drawing it with the draw parameter of its own part.
const char kComposite[] =
    "<CompositeGraphicUnits><CompositeGraphicUnit ID=\"90\" Width=\"10\" Height=\"10\">"
    "<Res>Own.xml</Res><Content><Layer DrawParam=\"50\"><PageBlock ID=\"190\">"
    "<PageObject ID=\"290\" BaseRef=\"30\" CTM=\"1 0 0 1 0 0\"/></PageBlock></Layer></Content>"
    "</CompositeGraphicUnit></CompositeGraphicUnits>";

constexpr uint32_t kRed = 0xffff0000u;

// The part that holds the units that break.
enum Holder { kPublicPart, kPageOwnPart, kCompositeOwnPart };
const char* const kHolderNames[] = {"the document's part", "the page's own part",
                                    "the composite's own part"};

std::string Res(const std::string& units) {
  return kHead + std::string("<Res BaseLoc=\"\">") + units + "</Res>";
}

/// The book at path: the public part holds the square, and the units unless the holder is
/// another part.
bool WriteBook(const std::string& path, const std::string& units, Holder holder,
               const std::string& temp) {
  const std::wstring folder = ktvf_test::W(temp);
  EOS_CONTAINER_PARAM param;
  param.tempFolder = folder.c_str();
  param.schemaFolder = folder.c_str();
  param.noPathTree = true;
  IEosContainer* raw = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, raw) != 0) return false;
  std::unique_ptr<IEosContainer> c(raw);
  if (c->Create(ktvf_test::W(path).c_str(), 16, 0x0102, 4, 0) != 0) return false;
  const std::string page =
      kHead + std::string("<Page>") +
      (holder == kPageOwnPart ? "<PageRes>PageRes.xml</PageRes>" : "") +
      "<Content><Layer DrawParam=\"50\"><PageBlock ID=\"100\"><PageObject ID=\"101\" BaseRef=\"" +
      (holder == kCompositeOwnPart ? "90" : "30") +
      "\" CTM=\"10 0 0 10 0 0\"/></PageBlock></Layer></Content></Page>";
  std::string publicUnits = kPaths;
  if (holder == kPublicPart) publicUnits += units;
  if (holder == kCompositeOwnPart) publicUnits += kComposite;
  std::vector<std::pair<const wchar_t*, std::string>> parts = {
      {L"/__main.xml", kHead + std::string(kMain)},
      {L"/Doc_1/Document.xml", kHead + std::string(kDocument)},
      {L"/Doc_1/Res/Public.xml", Res(publicUnits)},
      {L"/Doc_1/Pages/Page_1.xml", page}};
  if (holder == kPageOwnPart) parts.push_back({L"/Doc_1/Pages/PageRes.xml", Res(units)});
  if (holder == kCompositeOwnPart) parts.push_back({L"/Doc_1/Res/Own.xml", Res(units)});
  for (const auto& p : parts) {
    if (c->InsertFile(p.first, reinterpret_cast<const unsigned char*>(p.second.data()),
                      static_cast<long long>(p.second.size()), nullptr, 0, false) != 0)
      return false;
  }
  return c->Save(true, false) == 0;
}

bool Logged(CXPLParserLogger& logger, long code) {
  bool found = false;
  for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
    __XEK_VERIFYRESULT result;
    logger.GetLog(i, result);
    if (result.code == code) found = true;
    CXPLParserLogger::FreeResult(result);
  }
  return found;
}

constexpr int kSide = 64;

/// Page 1 drawn on a bitmap of kSide pixels: the square is 100 units of 0.1 mm, 37.8 pixels at
/// 96 pixels per inch.
long Render(CXPLDocument* doc, std::vector<uint32_t>& pixels) {
  image_test::Canvas canvas(kSide);
  const long rc = image_test::RenderPage(*doc, 1, canvas);
  pixels = std::move(canvas.pixels);
  return rc;
}

using FileHolder = std::unique_ptr<IXEKKTVFFile, void (*)(IXEKKTVFFile*)>;
FileHolder Hold(IXEKKTVFFile* file) {
  return FileHolder(file, [](IXEKKTVFFile* f) {
    if (f) XEK_DestroyKTVFFile(f);
  });
}

class BrokenPart : public ktvf_test::Engine {};

TEST_F(BrokenPart, PageBindsAndDrawsWithTheUnitsBeforeTheBreak) {
  const std::string red = "<DrawParams><DrawParam ID=\"50\"><FillColor Value=\"[R 255 0 0]\"/>"
                          "</DrawParam>";
  struct Case {
    const char* name;
    std::string units;
  };
  const Case kCases[] = {
      {"bad end tag",
       red + "<DrawParam ID=\"55\"><FillColor Value=\"[R 0 0 255]\"/></Pa1h></DrawParams>"},
      {"bad byte in an attribute name",
       red + "<DrawParam ID=\"55\"><FillColor Va\xc8ue=\"[R 0 0 255]\"/></DrawParam>"
             "</DrawParams>"},
      {"cut short inside a unit", red + "<DrawParam ID=\"55\"><Fill"},
      {"cut short between units", red + "<DrawParam"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    for (const Holder holder : {kPublicPart, kPageOwnPart, kCompositeOwnPart}) {
      SCOPED_TRACE(std::string(c.name) + " in " + kHolderNames[holder]);
      const std::string book = work_.path() + "/book" + std::to_string(n++) + ".ktvf";
      ASSERT_TRUE(WriteBook(book, c.units, holder, work_.path()));
      IXEKKTVFFile* file = nullptr;
      ASSERT_EQ(0, XEK_CreateKTVFFile(file));
      FileHolder owned = Hold(file);
      ASSERT_EQ(0, file->Open(ktvf_test::W(book).c_str(), 0));
      IXEKDoc* opened = nullptr;
      ASSERT_EQ(0, file->OpenDoc(opened, 0));
      auto* doc = static_cast<CXPLDocument*>(opened);
      CXPLParserContext* context = doc->GetParserContext();
      ASSERT_NE(nullptr, context);
      context->Logger().SetEnabled(true);

      std::vector<uint32_t> pixels;
      ASSERT_EQ(0, Render(doc, pixels));
      EXPECT_EQ(kRed, pixels[10 * kSide + 10]);
      EXPECT_EQ(0u, pixels[50 * kSide + 50]);

      // The document's part stays listed; the page's own part, read once the logger is on,
      // is reported.
      CXPLResourceCollection* res = doc->GetResourceCollection();
      ASSERT_NE(nullptr, res);
      EXPECT_EQ(1u, res->GetResourceCount());
      if (holder == kPageOwnPart) { EXPECT_TRUE(Logged(context->Logger(), XPL_LOG_BADRESOURCE)); }
    }
  }
}

// The document's part read with each allocation failing in turn while it reads a composite's
// own part: low memory is answered, or the composite holds its own part whole; a part left half
// read is never bound, and lists no unit it has lost.
#ifndef QX_NO_FAILALLOC
TEST_F(BrokenPart, LowMemoryInACompositesOwnPart) {
  const std::string book = work_.path() + "/own.ktvf";
  ASSERT_TRUE(WriteBook(book,
                        "<DrawParams><DrawParam ID=\"50\"><FillColor Value=\"[R 255 0 0]\"/>"
                        "</DrawParam><DrawParam ID=\"51\"/></DrawParams>"
                        "<ColorSpaces><ColorSpace ID=\"52\" Type=\"RGB\"/></ColorSpaces>",
                        kCompositeOwnPart, work_.path()));
  IXEKKTVFFile* file = nullptr;
  ASSERT_EQ(0, XEK_CreateKTVFFile(file));
  FileHolder owned = Hold(file);
  ASSERT_EQ(0, file->Open(ktvf_test::W(book).c_str(), 0));
  IXEKDoc* opened = nullptr;
  ASSERT_EQ(0, file->OpenDoc(opened, 0));
  auto* doc = static_cast<CXPLDocument*>(opened);
  const std::vector<CUnicodeString> locs{CUnicodeString(L"/Doc_1/Res/Public.xml")};
  qx::test::FailAlloc::ClearSites();
  qx::test::RunFailLoop(
      "a composite's own part",
      [&](long n) {
        qx::test::FailOutcome o;
        CXPLResourceCollection list(doc, CUnicodeString(L"/Doc_1/Res/"), nullptr);
        qx::test::FailAlloc::Arm(n);
        o.rc = list.Parse(&locs);
        o.counted = qx::test::FailAlloc::Disarm();
        o.hit = qx::test::FailAlloc::Hit();
        if (o.rc == 0) {
          auto* composite = dynamic_cast<CXPLCompositeGraphicUnit*>(
              XPLLocalLookUpBaseUnit(&list, 90, XEK_UNIT_COMPOSITEGRAPHICUNIT));
          EXPECT_NE(nullptr, composite) << "failure point " << n;
          for (const long id : {50, 51, 52}) {
            CXPLBaseUnit* unit = composite && composite->GetResource()
                                     ? XPLLocalLookUpBaseUnit(composite->GetResource(), id, 0)
                                     : nullptr;
            EXPECT_TRUE(unit && unit->GetID() == id) << "failure point " << n << ", unit " << id;
          }
        }
        return o;
      },
      {DKR_OUTOFMEMORY});

  // The own part read alone: whatever it answers, every unit it lists is one it holds.
  qx::test::RunFailLoop(
      "a resource part alone",
      [&](long n) {
        qx::test::FailOutcome o;
        std::unique_ptr<CXPLSingleResource> part(
            XPLNewSingleResource(doc, CUnicodeString(L"/Doc_1/Res/Own.xml"), nullptr));
        qx::test::FailAlloc::Arm(n);
        o.rc = XPLParseSingleResource(part.get());
        o.counted = qx::test::FailAlloc::Disarm();
        o.hit = qx::test::FailAlloc::Hit();
        for (const auto& entry : part->GetUnitRegistry()->AllUnits())
          EXPECT_EQ(entry.first, entry.second->GetID()) << "failure point " << n;
        if (o.rc == 0) { EXPECT_EQ(3u, part->GetUnitRegistry()->AllUnits().size()); }
        return o;
      },
      {DKR_OUTOFMEMORY});
}

#endif  // QX_NO_FAILALLOC

}  // namespace
