// The PDF engine's annotations against hand-written books with foreign annotations: what is
// written reads back after an incremental save, the saved file passes qpdf and starts with the
// book's old bytes, foreign annotations keep their bytes, positions shift but keys do not, an
// encrypted book is never written, renders leave the kit's kinds out without a flag change, and
// on a rotated page positions are given in the shown page and stored in user space.
#include "platform/pdf/dpkannot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tests/platform/pdf/rawannots.h"
#include "tests/platform/pdf/testpdf.h"
#include "tests/support/testenv.h"

namespace {

using qx::test::ReadFile;
using qx::testpdf::ForeignAnnots;

// Edits annotations through the PDF engine, saves, and checks the result both by reading it back
// and by looking at the file with outside tools. The fixture writes a three-page book whose page 2
// carries foreign annotations; a test asks List for a page's annotations, changes them, calls
// SaveChange and usually Reopen. One page at a time is held in page_, and both helpers release it
// first, so lists and annotations obtained earlier have to be fetched again, by key or position.
// After a save the document cannot be edited or saved again until its held pages are released.
std::wstring W(const std::string& s) {
  std::wstring out;
  for (unsigned char c : s) out += static_cast<wchar_t>(c);
  return out;
}

// The exit status is the whole answer: qpdf returns 0 only when it finds neither errors nor
// warnings. The quotes keep a path with spaces in one piece.
bool QpdfChecks(const std::string& path) {
  return qx::test::RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1", nullptr) == 0;
}

class DPKAnnotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, DPK_Initialize(L"/res/"));
    // Only page 2 is named, so foreign_ has a single entry and foreign_[0] belongs to that page.
    ASSERT_TRUE(qx::testpdf::WriteWithForeignAnnots(book_, 3, {2}, &foreign_));
    // Read before any edit: the tests compare the start of a saved file with these bytes.
    original_ = ReadFile(book_);
    ASSERT_EQ(DPKR_OK, Reopen());
  }
  void TearDown() override {
    DPK_DestroyDoc(&doc_);
    DPK_Destroy();
  }
  // Gives back the held page while its document still exists, then replaces the document with a
  // new one opened from disk, so what is read afterwards comes from the file and not from memory.
  // On the first call, from SetUp, both pointers are still null. Returns the code of OpenDoc,
  // which lets a test check a password too.
  long Reopen(const std::string& password = "") {
    if (page_) doc_->ReleasePage(page_, false);
    page_ = nullptr;
    DPK_DestroyDoc(&doc_);
    if (DPK_CreateDoc(&doc_) != 0) return DPKR_FAILED;
    std::wstring w = W(book_);
    return doc_->OpenDoc(w.c_str(), password.c_str(), password.size());
  }
  // The page held for the test (released at the next call or on reopening).
  IDPKAnnotList* List(int n, bool create = true) {
    // Releasing first matters after a save: with no page held any more, the GetPage that follows
    // can open the saved document again.
    if (page_) doc_->ReleasePage(page_, false);
    page_ = doc_->GetPage(n);
    if (!page_) return nullptr;
    // With create true, a page without annotations still gives a list, as page 1 does with a count
    // of 0. The tests pass false to read what a saved file already has.
    return create ? page_->CreateAnnotList() : page_->GetAnnotList();
  }
  // Turns a key into the position it has now and then into the annotation. An unknown key gives
  // null, so a caller that follows the result directly relies on the key being there.
  IDPKAnnotation* Find(IDPKAnnotList* list, long key) {
    int i = list->FindByKey(key);
    return i < 0 ? nullptr : list->GetAnnotByIndex(i);
  }

  qx::test::TempDir dir_;
  std::string book_ = dir_ / "book.pdf";
  std::string original_;
  std::vector<ForeignAnnots> foreign_;
  IDPKDoc* doc_ = nullptr;
  IDPKPage* page_ = nullptr;
};

TEST_F(DPKAnnotTest, WrittenAnnotationsReadBackAfterSave) {
  IDPKAnnotList* list = List(1);
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(0, list->GetAnnotCount());
  // Eight numbers make one quad, as upper left, upper right, lower left and lower right points.
  // These 24 values are three quads, the count GetQuadArray returns after the reopening.
  const std::vector<double> quads = {72, 625, 120, 625, 72, 595, 120, 595,
                                     130, 625, 160.5, 625, 130, 595, 160.5, 595,
                                     72, 590, 90, 590, 72, 570, 90, 570};
  IDPKAnnotation* hl = list->Add(DPK_ANNOT_HIGHLIGHT);
  ASSERT_NE(nullptr, hl);
  // The key is what the test keeps across the save; the pointer hl ends with the document that
  // made it.
  long hlKey = hl->GetKey();
  EXPECT_GT(hlKey, 0);
  EXPECT_EQ(DPKR_OK, hl->QueryInterface(DPK_IID_TEXTMARKUP_EDITOR)->SetQuadArray(quads));
  // Left, top, right, bottom: the smallest box around all three quads, from 72 to 160.5 across and
  // from 625 down to 570.
  EXPECT_EQ(DPKR_OK, hl->SetBoundingBox({72, 625, 160.5, 570}));
  EXPECT_EQ(DPKR_OK, hl->SetColorArray({1, 0.9375, 0.4375}));
  EXPECT_EQ(DPKR_OK, hl->SetAuthor(L"Reader \u4e2d"));
  EXPECT_EQ(DPKR_OK, hl->SetCreationDate("D:20141225093000+08'00'"));
  IDPKAppearanceStream* ap = hl->CreateAppearanceStream();
  ASSERT_NE(nullptr, ap);
  // The multiply blend is set between a save and a restore of the graphics state, so it ends with
  // this fill.
  ap->SaveState();
  ap->SetBlendMode(DPK_BLEND_MULTIPLY);
  ap->SetFillColor(1, 0.9375, 0.4375);
  ap->MoveTo({72, 625});
  ap->AddLineTo({120, 625});
  ap->AddLineTo({120, 595});
  ap->AddLineTo({72, 595});
  ap->ClosePath();
  ap->FillPath(true);
  ap->RestoreState();

  IDPKAnnotation* ul = list->Add(DPK_ANNOT_UNDERLINE);
  ASSERT_NE(nullptr, ul);
  EXPECT_EQ(DPKR_OK, ul->SetDashArray({2, 5}));
  // The editors depend on the type: a highlight hands out the text markup editor, an underline has
  // no ink editor.
  EXPECT_EQ(nullptr, ul->QueryInterface(DPK_IID_INK_EDITOR));
  IDPKAnnotation* ink = list->Add(DPK_ANNOT_INK);
  ASSERT_NE(nullptr, ink);
  EXPECT_EQ(DPKR_OK, ink->InkAdd({{10, 10}, {20, 30}, {40, 35}}));
  IDPKAnnotation* note = list->Add(DPK_ANNOT_TEXT);
  IDPKAnnotation* popup = list->Add(DPK_ANNOT_POPUP);
  ASSERT_TRUE(note && popup);
  EXPECT_EQ(DPKR_OK, note->SetContents(L"a note \u4e2d\u6587"));
  EXPECT_EQ(DPKR_OK, popup->SetOpen(false));
  // Note and popup are linked in both directions by two separate calls; the reading part follows
  // the links from the note to the popup and back.
  EXPECT_EQ(DPKR_OK, popup->SetParent(note));
  EXPECT_EQ(DPKR_OK, note->SetPopup(popup));
  EXPECT_EQ(5, list->GetAnnotCount());

  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  std::string saved = ReadFile(book_);
  // An incremental save only appends, so the old file must be an exact prefix of the new one.
  EXPECT_EQ(original_, saved.substr(0, original_.size()));
  EXPECT_GT(saved.size(), original_.size());
  EXPECT_TRUE(QpdfChecks(book_));

  ASSERT_EQ(DPKR_OK, Reopen());
  list = List(1, false);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(5, list->GetAnnotCount());
  // Looked up by key in the new document. The other four are taken by position, which is the order
  // of adding: underline 1, ink 2, text 3, popup 4.
  hl = Find(list, hlKey);
  ASSERT_NE(nullptr, hl);
  EXPECT_EQ(DPK_ANNOT_HIGHLIGHT, hl->GetType());
  std::vector<double> back;
  EXPECT_EQ(3, hl->GetQuadArray(&back));
  EXPECT_EQ(quads, back);
  __DPK_BOX box;
  ASSERT_EQ(DPKR_OK, hl->GetBoundingBox(&box));
  EXPECT_EQ(72, box.left);
  EXPECT_EQ(625, box.top);
  // An exact comparison is possible because 160.5 has an exact binary form and a short decimal
  // one, so writing and reading lose nothing.
  EXPECT_EQ(160.5, box.right);
  EXPECT_EQ(570, box.bottom);
  std::wstring author;
  EXPECT_EQ(DPKR_OK, hl->GetAuthor(&author));
  EXPECT_EQ(L"Reader \u4e2d", author);
  std::string date;
  EXPECT_EQ(DPKR_OK, hl->GetCreationDate(&date));
  EXPECT_EQ("D:20141225093000+08'00'", date);
  std::vector<double> dashes;
  EXPECT_EQ(2, list->GetAnnotByIndex(1)->GetDashArray(&dashes));
  EXPECT_EQ((std::vector<double>{2, 5}), dashes);
  // The highlight was given no dashes: -1 tells a missing array from one that is present, whose
  // length is returned.
  EXPECT_EQ(-1, hl->GetDashArray(&dashes));
  std::vector<__DK_POS_D> points;
  EXPECT_EQ(1, list->GetAnnotByIndex(2)->GetInkCount());
  EXPECT_EQ(DPKR_OK, list->GetAnnotByIndex(2)->GetInkByIndex(0, &points));
  ASSERT_EQ(3u, points.size());
  EXPECT_EQ(40, points[2].x);
  note = list->GetAnnotByIndex(3);
  std::wstring text;
  EXPECT_EQ(DPKR_OK, note->GetContents(&text));
  EXPECT_EQ(L"a note \u4e2d\u6587", text);
  ASSERT_NE(nullptr, note->GetPopup());
  // Compares pointers: the popup's parent must be the very object the list hands out, not a second
  // wrapper of the same annotation.
  EXPECT_EQ(note, note->GetPopup()->GetParent());

  std::string json;
  // The types are looked for in qpdf's output as well, so a mistake the engine makes alike in
  // writing and reading would still show.
  qx::test::RunCommand("qpdf --json '" + book_ + "'", &json);
  for (const char* subtype : {"/Highlight", "/Underline", "/Ink", "/Text", "/Popup"})
    EXPECT_NE(std::string::npos, json.find(subtype)) << subtype;
}

TEST_F(DPKAnnotTest, ForeignAnnotationsKeepTheirBytes) {
  IDPKAnnotList* list = List(2, false);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(4, list->GetAnnotCount());
  // Holds the object numbers of the four foreign annotations; for annotations read from the file
  // these serve as keys.
  const ForeignAnnots& f = foreign_[0];
  IDPKAnnotation* ink = Find(list, f.ink);
  ASSERT_NE(nullptr, ink);
  ASSERT_EQ(2, ink->GetInkCount());
  std::vector<__DK_POS_D> a, b;
  EXPECT_EQ(DPKR_OK, ink->GetInkByIndex(0, &a));
  EXPECT_EQ(DPKR_OK, ink->GetInkByIndex(1, &b));
  EXPECT_EQ(3u, a.size());
  EXPECT_EQ(2u, b.size());
  std::vector<double> color;
  // Four colour components come back as they are in the file.
  EXPECT_EQ(4, Find(list, f.highlight)->GetColorArray(&color));
  EXPECT_EQ(DPK_ANNOT_OTHER, Find(list, f.link)->GetType());
  EXPECT_EQ(Find(list, f.highlight), Find(list, f.popup)->GetParent());

  // Kit annotations added, edited and deleted beside them.
  IDPKAnnotation* mine = list->Add(DPK_ANNOT_HIGHLIGHT);
  IDPKAnnotation* gone = list->Add(DPK_ANNOT_INK);
  ASSERT_TRUE(mine && gone);
  // Both keys are read before the removal. After it, the highlight is found again by key, since
  // positions may have shifted.
  long mineKey = mine->GetKey(), goneKey = gone->GetKey();
  EXPECT_EQ(DPKR_OK, mine->SetQuadArray({1, 2, 3, 2, 1, 0, 3, 0}));
  EXPECT_EQ(DPKR_OK, list->RemoveAt(list->FindByKey(goneKey)));
  EXPECT_EQ(DPKR_OK, Find(list, mineKey)->SetColorArray({0, 1, 0}));
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));

  std::string saved = ReadFile(book_);
  EXPECT_TRUE(QpdfChecks(book_));
  // Two checks for each foreign object: its text is the same in both files, and the appended part
  // holds no new definition of it. The search starts at the old length, and the leading line feed
  // keeps number 2 from matching inside 12.
  for (int num : f.all()) {
    SCOPED_TRACE(num);
    EXPECT_EQ(qx::testpdf::ObjectText(original_, num), qx::testpdf::ObjectText(saved, num));
    EXPECT_EQ(std::string::npos,
              saved.find("\n" + std::to_string(num) + " 0 obj", original_.size()));
  }
  ASSERT_EQ(DPKR_OK, Reopen());
  list = List(2, false);
  // Four foreign annotations and the highlight; the ink was added and removed before the save and
  // must leave no trace in the list.
  ASSERT_EQ(5, list->GetAnnotCount());
  EXPECT_EQ(-1, list->FindByKey(goneKey));
  EXPECT_EQ(4, Find(list, f.ink)->GetFlags());
  EXPECT_EQ(2, Find(list, f.ink)->GetInkCount());
}

TEST_F(DPKAnnotTest, KeysOutliveShiftedPositions) {
  IDPKAnnotList* list = List(1);
  std::vector<long> keys;
  // The notes take positions 0, 1 and 2. Removing the middle one leaves keys[0] at 0 and moves
  // keys[2] to 1.
  for (int i = 0; i < 3; ++i) {
    IDPKAnnotation* a = list->Add(DPK_ANNOT_TEXT);
    ASSERT_NE(nullptr, a);
    a->SetContents(L"note " + std::to_wstring(i));
    keys.push_back(a->GetKey());
  }
  ASSERT_EQ(DPKR_OK, list->RemoveAt(list->FindByKey(keys[1])));
  EXPECT_EQ(2, list->GetAnnotCount());
  EXPECT_EQ(1, list->FindByKey(keys[2]));  // the third moved up one place
  // A position past the end gives -1 and leaves the two notes in place.
  EXPECT_EQ(-1L, list->RemoveAt(7));
  ASSERT_EQ(DPKR_OK, Find(list, keys[2])->SetContents(L"edited"));
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  ASSERT_EQ(DPKR_OK, Reopen());
  list = List(1, false);
  ASSERT_EQ(2, list->GetAnnotCount());
  std::wstring first, third;
  Find(list, keys[0])->GetContents(&first);
  // Reading by key shows that the edit made after the shift reached the third note and not
  // whatever now stands at its old position.
  Find(list, keys[2])->GetContents(&third);
  EXPECT_EQ(L"note 0", first);
  EXPECT_EQ(L"edited", third);
}

TEST_F(DPKAnnotTest, TwoSavesAppendTwoUpdates) {
  IDPKAnnotList* list = List(1);
  long k1 = list->Add(DPK_ANNOT_TEXT)->GetKey();
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  // The file after the first save has to be a prefix of the file after the second, which shows
  // that the second update is appended and does not rewrite the first.
  std::string once = ReadFile(book_);
  // List gives back page 1, the only page held, and this lets the saved document be opened again.
  // Without that release there would be no list to add to.
  list = List(3);
  long k2 = list->Add(DPK_ANNOT_TEXT)->GetKey();
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  std::string twice = ReadFile(book_);
  EXPECT_EQ(once, twice.substr(0, once.size()));
  EXPECT_TRUE(QpdfChecks(book_));
  // Releasing the last page lets the save below succeed; with the page held it would be refused,
  // even with nothing to write.
  doc_->ReleasePage(page_, false);
  page_ = nullptr;
  EXPECT_EQ(DPKR_OK, doc_->SaveChange(true));  // nothing changed: nothing written
  EXPECT_EQ(twice, ReadFile(book_));
  ASSERT_EQ(DPKR_OK, Reopen());
  // Each note is the only annotation of its page, so each key is found at position 0.
  EXPECT_EQ(0, List(1, false)->FindByKey(k1));
  EXPECT_EQ(0, List(3, false)->FindByKey(k2));
}

// Shows the state between a save and the reopening: pages can still be fetched, but a list to edit
// and a second save are refused until the last held page is given back.
TEST_F(DPKAnnotTest, EditsWaitForTheReopeningAfterASave) {
  IDPKAnnotList* list = List(1);
  list->Add(DPK_ANNOT_TEXT);
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  // Page 1 is still held, so the document is not opened again yet: no list to edit.
  IDPKPage* other = doc_->GetPage(2);
  ASSERT_NE(nullptr, other);
  EXPECT_EQ(nullptr, other->CreateAnnotList());
  EXPECT_EQ(DPKR_FAILED, doc_->SaveChange(true));
  // Releases only the second page; page 1 stays in page_ until List below gives it back.
  doc_->ReleasePage(other, false);
  list = List(2);  // nothing held any more: reopened
  ASSERT_NE(nullptr, list);
  list->Add(DPK_ANNOT_TEXT);
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  ASSERT_EQ(DPKR_OK, Reopen());
  EXPECT_EQ(1, List(1, false)->GetAnnotCount());
  // The four foreign annotations plus the one added after the reopening.
  EXPECT_EQ(5, List(2, false)->GetAnnotCount());
  EXPECT_TRUE(QpdfChecks(book_));
}

TEST_F(DPKAnnotTest, HeldPageGuardHandsItsPageBack) {
  List(1)->Add(DPK_ANNOT_TEXT);
  {
    // The guard holds page 2 on its own, apart from page_, so releasing page_ below does not free
    // the document.
    DPKHeldPage held(doc_, 2);
    ASSERT_NE(nullptr, held.get());
    doc_->ReleasePage(page_, false);
    page_ = nullptr;
    ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
    // A held page keeps the saved document from being opened again: no second save yet.
    EXPECT_EQ(DPKR_FAILED, doc_->SaveChange(true));
  }
  // The end of the block destroyed the guard and gave its page back, so the save that was just
  // refused now succeeds.
  EXPECT_EQ(DPKR_OK, doc_->SaveChange(true));
  // Pages run from 1 to 3 in this book; a number outside that range, or a null document, makes a
  // guard that holds nothing.
  EXPECT_EQ(nullptr, DPKHeldPage(doc_, 0).get());
  EXPECT_EQ(nullptr, DPKHeldPage(doc_, 4).get());
  EXPECT_EQ(nullptr, DPKHeldPage(nullptr, 1).get());
  EXPECT_EQ(DPKR_OK, doc_->SaveChange(true));
}

TEST_F(DPKAnnotTest, RotatedPagePositionsAreThoseOfTheShownPage) {
  // A 200 x 100 page turned a quarter: shown 100 wide and 200 tall. A stroke near the shown
  // top-left corner lies near the user space's bottom-left one.
  std::string flat = dir_ / "flat.pdf";
  ASSERT_TRUE(qx::testpdf::WritePainted(flat, 200, 100, "0 0 1 rg 0 0 10 10 re f"));
  // Written over the fixture's book, so the foreign annotations are gone and the reopened page
  // starts with none.
  ASSERT_TRUE(qx::testpdf::Rotate(flat, book_, 90));
  ASSERT_EQ(DPKR_OK, Reopen());
  IDPKAnnotList* list = List(1);
  ASSERT_NE(nullptr, list);
  IDPKAnnotation* ink = list->Add(DPK_ANNOT_INK);
  ASSERT_NE(nullptr, ink);
  // Given in the shown page, y growing upwards from its lower edge. For this quarter turn a shown
  // point (x, y) is the user space point (200 - y, x), so (10, 190) is stored as (10, 10) and (40,
  // 160) as (40, 40).
  const std::vector<__DK_POS_D> stroke = {{10, 190}, {40, 160}};
  ASSERT_EQ(DPKR_OK, ink->InkAdd(stroke));
  ASSERT_EQ(DPKR_OK, ink->SetBoundingBox({5, 195, 45, 155}));
  ink->SetColorArray({1, 0, 0});
  IDPKAppearanceStream* ap = ink->CreateAppearanceStream();
  ASSERT_NE(nullptr, ap);
  ap->SetFillColor(1, 0, 0);
  // The appearance is drawn in shown positions too: this square is exactly the bounding box set
  // above.
  ap->MoveTo({5, 195});
  ap->AddLineTo({45, 195});
  ap->AddLineTo({45, 155});
  ap->AddLineTo({5, 155});
  ap->ClosePath();
  ap->FillPath(true);
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  EXPECT_TRUE(QpdfChecks(book_));

  ASSERT_EQ(DPKR_OK, Reopen());
  list = List(1, false);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1, list->GetAnnotCount());
  ink = list->GetAnnotByIndex(0);
  std::vector<__DK_POS_D> back;
  ASSERT_EQ(DPKR_OK, ink->GetInkByIndex(0, &back));
  ASSERT_EQ(2u, back.size());
  for (size_t i = 0; i < 2; ++i) {
    // A tolerance is needed because the points were turned into user space, written as decimals
    // and turned back.
    EXPECT_NEAR(stroke[i].x, back[i].x, 1e-3);
    EXPECT_NEAR(stroke[i].y, back[i].y, 1e-3);
  }
  __DPK_BOX box;
  ASSERT_EQ(DPKR_OK, ink->GetBoundingBox(&box));
  EXPECT_NEAR(5, box.left, 1e-3);
  EXPECT_NEAR(195, box.top, 1e-3);
  EXPECT_NEAR(45, box.right, 1e-3);
  EXPECT_NEAR(155, box.bottom, 1e-3);
  // Stored in user space: the shown top-left corner is the user space's bottom-left one.
  const std::string shown = qx::testpdf::Run("mutool show '" + book_ + "' " +
                                             std::to_string(ink->GetKey()) + " 2>/dev/null");
  const size_t at = shown.find("/Rect");
  ASSERT_NE(std::string::npos, at) << shown;
  double r[4] = {0, 0, 0, 0};
  // Reads the four numbers after the first bracket that follows /Rect. A PDF rectangle may name
  // any two opposite corners, hence the min and max below.
  ASSERT_EQ(4, std::sscanf(shown.c_str() + shown.find('[', at) + 1, "%lf %lf %lf %lf", &r[0],
                           &r[1], &r[2], &r[3]));
  // The shown box from (5, 195) to (45, 155) becomes (5, 5) to (45, 45) in user space.
  EXPECT_NEAR(5, std::min(r[0], r[2]), 1e-3);
  EXPECT_NEAR(5, std::min(r[1], r[3]), 1e-3);
  EXPECT_NEAR(45, std::max(r[0], r[2]), 1e-3);
  EXPECT_NEAR(45, std::max(r[1], r[3]), 1e-3);

  // mutool draws the appearance where the shown page has it.
  int w = 0, h = 0;
  // At 72 dots per inch one pixel is one point, so the picture must measure 100 by 200 like the
  // shown page.
  std::vector<uint8_t> px = qx::testpdf::MutoolPixels(book_, 1, 72, &w, &h);
  ASSERT_EQ(100, w);
  ASSERT_EQ(200, h);
  // Takes a pixel counted from the top left, three bytes each in red, green, blue order. The
  // limits leave room for small differences in colour conversion.
  auto red = [&](int x, int y) {
    const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  };
  EXPECT_TRUE(red(25, 25));   // page (25, 175): inside the box
  EXPECT_FALSE(red(25, 75));  // page (25, 125): below it
  EXPECT_FALSE(red(75, 25));  // page (75, 175): right of it
}

TEST_F(DPKAnnotTest, EncryptedBookIsNeverWritten) {
  std::string plain = dir_ / "plain.pdf";
  // The book moves aside because the encrypted copy must take its path, the one Reopen uses.
  ASSERT_EQ(0, std::rename(book_.c_str(), plain.c_str()));
  ASSERT_TRUE(qx::testpdf::Encrypt(plain, book_, "user", "owner"));
  std::string before = ReadFile(book_);
  ASSERT_EQ(DPKR_OK, Reopen("user"));
  ASSERT_EQ(1, doc_->IsEncryptPDF());
  IDPKAnnotList* list = List(1);
  ASSERT_NE(nullptr, list);
  // The edit itself is accepted in memory; it is the save that refuses.
  list->Add(DPK_ANNOT_TEXT);
  EXPECT_EQ(DPKR_FAILED, doc_->SaveChange(true));
  EXPECT_EQ(before, ReadFile(book_));
  // A failing ls means that no working copy was left beside the book either.
  EXPECT_NE(0, qx::test::RunCommand("ls '" + book_ + ".qxsave' 2>/dev/null", nullptr));
}

TEST_F(DPKAnnotTest, FailedSaveLeavesTheBookAsItWas) {
  List(1)->Add(DPK_ANNOT_TEXT);
  // The place of the copy is taken by a folder: the copy cannot be made.
  ASSERT_EQ(0, mkdir((book_ + ".qxsave").c_str(), 0700));
  // The name with .qxsave is where the save builds its copy. As a folder holds that name, the save
  // fails before the book itself is touched.
  EXPECT_EQ(DPKR_FAILED, doc_->SaveChange(true));
  EXPECT_EQ(original_, ReadFile(book_));
  ASSERT_EQ(0, rmdir((book_ + ".qxsave").c_str()));
  // A copy a killed save left behind is replaced, not appended to.
  ASSERT_TRUE(qx::test::WriteFile(book_ + ".qxsave", "half a copy"));
  // The note was added only once, before the failed save: the edit stayed pending and goes out
  // with this one.
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  std::string saved = ReadFile(book_);
  EXPECT_EQ(original_, saved.substr(0, original_.size()));
  EXPECT_TRUE(QpdfChecks(book_));
  EXPECT_TRUE(ReadFile(book_ + ".qxsave").empty());
}

TEST_F(DPKAnnotTest, RendersLeaveKitKindsOutAndFlagsAlone) {
  IDPKAnnotList* list = List(1);
  IDPKAnnotation* hl = list->Add(DPK_ANNOT_HIGHLIGHT);
  // Set to a known value, so that the check at the end can tell whether hiding changed it.
  hl->SetFlags(DPK_ANNOTFLAG_PRINT);
  hl->SetQuadArray({300, 400, 400, 400, 300, 300, 400, 300});
  hl->SetBoundingBox({300, 400, 400, 300});
  IDPKAppearanceStream* ap = hl->CreateAppearanceStream();
  ap->SetFillColor(0, 0, 1);
  ap->MoveTo({300, 400});
  ap->AddLineTo({400, 400});
  ap->AddLineTo({400, 300});
  ap->AddLineTo({300, 300});
  ap->ClosePath();
  ap->FillPath(true);
  ASSERT_EQ(DPKR_OK, doc_->SaveChange(true));
  ASSERT_EQ(DPKR_OK, Reopen());
  // Renders page 1 on white and returns the red value at page point (350, 350), the middle of the
  // highlight's box. Row 0 is the top of the page, so y 350 lies in row 792 - 350 = 442; at four
  // bytes a pixel, red is the third.
  auto centre = [&](bool hidden) {
    doc_->SetKitAnnotsHidden(hidden);
    std::vector<uint8_t> px(612 * 792 * 4, 255);
    __DK_BITMAPINFO b;
    b.lWidth = 612;
    b.lHeight = 792;
    b.lStride = 612 * 4;
    b.pbyData = px.data();
    __DK_RENDERINFO info;
    info.nPageNum = 1;
    info.pBitmap = &b;
    info.x1 = 612;
    info.y1 = 792;
    EXPECT_EQ(DPKR_DRAWN, doc_->RenderPage(info, nullptr));
    size_t at = (static_cast<size_t>(792 - 350) * 612 + 350) * 4;
    return px[at + 2];  // red: 0 under the blue highlight, 255 on white paper
  };
  EXPECT_EQ(0, centre(false));
  EXPECT_EQ(255, centre(true));
  // Read after a render with the kit's kinds hidden: the flag is still the one set above, so
  // hiding does not work through it.
  EXPECT_EQ(DPK_ANNOTFLAG_PRINT, List(1, false)->GetAnnotByIndex(0)->GetFlags());
  EXPECT_FALSE(qx::testpdf::ObjectText(ReadFile(book_), 1).empty());
}

TEST_F(DPKAnnotTest, BadValuesAreRefused) {
  IDPKAnnotList* list = List(1);
  IDPKAnnotation* ul = list->Add(DPK_ANNOT_UNDERLINE);
  ASSERT_NE(nullptr, ul);
  struct Case { const char* name; long got; };
  // The calls run while this array is filled, in row order; the loop only compares the stored
  // codes.
  const Case kCases[] = {
      {"quads not in eights", ul->SetQuadArray({1, 2, 3})},
      {"two colour values", ul->SetColorArray({0.5, 0.5})},
      {"colour past one", ul->SetColorArray({2, 0, 0})},
      {"negative dash", ul->SetDashArray({-1, 2})},
      {"ink on an underline", ul->InkAdd({{1, 1}})},
      {"popup on a non-popup", ul->SetParent(nullptr)},
      {"unknown type", list->Add(3) ? 1L : 0L},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DPKR_FAILED, c.got);
  }
  // A page number past the end gives null, not the last page.
  EXPECT_EQ(nullptr, doc_->GetPage(99));
}

}  // namespace
