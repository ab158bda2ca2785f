// The fragment, piece and marker editors: what a piece and a marker write by version and value,
// and a piece removed from a fragment of a loaded page leaving that page's piece manager.
#include "engine/editing/CXPLFragmentEditors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/editing/CXPLUnitEditors.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLPagePieceManager.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/model/ktvf_testutil.h"

namespace {

// The major number sits in the high byte and the minor in the low one, so 0x101 is 1.1 and 0x102
// is 1.2.
constexpr KTVF_VERSION k11 = 0x101;
constexpr KTVF_VERSION k12 = 0x102;

/// The editors made through the makers, as the engine's start installs them.
class LeafEditors : public ::testing::Test {
 protected:
  // The tests cast what GetEditorObj returns to a concrete editor class and stop on null, so the
  // makers must be in place before a piece, marker or fragment is asked for its editor.
  void SetUp() override { XPLEditingInstall(); }
  void TearDown() override { XPLEditingUninstall(); }

  // Text and code come back separately: fill writes into the element and its result goes to rc. A
  // write that is refused can therefore still be compared by the text it left behind.
  static std::string Write(const wchar_t* element,
                           const std::function<long(IEosXMLSAXWriter*)>& fill, long* rc) {
    return edit_test::ElementXML(element, fill, rc);
  }
};

TEST_F(LeafEditors, PieceWritesItsTypeOnlyWhereTheVersionHasIt) {
  struct Case {
    const char* name;
    XEK_PIECE_TYPE type;
    KTVF_VERSION version;
    const char* expect;
  };
  // Type 14 is the case that turns on the version: 1.1 drops the attribute and 1.2 writes it,
  // while type 3 is written at 1.1 already. Types 0 and 18 have no name to write, and the piece is
  // still saved without error.
  const Case kCases[] = {
      {"superscript at 1.1", 14, k11,
       "<Piece><ReferenceBlockList>[4 17 9]</ReferenceBlockList></Piece>"},
      {"superscript at 1.2", 14, k12,
       "<Piece Type=\"Superscript\"><ReferenceBlockList>[4 17 9]</ReferenceBlockList></Piece>"},
      {"table at 1.1", 3, k11,
       "<Piece Type=\"Table\"><ReferenceBlockList>[4 17 9]</ReferenceBlockList></Piece>"},
      {"none", 0, k12, "<Piece><ReferenceBlockList>[4 17 9]</ReferenceBlockList></Piece>"},
      {"beyond the table", 18, k12,
       "<Piece><ReferenceBlockList>[4 17 9]</ReferenceBlockList></Piece>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new piece for each row, so a type set by one row cannot show up in the next.
    CXPLPiece piece;
    auto* editor = dynamic_cast<CXPLPieceEditor*>(piece.GetEditorObj());
    ASSERT_NE(nullptr, editor);
    const long ids[] = {4, 17, 9};
    ASSERT_EQ(0, editor->SetReferenceBlockList(ids, 3));
    // The setter takes 18 without complaint; it is the writer that leaves an unnamed type out.
    ASSERT_EQ(0, editor->SetType(c.type));
    // Starts at a value no row expects, so a write that failed to report its code would not pass
    // as 0.
    long rc = -1;
    EXPECT_EQ(
        c.expect,
        Write(
            L"Piece", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, c.version); }, &rc));
    EXPECT_EQ(0, rc);
  }
}

// A piece names its content either by block ids or by a reference-object list. Setting one drops
// the other, and the test goes from ids to list and back.
TEST_F(LeafEditors, PieceNamesItsObjectsOneWayOnly) {
  CXPLPiece piece;
  auto* editor = dynamic_cast<CXPLPieceEditor*>(piece.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  const long ids[] = {4, 17, 9};
  ASSERT_EQ(0, editor->SetReferenceBlockList(ids, 3));
  // Creating the list empties the three block ids at once, before the list has an entry of its
  // own.
  ASSERT_NE(nullptr, editor->CreateReferenceObjList());
  EXPECT_EQ(0u, piece.GetReferenceBlockCount());  // the list took over from the block ids
  long rc = -1;
  // The text is ignored here; what counts is that the write reports an error instead of saving a
  // piece that names nothing.
  Write(
      L"Piece", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, k11); }, &rc);
  EXPECT_EQ(XPLR_PCED_XML_NOREFS, rc);  // 1.1 has no reference-object lists to write

  // Setting the ids again drops the list, which makes the piece writable at 1.1 once more.
  ASSERT_EQ(0, editor->SetReferenceBlockList(ids, 3));
  EXPECT_EQ(nullptr, piece.GetReferenceObjList());
  EXPECT_EQ("<Piece><ReferenceBlockList>[4 17 9]</ReferenceBlockList></Piece>",
            Write(
                L"Piece", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, k11); }, &rc));
  EXPECT_EQ(0, rc);
}

TEST_F(LeafEditors, MarkerValueMustSuitItsType) {
  struct Case {
    const char* name;
    XEK_MARKER_TYPE type;
    int value;
    long rc;
    const char* expect;
  };
  // A refused value still leaves the type in the text, because the writer has put out Type before
  // it turns the value down: a new line of 2 gives NewLine with no Value. A marker without a type
  // writes no attribute at all.
  const Case kCases[] = {
      {"new line of 2", XEK_MARKER_NEWLINE, 2, XPLR_MARKER_VALUE, "<Marker Type=\"NewLine\"/>"},
      {"new line of 1", XEK_MARKER_NEWLINE, 1, 0, "<Marker Type=\"NewLine\" Value=\"1\"/>"},
      {"four spaces", XEK_MARKER_SPACE, 4, 0, "<Marker Type=\"Space\" Value=\"4\"/>"},
      {"negative tab", XEK_MARKER_TAB, -1, XPLR_MARKER_VALUE, "<Marker Type=\"Tab\"/>"},
      {"no type", 0, 0, XPLR_MKED_XML_NOTYPE, "<Marker/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // As a marker may hold them: the setters refuse what the writer cannot write.
    CXPLMarker marker;
    auto* editor = dynamic_cast<CXPLMarkerEditor*>(marker.GetEditorObj());
    ASSERT_NE(nullptr, editor);
    marker.m_nType = c.type;
    // m_nLevel is the field behind the Value attribute: 4 here comes out as Value="4".
    marker.m_nLevel = c.value;
    long rc = -1;
    EXPECT_EQ(c.expect,
              Write(
                  L"Marker", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, k12); }, &rc));
    EXPECT_EQ(c.rc, rc);
  }
}

// A marker's type and value are set one at a time, and no setter leaves a pair the writer
// refuses (which would fail every later save of the book): what does not suit is refused
// with the code the writer gives, and nothing changes. A new marker has no type yet: its
// value is checked once the type is set.
TEST_F(LeafEditors, MarkerSettersRefuseAPairThatCannotBeWritten) {
  // Each row gives the pair a marker holds, one setter call, the code it should return and the
  // pair expected afterwards. The field named to is a type or a value, depending on setType.
  struct Case {
    const char* name;
    XEK_MARKER_TYPE type;  // what the marker holds
    int value;
    bool setType;          // else the value is set
    int to;
    long rc;
    XEK_MARKER_TYPE typeAfter;
    int valueAfter;
  };
  // The value already held decides whether a type is accepted: one space may become a new line
  // because 1 suits it, but four spaces cannot become a new page. Without a type even -3 is
  // stored, and a held 4 is judged when the type arrives. Types 0 and 6 lie outside the range and
  // are refused as bad arguments, although the value 0 would suit.
  const Case kCases[] = {
      {"new line given 2", XEK_MARKER_NEWLINE, 0, false, 2, XPLR_MARKER_VALUE,
       XEK_MARKER_NEWLINE, 0},
      {"new line given 1", XEK_MARKER_NEWLINE, 0, false, 1, 0, XEK_MARKER_NEWLINE, 1},
      {"tab given -1", XEK_MARKER_TAB, 3, false, -1, XPLR_MARKER_VALUE, XEK_MARKER_TAB, 3},
      {"space given 7", XEK_MARKER_SPACE, 0, false, 7, 0, XEK_MARKER_SPACE, 7},
      {"four spaces made a new page", XEK_MARKER_SPACE, 4, true, XEK_MARKER_NEWPAGE,
       XPLR_MARKER_VALUE, XEK_MARKER_SPACE, 4},
      {"one space made a new line", XEK_MARKER_SPACE, 1, true, XEK_MARKER_NEWLINE, 0,
       XEK_MARKER_NEWLINE, 1},
      {"new marker of 4 made spaces", 0, 4, true, XEK_MARKER_SPACE, 0, XEK_MARKER_SPACE, 4},
      {"new marker of 4 made a paragraph", 0, 4, true, XEK_MARKER_NEWPARAGRAPH,
       XPLR_MARKER_VALUE, 0, 4},
      {"new marker given -3", 0, 0, false, -3, 0, 0, -3},
      {"no type", XEK_MARKER_SPACE, 0, true, 0, DKR_INVALIDARG, XEK_MARKER_SPACE, 0},
      {"type past the last", XEK_MARKER_SPACE, 0, true, 6, DKR_INVALIDARG, XEK_MARKER_SPACE, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLMarker marker;
    auto* editor = dynamic_cast<CXPLMarkerEditor*>(marker.GetEditorObj());
    ASSERT_NE(nullptr, editor);
    // The starting pair goes straight into the fields, so that the single setter call below is the
    // one under test.
    marker.m_nType = c.type;
    marker.m_nLevel = c.value;
    EXPECT_EQ(c.rc, c.setType ? editor->SetType(c.to) : editor->SetValue(c.to));
    // Both halves are read back in the refused rows too, which shows that a refusal leaves type
    // and value as they were.
    EXPECT_EQ(c.typeAfter, marker.GetType());
    EXPECT_EQ(c.valueAfter, marker.GetValue());
  }
}

// Leaving out a ruby group at 1.1 is not an error: the fragment is saved with the children that
// version can hold, and the code is 0.
TEST_F(LeafEditors, FragmentLeavesRubyGroupsOutBefore12) {
  CXPLFragment fragment;
  auto* editor = dynamic_cast<CXPLFragmentEditor*>(fragment.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  ASSERT_EQ(0, editor->SetPageID(3));
  IXEKMarker* marker = nullptr;
  IXEKRubyGroup* group = nullptr;
  ASSERT_EQ(0, editor->AddMarker(0, marker));
  // Inserting at 0 pushes the marker to index 1, so the 1.2 text has to begin with the group.
  ASSERT_EQ(0, editor->AddRubyGroup(0, group));  // before the marker
  auto* groupEditor =
      dynamic_cast<CXPLRubyGroupEditor*>(static_cast<CXPLRubyGroup*>(group)->GetEditorObj());
  ASSERT_NE(nullptr, groupEditor);
  IXEKReferenceObjList* guide = nullptr;
  IXEKReferenceObjList* base = nullptr;
  ASSERT_EQ(0, groupEditor->AddRuby(guide, base));
  long ids[] = {41};
  // The entry points at the local ids array and does not hold the numbers itself, so the array has
  // to stay alive while the entry is being added.
  __XEK_PIECEREFERENCEOBJ entry;
  entry.refIDs = ids;
  entry.refIDCount = 1;
  // Guide and base each get id 41, so neither half of the ruby is empty when 1.2 writes it.
  for (IXEKReferenceObjList* list : {guide, base}) {
    auto* listEditor = dynamic_cast<CXPLReferenceObjListEditor*>(
        static_cast<CXPLReferenceObjList*>(list)->GetEditorObj());
    ASSERT_NE(nullptr, listEditor);
    ASSERT_EQ(0, listEditor->AddReferenceObj(entry));
  }
  // A new marker has no type, and writing one fails with XPLR_MKED_XML_NOTYPE. Setting the type
  // makes it writable, and its untouched value comes out as Value="0".
  dynamic_cast<CXPLMarkerEditor*>(static_cast<CXPLMarker*>(marker)->GetEditorObj())
      ->SetType(XEK_MARKER_SPACE);

  long rc = -1;
  EXPECT_EQ("<Fragment PageID=\"3\"><Marker Type=\"Space\" Value=\"0\"/></Fragment>",
            Write(
                L"Fragment", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, k11); }, &rc));
  EXPECT_EQ(0, rc);
  const std::string at12 = Write(
      L"Fragment", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, k12); }, &rc);
  EXPECT_EQ(0, rc);
  // A find result of 0 means the text starts with this string, which fixes the group as the first
  // child without spelling out the rest.
  EXPECT_EQ(0u, at12.find("<Fragment PageID=\"3\"><RubyGroup><Ruby><GuideText>")) << at12;
}

// A child may change fragments when both carry the same page id. The same move is tried with ids 1
// and 2, then again with both at 1.
TEST_F(LeafEditors, ChildrenMoveOnlyBetweenFragmentsOfOnePage) {
  CXPLFragment here, there;
  auto* editor = dynamic_cast<CXPLFragmentEditor*>(here.GetEditorObj());
  auto* source = dynamic_cast<CXPLFragmentEditor*>(there.GetEditorObj());
  ASSERT_TRUE(editor && source);
  editor->SetPageID(1);
  source->SetPageID(2);
  IXEKPiece* piece = nullptr;
  ASSERT_EQ(0, source->AddPiece(0, piece));
  EXPECT_EQ(XPLR_FRED_MOVE_OTHERPAGE, editor->MoveChild(0, &there, 0));
  // The refused move has to leave the child where it was, not lost between the two fragments.
  EXPECT_EQ(1u, there.GetChildCount());
  source->SetPageID(1);
  EXPECT_EQ(0, editor->MoveChild(0, &there, 0));
  EXPECT_EQ(0u, there.GetChildCount());
  ASSERT_EQ(1u, here.GetChildCount());
  // The move also repoints the parent. A piece still naming its old fragment would lead later code
  // to the wrong owner.
  EXPECT_EQ(&here, static_cast<CXPLPiece*>(piece)->GetParent());
}

TEST_F(LeafEditors, AClonedPieceKeepsItsLayoutAndIDsRemap) {
  CXPLPiece piece;
  auto* editor = dynamic_cast<CXPLPieceEditor*>(piece.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  editor->SetAscent(1000);  // makes the record with its defaults
  ASSERT_NE(nullptr, piece.m_pAdvAttr);
  long rc = -1;
  const long ids[] = {4};
  editor->SetReferenceBlockList(ids, 1);
  // The ascent of 1000 leaves no attribute, but the record exists and so the AdvAttr element is
  // written, empty.
  EXPECT_EQ("<Piece><AdvAttr/><ReferenceBlockList>[4]</ReferenceBlockList></Piece>",
            Write(
                L"Piece", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, k12); }, &rc));
  // Both values now differ from those the record was made with, so a copy that lost the record
  // would be noticed.
  editor->SetWrapping(2);
  editor->SetAscent(800);
  std::unique_ptr<CXPLPiece> copy = editor->Clone(nullptr);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(2, copy->GetWrapping());
  EXPECT_EQ(800, copy->GetAscent());
  // Cloned with a null argument, the piece keeps its ids as they are: 4 stays 4.
  EXPECT_EQ(std::vector<long>{4}, copy->m_blocks.m_blockIDs);
}

// One call on the fragment renumbers its own page id and reaches down to the style and block ids
// of its child piece.
TEST_F(LeafEditors, AFragmentRenumbersWhatItNames) {
  CXPLFragment fragment;
  auto* editor = dynamic_cast<CXPLFragmentEditor*>(fragment.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  editor->SetPageID(2);
  IXEKPiece* read = nullptr;
  ASSERT_EQ(0, editor->AddPiece(0, read));
  auto* piece = static_cast<CXPLPiece*>(read);
  auto* pieceEditor = dynamic_cast<CXPLPieceEditor*>(piece->GetEditorObj());
  ASSERT_NE(nullptr, pieceEditor);
  pieceEditor->SetStyleID(5);
  const long blocks[] = {40, 41};
  pieceEditor->SetReferenceBlockList(blocks, 2);

  // Mapping is switched on before ids are collected. Collecting an old id returns its new one,
  // which is what the checks below compare with.
  CXPLIDBase ids(100);
  ASSERT_TRUE(ids.InitIDMapping());
  // Id 41 is left out on purpose, to show what becomes of an id the mapping does not know.
  const long page = ids.CollectID(2), style = ids.CollectID(5), block = ids.CollectID(40);
  editor->ChangeIDAndRefIDs(&ids);
  EXPECT_EQ(page, fragment.GetPageID());
  EXPECT_EQ(style, piece->GetStyleID());
  EXPECT_EQ((std::vector<long>{block, 41}), piece->m_blocks.m_blockIDs);  // 41 has no mapping

  std::unique_ptr<CXPLFragment> copy = editor->Clone(nullptr);
  ASSERT_NE(nullptr, copy);
  ASSERT_EQ(1u, copy->GetChildCount());
  // The copied child must point at the copy; a parent left at the original would tie the two
  // fragments together.
  EXPECT_EQ(copy.get(), copy->m_pComponents[0]->GetParent());
  // A fragment without children has no copy.
  ASSERT_EQ(0, editor->RemoveChildByIndex(0));
  EXPECT_EQ(nullptr, editor->Clone(nullptr));
}

// The book is made once, at the first call, and the same path is handed out after that. The
// directory object is held by a pointer that is not deleted, so it outlasts the test that asked
// for it.
const std::string& PiecesBook() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    // The -B switch keeps Python from writing bytecode files into the source tree. EXPECT is used
    // because ASSERT returns without a value, which a lambda returning a pointer does not allow;
    // the script's output is shown on failure.
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/structure/piece_manager_books.py " +
                                          made->path(),
                                      &out))
        << out;
    return made;
  }();
  static const std::string path = dir->path() + "/pieces.ktvf";
  return path;
}

// Unlike the tests above, this one starts the whole engine, because a piece manager needs a page
// loaded from a real book.
TEST(FragmentEditor, APieceRemovedFromALoadedPageLeavesItsManager) {
  // The hooks are registered ahead of XEK_Initialize, so they are in place when the engine starts.
  XEKAddStartHook(XPLStructureStartHook());
  XEKAddStartHook(XPLEditingStartHook());
  qx::test::TempDir res, work;
  ASSERT_EQ(0, XEK_Initialize(ktvf_test::W(res.path()).c_str(), ktvf_test::W(work.path()).c_str()));
  IXEKKTVFFile* file = nullptr;
  ASSERT_EQ(0, XEK_CreateKTVFFile(file));
  ASSERT_EQ(0, file->Open(ktvf_test::W(PiecesBook()).c_str(), 0));
  IXEKDoc* opened = nullptr;
  ASSERT_EQ(0, file->OpenDoc(opened, 0));
  auto* doc = static_cast<CXPLDocument*>(opened);
  IXEKPage* object = doc->GetPage(1);
  CXPLPage::BindToDocument(doc, 1, CXPLPage::FromInterface(object));
  auto* page = dynamic_cast<CXPLPage*>(object);
  ASSERT_NE(nullptr, page);
  auto* manager =
      static_cast<CXPLPagePieceManager*>(page->QueryInterface(XEK_IID_IXEKPagePieceManager));
  ASSERT_TRUE(manager && manager->IsValid());
  ASSERT_EQ(2u, manager->GetPieces().size());
  CXPLPiece* a = manager->GetPieces()[0];
  CXPLPiece* b = manager->GetPieces()[1];
  // The fragment is reached through the first piece's parent, so the removal below acts on the
  // fragment that holds the piece the manager lists.
  auto* fragment = dynamic_cast<CXPLFragment*>(a->GetParent());
  ASSERT_NE(nullptr, fragment);
  auto* editor = dynamic_cast<CXPLFragmentEditor*>(fragment->GetEditorObj());
  ASSERT_NE(nullptr, editor);

  // Child 0 is the piece a, as the list checked next holds b alone. The pointer a is not used
  // again after this call.
  EXPECT_EQ(0, editor->RemoveChildByIndex(0));
  const std::vector<CXPLPiece*>& left = manager->GetPieces();
  EXPECT_EQ(std::vector<CXPLPiece*>{b}, left);
  // Its block went with it: what it showed now sits in a block no piece names.
  EXPECT_EQ(1u, fragment->GetChildCount());
  // The remaining piece still names block 7 and has not taken over the content of the removed one.
  EXPECT_EQ(std::vector<long>{7}, b->m_blocks.m_blockIDs);
  CXPLLayer* layer = nullptr;
  CXPLPageBlock* holder = page->GetPageBlock(5, layer);
  ASSERT_NE(nullptr, holder);
  // Block 5 is not in the list of b, yet it holds two units: removing a piece takes away the
  // naming, not the page content.
  EXPECT_EQ(2u, holder->m_pUnits->size());

  // The file is given back while the engine is still running. The loop then undoes starts until
  // the count is zero, so none is left over for a later test.
  XEK_DestroyKTVFFile(file);
  while (XEKStartCount() > 0) XEK_Destroy();
}

}  // namespace
