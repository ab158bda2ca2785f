// Units and their collections: registration by id and type, duplicate ids, the cluster-first
// sort orders, the base unit's interface answers.
#include "engine/model/base/CXPLBaseUnit.h"

#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Checks how units are registered and sorted, and what a single unit answers about itself. Fixture
// links a context, a resource and one collection; Add then drives a unit through PreParse and
// PostParse, which files it in the resource's registry under its id and its type. The tests read
// the result from that registry and from the context's logger. Other tests build units or
// collections without the fixture, to reach the failure codes, the empty answers, the two sort
// predicates and the interface queries.
class Unit : public CXPLBaseUnit {
 public:
  Unit(XEK_UNIT_TYPE type, long id) : m_nType(type) { SetID(id); }
  XEK_UNIT_TYPE GetUnitType() const override { return m_nType; }

 private:
  XEK_UNIT_TYPE m_nType;
};

/// A resource part with one collection, read through a context whose logger is on.
struct Fixture {
  // Declared before the resource, so it is destroyed after it: the resource and the units below it
  // hold pointers to this context.
  CXPLParserContext context{L"/nonexistent"};
  CXPLSingleResource resource;
  // Kept raw for direct access by the tests; the constructor hands it to the resource's list, and
  // nothing here deletes it.
  CXPLBaseUnitCollection* collection = new CXPLBaseUnitCollection();

  Fixture() {
    context.Logger().SetEnabled(true);
    // Must precede the collection's PreParse. The context is set on the resource only, and units
    // receive it through the collection.
    resource.SetParserContext(&context);
    resource.m_pCollections.emplace_back(collection);
    EXPECT_EQ(0, collection->PreParse(&resource));
  }
  /// Parses one unit as the trees do: pre-parse, post-parse, appended to the collection.
  long Add(Unit* unit) {
    EXPECT_EQ(0, unit->PreParse(collection));
    // Registration happens here, after PreParse has set the parent and context. Its code is
    // returned rather than checked, so that each test can state what it expects.
    long rc = unit->PostParse(collection);
    // Appended whatever PostParse returned, so the unit always has an owner.
    collection->m_pUnits.emplace_back(unit);
    return rc;
  }
};

}  // namespace

TEST(CXPLBaseUnitCollection, RegistersByIdAndType) {
  Fixture f;
  Unit* font = new Unit(XEK_UNIT_FONT, 5);
  Unit* cluster = new Unit(XEK_UNIT_EMBEDDEDFONTCLUSTER, 3);
  EXPECT_EQ(0, f.Add(font));
  EXPECT_EQ(0, f.Add(cluster));
  EXPECT_EQ(f.collection, font->GetParent());
  EXPECT_EQ(&f.context, font->GetParserContext());
  EXPECT_EQ(&f.resource, f.collection->GetParent());

  CXPLUnitRegistry* registry = f.resource.GetUnitRegistry();
  EXPECT_EQ(2u, registry->AllUnits().size());
  // A type with no registered unit has no map at all, so the pointer is checked before at() is
  // called on it.
  ASSERT_NE(nullptr, registry->GetBaseMap(XEK_UNIT_FONT));
  EXPECT_EQ(font, registry->GetBaseMap(XEK_UNIT_FONT)->at(5));
  EXPECT_EQ(cluster, registry->GetBaseMap(XEK_UNIT_EMBEDDEDFONTCLUSTER)->at(3));
  EXPECT_EQ(nullptr, registry->GetBaseMap(XEK_UNIT_IMAGE));
  // Units of two types were added; the collection answers with the type of the first.
  EXPECT_EQ(XEK_UNIT_FONT, f.collection->GetUnitType());
  EXPECT_EQ(0u, f.context.Logger().GetLogCount());
}

TEST(CXPLBaseUnitCollection, DuplicateIdIsLoggedOnceAndTheFirstUnitStays) {
  Fixture f;
  Unit* first = new Unit(XEK_UNIT_TEXT, 7);
  // The types differ on purpose: an id must be unique across the whole resource, not just within
  // one type.
  Unit* second = new Unit(XEK_UNIT_PATH, 7);
  EXPECT_EQ(0, f.Add(first));
  // A duplicate is no parse failure: the code is still 0, and the log entry is the only report.
  EXPECT_EQ(0, f.Add(second));

  ASSERT_EQ(1u, f.context.Logger().GetLogCount());
  __XEK_VERIFYRESULT log{};
  f.context.Logger().GetLog(0, log);
  EXPECT_EQ(XPL_LOG_DUPLICATE_UNIT_ID, log.code);
  // Comes after the last read of log, since it releases what GetLog filled in.
  CXPLParserLogger::FreeResult(log);

  CXPLUnitRegistry* registry = f.resource.GetUnitRegistry();
  EXPECT_EQ(first, registry->AllUnits().at(7));
  EXPECT_EQ(first, registry->GetBaseMap(XEK_UNIT_TEXT)->at(7));
  EXPECT_EQ(nullptr, registry->GetBaseMap(XEK_UNIT_PATH));  // left out of the type map
  EXPECT_EQ(2u, f.collection->GetUnitCount());            // still owned by its collection
}

TEST(CXPLBaseUnitCollection, RegistrationFailures) {
  Unit unit(XEK_UNIT_TEXT, 1);
  CXPLBaseUnitCollection lonely;
  CXPLResourceCollection list(nullptr, CUnicodeString(), nullptr);  // no registry of its own
  CXPLBaseUnitCollection inList;
  inList.SetResource(&list);
  struct Case {
    const char* name;
    CXPLBaseUnitCollection* collection;
    IXEKBaseUnit* unit;
    long rc;
  };
  // The first row fails on both counts, with no unit and no resource, and gives 5: the unit is
  // checked before the resource. The last row has a resource, but one that offers no id map.
  const Case kCases[] = {
      {"null unit",            &lonely, nullptr, 5},
      {"no resource",          &lonely, &unit,   XPLR_COLL_NORESOURCE},
      {"resource without map", &inList, &unit,   XPLR_COLL_NOIDMAP},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, c.collection->RegisterBaseUnit(c.unit));
  }
  EXPECT_EQ(DKR_INVALIDARG, unit.PreParse(nullptr));
  // PostParse passes on the registration's code, the same one the table expects for a collection
  // without a resource.
  EXPECT_EQ(XPLR_COLL_NORESOURCE, unit.PostParse(&lonely));
}

TEST(CXPLBaseUnitCollection, EmptyCollection) {
  CXPLBaseUnitCollection collection;
  EXPECT_TRUE(collection.IsEmpty());
  EXPECT_EQ(XEK_UNIT_ANY, collection.GetUnitType());
  // Index 0 is already out of range here, and gives null.
  EXPECT_EQ(nullptr, collection.GetUnitByIndex(0));
  std::vector<CUnicodeString> locs;
  // An id that no unit has leaves the caller's list as it was.
  collection.GetBaseUnitReferendedLocs(1, locs);
  EXPECT_TRUE(locs.empty());
  EXPECT_EQ(XPL_OBJ_BASEUNITCOLLECTION, collection.GetObjType());
}

// The predicates only put clusters before other units and never compare ids. With fonts, F5 C3 F7
// C1 becomes C3 C1 F5 F7: cluster 3 stays ahead of cluster 1 because it came first.
TEST(FontsUnitCmp, ClustersComeFirstOtherwiseOrderIsKept) {
  typedef std::vector<std::pair<XEK_UNIT_TYPE, long>> Units;
  struct Case { const char* name; bool fonts; Units in, out; };
  const Case kCases[] = {
      {"fonts", true,
       {{XEK_UNIT_FONT, 5}, {XEK_UNIT_EMBEDDEDFONTCLUSTER, 3}, {XEK_UNIT_FONT, 7},
        {XEK_UNIT_EMBEDDEDFONTCLUSTER, 1}},
       {{XEK_UNIT_EMBEDDEDFONTCLUSTER, 3}, {XEK_UNIT_EMBEDDEDFONTCLUSTER, 1}, {XEK_UNIT_FONT, 5},
        {XEK_UNIT_FONT, 7}}},
      {"images", false,
       {{XEK_UNIT_IMAGE, 2}, {XEK_UNIT_IMAGE, 1}, {XEK_UNIT_IMAGEFILECLUSTER, 9}},
       {{XEK_UNIT_IMAGEFILECLUSTER, 9}, {XEK_UNIT_IMAGE, 2}, {XEK_UNIT_IMAGE, 1}}},
      {"fonts order ignores images", true,
       {{XEK_UNIT_IMAGE, 2}, {XEK_UNIT_IMAGEFILECLUSTER, 1}},
       {{XEK_UNIT_IMAGE, 2}, {XEK_UNIT_IMAGEFILECLUSTER, 1}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Owns the units while sorted holds bare pointers to them, so it must live until the checks
    // are done.
    std::vector<std::unique_ptr<Unit>> units;
    for (auto& u : c.in) units.push_back(std::make_unique<Unit>(u.first, u.second));
    std::vector<const CXPLBaseUnit*> sorted;
    for (const auto& u : units) sorted.push_back(u.get());
    // The sort has to be stable: units that are both clusters, or both not, compare as equal, and
    // std::sort could reorder them.
    std::stable_sort(sorted.begin(), sorted.end(), c.fonts ? FontsUnitCmp : ImagesUnitCmp);
    ASSERT_EQ(c.out.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
      EXPECT_EQ(c.out[i].first, sorted[i]->GetUnitType()) << i;
      EXPECT_EQ(c.out[i].second, sorted[i]->GetID()) << i;
    }
  }
}

TEST(CXPLBaseUnit, AnswersItselfAndItsEditorOnly) {
  Unit unit(XEK_UNIT_FONT, 1);
  EXPECT_FALSE(unit.HasEditor());
  // 102 makes the editor; the plain one has no interface to hand out (editing's has).
  EXPECT_EQ(nullptr, unit.QueryInterface(XEK_IID_IXEKBaseUnitEditor));
  EXPECT_TRUE(unit.HasEditor());
  CXPLEditorObject* editor = unit.GetEditor();
  EXPECT_EQ(nullptr, editor->QueryInterface(XEK_IID_IXEKBaseUnitEditor));
  // The result is an untyped pointer, so the cast fixes which base's address is expected; with
  // several bases the addresses can differ.
  EXPECT_EQ(static_cast<CXPLObject*>(&unit), unit.QueryInterface(XEK_IID_OBJECT));
  EXPECT_EQ(nullptr, unit.QueryInterface(XEK_IID_IXEKBaseUnit));  // derived units answer 22
  EXPECT_EQ(nullptr, unit.QueryInterface(XEK_IID_IXEKColorSpace));
  EXPECT_EQ(nullptr, unit.QueryInterface(XEK_IID_RESERVED_36));
  EXPECT_EQ(XPL_OBJ_BASEUNIT, unit.GetObjType());
  EXPECT_FALSE(unit.CanContainActions());
  int data = 0;
  unit.SetUserData(&data);
  // Read through the interface, to show that it reaches the same value the class's setter stored.
  EXPECT_EQ(&data, static_cast<IXEKBaseUnit&>(unit).GetUserData());
  std::vector<CUnicodeString> locs;
  unit.GetReferendedLocs(locs);
  EXPECT_TRUE(locs.empty());
}
