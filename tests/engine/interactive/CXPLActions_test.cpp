// Actions read from resource parts through the real reader: regions tested against points,
// region areas as segments, the post-parse checks, keyword cases; operations resolved against
// a resource and filling their callers' records; destinations resolved through a package's
// document; the operations of documents, outline entries and pages resolved by their owners.
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/base/IXEKCBFileOP.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGraphicUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>

namespace {

/// One path unit carrying actions, read from a 1.2 resource part.
struct ParsedActions {
  // Declared before parse, so it is destroyed after it; the parse is given pointers to this
  // resource.
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;

  // Wraps the given markup in the smallest resource part that can carry it, a single path unit
  // with an Actions element, and parses it at once.
  explicit ParsedActions(const std::string& actions) {
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    const std::string xml = "<Res BaseLoc='Res'><Paths><Path ID='1'><Start>0 0</Start>"
                            "<Actions>" + actions + "</Actions></Path></Paths></Res>";
    parse = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), &resource, xml,
                                          &resource);
  }
  // Gives null when a step on the way is missing: no collection, no path unit at index 0, or a
  // unit without actions. Tests assert on the result before using it.
  CXPLActions* Actions() {
    if (resource.m_pCollections.empty()) return nullptr;
    auto* unit = dynamic_cast<CXPLPath*>(resource.m_pCollections[0]->GetUnitByIndex(0));
    return unit ? unit->GetActionsObj() : nullptr;
  }
  CXPLAction* Action(unsigned i) {
    CXPLActions* actions = Actions();
    return actions ? static_cast<CXPLAction*>(actions->GetActionByIndex(i)) : nullptr;
  }
};

// An action without an operation fails its post-parse check, so each parsed action in these tests
// carries this go-to.
const char kGoto[] = "<Goto><Dest Type='Fit' PageNum='1'/></Goto>";
const char kArc[] =
    "<Arc EndPoint='%s' EllipseSize='[50 25]' RotationAngle='0' LargeArc='false' "
    "SweepDirection='true'/>";

// Fills the end point into kArc, the only part that varies. The buffer leaves ample room for short
// coordinates; snprintf would cut a longer text.
std::string Arc(const char* end) {
  char text[256];
  std::snprintf(text, sizeof text, kArc, end);
  return text;
}

// A rectangle 100 x 50 at the origin, and an ellipse of radii 50 and 25 around (250, 50).
const std::string kRect =
    "<Area Start='0 0'><Line>100 0</Line><Line>100 50</Line><Line>0 50</Line></Area>";
// The ellipse is drawn as two half arcs, from (200, 50) to (300, 50) and back, because one arc
// that ends where it starts does not determine an ellipse.
const std::string kEllipse = "<Area Start='200 50'>" + Arc("300 50") + Arc("200 50") + "</Area>";

}  // namespace

TEST(CXPLActions, RegionsHoldTheirPoints) {
  // Four actions in order: the rectangle alone, the ellipse alone, both areas in one region, and
  // no region at all. The action column of the cases below is the index into them.
  ParsedActions p("<Action Event='LMU'><Region>" + kRect + "</Region>" + kGoto + "</Action>"
                  "<Action Event='LMU'><Region>" + kEllipse + "</Region>" + kGoto + "</Action>"
                  "<Action Event='LMU'><Region>" + kRect + kEllipse + "</Region>" + kGoto +
                  "</Action><Action Event='LMU'>" + kGoto + "</Action>");
  p.parse->ExpectOutcome({}, nullptr);
  struct Case {
    const char* name;
    unsigned action;
    __DK_POS point;
    bool in;
  };
  // A point is inside the ellipse when (dx/50)² + (dy/25)² is at most 1. For (250, 70) that is 0 +
  // 0.64, so it is in. For (205, 30) it is 0.81 + 0.64 = 1.45, so it is out, although the bounding
  // box from (200, 25) to (300, 75) holds it; a test against the box alone would fail here.
  const Case kCases[] = {
      {"inside the rectangle", 0, {50, 25}, true},
      {"right of the rectangle", 0, {150, 25}, false},
      {"below the rectangle", 0, {50, 80}, false},
      {"centre of the ellipse", 1, {250, 50}, true},
      {"inside the ellipse near its rim", 1, {250, 70}, true},
      {"in the ellipse's box but outside it", 1, {205, 30}, false},
      {"on the first of two areas", 2, {10, 10}, true},
      {"on the second of two areas", 2, {290, 50}, true},
      {"between the two areas", 2, {150, 50}, false},
      {"no region: anywhere", 3, {-5000, 9000}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLAction* action = p.Action(c.action);
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(c.in, action->IsInRegion(c.point));
  }
  // Parsed areas are hot surfaces, not outlines.
  CXPLRegionArea* area = p.Action(0)->m_pRegion->m_pAreas.front().get();
  EXPECT_TRUE(area->GetFill());
  EXPECT_FALSE(area->GetStroke());
}

TEST(CXPLActions, RegionAreasAsSegments) {
  // The second area has a start but no segments, which the segment calls must report differently
  // from a usable area.
  ParsedActions p("<Action Event='LMU'><Region>" + kRect + "<Area Start='7 8'/></Region>" +
                  kGoto + "</Action>");
  p.parse->ExpectOutcome({}, nullptr);
  CXPLAction* action = p.Action(0);
  ASSERT_NE(nullptr, action);
  ASSERT_EQ(2u, action->GetRegionAreaCount());
  // Two areas have the indexes 0 and 1; an index past the end gives null.
  EXPECT_EQ(nullptr, action->GetRegionAreaByIndex(2));

  IXEKRegionArea* rect = action->GetRegionAreaByIndex(0);
  // Only the three lines count as segments. The start point is read by its own call, and the
  // closing edge from (0, 50) back to (0, 0) is not listed.
  EXPECT_EQ(3u, rect->GetAreaOpCount());
  __DK_POS start;
  EXPECT_EQ(0, rect->GetStartPos(start));
  EXPECT_EQ(0.0, start.x);
  __XEK_PATHOP op;
  // Indexes count from 0, so 1 is the second line, the one that ends at (100, 50).
  ASSERT_EQ(0, rect->GetAreaOpByIndex(1, op));
  EXPECT_EQ(XPL_PATH_LINE, op.type);
  EXPECT_EQ(100.0, op.data[0]);
  EXPECT_EQ(50.0, op.data[1]);
  // Index 3 equals the count and is the first one refused.
  EXPECT_EQ(DKR_INVALIDARG, rect->GetAreaOpByIndex(3, op));

  IXEKRegionArea* point = action->GetRegionAreaByIndex(1);
  EXPECT_EQ(0u, point->GetAreaOpCount());
  // Without segments even the start cannot be read. Each of the two calls has its own code for
  // this, and neither is the DKR_INVALIDARG of a bad index.
  EXPECT_EQ(XPLR_ACT_AREA_NOSEGMENT, point->GetStartPos(start));
  EXPECT_EQ(XPLR_ACT_AREAOP_NOSEGMENT, point->GetAreaOpByIndex(0, op));

  // An area hands out its own interface only, never the path it is made of.
  auto* object = static_cast<CXPLRegionArea*>(rect);
  // QueryInterface returns a void pointer, so the address must be exactly that of the interface
  // asked for. With several bases it can differ from the object's own address, hence the
  // comparison with rect.
  EXPECT_EQ(static_cast<void*>(rect), object->QueryInterface(XEK_IID_IXEKRegionArea));
  EXPECT_EQ(nullptr, object->QueryInterface(XEK_IID_IXEKPath));
}

TEST(CXPLActions, PostParseChecks) {
  struct Case {
    const char* name;
    bool op;
    int region;  // 0 none, 1 without areas, 2 with one area
    long expect;
  };
  // The operation is checked whether or not there is a region: the second case has a proper area
  // and still answers XPLR_ACT_NOOPS.
  const Case kCases[] = {
      {"no operation", false, 0, XPLR_ACT_NOOPS},
      {"no operation, with a region", false, 2, XPLR_ACT_NOOPS},
      {"a region without areas", true, 1, XPLR_ACT_NOAREAS},
      {"an operation and no region", true, 0, 0},
      {"an operation and an area", true, 2, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLAction action;
    if (c.op) action.m_pOps.push_back(std::make_unique<CXPLGotoActionOp>());
    // Both 1 and 2 create the region; only 2 goes on to put an area in it.
    if (c.region) action.m_pRegion = std::make_unique<__XPL_ACTIONREGION>();
    if (c.region == 2) action.m_pRegion->m_pAreas.push_back(std::make_unique<CXPLRegionArea>());
    EXPECT_EQ(c.expect, action.PostParse());
  }
}

TEST(CXPLActions, Keywords) {
  struct Case {
    const char* name;
    const char* mode;
    const char* event;
    int highlight;
    int eventValue;
  };
  // Keywords match in any letter case. An unknown one becomes 0 instead of failing the parse, so
  // the action is still there to be asked.
  const Case kCases[] = {
      {"any letter case", "invertBORDER", "lmu", 2, 4},
      {"exact", "InvertContent", "FDC", 1, 16},
      {"outside the tables", "Blink", "CLICK", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ParsedActions p(std::string("<HighlightMode>") + c.mode + "</HighlightMode><Action Event='" +
                    c.event + "'>" + kGoto + "</Action>");
    ASSERT_NE(nullptr, p.Actions());
    EXPECT_EQ(c.highlight, p.Actions()->GetHighlightMode());
    ASSERT_NE(nullptr, p.Action(0));
    EXPECT_EQ(c.eventValue, p.Action(0)->GetEvent());
  }
}

// Every operation is resolved, so a missing sound leaves no later script unresolved; the
// first failure is still the answer.
TEST(CXPLActions, UpdateDataResolvesEveryOperation) {
  CXPLSingleResource resource;
  CXPLBaseUnitCollection scripts;
  // The resource, the collection and the script are linked by hand here, in the order the calls
  // need: first the collection to its resource, then the script to the collection.
  scripts.PreParse(&resource);
  auto script = std::make_unique<CXPLScript>();
  script->SetID(8);
  // The qualified name calls the base unit's version directly, without virtual dispatch.
  script->CXPLBaseUnit::PreParse(&scripts);
  ASSERT_EQ(0, script->CXPLBaseUnit::PostParse(&scripts));
  // Ownership moves into the collection on the next line. The unit itself stays where it is, so
  // this pointer remains good for the comparison below.
  CXPLScript* scriptUnit = script.get();
  scripts.m_pUnits.push_back(std::move(script));

  CXPLActions actions;
  auto first = std::make_unique<CXPLAction>();
  auto sound = std::make_unique<CXPLSoundActionOp>();
  sound->m_nResourceID = 77;  // no such unit
  CXPLSoundActionOp* soundOp = sound.get();
  first->m_pOps.push_back(std::move(sound));
  actions.m_pActions.push_back(std::move(first));
  auto second = std::make_unique<CXPLAction>();
  auto run = std::make_unique<CXPLRunScriptActionOp>();
  run->m_nScriptID = 8;
  CXPLRunScriptActionOp* runOp = run.get();
  second->m_pOps.push_back(std::move(run));
  actions.m_pActions.push_back(std::move(second));

  EXPECT_EQ(DKR_INVALIDARG, actions.UpdateData(nullptr));
  // The sound in the first action fails, yet the script in the second is resolved, as the check of
  // m_pScript shows. The code returned is that of the first failure.
  EXPECT_EQ(XPLR_ACT_SOUND_MISSING, actions.UpdateData(&resource));
  EXPECT_EQ(nullptr, soundOp->GetSound());
  EXPECT_EQ(scriptUnit, runOp->m_pScript);

  // An operation can also be resolved on its own, and a script that is not found has its own code.
  runOp->m_nScriptID = 9;
  EXPECT_EQ(XPLR_ACT_SCRIPT_MISSING, runOp->UpdateData(&resource));
  auto movie = std::make_unique<CXPLMovieActionOp>();
  movie->m_nResourceID = 12345;
  EXPECT_EQ(0, movie->UpdateData(&resource));  // the video is never looked up
  EXPECT_EQ(DKR_INVALIDARG, movie->UpdateData(nullptr));
}

TEST(CXPLActions, Records) {
  // Destinations without a document: stored values only.
  CXPLGotoActionOp fitH;
  // The stored type is not the number handed out: 3 comes back as destType 2.
  fitH.m_dest.m_nType = 3;
  fitH.m_dest.m_nPageNum = 4;
  fitH.m_dest.m_dTop = 7;
  fitH.m_dest.m_dZoom = 0.1;
  __XEK_GOTOACTIONDATA go;
  EXPECT_EQ(0, fitH.GetActionData(&go));
  EXPECT_EQ(2, go.destType);
  EXPECT_EQ(4u, go.pageNum);
  // Only the page number was stored, and without a document there is nothing to turn it into an
  // id, so the id is 0.
  EXPECT_EQ(0, go.pageID);
  EXPECT_EQ(7.0, go.top);
  // The zoom is stored as a double and handed out as a float, so it is compared with 0.1f; the
  // double 0.1 is a different number.
  EXPECT_EQ(0.1f, go.zoom);
  EXPECT_EQ(nullptr, go.anchorName);
  EXPECT_EQ(DKR_INVALIDARG, fitH.GetActionData(nullptr));

  // The type is left as constructed, which the record call refuses.
  CXPLGotoActionOp unknown;
  unknown.m_dest.m_nPageNum = 2;
  unknown.m_dest.m_strAnchor = L"here";
  __XEK_GOTOACTIONDATA bad;
  // A marker value: after the refusal destType must still be 77, while the page number and the
  // anchor have been filled in all the same. A caller must therefore check the result before using
  // destType.
  bad.destType = 77;
  EXPECT_EQ(XPLR_ACT_GOTO_BADTYPE, unknown.GetActionData(&bad));
  EXPECT_EQ(77, bad.destType);
  EXPECT_EQ(2u, bad.pageNum);
  EXPECT_STREQ(L"here", bad.anchorName);

  CXPLGotoRActionOp remote;
  remote.m_strFile = L"other.ktvf";
  auto far = std::make_unique<__XEK_GOTORACTIONDATA>();
  // Set to false beforehand so that the check below can see the call turn it to true.
  far->newWindow = false;
  EXPECT_EQ(XPLR_ACT_GOTOR_BADTYPE, remote.GetActionData(far.get()));
  EXPECT_TRUE(far->newWindow);  // "NewWindow" absent
  EXPECT_STREQ(L"other.ktvf", far->file);

  CXPLRunScriptActionOp run;
  run.m_nScriptID = 8;
  run.m_bRefresh = true;
  __XEK_RUNSCRIPTACTIONDATA script;
  EXPECT_EQ(0, run.GetActionData(&script));
  EXPECT_EQ(8, script.scriptID);
  EXPECT_TRUE(script.refresh);

  CXPLSoundActionOp sound;
  // A sound has no record to fill, whatever kind of record is passed. A null pointer is refused
  // first, with a different code.
  EXPECT_EQ(DKR_NOTSUPPORTED, sound.GetActionData(&script));
  EXPECT_EQ(DKR_INVALIDARG, sound.GetActionData(nullptr));
  EXPECT_EQ(100, sound.GetVolume());

  CXPLURIActionOp empty;
  // A missing URI reads as an empty string, not as null, so callers can use it without a test.
  ASSERT_NE(nullptr, empty.GetURI());
  EXPECT_EQ(L'\0', empty.GetURI()[0]);
}

// Document texts longer than the record's fields are cut at the field with a NUL; the records
// are on the heap so that a write past them is caught by the sanitizer build.
TEST(CXPLActions, LongTextsAreCutAtTheField) {
  struct Case {
    const char* name;
    size_t length;
    // The characters expected in the uri field. A text exactly as long as the field loses its last
    // character, because the NUL needs a place.
    size_t kept;
  };
  const Case kCases[] = {
      {"short", 10, 10},
      {"one below the field", kXEKActionURIChars - 1, kXEKActionURIChars - 1},
      {"exactly the field", kXEKActionURIChars, kXEKActionURIChars - 1},
      {"5,000 characters", 5000, kXEKActionURIChars - 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring text(c.length, L'u');
    CXPLURIActionOp uri;
    uri.m_strURI = text.c_str();
    uri.m_strBase = text.c_str();
    auto data = std::make_unique<__XEK_URIACTIONDATA>();
    ASSERT_EQ(0, uri.GetActionData(data.get()));
    EXPECT_EQ(c.kept, wcslen(data->uri));
    // The base field has its own size, so the smaller of the two limits decides. The file and
    // parameters fields below are handled in the same way.
    EXPECT_EQ(std::min(c.kept, kXEKActionBaseChars - 1), wcslen(data->base));

    CXPLLaunchActionOp launch;
    launch.m_file = text.c_str();
    launch.m_strParameters = text.c_str();
    auto record = std::make_unique<__XEK_LAUNCHACTIONDATA>();
    ASSERT_EQ(0, launch.GetActionData(record.get()));
    EXPECT_EQ(std::min(c.length, kXEKActionFileChars - 1), wcslen(record->file));
    EXPECT_EQ(std::min(c.length, kXEKActionParameterChars - 1), wcslen(record->parameters));

    CXPLGotoRActionOp remote;
    remote.m_strFile = text.c_str();
    auto far = std::make_unique<__XEK_GOTORACTIONDATA>();
    // The result is not checked: no destination type is set, so the call answers with an error,
    // but the file name is filled in before that.
    remote.GetActionData(far.get());
    EXPECT_EQ(std::min(c.length, kXEKActionFileChars - 1), wcslen(far->file));
  }
}

namespace {

class ActionPackage : public units_test::PackageTest {
 protected:
  // A fatal failure inside OpenPackage only leaves that function. The wrapper carries it on to
  // here, so that no test runs without a package.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenPackage(
        units_test::FixturePackage("../../interactive/action_fixtures.py", "actions.ktvf")));
  }
  // Finds a path unit by its id through the document's resources. An unknown id, another kind of
  // unit or a unit without actions gives null.
  CXPLActions* UnitActions(long id) {
    CXPLResourceCollection* resources = doc_->GetResourceCollection();
    auto* unit = dynamic_cast<CXPLGraphicUnit*>(
        XPLLookUpBaseUnit(resources, id, XEK_UNIT_PATH));
    return unit ? unit->GetActionsObj() : nullptr;
  }
  // The first operation of the unit's first action, or null when either list is empty, so a test
  // can cast the result and assert once.
  CXPLActionOp* FirstOp(long id) {
    CXPLActions* actions = UnitActions(id);
    if (!actions || actions->m_pActions.empty() || actions->m_pActions[0]->m_pOps.empty())
      return nullptr;
    return actions->m_pActions[0]->m_pOps[0].get();
  }
};

}  // namespace

// The pages' unit ids are 101 to 103: a destination gives its page by number or by id and
// the document supplies the other.
TEST_F(ActionPackage, DestinationsResolveThroughTheDocument) {
  struct Case {
    const char* name;
    long unit;
    long pageID;
    unsigned pageNum;
    int kind;
  };
  // Unit 1 stores only page number 3 and the document supplies the id 103; unit 2 stores only the
  // id 102 and gets number 2. Unit 3 stores neither: both stay 0, and the record call still
  // succeeds.
  const Case kCases[] = {
      {"only PageNum 3", 1, 103, 3, 2},
      {"only PageID 102", 2, 102, 2, 0},
      {"neither", 3, 0, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* go = dynamic_cast<CXPLGotoActionOp*>(FirstOp(c.unit));
    ASSERT_NE(nullptr, go);
    EXPECT_EQ(c.pageID, go->GetDestPageID());
    EXPECT_EQ(c.pageNum, go->GetDestPageNum());
    __XEK_GOTOACTIONDATA data;
    EXPECT_EQ(0, go->GetActionData(&data));
    EXPECT_EQ(c.pageID, data.pageID);
    EXPECT_EQ(c.pageNum, data.pageNum);
    EXPECT_EQ(c.kind, data.destType);
    // The catalogue's way in: the kind interface by id.
    auto* read = static_cast<IXEKGotoActionOp*>(go->QueryInterface(XEK_IID_IXEKGotoActionOp));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(c.pageNum, read->GetDestPageNum());
  }
  auto* zoomed = dynamic_cast<CXPLGotoActionOp*>(FirstOp(2));
  ASSERT_NE(nullptr, zoomed);
  __XEK_GOTOACTIONDATA data;
  zoomed->GetActionData(&data);
  EXPECT_EQ(1.5f, data.zoom);
}

// The bytes of the part a launch names, handed over and given back; nothing is started.
TEST_F(ActionPackage, LaunchFileData) {
  CXPLActions* actions = UnitActions(3);
  ASSERT_NE(nullptr, actions);
  // The go-to of unit 3 is operation 0 and the launch follows it as operation 1.
  auto* launch = dynamic_cast<CXPLLaunchActionOp*>(actions->m_pActions[0]->m_pOps[1].get());
  ASSERT_NE(nullptr, launch);
  __DKFILEINFO info;
  ASSERT_EQ(0, launch->GetFileData(info));
  // Asserted, not just expected, because the comparison below reads four bytes.
  ASSERT_EQ(4, info.length);
  EXPECT_EQ(0, std::memcmp("note", info.data, 4));
  // The name field carries only the extension of the file.
  EXPECT_STREQ(L"bin", info.name);
  // Giving the data back also clears the record: null data, length 0 and an empty name. That is
  // why the second call on the same record can succeed with nothing left to free.
  EXPECT_EQ(0, launch->FreeFileData(info));
  EXPECT_EQ(nullptr, info.data);
  EXPECT_EQ(0, info.length);
  EXPECT_EQ(L'\0', info.name[0]);
  EXPECT_EQ(0, launch->FreeFileData(info));

  CXPLLaunchActionOp detached;
  detached.m_file = L"/Doc_1/Res/note.bin";
  EXPECT_EQ(DKR_INVALIDARG, detached.GetFileData(info));  // no document to read from
}

// A unit whose sound is missing keeps its actions; the URI after the sound is kept as written.
TEST_F(ActionPackage, AMissingSoundKeepsTheUnit) {
  CXPLActions* actions = UnitActions(4);
  ASSERT_NE(nullptr, actions);
  // Both operations are still there although the first could not be resolved.
  ASSERT_EQ(2u, actions->m_pActions[0]->GetActionOpCount());
  auto* sound = dynamic_cast<CXPLSoundActionOp*>(FirstOp(4));
  ASSERT_NE(nullptr, sound);
  EXPECT_EQ(nullptr, sound->GetSound());
  EXPECT_EQ(40, sound->GetVolume());
  auto* uri = dynamic_cast<CXPLURIActionOp*>(actions->m_pActions[0]->m_pOps[1].get());
  ASSERT_NE(nullptr, uri);
  EXPECT_STREQ(L"https://example.org/a?b=1", uri->GetURI());
}

namespace {

class OwnerPackage : public units_test::PackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenPackage(
        units_test::FixturePackage("../../interactive/owner_fixtures.py", "owners.ktvf")));
  }
  // Gives operation index of the first action, or null when the actions, the action or the index
  // is missing.
  static CXPLActionOp* Op(CXPLActions* actions, unsigned index) {
    if (!actions || actions->m_pActions.empty() ||
        actions->m_pActions[0]->m_pOps.size() <= index)
      return nullptr;
    return actions->m_pActions[0]->m_pOps[index].get();
  }
};

}  // namespace

// The document, its outline entries and its pages resolve their operations once read, as
// graphic units do: a go-to gives its page both ways, a sound its audio, a run-script its
// script.
TEST_F(OwnerPackage, OwnersResolveTheirOperations) {
  IXEKPage* object = doc_->GetPage(3);
  ASSERT_NE(nullptr, object);
  // The page is tied to its document before Parse, since its operations are resolved through that
  // document.
  CXPLPage::BindToDocument(doc_, 3, CXPLPage::FromInterface(object));
  auto* page = dynamic_cast<CXPLPage*>(object);
  ASSERT_NE(nullptr, page);
  // The operations are looked at only after the page has been parsed up to its resources.
  ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
  CXPLOutlines* outlines = doc_->GetOutlines();
  ASSERT_NE(nullptr, outlines);
  ASSERT_EQ(1u, outlines->GetChildCount());

  struct Case {
    const char* name;
    CXPLActions* actions;
    long pageID;
    unsigned pageNum;
  };
  // In each of the three owners operation 0 is a go-to and operation 1 a sound, so one loop checks
  // them all. The page has a run-script as operation 2, checked after the loop.
  const Case kCases[] = {
      {"document", doc_->m_pActions.get(), 101, 1},
      {"outline entry", outlines->GetChildByIndex(0)->GetXPLActions(), 102, 2},
      {"page", page->m_pActions.get(), 102, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, c.actions);
    auto* go = dynamic_cast<CXPLGotoActionOp*>(Op(c.actions, 0));
    ASSERT_NE(nullptr, go);
    EXPECT_EQ(c.pageID, go->GetDestPageID());
    EXPECT_EQ(c.pageNum, go->GetDestPageNum());
    auto* sound = dynamic_cast<CXPLSoundActionOp*>(Op(c.actions, 1));
    ASSERT_NE(nullptr, sound);
    IXEKAudio* audio = sound->GetSound();
    ASSERT_NE(nullptr, audio);
    EXPECT_STREQ(L"Bell", audio->GetTitle());
  }
  auto* run = dynamic_cast<CXPLRunScriptActionOp*>(Op(page->m_pActions.get(), 2));
  ASSERT_NE(nullptr, run);
  IXEKScript* script = run->GetScript();
  ASSERT_NE(nullptr, script);
  EXPECT_STREQ(L"go()", script->GetCode());
  // Returns the page taken with GetPage above; the pointers into it are not used after this.
  doc_->ReleasePage(3);
}

// What a sound resolves to is what the reader kit plays: the audio's files, read as bytes
// or as a stream, and the video's, through their interfaces.
TEST_F(OwnerPackage, MediaFilesThroughTheirInterfaces) {
  CXPLResourceCollection* resources = doc_->GetResourceCollection();
  // Looks a unit up by id and type and asks it for one interface. A missing unit and an interface
  // the unit does not offer both give null.
  auto interfaceOf = [&](long id, XEK_UNIT_TYPE type, XEK_IID iid) -> void* {
    CXPLBaseUnit* unit = XPLLookUpBaseUnit(resources, id, type);
    return unit ? unit->QueryInterface(iid) : nullptr;
  };
  auto* bell = static_cast<IXEKAudio*>(interfaceOf(50, XEK_UNIT_AUDIO, XEK_IID_IXEKAudio));
  auto* plain = static_cast<IXEKAudio*>(interfaceOf(51, XEK_UNIT_AUDIO, XEK_IID_IXEKAudio));
  auto* film = static_cast<IXEKVideo*>(interfaceOf(52, XEK_UNIT_VIDEO, XEK_IID_IXEKVideo));
  ASSERT_NE(nullptr, bell);
  ASSERT_NE(nullptr, plain);
  ASSERT_NE(nullptr, film);
  // The unit exists, as the audio lookup of the same id showed, so this null means that an audio
  // does not offer the video interface.
  EXPECT_EQ(nullptr, interfaceOf(50, XEK_UNIT_AUDIO, XEK_IID_IXEKVideo));

  EXPECT_STREQ(L"audio/mpeg", bell->GetType());
  EXPECT_EQ(2, bell->GetIconType());
  EXPECT_EQ(30.0, bell->GetUnitWidth());
  EXPECT_EQ(20.0, bell->GetUnitHeight());
  EXPECT_EQ(640, film->GetWidth());
  EXPECT_EQ(480, film->GetHeight());
  EXPECT_EQ(90, film->GetRotate());
  EXPECT_EQ(XEK_VIDEOPOSTER_NONE, film->GetPosterType());
  wchar_t ext[8];
  // The second argument is the size of the buffer in characters, not bytes.
  EXPECT_EQ(0, film->GetFileExt(ext, 8));
  EXPECT_STREQ(L"mp4", ext);

  struct Case {
    const char* name;
    // Wraps the different read calls in one signature so that a single loop can check audio files,
    // faces and videos. The lambdas hold references to the local pointers, so they may run only
    // inside this test.
    std::function<long(__DKFILEINFO&)> read;
    long rc;
    std::string bytes;
    const wchar_t* ext;
  };
  const Case kCases[] = {
      {"audio file", [&](__DKFILEINFO& i) { return bell->GetFile(i); }, 0, "ID3-sound", L"mp3"},
      {"audio face", [&](__DKFILEINFO& i) { return bell->GetCustomFace(i); }, 0, "face-picture",
       L"png"},
      {"audio without a face", [&](__DKFILEINFO& i) { return plain->GetCustomFace(i); },
       XPLR_AUDIO_NOFACE, "", L""},
      {"video file", [&](__DKFILEINFO& i) { return film->GetFile(i); }, 0, "mp4-film-bytes",
       L"mp4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DKFILEINFO info;
    ASSERT_EQ(c.rc, c.read(info));
    // The string is built from pointer and length because the data is raw bytes, with no promise
    // of a closing NUL.
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<const char*>(info.data),
                                   static_cast<size_t>(info.length)));
    EXPECT_STREQ(c.ext, info.name);
    // Each record goes back through bell, the film's and the failed one included, and each must
    // come back cleared.
    EXPECT_EQ(0, bell->FreeFileData(info));
    EXPECT_EQ(nullptr, info.data);
    EXPECT_EQ(0, info.length);
  }

  IXEKCBFileOP* stream = nullptr;
  ASSERT_EQ(0, film->GetFile(stream));
  ASSERT_NE(nullptr, stream);
  // The same 14 bytes as in the video case above, "mp4-film-bytes", now read as a stream.
  EXPECT_EQ(14, stream->GetFileLength());
  unsigned char head[4] = {0};
  EXPECT_EQ(4, stream->Read(head, 4));
  EXPECT_EQ(0, std::memcmp("mp4-", head, 4));
  // The stream is given back to the video through the matching overload, not deleted by the
  // caller.
  EXPECT_EQ(0, film->FreeFileData(stream));
}
