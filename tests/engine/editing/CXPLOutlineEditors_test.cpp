// The outline editors: what an entry writes per version, a title-less entry stopping the
// outline's write after what came before, child moves within and across entries, and go-tos
// of the tree following page shifts.
#include "engine/editing/CXPLOutlineEditors.h"

#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/document/CXPLOutlines.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/reader_books_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"

#include <functional>
#include <memory>
#include <string>

using edit_test::EditingTest;
using edit_test::ElementXML;

namespace {

// Also accepts the outline's root, because the root's editor is an entry editor as well. That lets
// Add and the move tests treat root and entries alike. A null entry gives null.
CXPLOutlineElemEditor* EntryEditor(CXPLOutlineElem* entry) {
  return entry ? dynamic_cast<CXPLOutlineElemEditor*>(entry->GetEditorObj()) : nullptr;
}

// Joins the titles of the direct children in order, so one string such as "BCA" checks both order
// and membership. A child without a title shows as "?", and deeper levels are not visited.
std::string Titles(const CXPLOutlineElem* entry) {
  std::string out;
  for (unsigned i = 0; i < entry->GetChildCount(); ++i) {
    const wchar_t* t = entry->GetChildByIndex(i)->GetTitle();
    out += t ? std::string(t, t + wcslen(t)) : "?";
  }
  return out;
}

// The tests on root_ work on an outline that belongs to no document. Those that open a book use
// that document's outline instead and leave root_ alone.
class OutlineEditorsTest : public EditingTest {
 protected:
  void SetUp() override {
    edit_test::EnsureReaderBooks();
    EditingTest::SetUp();
    root_.reset(new CXPLOutlines());
    editor_ = dynamic_cast<CXPLOutlinesEditor*>(root_->GetEditorObj());
    ASSERT_NE(nullptr, editor_);
  }
  void TearDown() override {
    // The outline goes before the base fixture is torn down. From here on editor_ must not be
    // used, as it only borrows the editor of root_.
    root_.reset();
    EditingTest::TearDown();
  }
  // The title is set through the new entry's own editor, because AddChild creates the entry
  // without one, and an entry left that way makes the write fail.
  CXPLOutlineElem* Add(CXPLOutlineElem* parent, const wchar_t* title) {
    IXEKOutlineElem* face = nullptr;
    EXPECT_EQ(0, EntryEditor(parent)->AddChild(face));
    auto* out = static_cast<CXPLOutlineElem*>(face);
    if (out) EntryEditor(out)->SetTitle(title);
    return out;
  }
  std::string RootXML(KTVF_VERSION version, long* rc) {
    return ElementXML(
        L"Outlines", [&](IEosXMLSAXWriter* w) { return editor_->Write(w, 16, version); }, rc);
  }

  std::unique_ptr<CXPLOutlines> root_;
  CXPLOutlinesEditor* editor_ = nullptr;
};

}  // namespace

TEST_F(OutlineEditorsTest, EntryXMLByVersion) {
  const __DK_RGBCOLOR red = {255, 0, 0};
  struct Case {
    const char* name;
    std::function<void(CXPLOutlineElemEditor*)> edit;
    KTVF_VERSION version;
    const char* xml;
  };
  // Each case differs from a plain entry in one setting. Expanded is the default and is written
  // only when false; a colour is omitted at 1.1, and a text style leaves no trace in the XML.
  const Case kCases[] = {
      {"titled, expanded", [](CXPLOutlineElemEditor*) {}, 0x102,
       "<Outlines><OutlineElem Title=\"Chapter 1\"/></Outlines>"},
      {"collapsed", [](CXPLOutlineElemEditor* e) { e->SetExpanded(false); }, 0x102,
       "<Outlines><OutlineElem Title=\"Chapter 1\" Expanded=\"false\"/></Outlines>"},
      {"coloured at 1.1", [&](CXPLOutlineElemEditor* e) { e->SetTextColor(red); }, 0x101,
       "<Outlines><OutlineElem Title=\"Chapter 1\"/></Outlines>"},
      {"style never written", [](CXPLOutlineElemEditor* e) { e->SetTextStyle(3); }, 0x102,
       "<Outlines><OutlineElem Title=\"Chapter 1\"/></Outlines>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Leaves exactly one entry per case, so that settings of the previous case can't show up in
    // the next.
    ASSERT_EQ(0, editor_->RemoveAllChildren());
    c.edit(EntryEditor(Add(root_.get(), L"Chapter 1")));
    long rc = -1;
    EXPECT_EQ(c.xml, RootXML(c.version, &rc));
    EXPECT_EQ(0, rc);
  }
  // Version 1.0 carries the colour as an element.
  ASSERT_EQ(0, editor_->RemoveAllChildren());
  EntryEditor(Add(root_.get(), L"Chapter 1"))->SetTextColor(red);
  long rc = -1;
  const std::string xml = RootXML(0x100, &rc);
  EXPECT_EQ(0, rc);
  // Matches only up to the opening of Value, so the text form of the colour is left open.
  EXPECT_NE(std::string::npos, xml.find("<OutlineElem Title=\"Chapter 1\"><TextColor Value=\""))
      << xml;
}

// An entry without a title stops the write after the entries before it.
TEST_F(OutlineEditorsTest, UntitledEntryStopsTheWrite) {
  Add(root_.get(), L"One");
  IXEKOutlineElem* second = nullptr;
  // Deliberately bypasses Add, which would give the entry a title.
  ASSERT_EQ(0, editor_->AddChild(second));
  long rc = -1;
  const std::string xml = RootXML(0x102, &rc);
  EXPECT_EQ(XPLR_OED_NOTITLE, rc);
  // The untitled entry still leaves an empty element behind; the error doesn't take back what was
  // already written.
  EXPECT_NE(std::string::npos, xml.find("<OutlineElem Title=\"One\"/><OutlineElem/>")) << xml;
}

TEST_F(OutlineEditorsTest, ChildMoves) {
  CXPLOutlineElem* a = Add(root_.get(), L"A");
  CXPLOutlineElem* b = Add(root_.get(), L"B");
  Add(root_.get(), L"C");
  // The target is the index after the entry has been taken out: A leaves 0, B and C close up, and
  // A lands at 2.
  ASSERT_EQ(0, editor_->MoveChild(0, 2));
  EXPECT_EQ("BCA", Titles(root_.get()));
  // A move to the same place is refused and not treated as a success that changes nothing.
  EXPECT_EQ(DKR_INVALIDARG, editor_->MoveChild(1, 1));
  IXEKOutlineElem* at = nullptr;
  // An index past the end is cut back to the end: with three children, 10 places the new entry at
  // 3.
  ASSERT_EQ(0, editor_->InsertChild(10, at));
  EXPECT_EQ(root_->GetChildByIndex(3), at);

  // Across entries: X leaves B's children for A's.
  Add(a, L"a1");
  Add(a, L"a2");
  CXPLOutlineElem* x = Add(b, L"X");
  Add(b, L"Y");
  // The editor called is the receiver. The arguments are the position among its children, the
  // entry to take from and the index there, so B's child 0 goes in between a1 and a2.
  ASSERT_EQ(0, EntryEditor(a)->MoveChild(1, b, 0));
  EXPECT_EQ("a1Xa2", Titles(a));
  EXPECT_EQ("Y", Titles(b));
  // The parent link has to move along with the entry, not just the two child lists.
  EXPECT_EQ(a, x->GetParent());
  // B has only Y left, so there is no child 5 to take.
  EXPECT_EQ(DKR_INVALIDARG, EntryEditor(a)->MoveChild(0, b, 5));
  EXPECT_EQ(DKR_INVALIDARG, EntryEditor(a)->MoveChild(0, nullptr, 0));
  // An entry cannot go below its own child.
  EXPECT_EQ(DKR_INVALIDARG, EntryEditor(x)->MoveChild(0, a, 1));
  EXPECT_EQ("a1Xa2", Titles(a));
}

// Go-tos of nested entries follow page shifts; those into a removed range go.
TEST_F(OutlineEditorsTest, GotoUpkeepOfTheTree) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  CXPLOutlines* outlines = doc_->GetOutlines();
  ASSERT_NE(nullptr, outlines);
  auto* root = dynamic_cast<CXPLOutlinesEditor*>(outlines->GetEditorObj());
  ASSERT_NE(nullptr, root);
  // The book's entries lead to pages 1, 5 and 9; the first has a child without actions.
  auto pages = [&] {
    std::string out;
    for (unsigned i = 0; i < outlines->GetChildCount(); ++i) {
      CXPLActions* actions = outlines->GetChildByIndex(i)->GetXPLActions();
      auto* action = actions && actions->GetActionCount()
                         ? static_cast<CXPLAction*>(actions->GetActionByIndex(0)) : nullptr;
      auto* go = action && action->GetActionOpCount()
                     ? dynamic_cast<CXPLGotoActionOp*>(action->m_pOps[0].get()) : nullptr;
      out += (out.empty() ? "" : ",") + (go ? std::to_string(go->GetDestPageNum()) : "-");
    }
    return out;
  };
  ASSERT_EQ("1,5,9", pages());
  // Destinations from page 5 on move by 3, so 5 becomes 8 and 9 becomes 12, while 1 lies before
  // the shift and stays.
  ASSERT_EQ(0, root->RefreshGotoActions(5, 3));
  EXPECT_EQ("1,8,12", pages());
  // The second argument is the last page, not a count: 8 to 9 takes the go-to to page 8 and leaves
  // the one to 12. The entry itself remains in the outline without its go-to.
  ASSERT_EQ(0, root->RemoveGotoActions(8, 9));
  EXPECT_EQ("1,-,12", pages());
}

// The outline written into the document part reads back through the parser and writes again
// the same, at 1.0 (with colours) and at 1.2.
TEST_F(OutlineEditorsTest, OutlineReadBackWritesTheSame) {
  struct Case {
    const char* name;
    const char* book;
    KTVF_VERSION version;
  };
  const Case kCases[] = {
      {"1.0", "reader_v10_pkg10.ktvf", 0x100},
      {"1.2", "reader_v12.ktvf", 0x102},
  };
  // A new file first: it loads the engine's schemas, which the books do not carry.
  IXEKDoc* scratch = nullptr;
  ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open(c.book));
    auto* root = dynamic_cast<CXPLOutlinesEditor*>(doc_->GetOutlines()->GetEditorObj());
    ASSERT_NE(nullptr, root);
    // The accented letter checks that a title outside ASCII survives the package and the parser.
    CXPLOutlineElem* added = Add(doc_->GetOutlines(), L"Appendix \u00e9");
    CXPLOutlineElemEditor* editor = EntryEditor(added);
    editor->SetExpanded(false);
    editor->SetTextColor({10, 20, 30});
    // The nested entry makes the comparison cover a second level. Its style is not part of the
    // XML, so losing it in the save makes no difference here.
    EntryEditor(Add(added, L"Notes"))->SetTextStyle(1);
    // Takes the editor as an argument because the reopened document has an outline and editor of
    // its own; the ones fetched before the reopen must not be used afterwards.
    auto write = [&](CXPLOutlinesEditor* e, long* rc) {
      return ElementXML(
          L"Outlines", [&](IEosXMLSAXWriter* w) { return e->Write(w, 16, c.version); }, rc);
    };
    long rc = -1;
    const std::string written = write(root, &rc);
    ASSERT_EQ(0, rc);
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    ASSERT_NE(nullptr, Reopen());
    auto* read = dynamic_cast<CXPLOutlinesEditor*>(doc_->GetOutlines()->GetEditorObj());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(written, write(read, &rc));
    EXPECT_EQ(0, rc);
  }
}
