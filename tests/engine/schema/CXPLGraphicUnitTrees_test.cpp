// The graphic-unit and control subtrees, hung under a test collection element of 1.0 and 1.1
// trees and fed small documents through the real expat reader: what each unit keeps, what is
// refused and logged, and that the hooks reach the unit's own overrides.
#include "engine/schema/CXPLGraphicUnitTrees.h"

#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "tests/engine/schema/graphic_unit_trees.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

/// One resource part with one collection, parsed as the collection element.
struct Parsed {
  // Declared ahead of resource, which is given its address in the constructor. Members are
  // destroyed in reverse order, so the context is still there while the resource goes; swapping
  // the two would turn that round.
  CXPLParserContext context{L"/nonexistent"};
  CXPLSingleResource resource;
  // Handed to resource.m_pCollections in the constructor and not deleted here. This copy of the
  // pointer serves the accessors below and stays good as long as the resource keeps its
  // collection.
  CXPLBaseUnitCollection* collection = new CXPLBaseUnitCollection();
  long result = 0;
  // Log codes in the order they were logged. The rows compare the whole vector, so an extra code
  // or a swapped pair fails just as a missing one does.
  std::vector<long> codes;

  // The collection is made, stored and prepared by hand because the xml starts at the collection
  // element itself; no resource element is parsed around it. Context, resource and collection are
  // linked before the reader runs, and the units are later expected to give back this context and
  // this resource.
  Parsed(CXPLXMLElementParser* root, const std::string& xml) {
    // Turned on before the parse, as codes is filled from this log once the parse is over.
    context.Logger().SetEnabled(true);
    resource.SetParserContext(&context);
    resource.m_pCollections.emplace_back(collection);
    collection->PreParse(&resource);
    // One object serves as content handler and error handler of the reader, and it is given the
    // same logger that is read back below.
    CXPLParserSAXHandler handler(root, collection, &context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    // The result tells about the reading as a whole, not about single elements: Outcomes expects 0
    // even in rows where a unit is refused. Refusals have to be looked up in codes.
    result = reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                          static_cast<unsigned>(xml.size()));
    for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
      // Zeroed for each entry, filled by GetLog and given to FreeResult at the end of the turn.
      // The code is copied out before that; being a plain number, it does not depend on what is
      // freed.
      __XEK_VERIFYRESULT r{};
      context.Logger().GetLog(i, r);
      codes.push_back(r.code);
      CXPLParserLogger::FreeResult(r);
    }
  }
  // Lists what the collection stores, not what the registry knows. A duplicate id shows twice, as
  // {5, 5}, and a radio inside a group not at all, since the group is the unit stored.
  std::vector<long> Ids() const {
    std::vector<long> ids;
    for (size_t i = 0; i < collection->GetUnitCount(); ++i)
      ids.push_back(collection->GetUnitByIndex(i)->GetID());
    return ids;
  }
  // Asks the registry of the resource rather than the collection. The two can differ: the buttons
  // of a radio group are kept by their group but are not found here.
  bool Registered(long id) { return resource.GetUnitRegistry()->AllUnits().count(id) != 0; }
  // Gives null when the unit at index is of another class, so one assertion covers presence and
  // type. The index counts stored units: a dropped unit moves those after it down by one.
  template <typename T>
  T* Unit(size_t index) const {
    return dynamic_cast<T*>(collection->GetUnitByIndex(index));
  }
};

}  // namespace

TEST(CXPLGraphicUnitTrees, Outcomes) {
  struct Row {
    const char* name;
    std::string xml;
    // An empty list means that nothing may be logged. Where a control is dropped for its values,
    // the particular reason comes first and the general code after it: a button of width 0 gives
    // XPLR_CTRL_BADSIZE, then XPL_LOG_BADELEM.
    std::vector<long> codes10, codes11;  // log codes in a 1.0 and a 1.1 tree
    std::vector<long> ids10, ids11;      // units stored, in collection order
    // Gets the version because one body serves both trees. Left null in rows where codes and ids
    // say enough.
    std::function<void(Parsed&, KTVF_VERSION)> check;
  };
  const std::string kCaption = "<Caption/>";
  const std::vector<Row> rows = {
      {"units in document order", "<Units><Text ID='3'/><Text ID='1'/><Text ID='2'/></Units>",
       {}, {}, {3, 1, 2}, {3, 1, 2},
       [](Parsed& p, KTVF_VERSION) {
         // The collection keeps 3, 1, 2 as written, so it does not sort by id. The registry is
         // asked by id and has to know all three.
         EXPECT_TRUE(p.Registered(3) && p.Registered(1) && p.Registered(2));
         CXPLText* text = p.Unit<CXPLText>(0);
         ASSERT_NE(nullptr, text);
         EXPECT_EQ(nullptr, text->GetName());  // constructor values kept
         EXPECT_FALSE(text->GetInvisible());
         EXPECT_EQ(1.0f, text->GetAlpha());
         EXPECT_EQ(p.collection, text->GetParent());
         EXPECT_EQ(&p.context, text->GetParserContext());
       }},
      {"common attributes", "<Units><Text ID='4' Name='n' Invisible='true' Alpha='0.5'/></Units>",
       {}, {}, {4}, {4},
       [](Parsed& p, KTVF_VERSION) {
         CXPLText* text = p.Unit<CXPLText>(0);
         ASSERT_NE(nullptr, text);
         ASSERT_NE(nullptr, text->GetName());
         EXPECT_STREQ(L"n", text->GetName());
         EXPECT_TRUE(text->GetInvisible());
         EXPECT_EQ(0.5f, text->GetAlpha());
       }},
      {"unit without ID not stored", "<Units><Text Name='x'/><Text ID='2'/></Units>",
       {XPL_LOG_MISSINGATTR}, {XPL_LOG_MISSINGATTR}, {2}, {2}, nullptr},
      {"duplicate id logged, first unit registered",
       "<Units><Text ID='5' Name='a'/><Text ID='5' Name='b'/></Units>",
       {XPL_LOG_DUPLICATE_UNIT_ID}, {XPL_LOG_DUPLICATE_UNIT_ID}, {5, 5}, {5, 5},
       [](Parsed& p, KTVF_VERSION) {
         // Both units numbered 5 stay in the collection, but the registry maps the id to the one
         // at index 0. A lookup by id thus finds the unit named 'a', not 'b'.
         EXPECT_EQ(p.collection->GetUnitByIndex(0),
                   p.resource.GetUnitRegistry()->AllUnits().at(5));
       }},
      {"second Annot refused, first kept",
       "<Units><Text ID='1'>"
       "<Annot Type='Stamp' Creator='me' Flag='3' LastModDate='2026-12-14'>"
       "<Remark>first</Remark><Galleries><Signature>7</Signature></Galleries></Annot>"
       "<Annot Type='Link' Creator='you' Flag='0' LastModDate='2026-12-15'/>"
       "</Text></Units>",
       {XPL_LOG_DUPLICATEDELEM}, {XPL_LOG_DUPLICATEDELEM}, {1}, {1},
       [](Parsed& p, KTVF_VERSION) {
         CXPLText* text = p.Unit<CXPLText>(0);
         ASSERT_NE(nullptr, text);
         CXPLAnnotation* annot = text->GetAnnotationObj();
         ASSERT_NE(nullptr, annot);
         // Still 'me' and not 'you': the refused second Annot has overwritten nothing of the
         // first.
         EXPECT_EQ(annot->m_strCreator, L"me");
         EXPECT_EQ(annot->m_strRemark, L"first");
         // Flag 3 is 1 + 2. The two bits set are those behind GetInvisible and GetPrint, while the
         // no-zoom bit lies outside them.
         EXPECT_TRUE(annot->GetInvisible() && annot->GetPrint() && !annot->GetNoZoom());
         EXPECT_EQ(text, annot->GetParent());
         EXPECT_EQ(CXPLAnnotation::kStamp, annot->GetType());
         EXPECT_EQ(7, annot->GetSignatureID());
       }},
      {"Annot without its creator dropped, unit kept",
       "<Units><Text ID='1'><Annot Type='Link' Flag='0' LastModDate='d'/></Text></Units>",
       {XPL_LOG_MISSINGATTR}, {XPL_LOG_MISSINGATTR}, {1}, {1},
       [](Parsed& p, KTVF_VERSION) { EXPECT_EQ(nullptr, p.Unit<CXPLText>(0)->GetAnnotation()); }},
      {"Actions belong to their unit",
       "<Units><Text ID='1'><Actions><Action Event='PO'><URI URI='http://a'/></Action></Actions>"
       "</Text></Units>", {}, {},
       {1}, {1},
       [](Parsed& p, KTVF_VERSION) {
         CXPLText* text = p.Unit<CXPLText>(0);
         ASSERT_NE(nullptr, text->GetActionsObj());
         // Parent and resource are separate links: the parent is the unit the actions were written
         // in, the resource is the part that holds the whole collection.
         EXPECT_EQ(text, text->GetActionsObj()->GetParent());
         EXPECT_EQ(&p.resource, text->GetActionsObj()->m_pResource);  // bound after the unit
       }},
      {"CustomObject only from 1.1",
       "<Units><Text ID='1'><CustomObject AppName='a' AppVersion='1'>"
       "<Property Type='t' Data='d'/><Property Type='u' Data='e'/></CustomObject>"
       "</Text></Units>",
       {XPL_LOG_UNEXPECTEDELEM}, {}, {1}, {1},
       [](Parsed& p, KTVF_VERSION version) {
         CXPLText* text = p.Unit<CXPLText>(0);
         // A 1.0 tree refuses the element as one piece: a single XPL_LOG_UNEXPECTEDELEM, with
         // nothing further logged for the two Property children. The text unit around it is kept.
         if (version == KTVF_VERSION_10) {
           EXPECT_EQ(0u, text->GetCustomObjectCount());
           return;
         }
         ASSERT_EQ(1u, text->GetCustomObjectCount());
         EXPECT_STREQ(L"a", text->GetCustomObjectAppName(0));
         EXPECT_STREQ(L"1", text->GetCustomObjectAppVersion(0));
         ASSERT_EQ(2u, text->GetCustomObject(0)->GetPropertyCount());
         EXPECT_EQ(text->GetCustomObject(0)->GetPropertyByIndex(1)->m_strData, L"e");
       }},
      {"CustomObject without Property",
       "<Units><Text ID='1'><CustomObject AppName='a' AppVersion='1'/></Text></Units>",
       {XPL_LOG_UNEXPECTEDELEM}, {XPL_LOG_MISSINGELEM}, {1}, {1},
       [](Parsed& p, KTVF_VERSION) { EXPECT_EQ(0u, p.Unit<CXPLText>(0)->GetCustomObjectCount()); }},
      {"control without Caption dropped",
       "<Units><Button ID='1' Width='2' Height='3'/><Button ID='2' Width='2' Height='3'>"
       "<Caption/></Button></Units>",
       {XPL_LOG_MISSINGELEM}, {XPL_LOG_MISSINGELEM}, {2}, {2},
       [](Parsed& p, KTVF_VERSION) {
         // Index 0 is the button with ID 2, because the first button has no Caption and did not
         // enter the collection.
         CXPLButton* button = p.Unit<CXPLButton>(0);
         ASSERT_NE(nullptr, button);
         EXPECT_EQ(0u, button->GetCaptionCount());  // a Caption without TextObj is valid
         EXPECT_EQ(2.0, button->GetWidth());
         EXPECT_EQ(3.0, button->GetHeight());
         EXPECT_EQ(&p.resource, button->GetResource());
       }},
      {"control common nodes",
       "<Units><Text ID='5'/><Text ID='6'/><Button ID='1' Width='2' Height='3' Disabled='true' "
       "StyleName='s' PromptText='p'><Caption><TextObj ID='8' BaseRef='5' Boundary='0 0 1 1'/>"
       "<TextObj ID='9' BaseRef='6' Boundary='0 0 1 1'/></Caption><Border/><Background/>"
       "</Button></Units>",
       {XPL_LOG_UNEXPECTEDATTR, XPL_LOG_UNEXPECTEDATTR}, {}, {5, 6, 1}, {5, 6, 1},  // ids from 1.1 on
       [](Parsed& p, KTVF_VERSION) {
         // Index 2, as the two text units come first. They are the ones the captions name by
         // BaseRef 5 and 6.
         CXPLButton* button = p.Unit<CXPLButton>(2);
         ASSERT_NE(nullptr, button);
         EXPECT_TRUE(button->m_bDisabled);
         EXPECT_EQ(button->m_strStyleName, L"s");
         EXPECT_EQ(button->m_strPromptText, L"p");
         // Two in a 1.0 tree as well. There the ID of each TextObj is an unexpected attribute,
         // which gives the row its two codes, yet the reference itself is kept.
         ASSERT_EQ(2u, button->GetCaptionCount());
         // The way up has two steps: a caption reference has the button's m_caption as its parent,
         // and m_caption has the button.
         EXPECT_EQ(&button->m_caption, button->GetCaption(1)->GetParent());
         EXPECT_EQ(button, button->m_caption.GetParent());
         ASSERT_NE(nullptr, button->GetBorder());
         EXPECT_EQ(button, button->GetBorder()->GetParent());
         EXPECT_NE(nullptr, button->m_pBackground);
       }},
      {"control of no size logged and dropped",
       "<Units><Button ID='1' Width='0' Height='3'><Caption/></Button></Units>",
       {XPLR_CTRL_BADSIZE, XPL_LOG_BADELEM}, {XPLR_CTRL_BADSIZE, XPL_LOG_BADELEM}, {}, {},
       nullptr},
      {"radio group finishes its buttons",
       "<Units><RadioGroup ID='10' Width='5' Height='5' Binding='f:/a'><Caption/>"
       "<Radio ID='11' Width='1' Height='1'><Caption/></Radio>"
       "<Radio ID='12' Width='1' Height='1'><Caption/></Radio></RadioGroup></Units>",
       {}, {}, {10}, {10},
       [](Parsed& p, KTVF_VERSION) {
         CXPLRadioGroup* group = p.Unit<CXPLRadioGroup>(0);
         ASSERT_NE(nullptr, group);
         EXPECT_EQ(2u, group->GetRadioCount());
         // The group's hook checks its buttons without registering them.
         EXPECT_TRUE(p.Registered(10));
         EXPECT_FALSE(p.Registered(11) || p.Registered(12));
         EXPECT_EQ(group, group->m_pRadios[0]->GetParent());
       }},
      {"a radio's own size is not checked",
       "<Units><RadioGroup ID='10' Width='5' Height='5' Binding='f:/a'><Caption/>"
       "<Radio ID='11' Width='0' Height='1'><Caption/></Radio></RadioGroup></Units>",
       {}, {}, {10}, {10}, nullptr},
      {"radio group without buttons",
       "<Units><RadioGroup ID='10' Width='5' Height='5' Binding='f:/a'><Caption/>"
       "</RadioGroup></Units>",
       {XPL_LOG_MISSINGELEM}, {XPL_LOG_MISSINGELEM}, {}, {}, nullptr},
      {"radio group without binding",
       "<Units><RadioGroup ID='10' Width='5' Height='5'><Caption/>"
       "<Radio ID='11' Width='1' Height='1'><Caption/></Radio></RadioGroup></Units>",
       {XPLR_CTRL_NOBINDING, XPL_LOG_BADELEM}, {XPLR_CTRL_NOBINDING, XPL_LOG_BADELEM}, {}, {},
       nullptr},
  };
  for (KTVF_VERSION version : {KTVF_VERSION_10, KTVF_VERSION_11}) {
    // Built once per version and used by all rows. The rows stay independent because what a parse
    // fills, the context, resource and collection, is new in each Parsed.
    UnitTrees trees(version);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (version == KTVF_VERSION_10 ? " (1.0)" : " (1.1)"));
      Parsed p(trees.root, row.xml);
      EXPECT_EQ(0, p.result);
      EXPECT_EQ(version == KTVF_VERSION_10 ? row.codes10 : row.codes11, p.codes);
      EXPECT_EQ(version == KTVF_VERSION_10 ? row.ids10 : row.ids11, p.Ids());
      // A failed ASSERT inside the check leaves the lambda only, so the rows after it still run.
      if (row.check) row.check(p, version);
    }
  }
}

// Compares the names in order, not as a set, so a common node that is moved, renamed or added
// shows up here even if the documents above still parse.
TEST(CXPLGraphicUnitTrees, CommonNodesKeepTheirPositions) {
  for (KTVF_VERSION version : {KTVF_VERSION_10, KTVF_VERSION_11}) {
    SCOPED_TRACE(version);
    UnitTrees trees(version);
    const CXPLXMLElementParser* text = trees.root->Children()[0];
    std::vector<std::wstring> attrs, elems;
    for (const CXPLXMLAttributeParser* a : text->Attributes()) attrs.push_back(a->Name());
    for (const CXPLXMLElementParser* e : text->Children()) elems.push_back(e->Name());
    EXPECT_EQ((std::vector<std::wstring>{L"ID", L"Name", L"Invisible", L"Alpha"}), attrs);
    std::vector<std::wstring> expect{L"Actions", L"Annot"};
    // Appended last, so Actions and Annot have the same positions in both versions.
    if (version >= KTVF_VERSION_11) expect.push_back(L"CustomObject");
    EXPECT_EQ(expect, elems);
    EXPECT_EQ(0, XPLCheckParserTree(trees.root));
  }
}
