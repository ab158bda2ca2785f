// Form controls read through the real reader (the checks after each control's end tag),
// control styles bound against a resource part, borders drawn alone, and a page with a control
// of every kind bound to a form's data in a package control_fixtures.py writes, drawn on the
// cairo device: pixel probes of what each kind shows, values through the binding, image values
// refused, the list box's items record left as read, MeasureText, and the whole page against
// its golden picture (QX_UPDATE_GOLDEN=1 rewrites it after an intended change).
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLForms.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/page/text/text_fixture.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- The checks after parsing, through the resource part's reader.

std::string Res(const std::string& controls) {
  // Tests rely on these ids: 30 and 31 are texts, 40 is an image. There is no unit 41 or 99 and no
  // shading, so those ids serve as references that lead nowhere.
  return "<Res BaseLoc='Res'><Fonts><Font ID='2' FontName='DejaVu Sans'/></Fonts><Texts>"
         "<Text ID='30' Font='2' Size='10'><TextCode x='0' y='8'>a</TextCode></Text>"
         "<Text ID='31' Font='2' Size='10'><TextCode x='0' y='8'>b</TextCode></Text></Texts>"
         "<Images><Image ID='40'><Data><ImageFile>a.png</ImageFile></Data></Image></Images>"
         "<Controls>" + controls + "</Controls></Res>";
}

// Reference ids count up from 70: Caption({30, 40}) gives TextObj 70 for unit 30 and 71 for unit
// 40. An empty list still writes the Caption element, with nothing in it.
std::string Caption(const std::vector<int>& refs) {
  std::string out = "<Caption>";
  for (size_t i = 0; i < refs.size(); ++i)
    out += "<TextObj ID='" + std::to_string(70 + i) + "' BaseRef='" + std::to_string(refs[i]) +
           "' CTM='1 0 0 1 0 0'/>";
  return out + "</Caption>";
}

// Starts with a space because it is glued straight behind another attribute.
const char kBox[] = " UIBoundary='0 0 10 10'";

TEST(CXPLControlParse, ChecksAfterTheEndTag) {
  const std::string items = "<Items ItemHeight='0'><Item ItemText='a'/></Items>";
  // Its zero width and height would get a control of its own dropped, as the first row below shows
  // for a button. Inside a group it must raise no code.
  const std::string radio =
      "<Radio ID='9' Width='0' Height='0' UIBoundary='0 0 1 1' Pos='0 0' Value='a'>" +
      Caption({}) + "</Radio>";
  struct Case {
    const char* name;
    std::string xml;
    std::vector<long> codes;
    size_t captions;  // of the control kept; -1: dropped
    std::vector<long> refs = {};  // the captions kept, in order
  };
  // The largest size_t, which no real caption count reaches.
  const size_t kDropped = static_cast<size_t>(-1);
  // A control that fails a check leaves two codes in this order: its own reason, then
  // XPL_LOG_BADELEM, and the control is gone. A bad caption reference costs one code and just that
  // reference. With 30, 40, 31, 99 the image 40 and the absent 99 give two codes, and 30 and 31
  // remain in their order.
  const Case kCases[] = {
      {"zero width", "<Button ID='5' Width='0' Height='5'>" + Caption({}) + "</Button>",
       {XPLR_CTRL_BADSIZE, XPL_LOG_BADELEM}, kDropped},
      {"negative height",
       "<TextField ID='5' Width='5' Height='-1' Binding='f:/a'" + std::string(kBox) + ">" +
           Caption({}) + "</TextField>",
       {XPLR_CTRL_BADSIZE, XPL_LOG_BADELEM}, kDropped},
      {"a button needs no binding", "<Button ID='5' Width='5' Height='5'>" + Caption({}) +
                                        "</Button>", {}, 0},
      {"empty binding of a check box",
       "<CheckBox ID='5' Width='5' Height='5' Binding=''" + std::string(kBox) + ">" +
           Caption({}) + "</CheckBox>",
       {XPLR_CTRL_NOBINDING, XPL_LOG_BADELEM}, kDropped},
      {"empty binding of a list box",
       "<ListBox ID='5' Width='5' Height='5' Binding=''" + std::string(kBox) + ">" +
           Caption({}) + items + "</ListBox>",
       {XPLR_CTRL_NOBINDING, XPL_LOG_BADELEM}, kDropped},
      {"a radio is checked by no one: its group is",
       "<RadioGroup ID='5' Width='5' Height='5' Binding='f:/r'>" + Caption({}) + radio +
           "</RadioGroup>",
       {}, 0},
      {"a caption naming an image unit or nothing loses that reference",
       "<Button ID='5' Width='5' Height='5'>" + Caption({30, 40, 31, 99}) + "</Button>",
       {XPLR_CTRL_BADCAPTION, XPLR_CTRL_BADCAPTION}, 2, {30, 31}},
      {"a caption naming its own control loses that reference",
       "<Button ID='5' Width='5' Height='5'>" + Caption({5, 30}) + "</Button>",
       {XPLR_CTRL_BADCAPTION}, 1, {30}},
  };
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
  ASSERT_NE(nullptr, trees);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SchemaParse> parse;  // its context outlives the units
    // Locals are destroyed in reverse order, so the resource goes first and the parse after it.
    // The parse needs the resource's address, so it is declared empty above and filled in below.
    CXPLSingleResource resource;
    parse = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), &resource, Res(c.xml),
                                          &resource);
    EXPECT_EQ(c.codes, parse->codes) << parse->Dump();
    // The resource also holds text and image units, so the cast picks out the control; each row
    // puts one control in the part.
    CXPLControl* control = nullptr;
    for (const auto& coll : resource.m_pCollections)
      for (size_t i = 0; i < coll->GetUnitCount(); ++i)
        if (auto* found = dynamic_cast<CXPLControl*>(coll->GetUnitByIndex(i))) control = found;
    if (c.captions == kDropped) {
      EXPECT_EQ(nullptr, control);
      continue;
    }
    ASSERT_NE(nullptr, control);
    // Starts as a non-null pointer so that the check below proves a failed GetValue clears it
    // rather than leaving it alone.
    const wchar_t* value = L"stale";
    EXPECT_EQ(XPLR_CTRL_NOFORMS, control->GetValue(value)) << "a part read without a document";
    EXPECT_EQ(nullptr, value);
    ASSERT_EQ(c.captions, control->GetCaptionCount());
    for (size_t i = 0; i < c.refs.size(); ++i) EXPECT_EQ(c.refs[i], control->GetCaption(i)->m_nRefID);
  }
}

// ---- Control styles: their backgrounds bound against a resource part, and their records.

TEST(CXPLControlStyle, BindsBackgroundUnits) {
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
  ASSERT_NE(nullptr, trees);
  std::unique_ptr<SchemaParse> parse;
  CXPLSingleResource resource;  // holds image unit 40 and no shading
  parse = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), &resource, Res(""),
                                        &resource);
  ASSERT_TRUE(parse->codes.empty()) << parse->Dump();
  struct Case {
    const char* name;
    long image, shading, uiImage, uiShading;
    bool withResource;
    long rc;
  };
  // Zero means that no unit is named, which succeeds. The return code tells which of the two
  // backgrounds failed: in the fourth row image 40 is found for the background, and missing
  // shading 41 gives the UI background's code. Id 40 given as a shading fails too, because the
  // lookup goes by kind as well as by id.
  const Case kCases[] = {
      {"an image that is there", 40, 0, 40, 0, true, 0},
      {"no units named", 0, 0, 0, 0, true, 0},
      {"a missing image", 99, 0, 0, 0, true, XPLR_CTRLSTYLE_BACKGROUND},
      {"the UI background's missing shading", 40, 0, 0, 41, true, XPLR_CTRLSTYLE_UIBACKGROUND},
      {"an image is not a shading", 0, 40, 0, 0, true, XPLR_CTRLSTYLE_BACKGROUND},
      {"units named without a resource", 40, 0, 0, 0, false, XPLR_CTRLSTYLE_BACKGROUND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLControlStyle style;
    style.m_pBackground = std::make_unique<__XPL_FORMBACKGROUND>();
    style.m_pBackground->m_nImageID = c.image;
    style.m_pBackground->m_nShadingID = c.shading;
    style.m_pUIBackground = std::make_unique<__XPL_FORMBACKGROUND>();
    style.m_pUIBackground->m_nImageID = c.uiImage;
    style.m_pUIBackground->m_nShadingID = c.uiShading;
    // A null resource must make a named unit fail like a missing one.
    EXPECT_EQ(c.rc, style.UpdateResource(c.withResource ? &resource : nullptr));
    if (c.rc == 0 && c.image) {
      // Success also has to leave the unit's pointer in the record, not just return 0.
      EXPECT_EQ(40, style.m_pBackground->m_pImageUnit->GetID());
    }
  }
}

TEST(CXPLControlStyle, Records) {
  CXPLControlStyle style;
  __XEK_TEXTSTYLEINFO info;
  __DK_ARGBCOLOR color;
  // Neither record exists yet, and the getters must report that instead of reading through a null
  // pointer.
  EXPECT_EQ(DKR_FAILED, style.GetTextStyle(info));
  EXPECT_EQ(DKR_FAILED, style.GetBackgroundColor(color));
  // A record made with nothing set shows the defaults asserted below.
  style.m_pTextStyle = std::make_unique<__XPL_FORMTEXTSTYLE>();
  ASSERT_EQ(0, style.GetTextStyle(info));
  ASSERT_NE(nullptr, info.font);
  EXPECT_STREQ(L"", info.font) << "an empty font is an empty name, not none";
  EXPECT_EQ(10.0, info.size);
  EXPECT_EQ(DK_FORM_VALIGN_MIDDLE, info.vAlign);
  EXPECT_EQ(255, info.color.alpha) << "opaque black by default";
  style.m_pBackground = std::make_unique<__XPL_FORMBACKGROUND>();
  style.m_pBackground->m_nImageID = 40;
  EXPECT_EQ(DKR_FAILED, style.GetBackgroundColor(color)) << "an image alone has no colour";
  CXPLFormBorder border;
  __XEK_FORMBORDER_LINESTYLE side;
  // A side that has no record of its own fails, though the border itself exists.
  EXPECT_EQ(DKR_FAILED, border.GetTop(side));
  border.m_pTop = std::make_unique<__XPL_FORMBORDERLINESTYLE>();
  border.m_pTop->m_dWidth = 3;
  ASSERT_EQ(0, border.GetTop(side));
  EXPECT_EQ(3.0, side.width);
  EXPECT_EQ(1, side.type) << "solid";
}

// ---- Borders alone, on a white device at one pixel a unit.

TEST(CXPLControlBorder, AppearanceGivesTheEdges) {
  // kLight is the border's red moved halfway to white: green and blue go from 0 to 127, which is
  // 0x7F, while red stays at 255.
  const uint32_t kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u,
                 kLight = 0xFFFF7F7Fu;
  struct Case {
    const char* name;
    const wchar_t* appearance;
    double width;
    uint32_t left, right;  // inner left and right edges (the top and bottom follow them)
  };
  const Case kCases[] = {
      {"raised: white top-left, lightened bottom-right", L"Raised", 4, kWhite, kLight},
      {"sunken swaps the two", L"Sunken", 4, kLight, kWhite},
      {"flat draws the outline alone", L"Flat", 4, kBlue, kBlue},
      {"an unknown look reads as raised", L"Embossed", 4, kWhite, kLight},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Read as a document gives it, so the keyword and colour readers take part.
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    ASSERT_NE(nullptr, trees);
    std::unique_ptr<SchemaParse> parse;
    CXPLSingleResource resource;
    // Copying character by character into a narrow string below works because the keywords are
    // plain ASCII.
    std::wstring look(c.appearance);
    parse = std::make_unique<SchemaParse>(
        trees->GetResourceParserTree(), &resource,
        "<Res BaseLoc='Res'><Controls><Button ID='5' Width='100' Height='60'><Caption/>"
        "<Border Appearance='" + std::string(look.begin(), look.end()) +
            "' LineWidth='4' Color='[R 255 0 0]' Type='Dash'><Top Color='[R 0 255 0]'/></Border>"
        "<Background><Color Value='[R 0 0 255]'/></Background></Button></Controls></Res>",
        &resource);
    ASSERT_EQ(1u, resource.m_pCollections.size());
    auto* button = dynamic_cast<CXPLButton*>(resource.m_pCollections[0]->GetUnitByIndex(0));
    ASSERT_NE(nullptr, button);
    text_test::RecordingDevice d(100, 60);
    // The box passed in decides where the drawing goes, not the button's own 100 by 60: it runs
    // from (10, 10) to (90, 50), which leaves a margin where the last probe can look for stray
    // paint.
    CXPLControl::InternalDrawBkAndBorder(&d, __DK_MATRIX(), __DK_BOX{10, 10, 90, 50},
                                         button->m_pBackground.get(), button->GetBorder());
    EXPECT_EQ(kRed, d.At(10, 30)) << "the outline on the box's edge, in its own colour";
    // Device pixels equal units here. The probes at 14 lie four units inside the left and top
    // edges at 10; those at 85 and 45 lie five units inside the right and bottom edges at 90 and
    // 50.
    EXPECT_EQ(c.left, d.At(14, 30)) << std::hex << d.At(14, 30);
    EXPECT_EQ(c.left, d.At(50, 14)) << std::hex << d.At(50, 14);
    EXPECT_EQ(c.right, d.At(85, 30)) << std::hex << d.At(85, 30);
    EXPECT_EQ(c.right, d.At(50, 45)) << std::hex << d.At(50, 45);
    EXPECT_EQ(kBlue, d.At(50, 30));
    EXPECT_EQ(kWhite, d.At(5, 5)) << "nothing outside";
  }
}

// ---- A page of every kind.

constexpr int kSide = 450;
// The bitmap of 450 pixels a side thus shows 300 units each way.
constexpr double kScale = 1.5;  // pixels per document unit

// Signed fields, so that the differences taken in Near can go below zero without wrapping round.
struct Argb {
  int a, r, g, b;
};
// The top byte is alpha, then red, green and blue: 0xFF808080 splits into 255, 128, 128, 128.
Argb Split(uint32_t w) {
  return {static_cast<int>(w >> 24), static_cast<int>((w >> 16) & 0xFF),
          static_cast<int>((w >> 8) & 0xFF), static_cast<int>(w & 0xFF)};
}
// Compares channel by channel and leaves alpha out. The default tolerance absorbs rounding in a
// blend, for example 127 against 128, but keeps red and light red apart, whose green and blue
// differ by 127.
bool Near(uint32_t got, uint32_t want, int tolerance = 24) {
  const Argb a = Split(got), b = Split(want);
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
// All three channels must be below 100, so pure red (255, 0, 0) and the mid grey of 128 do not
// count as ink.
bool Dark(uint32_t w) {
  const Argb c = Split(w);
  return c.r < 100 && c.g < 100 && c.b < 100;
}

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kGrey = 0xFF808080u,
                   kRed = 0xFFFF0000u, kLightRed = 0xFFFF7F7Fu, kGreen = 0xFF008000u;

// Each test starts the library anew, opens the book and parses page 1, so a binding changed by one
// test is not seen by the next. TearDown undoes this in the reverse order.
class ControlPage : public ::testing::Test {
 protected:
  static std::string Book() {
    // A function static: the script runs once for the process and later tests reuse the path.
    static const std::string book =
        units_test::FixturePackage("../../interactive/control_fixtures.py", "controls.ktvf");
    return book;
  }

  void SetUp() override {
    // The static's initialiser runs on the first SetUp alone, so the hooks are added once although
    // the library is initialised for every test. They are in place before the first
    // XEK_Initialize.
    static bool hooked = [] {
      XEKAddStartHook(DKOutputSystemStartHook());
      XEKAddStartHook(XPLTextStartHook());
      XEKAddStartHook(XPLFontStartHook());
      XPLRegisterForms();
      return true;
    }();
    (void)hooked;
    // The environment variable, when set, overrides the directory compiled in.
    const char* bin = getenv("QX_BINARY_DIR");
    const std::string res = std::string(bin ? bin : QX_BINARY_DIR) + "/page-text-resources/";
    auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    ASSERT_EQ(0, XEK_Initialize(wide(res).c_str(), wide(work_.path()).c_str()));
    // The controls' default face is a name; the kit maps it as this does.
    ASSERT_EQ(0, XEK_RegisterFontFaceName(CXPLFontEngineImpl::GetDefaultFontFaceName(DK_CHARSET_GB),
                                          text_test::kZenHei));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    file_ = static_cast<CXPLKTVFFile*>(file);
    ASSERT_EQ(0, file_->Open(wide(Book()).c_str(), 0));
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    page_ = std::make_unique<CXPLPage>(doc_, 1, *doc_->GetPageLoc(1));
    // The page must be parsed this far before Control follows a reference to its unit.
    ASSERT_EQ(0, page_->Parse(XPL_PAGE_PARSED_RESOURCES));
  }
  void TearDown() override {
    // The page was built on the document, so it goes before the file that gave the document. This
    // also runs after a SetUp that stopped at a failed assertion, when file_ may still be null;
    // the loop then ends as many starts as are open, none included.
    page_.reset();
    if (file_) XEK_DestroyKTVFFile(file_);
    while (XEKStartCount() > 0) XEK_Destroy();
  }

  // Finds a control of the page by its unit id. References are numbered from 400 in the order
  // listed below, so the position gives the reference: 106 is at position 7 and is reached through
  // 407. The list must follow the order the fixture script uses. Null for an id not listed, a
  // missing reference or a control of another type.
  template <typename T>
  T* Control(long uid) {
    static const long kFirstRef = 400;
    static const long kOrder[] = {101, 102, 103, 110, 111, 104, 105, 106, 107, 112, 108, 109,
                                  113};
    for (size_t i = 0; i < sizeof kOrder / sizeof kOrder[0]; ++i) {
      if (kOrder[i] != uid) continue;
      CXPLGraphicRef* ref = page_->GetGraphicRefByID(kFirstRef + static_cast<long>(i));
      return ref ? dynamic_cast<T*>(ref->m_pUnit) : nullptr;
    }
    return nullptr;
  }

  /// The page drawn on a white bitmap.
  std::unique_ptr<text_test::RecordingDevice> Draw() {
    auto device = std::make_unique<text_test::RecordingDevice>(kSide, kSide);
    // Only the scale is set, so page unit (30, 80) lands on pixel (45, 120).
    __DK_MATRIX m;
    m.a = m.d = static_cast<float>(kScale);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(0, page_->Render(device.get(), m, nullptr, nullptr));
    return device;
  }

  // Fractions are cut off: page unit 11 is 16.5 and reads pixel 16.
  static uint32_t At(const text_test::RecordingDevice& d, double x, double y) {
    return d.At(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
  }
  /// Dark pixels in the page-unit box.
  static int Ink(const text_test::RecordingDevice& d, double x0, double y0, double x1,
                 double y1) {
    // The far edges are left out: units 155 to 185 cover the pixel columns 232 to 276.
    int n = 0;
    for (int y = static_cast<int>(y0 * kScale); y < static_cast<int>(y1 * kScale); ++y)
      for (int x = static_cast<int>(x0 * kScale); x < static_cast<int>(x1 * kScale); ++x)
        n += Dark(d.At(x, y));
    return n;
  }
  /// The rows (page units) holding dark pixels in the box, top and bottom.
  static std::pair<double, double> InkRows(const text_test::RecordingDevice& d, double x0,
                                           double y0, double x1, double y1) {
    int top = -1, bottom = -1;
    for (int y = static_cast<int>(y0 * kScale); y < static_cast<int>(y1 * kScale); ++y)
      for (int x = static_cast<int>(x0 * kScale); x < static_cast<int>(x1 * kScale); ++x)
        if (Dark(d.At(x, y))) {
          if (top < 0) top = y;
          bottom = y;
        }
    // One is added so that the result is the lower edge of the last row: ink in pixel rows 165 to
    // 179 gives 110 and 120.
    return {top / kScale, (bottom + 1) / kScale};
  }

  qx::test::TempDir work_;
  // Released through XEK_DestroyKTVFFile, not by delete. The document comes from the file and is
  // not released on its own.
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
  std::unique_ptr<CXPLPage> page_;
};

TEST_F(ControlPage, EveryKindShowsItsValue) {
  std::unique_ptr<text_test::RecordingDevice> d = Draw();
  struct Probe {
    const char* name;
    double x, y;  // page units
    uint32_t want;
  };
  // Coordinates are page units, which At turns into pixels: (14, 25) reads pixel (21, 37).
  // Half-transparent black on white comes to about 127 in each channel, which Near accepts as
  // kGrey.
  const Probe kProbes[] = {
      {"raised border: outline in its colour", 11, 25, kRed},
      {"raised border: white left edge inside", 14, 25, kWhite},
      {"raised border: white top edge inside", 50, 14, kWhite},
      {"raised border: lightened right edge", 86, 25, kLightRed},
      {"raised border: lightened bottom edge", 50, 36, kLightRed},
      {"button background", 50, 25, kGreen},
      {"alpha 0.5 blends black half into white", 230, 30, kGrey},
      {"an invisible control leaves the page", 275, 30, kWhite},
      {"the unselected radio a", 30, 80, kWhite},
      {"the selected radio b", 80, 80, kBlack},
      {"the unselected radio c", 130, 80, kWhite},
      {"the image fills its UI boundary", 30, 140, kRed},
      {"the image stays inside it", 15, 115, kWhite},
      {"a rich text field draws nothing", 240, 125, kWhite},
  };
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(Near(At(*d, p.x, p.y), p.want)) << std::hex << At(*d, p.x, p.y);
  }

  // The check marks: one colour only, black for "True", grey for "Neutral".
  int black = 0, grey = 0;
  // A step of half a unit is 0.75 pixel, so no pixel of the box is skipped, but some are counted
  // twice: 106 and 106.5 both read column 159. The counts therefore serve as lower bounds, not as
  // areas.
  for (double x = 105; x < 135; x += 0.5)
    for (double y = 15; y < 45; y += 0.5) black += At(*d, x, y) == kBlack;
  // A tolerance tighter than the default keeps this count to the mark's own grey.
  for (double x = 155; x < 185; x += 0.5)
    for (double y = 15; y < 45; y += 0.5) grey += Near(At(*d, x, y), kGrey, 8);
  EXPECT_GT(black, 20);
  EXPECT_GT(grey, 20);
  // Grey at 128 is above the limit of 100 in Dark, so a mark of the right colour leaves no ink.
  EXPECT_EQ(0, Ink(*d, 155, 15, 185, 45)) << "a neutral mark is not black";

  // The drop-down shows the later item of the two valued "x": five W reach far across.
  EXPECT_GT(Ink(*d, 40, 185, 90, 205), 0);

  // The caption "OK" of button 113; the invisible button's and the rich text field's stay
  // undrawn (their probes above are white).
  EXPECT_GT(Ink(*d, 15, 255, 60, 275), 20);
  // These boxes take in the whole neighbourhood of the two probes above, so a caption drawn beside
  // a probe point is caught too.
  EXPECT_EQ(0, Ink(*d, 260, 10, 290, 50));
  EXPECT_EQ(0, Ink(*d, 210, 110, 270, 140));
}

TEST_F(ControlPage, TextWithoutStyleIsBlackTenPointsCentred) {
  std::unique_ptr<text_test::RecordingDevice> d = Draw();
  // The text field at (80, 110), 120 x 30: "Hi" drawn from one unit inside its boundary.
  auto [top, bottom] = InkRows(*d, 80, 110, 200, 140);
  ASSERT_GT(bottom, top);
  // The default size is converted as the document converts it, so the bounds below hold whatever
  // its unit is.
  const double size = doc_->GetParserContext()->FontSize2DocUnit(CXPLControl::s_fDefFontSize);
  EXPECT_GT(bottom - top, size * 0.5);  // capital height of a 10-point face
  EXPECT_LT(bottom - top, size);
  // The field runs from 110 to 140, so its middle is 125. The slack is needed because ink seldom
  // fills a line evenly above and below its centre.
  EXPECT_NEAR(125, (top + bottom) / 2, size * 0.35);  // the line box centred, not the top
  EXPECT_EQ(0, Ink(*d, 81, 111, 82, 139)) << "text starts inside the one-unit inset";
  bool black = false;
  // Walks the middle row of the ink looking for one pixel of exact black: antialiased edges are
  // lighter, but a stem must reach the full colour.
  for (double x = 81; x < 120; x += 0.5) black = black || At(*d, x, (top + bottom) / 2) == kBlack;
  EXPECT_TRUE(black);

  auto* empty = Control<CXPLTextField>(112);
  ASSERT_NE(nullptr, empty);
  double height = -1;
  // A limit of 0 means no limit: the same field measured against a real limit two lines on answers
  // differently.
  EXPECT_EQ(0, empty->MeasureText(0, height));
  // With no text the height is one font size plus a one-unit inset above and below. Both sides are
  // narrowed to float so that rounding in the last digits does not matter.
  EXPECT_FLOAT_EQ(static_cast<float>(size) + 2, static_cast<float>(height));
  // The field needs size + 2, so a limit of size is two units short. The call still returns 0 and
  // the height becomes 0.
  EXPECT_EQ(0, empty->MeasureText(size, height));
  EXPECT_EQ(0, height) << "taller than the limit";
  auto* named = Control<CXPLTextField>(106);
  ASSERT_NE(nullptr, named);
  // Field 106 holds "Hi". Its height must exceed that of the empty field but stay under two font
  // sizes plus the insets, which rules out a second line.
  EXPECT_EQ(0, named->MeasureText(0, height));
  EXPECT_GT(height, size + 2) << "one line of the face, below its top, and the insets";
  EXPECT_LT(height, 2 * size + 2);
}

TEST_F(ControlPage, ListBoxRowsOneFontSizeApartRecordUnchanged) {
  auto* list = Control<CXPLListBox>(109);
  ASSERT_NE(nullptr, list);
  // Asked before the first drawing, the answer is still the 0 that was read; the same call after
  // Draw gives the height worked out. Drawing earlier in this test would hide the difference.
  EXPECT_EQ(0, list->GetItemHeight());
  std::unique_ptr<text_test::RecordingDevice> d = Draw();
  const double size = doc_->GetParserContext()->FontSize2DocUnit(CXPLControl::s_fDefFontSize);
  EXPECT_DOUBLE_EQ(size, list->GetItemHeight());
  EXPECT_EQ(0, list->m_pItems->m_dItemHeight) << "drawing leaves the document's record";
  // Each "H" sits in its row: rows start one unit inside the boundary at (160, 180).
  std::vector<double> tops;
  for (int row = 0; row < 4; ++row) {
    const double y0 = 181 + row * size;
    auto [top, bottom] = InkRows(*d, 161, y0, 200, y0 + size);
    ASSERT_GT(bottom, top) << row;
    tops.push_back(top);
  }
  // Distances between neighbouring rows are compared, not the tops themselves, because where a
  // glyph starts within its row depends on the face. The tolerance of one unit covers the rounding
  // to pixels, each two thirds of a unit.
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_NEAR(size, tops[i] - tops[i - 1], 1.0);
}

TEST_F(ControlPage, ValueThroughTheBinding) {
  auto* field = Control<CXPLTextField>(106);
  ASSERT_NE(nullptr, field);
  const wchar_t* value = nullptr;
  ASSERT_EQ(0, field->GetValue(value));
  EXPECT_STREQ(L"Hi", value);
  struct Case {
    const char* name;
    const wchar_t* binding;
    long rc;
  };
  // A binding is the form's name, a colon and a path. A missing node and an unknown form give the
  // same code; an empty binding gives a different one.
  const Case kCases[] = {
      {"no node at the path", L"Survey:/Answers/Missing", XPLR_FORMS_NOVALUE},
      {"no such form", L"Poll:/Answers/Name", XPLR_FORMS_NOVALUE},
      {"no binding: the forms are not asked", L"", XPLR_CTRL_NOFORMS},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Changes the field in memory; SetUp opens the book afresh for the next test.
    field->m_strBinding = c.binding;
    // Set again for every row, so that each failure has to clear the pointer itself.
    value = L"stale";
    EXPECT_EQ(c.rc, field->GetValue(value));
    EXPECT_EQ(nullptr, value);
  }
}

TEST_F(ControlPage, ImageFieldRefusesValues) {
  auto* field = Control<CXPLImageField>(105);
  ASSERT_NE(nullptr, field);
  // Photo comes last on purpose: after five refused values the same field must still draw a good
  // one.
  for (const char* name : {"Bare", "Untyped", "Empty", "NotBase64", "Huge", "Photo"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(std::strcmp(name, "Photo") ? "Survey:/Answers/Refused/"
                                                                      : "Survey:/Answers/") +
                             name;
    field->m_strBinding = std::wstring(path.begin(), path.end()).c_str();
    // A new white device for every name, so that paint from an earlier value cannot pass for this
    // one's.
    text_test::RecordingDevice d(60, 60);
    field->DoDraw(&d, __DK_MATRIX(), nullptr);
    const bool picture = std::strcmp(name, "Photo") == 0;
    // A refused value must leave the white ground untouched; the accepted picture is plain red.
    EXPECT_EQ(picture ? 0xFFFF0000u : 0xFFFFFFFFu, d.At(30, 30)) << std::hex << d.At(30, 30);
  }
}

TEST_F(ControlPage, Golden) {
  // The comparison takes in all 450 by 450 pixels, so it also catches changes between the points
  // probed above.
  std::unique_ptr<text_test::RecordingDevice> d = Draw();
  text_test::ExpectGoldenPage(d->words, kSide, kSide,
                              "tests/engine/interactive/golden/controls.png");
}

}  // namespace
