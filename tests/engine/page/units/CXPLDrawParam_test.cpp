// Draw parameters, colour spaces and palettes read from resource parts by the real parser
// context and expat reader, with the log they leave; colour equality; custom objects written
// through the real XML writer; and brush and pen loaded on the cairo device.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/device/CSkiaOutputBrush.h"
#include "engine/page/device/CSkiaOutputPen.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Wraps a fragment in the root element, so a row spells out only the collections it is about.
std::string Res(const std::string& inner) { return "<Res BaseLoc='Res'>" + inner + "</Res>"; }

/// The unit with the id in any collection of the part, as T.
template <typename T>
T* UnitByID(CXPLSingleResource& r, long id) {
  // The registry maps an id to a base unit. The cast makes a unit of another type look like an id
  // that is absent, so a null result stands for either.
  auto& all = r.GetUnitRegistry()->AllUnits();
  auto it = all.find(id);
  return it == all.end() ? nullptr : dynamic_cast<T*>(it->second);
}

// Parses a part on construction and keeps the parse alive next to the resource, because a getter
// called later may still log through the parser context. The parse holds pointers to the resource,
// which is declared first and so outlives it.
struct Parsed {
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;
  explicit Parsed(const std::string& xml) {
    // Registration runs again for each instance, ahead of the tree lookup that depends on it.
    XPLRegisterSchemaTrees();
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
    parse.reset(new SchemaParse(trees->GetResourceParserTree(), &resource, xml, &resource));
  }
  /// Every code logged so far, including those logged after the parse.
  std::vector<long> Codes() {
    std::vector<long> out;
    CXPLParserLogger& logger = parse->context.Logger();
    for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
      __XEK_VERIFYRESULT r{};
      logger.GetLog(i, r);
      // The code is copied out before FreeResult gives up what GetLog stored in r.
      out.push_back(r.code);
      CXPLParserLogger::FreeResult(r);
    }
    return out;
  }
};

// Indexes start at 0, so index 3 is the last colour and index 4 is one past the end. The last
// colour has three different channels, so a wrong entry or a swapped channel shows.
const std::string kFourColours =
    "<CV>[R 10 0 0]</CV><CV>[R 20 0 0]</CV><CV>[R 30 0 0]</CV><CV>[R 40 50 60]</CV>";

// Table test: a row gives the XML, the getters to run on it and the codes it must leave. Codes are
// compared as a whole vector, so an extra, repeated or misplaced entry fails just as a missing one
// does.
TEST(CXPLDrawParam, ResourceRows) {
  struct Row {
    const char* name;
    std::string xml;
    std::function<void(Parsed&)> check;  // runs the getters, which may log
    std::vector<long> codes;             // the whole log after the check
  };
  const std::vector<Row> rows = {
      {"values inherit along the base chain",
       Res("<DrawParams><DrawParam ID='1'><FillColor Value='[R 255 0 0]'/><Width>0.5</Width>"
           "</DrawParam><DrawParam ID='2' Relative='1'><StrokeColor Value='[R 0 0 255]'/>"
           "</DrawParam></DrawParams>"),
       [](Parsed& p) {
         auto* base = UnitByID<CXPLDrawParam>(p.resource, 1);
         auto* dp = UnitByID<CXPLDrawParam>(p.resource, 2);
         // A failed ASSERT returns from the lambda only, so the log comparison for the row still
         // runs after it.
         ASSERT_NE(nullptr, dp);
         ASSERT_NE(nullptr, base);
         EXPECT_EQ(base, dp->GetBaseDrawParam());
         // The flag chooses the reach of a getter: false walks on to the base, true stops at the
         // unit's own values. Unit 2 has no width, so it gets 0.5 from unit 1 with false and 0
         // with true.
         EXPECT_EQ(0.5, dp->GetLineWidth(false));
         EXPECT_EQ(0, dp->GetLineWidth(true));
         // The pointers are equal: an inherited colour is the base's own object, not a copy.
         EXPECT_EQ(base->GetPFillColor(), dp->GetPFillColor());
         ASSERT_NE(nullptr, dp->GetPFillColor());
         EXPECT_EQ(255, dp->GetPFillColor()->quad.red);
         // No unit in this chain sets a miter limit, so the default of 10 comes back even when the
         // base is left out.
         EXPECT_EQ(10.0, dp->GetMiterLimit(true));
         __DK_ARGBCOLOR c;
         // The return value tells whether a colour was found: 0 for the unit's own missing fill, 1
         // once the base may be asked.
         EXPECT_EQ(0, dp->GetFillColor(c, true));
         EXPECT_EQ(1, dp->GetFillColor(c, false));
         EXPECT_EQ(255, c.red);
         EXPECT_EQ(1, dp->GetStrokeColor(c, true));
         EXPECT_EQ(255, c.blue);
       },
       {}},
      {"a base later in the part is found on first use",
       Res("<DrawParams><DrawParam ID='1' Relative='2'/><DrawParam ID='2'><Width>3</Width>"
           "<Cap>1</Cap><Join>2</Join></DrawParam></DrawParams>"),
       [](Parsed& p) {
         auto* dp = UnitByID<CXPLDrawParam>(p.resource, 1);
         ASSERT_NE(nullptr, dp);
         // Unit 2 does not exist yet when unit 1 is parsed, so the link is completed later. All
         // three values then come through it: width 3, cap 1 as round and join 2 as bevel.
         EXPECT_EQ(3.0, dp->GetLineWidth(false));
         EXPECT_EQ(DK_LINECAP_ROUND, dp->GetLineCap(false));
         EXPECT_EQ(DK_LINEJOIN_BEVEL, dp->GetLineJoin(false));
       },
       {}},
      {"a parameter that is its own base keeps its values",
       Res("<DrawParams><DrawParam ID='3' Relative='3'><Width>2</Width></DrawParam>"
           "</DrawParams>"),
       [](Parsed& p) {
         auto* dp = UnitByID<CXPLDrawParam>(p.resource, 3);
         ASSERT_NE(nullptr, dp);
         // The own width survives, while values the unit lacks fall back to defaults because the
         // self link is dropped. Several getters run here, yet the loop is logged once.
         EXPECT_EQ(2.0, dp->GetLineWidth(false));
         EXPECT_EQ(nullptr, dp->GetBaseDrawParam());
         EXPECT_EQ(10.0, dp->GetMiterLimit(false));
         EXPECT_EQ(nullptr, dp->GetPFillColor());
       },
       {XPL_LOG_DRAWPARAM_LOOP}},
      {"a two-step cycle is cut at the link that closes it",
       Res("<DrawParams><DrawParam ID='4' Relative='5'><Width>1</Width></DrawParam>"
           "<DrawParam ID='5' Relative='4'><Cap>1</Cap></DrawParam></DrawParams>"),
       [](Parsed& p) {
         auto* four = UnitByID<CXPLDrawParam>(p.resource, 4);
         auto* five = UnitByID<CXPLDrawParam>(p.resource, 5);
         ASSERT_NE(nullptr, four);
         ASSERT_NE(nullptr, five);
         // The link from 5 to 4 stands and the one from 4 to 5, which would close the ring, is
         // refused. Unit 4 therefore misses the round cap of 5 and stays flat, while 5 still gets
         // width 1 from 4. Both units are asked because one alone would not show which link was
         // cut.
         EXPECT_EQ(DK_LINECAP_FLAT, four->GetLineCap(false));
         EXPECT_EQ(nullptr, four->GetBaseDrawParam());
         EXPECT_EQ(1.0, five->GetLineWidth(false));
         // Neither unit sets these, so the walk from 5 has to end at 4 and give the defaults.
         EXPECT_EQ(DK_LINEJOIN_MITER, five->GetLineJoin(false));
         EXPECT_EQ(10.0, five->GetMiterLimit(false));
         EXPECT_EQ(nullptr, five->GetPDashStyle());
       },
       {XPL_LOG_DRAWPARAM_LOOP}},
      {"palette indexes 3 and 4",
       Res("<ColorSpaces><ColorSpace ID='10' Type='RGB' BitsPerComponent='8'>"
           "<Palette Count='4'>" + kFourColours + "</Palette></ColorSpace></ColorSpaces>"
           "<DrawParams><DrawParam ID='11'><ColorSpace>10</ColorSpace><FillColor Index='3'/>"
           "</DrawParam><DrawParam ID='12'><ColorSpace>10</ColorSpace><FillColor Index='4'/>"
           "</DrawParam></DrawParams>"),
       [](Parsed& p) {
         auto* three = UnitByID<CXPLDrawParam>(p.resource, 11);
         auto* four = UnitByID<CXPLDrawParam>(p.resource, 12);
         ASSERT_NE(nullptr, three);
         ASSERT_NE(nullptr, four);
         EXPECT_NE(nullptr, three->GetColorSpace(true));
         __DK_ARGBCOLOR c;
         // Index 3 picks [R 40 50 60] from the palette; with no alpha given, the colour is opaque.
         EXPECT_EQ(1, three->GetFillColor(c, true));
         EXPECT_EQ(40, c.red);
         EXPECT_EQ(60, c.blue);
         EXPECT_EQ(255, c.alpha);
         // A return of 1 does not promise a visible colour: an index past the palette still counts
         // as a fill, so alpha has to be looked at too.
         EXPECT_EQ(1, four->GetFillColor(c, true));  // set, but transparent black
         EXPECT_EQ(0, c.alpha);
         EXPECT_EQ(0, c.red);
       },
       {}},
      {"a palette count above its colours comes down",
       Res("<ColorSpaces><ColorSpace ID='20' Type='RGB' BitsPerComponent='8'>"
           "<Palette Count='5'><CV>[R 1 2 3]</CV><CV>[R 4 5 6]</CV><CV>[R 7 8 9]</CV>"
           "</Palette></ColorSpace></ColorSpaces>"),
       [](Parsed& p) {
         auto* cs = UnitByID<CXPLColorSpace>(p.resource, 20);
         ASSERT_NE(nullptr, cs);
         // The part declares 5 but lists three colours, so the count falls to 3. Index 2 is then
         // the last good one, and 3 fails although it is below the declared count. GetColor
         // returns 0 for success, the reverse of GetFillColor.
         EXPECT_EQ(3u, cs->GetColorCount());
         __DK_ARGBCOLOR c;
         EXPECT_EQ(0, cs->GetColor(c, 2));
         EXPECT_EQ(9, c.blue);
         EXPECT_EQ(1, cs->GetColor(c, 3));
       },
       {XPL_LOG_PALETTE_COUNT}},
      {"a palette whose count matches logs nothing",
       Res("<ColorSpaces><ColorSpace ID='21' Type='RGB' BitsPerComponent='8'>"
           "<Palette Count='3'><CV>[R 1 2 3]</CV><CV>[R 4 5 6]</CV><CV>[R 7 8 9]</CV>"
           "</Palette></ColorSpace></ColorSpaces>"),
       [](Parsed& p) { EXPECT_EQ(3u, UnitByID<CXPLColorSpace>(p.resource, 21)->GetColorCount()); },
       {}},
      {"CMYK with 12 bits is accepted",
       Res("<ColorSpaces><ColorSpace ID='30' Type='CMYK' BitsPerComponent='12'/></ColorSpaces>"),
       [](Parsed& p) {
         auto* cs = UnitByID<CXPLColorSpace>(p.resource, 30);
         ASSERT_NE(nullptr, cs);
         // The declared 12 stays in the field while the bits in force are 0, so the two must not
         // be taken for each other.
         EXPECT_EQ(12u, cs->m_nBitsPerComponent);
         EXPECT_EQ(0u, cs->GetBitsInForce());
       },
       {}},
      {"RGB with 12 bits fails",
       Res("<ColorSpaces><ColorSpace ID='31' Type='RGB' BitsPerComponent='12'/></ColorSpaces>"),
       [](Parsed& p) { EXPECT_EQ(nullptr, UnitByID<CXPLColorSpace>(p.resource, 31)); },
       // The colour space is dropped, which leaves its collection empty.
       {XPL_LOG_COLORSPACE_BADBPC, XPL_LOG_BADELEM, XPL_LOG_MISSINGELEM}},
      {"RGB without bits uses 8",
       Res("<ColorSpaces><ColorSpace ID='32' Type='RGB'/></ColorSpaces>"),
       [](Parsed& p) { EXPECT_EQ(8u, UnitByID<CXPLColorSpace>(p.resource, 32)->GetBitsInForce()); },
       {XPL_LOG_COLORSPACE_NOBPC}},
      {"a colour space at 1 bit scales values",
       Res("<ColorSpaces><ColorSpace ID='33' Type='GRAY' BitsPerComponent='1'/></ColorSpaces>"
           "<DrawParams><DrawParam ID='34'><ColorSpace>33</ColorSpace><FillColor "
           "Value='[G 1]'/></DrawParam></DrawParams>"),
       [](Parsed& p) {
         __DK_ARGBCOLOR c;
         EXPECT_EQ(1, UnitByID<CXPLDrawParam>(p.resource, 34)->GetFillColor(c, true));
         // At 1 bit a component runs from 0 to 1, so [G 1] is the full value and becomes 1 * 255 /
         // 1 = 255.
         EXPECT_EQ(255, c.green);
       },
       {}},
      {"a width that overflows counts as unset",
       Res("<DrawParams><DrawParam ID='40'><Width>9e999</Width><MiterLimit>4</MiterLimit>"
           "<Dash>[1 9e308] 0</Dash></DrawParam></DrawParams>"),
       [](Parsed& p) {
         auto* dp = UnitByID<CXPLDrawParam>(p.resource, 40);
         ASSERT_NE(nullptr, dp);
         // 9e999 is beyond the range of a double, so the width reads as 0, as if it had not been
         // given. The miter limit beside it is still taken. In the dash, 9e308 is too large as
         // well, and that one length drops the whole pattern.
         EXPECT_EQ(0, dp->GetLineWidth(false));
         EXPECT_EQ(4.0, dp->GetMiterLimit(false));
         EXPECT_EQ(nullptr, dp->GetPDashStyle());
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new part for each row, so no unit, link or log entry carries over.
    Parsed p(row.xml);
    row.check(p);
    // Read after the check, so that what the getters logged is included.
    EXPECT_EQ(row.codes, p.Codes()) << p.parse->Dump();
  }
}

// Covers parameters built in code, with no part behind them. Links do not own their target: here
// the units live on the stack, and further down in a vector of unique_ptr.
TEST(CXPLDrawParam, Setters) {
  CXPLDrawParam base, dp;
  ASSERT_TRUE(dp.SetBaseDrawParam(&base));
  EXPECT_FALSE(base.SetBaseDrawParam(&dp));  // would loop
  EXPECT_FALSE(dp.SetBaseDrawParam(&dp));
  EXPECT_EQ(&base, dp.GetBaseDrawParam());  // a refused link keeps the old one
  __XPL_DASH dash;
  dash.offset = 1;
  dash.lengths = {2, 3};
  base.SetDashStyle(dash);
  // Source and target are the same object, so a setter that cleared its lengths before copying
  // would lose them. The reads below would then find no dash.
  base.SetDashStyle(*base.GetPDashStyle());  // onto itself: unchanged
  double offset = 0;
  const double* lengths = nullptr;
  int count = 0;
  // dp has no dash of its own, so with false it reports the one from base: offset 1 and lengths 2
  // and 3.
  dp.GetLineDashStyle(offset, lengths, count, false);
  ASSERT_EQ(2, count);
  EXPECT_EQ(1.0, offset);
  EXPECT_EQ(3.0, lengths[1]);
  // The variables still hold the base's dash from the call before, so this shows that count and
  // lengths are reset rather than left alone when nothing is found.
  dp.GetLineDashStyle(offset, lengths, count, true);
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, lengths);
  base.SetLineWidth(4);
  EXPECT_EQ(4.0, dp.GetLineWidth(false));
  EXPECT_EQ(2, dp.GetFillColor().type);  // the shared transparent black
  EXPECT_EQ(0, dp.GetFillColor().quad.alpha);

  // A chain longer than the walk is cut, never followed for ever.
  std::vector<std::unique_ptr<CXPLDrawParam>> chain;
  // Builds kMaxChain + 1 units, each linked to the one before. Unit i then has i bases behind it,
  // so links 1 to kMaxChain - 1 are accepted and the last is refused. The longest chain allowed is
  // kMaxChain units, counting the one that starts the walk.
  for (int i = 0; i <= CXPLDrawParam::kMaxChain; ++i) {
    chain.emplace_back(new CXPLDrawParam());
    if (i) {
      EXPECT_EQ(i < CXPLDrawParam::kMaxChain, chain[i]->SetBaseDrawParam(chain[i - 1].get()));
    }
  }
}

// RGB equality takes in the quad as well as the components, while CMYK equality rests on the
// components and ignores the quad. The type counts too: [R 1 2 3] and [AR 255 1 2 3] differ
// although their channels agree.
TEST(CXPLDrawParam, ColorEquality) {
  struct Row {
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    uint8_t quadB;  // alpha written over b's quad; 0 keeps it
    bool equal;
  };
  const Row rows[] = {
      {"RGB equal", L"[R 1 2 3]", L"[R 1 2 3]", 0, true},
      {"RGB same components, other quads", L"[R 1 2 3]", L"[R 1 2 3]", 7, false},
      {"CMYK same components, other quads", L"[C 0.1 0.2 0.3 0.4]", L"[C 0.1 0.2 0.3 0.4]", 7,
       true},
      {"CMYK other components", L"[C 0.1 0.2 0.3 0.4]", L"[C 0.1 0.2 0.3 0.5]", 0, false},
      {"types differ", L"[R 1 2 3]", L"[AR 255 1 2 3]", 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    __DK_COLOR a, b;
    ASSERT_NE(nullptr, Str2Color(r.a, a));
    ASSERT_NE(nullptr, Str2Color(r.b, b));
    // Changed after parsing, so the quads differ while the parsed components stay the same.
    if (r.quadB) b.quad.alpha = r.quadB;
    EXPECT_EQ(r.equal, a == b);
  }
}

/// What the writer puts out for an element around what body writes.
std::string Written(const std::function<void(IEosXMLSAXWriter*)>& body) {
  // The stream outlives the writer: it is filled through the writer, reopened for reading once the
  // writer is gone, and ended with Destroy rather than delete.
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  {
    IEosXMLSAXWriter* writer = IEosXMLSAXWriter::CreateXMLSAXWriter(stream, L"/a.xml");
    EXPECT_NE(nullptr, writer);
    if (!writer) return std::string();
    XMLSAXDocumentParam param;
    // Without a byte order mark and declaration the result is the element alone, and two results
    // can be compared as plain strings.
    param.noBOM = 1;
    param.noDeclaration = 1;
    EXPECT_EQ(0, writer->WriteStartDocument(&param));
    writer->WriteStartElement(L"CustomObject");
    body(writer);
    writer->WriteEndElement(L"CustomObject");
    writer->WriteEndDocument();
    delete writer;
  }
  std::string out;
  if (stream->Open(DK_OPENMODE_READ) == 0) {
    unsigned char buf[4096];
    long long got = 0;
    // Reads at most 4095 bytes, enough for the short elements written here. The string is built
    // from the count read, so no terminator is needed.
    stream->GetData(buf, sizeof buf - 1, got);
    out.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(got));
    stream->Close();
  }
  stream->Destroy();
  return out;
}

TEST(CXPLCustomObject, PropertiesAndWrite) {
  CXPLCustomObject empty(L"app", L"1");
  long rc = 0;
  // The reference for an element with nothing in it. An object without properties must give
  // exactly the same text, so not even its AppName or AppVersion is written.
  const std::string bare = Written([](IEosXMLSAXWriter*) {});
  // The body returns nothing, so the result of Write is carried out through the captured rc.
  EXPECT_EQ(bare, Written([&](IEosXMLSAXWriter* w) { rc = empty.Write(w); }));
  EXPECT_EQ(XPLR_CUSTOBJ_NOTHING, rc);
  EXPECT_EQ(5, empty.Write(nullptr));
  EXPECT_EQ(XPLR_CUSTOBJ_NOPROPS, empty.RemovePropertyData(L"k"));

  CXPLCustomObject obj(L"app", L"2.1");
  EXPECT_EQ(0, obj.SetPropertyData(L"k", L"v1"));
  EXPECT_EQ(0, obj.SetPropertyData(L"j", L"w"));
  EXPECT_EQ(0, obj.SetPropertyData(L"k", L"v2"));  // replaces
  const wchar_t* value = nullptr;
  EXPECT_EQ(0, obj.GetPropertyData(L"k", value));
  EXPECT_STREQ(L"v2", value);
  // value still points at v2 from the lookup before, so the null check proves that a failed lookup
  // clears it.
  EXPECT_EQ(1, obj.GetPropertyData(L"none", value));
  EXPECT_EQ(nullptr, value);
  const std::string text = Written([&](IEosXMLSAXWriter* w) { rc = obj.Write(w); });
  EXPECT_EQ(0, rc);
  EXPECT_NE(std::string::npos, text.find("AppName=\"app\"")) << text;
  EXPECT_NE(std::string::npos, text.find("AppVersion=\"2.1\"")) << text;
  EXPECT_NE(std::string::npos, text.find("<Property Type=\"k\" Data=\"v2\"")) << text;
  EXPECT_NE(std::string::npos, text.find("<Property Type=\"j\" Data=\"w\"")) << text;

  // Two properties of one name go together.
  obj.m_pProperties.emplace_back(new __XPL_CUSTOMOBJPROP{L"k", L"again"});
  EXPECT_EQ(0, obj.RemovePropertyData(L"k"));
  EXPECT_EQ(1u, obj.GetPropertyCount());
  // The object still holds j, so the answer is that k was not found, not that there are no
  // properties as for the empty object above.
  EXPECT_EQ(XPLR_CUSTOBJ_NOTFOUND, obj.RemovePropertyData(L"k"));
}

/// A device over a small opaque bitmap, its page begun with the view's zoom and rotation.
struct DrawParamPage {
  explicit DrawParamPage(double zoom = 1, double rotation = 0) : pixels(16 * 16) {
    bmp.width = bmp.height = 16;
    bmp.format = DK_BITMAP_OPAQUE;
    // 16 pixels of 4 bytes each.
    bmp.rowBytes = 64;
    bmp.resolution = 96;
    bmp.pixels = pixels.data();
    status.zoomX = status.zoomY = zoom;
    status.rotation = rotation;
    EXPECT_EQ(1, dev.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, &status));
  }
  // Ends the page while the bitmap and its pixels still exist, since members are destroyed after
  // this body.
  ~DrawParamPage() { dev.EndPage(); }
  CSkiaOutputPen* Pen() { return static_cast<CSkiaOutputPen*>(dev.GetCurPen()); }
  CSkiaOutputBrush* Brush() { return static_cast<CSkiaOutputBrush*>(dev.GetCurBrush()); }
  // Declared before the device, so the buffer is there when the page begins and is freed after the
  // device.
  std::vector<uint32_t> pixels;
  __DK_OUTPUTBITMAP bmp;
  __DK_RENDERINFOSTATUS status;
  CCPKSkiaOutputSystem dev;
};

TEST(XPLUpdateDrawParam, BrushAndPen) {
  __DK_COLOR red;
  ASSERT_NE(nullptr, Str2Color(L"[R 255 0 0]", red));
  struct Row {
    const char* name;
    float alpha;
    uint8_t brushAlpha;
  };
  // Half gives 0.5 * 255 = 127.5, cut to 127. Cutting 0.99995 * 255 = 254.99 the same way would
  // give 254, but an alpha this close to 1 comes out as fully opaque.
  for (const Row& r : {Row{"half", 0.5f, 127}, Row{"nearly one", 0.99995f, 255},
                       Row{"zero", 0.0f, 0}}) {
    SCOPED_TRACE(r.name);
    DrawParamPage page;
    XPLUpdateDrawParam(page.Brush(), page.Pen(), &red, &red, r.alpha, 1, 1, 0, nullptr, 0, 10);
    EXPECT_EQ(r.brushAlpha, page.Brush()->GetBrushColor().alpha);
    EXPECT_EQ(255, page.Brush()->GetBrushColor().red);
    EXPECT_EQ(r.brushAlpha, page.Pen()->Paint().Alpha());
  }
  {
    SCOPED_TRACE("no colours: transparent white brush, opaque black pen");
    DrawParamPage page;
    // A null colour means something different for each tool: the brush paints nothing, while the
    // pen still draws in black.
    XPLUpdateDrawParam(page.Brush(), page.Pen(), nullptr, nullptr, 1, 1, 1, 0, nullptr, 0, 10);
    EXPECT_EQ(0, page.Brush()->GetBrushColor().alpha);
    EXPECT_EQ(255, page.Brush()->GetBrushColor().green);
    EXPECT_EQ(0xFF000000u, page.Pen()->Paint().color);
  }
  struct DashRow {
    const char* name;
    std::vector<double> lengths;
    std::vector<double> want;
    double wantPhase;
  };
  // The scale below is 2. Lengths 2, 1, 4 lose the last to make pairs and become 4, 2, and the
  // offset of 1 becomes 2. A single length leaves no pair, so the line is solid. 1e308 * 2 is past
  // the largest double, which drops the whole pattern.
  const DashRow dashes[] = {
      {"three lengths drop the odd one and scale", {2, 1, 4}, {4, 2}, 2},
      {"one length is solid", {5}, {}, 0},
      {"an overflowing scaled length is solid", {1e308, 1}, {}, 0},
  };
  for (const DashRow& d : dashes) {
    SCOPED_TRACE(d.name);
    DrawParamPage page;
    __XPL_DASH dash;
    dash.offset = 1;
    dash.lengths = d.lengths;
    // The brush may be null and the pen is still loaded. The numbers are alpha 1, scale 2, width 3
    // and cap 2, then after the dash join 1 and miter limit 7.
    XPLUpdateDrawParam(nullptr, page.Pen(), &red, &red, 1, 2, 3, 2, &dash, 1, 7);
    EXPECT_EQ(d.want, page.Pen()->Paint().Dash());
    // A solid line has no pattern for a phase to apply to, so the phase is left unchecked there.
    if (!d.want.empty()) {
      EXPECT_EQ(d.wantPhase, page.Pen()->Paint().DashPhase());
    }
    // Width 3 times scale 2. The miter limit below stays at 7 because it is a ratio and does not
    // scale.
    EXPECT_EQ(6.0, page.Pen()->Width());
    EXPECT_EQ(CAIRO_LINE_CAP_SQUARE, page.Pen()->Paint().cap);
    EXPECT_EQ(CAIRO_LINE_JOIN_ROUND, page.Pen()->Paint().join);
    EXPECT_EQ(7.0, page.Pen()->Paint().miterLimit);
  }
}

}  // namespace
