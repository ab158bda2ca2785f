// A PDF book's annotations through the PDF engine adapter: written, closed (an incremental
// save), reopened and read back; foreign annotations of a hand-written book kept byte for
// byte; edits that follow a deletion hit the annotation meant; notes leave no popup behind;
// dates carry the local zone; an encrypted book is never written.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFAnnotation.h"

#include <cstdlib>
#include <ctime>

#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/PDF/pdftestbook.h"
#include "tests/platform/pdf/rawannots.h"

namespace {

using qx::test::ReadFile;
using qx::ui::Rect;

// The fixture writes a three-page book with another program's annotations on page 2, keeps its
// bytes and opens it in an engine, whose annotation holder the tests drive. Objects are created by
// the test and passed to addAnnot, updateAnnObject and deleteAnnot; closing the book saves the
// changes. Reopen then starts a fresh engine, so later checks see what reached the file and not
// what was in memory. Results are compared at up to three levels: the kit's objects, the page's
// raw annotation list, and the file itself, by its bytes or through qpdf.
class QXKPDFAnnotationTest : public PDFBookTest {
 protected:
  void SetUp() override {
    PDFBookTest::SetUp();
    qx::ui::Device::setName("Reader's pad");
    // Also fills foreign_ with the object numbers it used, one entry per page listed, so
    // foreign_[0] describes page 2.
    ASSERT_TRUE(qx::testpdf::WriteWithForeignAnnots(book_, 3, {2}, &foreign_));
    // Read before the engine opens the file, as the reference for the byte comparisons.
    original_ = ReadFile(book_);
    Open();
  }
  void TearDown() override {
    engine_.reset();
    qx::ui::Device::reset();
    PDFBookTest::TearDown();
  }
  void Open() {
    engine_ = std::make_unique<QXKPDFEngine>();
    ASSERT_EQ(QXKOpenOK, engine_->openBookfromPath(book_));
    // Borrowed from engine_. Each Open replaces it, so a holder from before must not be used
    // afterwards.
    holder_ = dynamic_cast<QXKPDFAnnotation*>(engine_->annotation());
    ASSERT_NE(nullptr, holder_);
  }
  void Reopen() {
    // This is the step that saves. Open then replaces the engine, so nothing held in memory can
    // answer for the file.
    engine_->closeBook();
    Open();
  }
  std::unique_ptr<QXKAnnotationObjects> Page(int n) {
    return holder_->getAnnObjectsfromPageNumber(n);
  }
  // Keeps the order of the list, which the deletion test relies on. The pointers belong to objects
  // and are valid only while it lives; objects of classes derived from T are returned too.
  template <class T>
  static std::vector<T*> OfType(QXKAnnotationObjects* objects) {
    std::vector<T*> out;
    for (auto& o : objects->annObjects())
      if (auto* t = dynamic_cast<T*>(o.get())) out.push_back(t);
    return out;
  }
  bool QpdfChecks() {
    // qpdf exits with 0 only when it reports neither errors nor warnings.
    return qx::test::RunCommand("qpdf --check '" + book_ + "' >/dev/null 2>&1", nullptr) == 0;
  }

  // Can use dir_ because the base class that holds it is constructed before this member.
  std::string book_ = dir_ / "book.pdf";
  std::string original_;
  std::vector<qx::testpdf::ForeignAnnots> foreign_;
  std::unique_ptr<QXKPDFEngine> engine_;
  QXKPDFAnnotation* holder_ = nullptr;
};

TEST_F(QXKPDFAnnotationTest, RoundTrip) {
  QXKAnnHighlightObject hl;
  hl.nPageNumber = 1;
  // The y axis points up and y is the top edge, so heights are negative: the first rectangle
  // covers 625 down to 595.
  hl.rectsArray = {Rect(72, 625, 48, -30), Rect(130, 625, 30.5, -30), Rect(72, 590, 18, -20)};
  hl.setColor(qx::ui::Color::rgba(0, 0.5, 1));
  QXKAnnUnderlineObject ul;
  ul.nPageNumber = 1;
  ul.rectsArray = {Rect(72, 700, 100, -24)};
  ul.style = QXKLineDot;
  ul.setWidth(2);
  // Gets no style, and must read back as a solid line.
  QXKAnnCrosslineObject cross;
  cross.nPageNumber = 1;
  cross.rectsArray = {Rect(200, 700, 50, -24)};
  QXKAnnPencilObject pencil;
  pencil.nPageNumber = 1;
  pencil.arrayPoints = {{10, 20}, {30, 45.5}, {60, 15}};
  pencil.setWidth(3);
  QXKAnnNoteObject note;
  note.nPageNumber = 1;
  note.ptPosition = {100, 200};
  // Ends in a character outside ASCII, so the text's encoding is tested as well.
  note.strContent = "a note \xe4\xb8\xad";
  for (QXKAnnotationObject* o : std::initializer_list<QXKAnnotationObject*>{
           &hl, &ul, &cross, &pencil, &note})
    EXPECT_TRUE(holder_->addAnnot(o)) << o->nType;
  // addAnnot writes back into the caller's object. It gives an nID, the key that later calls find
  // the annotation by, and an nIndex in order of adding, here 0 to 4, and it clears bAddedNew.
  EXPECT_GT(hl.nID, 0u);
  EXPECT_EQ(0u, hl.nIndex);
  EXPECT_EQ(4u, note.nIndex);
  EXPECT_FALSE(note.bAddedNew);
  Reopen();

  std::string saved = ReadFile(book_);
  // The save only appends: the old file must be a byte-for-byte prefix of the new one.
  EXPECT_EQ(original_, saved.substr(0, original_.size()));
  EXPECT_TRUE(QpdfChecks());
  std::string json;
  qx::test::RunCommand("qpdf --json '" + book_ + "'", &json);
  // Six subtypes for five added objects, because the note brings a popup with it.
  for (const char* subtype : {"/Highlight", "/Underline", "/StrikeOut", "/Ink", "/Text", "/Popup"})
    EXPECT_NE(std::string::npos, json.find(subtype)) << subtype;

  auto page = Page(1);
  ASSERT_NE(nullptr, page);
  ASSERT_EQ(5, page->getAnnotationCount());  // the popup is not one of the kit's
  auto highlights = OfType<QXKAnnHighlightObject>(page.get());
  ASSERT_EQ(1u, highlights.size());
  EXPECT_EQ(hl.rectsArray, highlights[0]->rectsArray);
  // The key survives saving and reopening, so the raw list can be searched with it below.
  EXPECT_EQ(hl.nID, highlights[0]->nID);
  // The author was not set on the object; it comes from the device name given in SetUp.
  EXPECT_EQ("Reader's pad", highlights[0]->author);
  ASSERT_TRUE(highlights[0]->color());
  EXPECT_DOUBLE_EQ(1.0, highlights[0]->color()->b());
  auto unders = OfType<QXKAnnUnderlineObject>(page.get());
  ASSERT_EQ(1u, unders.size());
  EXPECT_EQ(QXKLineDot, unders[0]->style);
  auto crosses = OfType<QXKAnnCrosslineObject>(page.get());
  ASSERT_EQ(1u, crosses.size());
  EXPECT_EQ(QXKLineSolid, crosses[0]->style);
  auto pencils = OfType<QXKPDFPencilObject>(page.get());
  ASSERT_EQ(1u, pencils.size());
  EXPECT_EQ(pencil.arrayPoints, pencils[0]->arrayPoints);
  EXPECT_TRUE(pencils[0]->otherStrokes.empty());
  EXPECT_TRUE(pencils[0]->bDone);
  auto notes = OfType<QXKAnnNoteObject>(page.get());
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ(note.strContent, notes[0]->strContent);
  EXPECT_EQ(qx::ui::Point(100, 200), notes[0]->ptPosition);

  // The boxes as written in the file.
  IDPKDoc* doc = engine_->pdfDoc();
  // Has to be paired with the ReleasePage at the end of the test; the list and annotations taken
  // from the page are used only in between.
  IDPKPage* p = doc->GetPage(1);
  IDPKAnnotList* list = p->GetAnnotList();
  __DPK_BOX box;
  ASSERT_EQ(DPKR_OK, list->GetAnnotByIndex(list->FindByKey(hl.nID))->GetBoundingBox(&box));
  // The box is the union of the three rectangles: left 72, top 625, right 130 + 30.5 = 160.5 and
  // bottom 590 - 20 = 570.
  EXPECT_EQ(72, box.left);
  EXPECT_EQ(625, box.top);
  EXPECT_EQ(160.5, box.right);
  EXPECT_EQ(570, box.bottom);
  std::vector<double> dashes;
  // The return value is the number of entries, and 2 on, 5 off is how a dotted line is stored.
  EXPECT_EQ(2, list->GetAnnotByIndex(list->FindByKey(ul.nID))->GetDashArray(&dashes));
  EXPECT_EQ((std::vector<double>{2, 5}), dashes);
  IDPKAnnotation* text = list->GetAnnotByIndex(list->FindByKey(note.nID));
  ASSERT_EQ(DPKR_OK, text->GetBoundingBox(&box));
  // The note's point is the lower left corner of an icon 29 wide and 25 high, so 100,200 gives a
  // right edge of 129 and a top of 225.
  EXPECT_EQ(100, box.left);
  EXPECT_EQ(225, box.top);
  EXPECT_EQ(129, box.right);
  EXPECT_EQ(200, box.bottom);
  IDPKAnnotation* popup = text->GetPopup();
  ASSERT_NE(nullptr, popup);
  // Note and popup must refer to each other, or a later deletion could not find both.
  EXPECT_EQ(text, popup->GetParent());
  EXPECT_EQ(DPK_ANNOTFLAG_PRINT | DPK_ANNOTFLAG_NOZOOM | DPK_ANNOTFLAG_NOROTATE,
            popup->GetFlags());
  doc->ReleasePage(p, false);
}

TEST_F(QXKPDFAnnotationTest, DashArraysAndStyles) {
  struct Case { const char* name; int count; std::vector<double> dashes; int style; };
  // A count of -1 means the annotation has no dash array and gives 0, not a style, while an empty
  // array is a solid line. With two values, a dash at least as long as its gap reads as dashed (8
  // 4, 3 3) and a shorter one as dotted (2 5).
  const Case kCases[] = {
      {"no array", -1, {}, 0},        {"empty", 0, {}, QXKLineSolid},
      {"one value", 1, {3}, QXKLineSolid}, {"8 4", 2, {8, 4}, QXKLineDash},
      {"2 5", 2, {2, 5}, QXKLineDot}, {"equal", 2, {3, 3}, QXKLineDash},
      {"four", 4, {8, 4, 2, 4}, QXKLineDotDash},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.style, QXKPDFAnnotation::styleFromDashes(c.count, c.dashes));
  }
  // What is written for a style must read back as that style. Solid is checked apart because it is
  // stored as no dashes at all.
  for (int style : {QXKLineDash, QXKLineDot, QXKLineDotDash}) {
    std::vector<double> d = QXKPDFAnnotation::dashesForStyle(style);
    EXPECT_EQ(style, QXKPDFAnnotation::styleFromDashes(static_cast<int>(d.size()), d));
  }
  EXPECT_TRUE(QXKPDFAnnotation::dashesForStyle(QXKLineSolid).empty());
}

TEST_F(QXKPDFAnnotationTest, ForeignAnnotationsSurviveEditsBesideThem) {
  auto page = Page(2);
  ASSERT_NE(nullptr, page);
  auto pencils = OfType<QXKPDFPencilObject>(page.get());
  ASSERT_EQ(1u, pencils.size());
  // The foreign ink has two strokes. The first, of 3 points, is in arrayPoints, the second, of 2,
  // in otherStrokes, and dataArray holds all 5.
  EXPECT_EQ(3u, pencils[0]->arrayPoints.size());
  ASSERT_EQ(1u, pencils[0]->otherStrokes.size());
  EXPECT_EQ(2u, pencils[0]->otherStrokes[0].size());
  EXPECT_EQ(5u, pencils[0]->dataArray.size());
  EXPECT_EQ("2014-03-02 09:05:03", pencils[0]->createdTime);
  auto highlights = OfType<QXKAnnHighlightObject>(page.get());
  ASSERT_EQ(1u, highlights.size());
  ASSERT_TRUE(highlights[0]->color());
  EXPECT_DOUBLE_EQ(0.25, highlights[0]->color()->a());

  // Restyling the foreign stroke rewrites its first list only.
  pencils[0]->setColor(qx::ui::Color::green());
  // Two points replace three, so the saved list must shrink and not keep an old tail. The second
  // stroke is checked after reopening.
  pencils[0]->arrayPoints = {{110, 110}, {120, 130}};
  holder_->updateAnnObject(pencils[0]);

  QXKAnnHighlightObject mine;
  mine.nPageNumber = 2;
  mine.rectsArray = {Rect(300, 300, 40, -10)};
  QXKAnnNoteObject note;
  note.nPageNumber = 2;
  note.ptPosition = {400, 400};
  ASSERT_TRUE(holder_->addAnnot(&mine));
  ASSERT_TRUE(holder_->addAnnot(&note));
  mine.setColor(qx::ui::Color::blue());
  holder_->updateAnnObject(&mine);
  // Added and deleted within one session, so neither the note nor its popup may be in the saved
  // page.
  EXPECT_TRUE(holder_->deleteAnnot(&note));
  Reopen();

  std::string saved = ReadFile(book_);
  EXPECT_TRUE(QpdfChecks());
  const qx::testpdf::ForeignAnnots& f = foreign_[0];
  // The ink is left out because it was edited above. The other three objects were not touched and
  // must keep their exact text.
  for (int num : {f.highlight, f.popup, f.link}) {
    SCOPED_TRACE(num);
    EXPECT_EQ(qx::testpdf::ObjectText(original_, num), qx::testpdf::ObjectText(saved, num));
  }
  page = Page(2);
  ASSERT_NE(nullptr, page);
  pencils = OfType<QXKPDFPencilObject>(page.get());
  ASSERT_EQ(1u, pencils.size());
  EXPECT_EQ((std::vector<qx::ui::Point>{{110, 110}, {120, 130}}), pencils[0]->arrayPoints);
  ASSERT_EQ(1u, pencils[0]->otherStrokes.size());
  EXPECT_EQ(qx::ui::Point(300, 200), pencils[0]->otherStrokes[0][1]);
  EXPECT_TRUE(OfType<QXKAnnNoteObject>(page.get()).empty());
  EXPECT_EQ(2u, OfType<QXKAnnHighlightObject>(page.get()).size());

  // Flags of the foreign ones as they were; no popup without its note.
  IDPKPage* p = engine_->pdfDoc()->GetPage(2);
  IDPKAnnotList* list = p->GetAnnotList();
  // The foreign four are highlight, ink, popup and link. A popup left over from the deleted note
  // would make this 6.
  ASSERT_EQ(5, list->GetAnnotCount());  // four foreign and the new highlight
  // The ink was restyled, yet its flags must be the ones it came with.
  EXPECT_EQ(4, list->GetAnnotByIndex(list->FindByKey(f.ink))->GetFlags());
  EXPECT_EQ(28, list->GetAnnotByIndex(list->FindByKey(f.popup))->GetFlags());
  engine_->pdfDoc()->ReleasePage(p, false);
}

TEST_F(QXKPDFAnnotationTest, DeletionDoesNotShiftLaterEdits) {
  std::vector<QXKAnnNoteObject> notes(3);
  for (size_t i = 0; i < notes.size(); ++i) {
    notes[i].nPageNumber = 3;
    notes[i].ptPosition = {100.0 * (i + 1), 300};
    notes[i].strContent = "note " + std::to_string(i);
    ASSERT_TRUE(holder_->addAnnot(&notes[i]));
  }
  // Entries after the middle note move up in the page's list. An edit that went by the place
  // notes[2] had when it was added could hit another annotation, so the next update has to find it
  // by key.
  ASSERT_TRUE(holder_->deleteAnnot(&notes[1]));
  notes[2].strContent = "third, edited";
  holder_->updateAnnObject(&notes[2]);
  // The object still carries its old key. A key that is no longer found must make the call fail
  // and not fall back to the index.
  EXPECT_FALSE(holder_->deleteAnnot(&notes[1]));  // already gone: nothing else goes
  Reopen();
  auto page = Page(3);
  ASSERT_NE(nullptr, page);
  auto read = OfType<QXKAnnNoteObject>(page.get());
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ("note 0", read[0]->strContent);
  EXPECT_EQ("third, edited", read[1]->strContent);
  IDPKPage* p = engine_->pdfDoc()->GetPage(3);
  IDPKAnnotList* list = p->GetAnnotList();
  int popups = 0;
  for (int i = 0; i < list->GetAnnotCount(); ++i) {
    IDPKAnnotation* a = list->GetAnnotByIndex(i);
    if (a->GetType() != DPK_ANNOT_POPUP) continue;
    ++popups;
    ASSERT_NE(nullptr, a->GetParent());
    // Each popup's parent must still be in the page's list, so no popup points at a deleted note.
    EXPECT_GE(list->FindByKey(a->GetParent()->GetKey()), 0);
  }
  EXPECT_EQ(2, popups);
  engine_->pdfDoc()->ReleasePage(p, false);
}

TEST_F(QXKPDFAnnotationTest, DatesCarryTheLocalZone) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Asia/Shanghai", 1);
  // The C library caches the zone, so a changed TZ counts only after this call, both here and when
  // it is restored.
  tzset();
  // Taken before and after adding, since the second may change in between; the stored date has to
  // match one of the two.
  std::string before = QXKPDFAnnotation::getCurrentTime();
  QXKAnnHighlightObject hl;
  hl.nPageNumber = 1;
  hl.rectsArray = {Rect(72, 625, 48, -30)};
  ASSERT_TRUE(holder_->addAnnot(&hl));
  std::string after = QXKPDFAnnotation::getCurrentTime();
  auto page = Page(1);
  // The old zone is put back before the checks that follow, since a failing ASSERT returns at
  // once.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  ASSERT_NE(nullptr, page);
  // "D:" and fourteen digits take 16 characters and the zone 7, which makes the 23 checked next.
  EXPECT_EQ("+08'00'", before.substr(16));
  ASSERT_EQ(23u, before.size());
  std::string read = page->annObjects()[0]->createdTime;
  EXPECT_TRUE(read == QXKPDFAnnotation::readDate(before) ||
              read == QXKPDFAnnotation::readDate(after))
      << read;
  struct Case { const char* name; const char* date; const char* shown; };
  // The digits are shown as written, without conversion to the local zone, so the results do not
  // depend on the zone just restored. A date cut off before its minutes gives an empty string.
  const Case kCases[] = {
      {"with zone", "D:20141225093000+08'00'", "2014-12-25 09:30:00"},
      {"utc", "D:20140302090503Z", "2014-03-02 09:05:03"},
      {"too short", "D:2014030209", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shown, QXKPDFAnnotation::readDate(c.date));
  }
}

TEST_F(QXKPDFAnnotationTest, EncryptedBookIsLeftAlone) {
  // Lets go of the book before its file is replaced. holder_ is not valid after this, which is why
  // the test fetches a holder of its own.
  engine_.reset();
  std::string plain = dir_ / "plain.pdf";
  ASSERT_EQ(0, std::rename(book_.c_str(), plain.c_str()));
  ASSERT_TRUE(qx::testpdf::Encrypt(plain, book_, "user", "owner"));
  std::string before = ReadFile(book_);
  engine_ = std::make_unique<QXKPDFEngine>();
  const std::string password = "user";
  ASSERT_EQ(QXKOpenOK, engine_->openBookfromPath(book_, &password));
  auto* holder = dynamic_cast<QXKPDFAnnotation*>(engine_->annotation());
  ASSERT_NE(nullptr, holder);
  QXKAnnNoteObject note;
  note.nPageNumber = 1;
  EXPECT_FALSE(holder->addAnnot(&note));
  // Page 2 has foreign annotations, yet in an encrypted book they are not listed either.
  EXPECT_EQ(nullptr, holder->getAnnObjectsfromPageNumber(2));
  engine_->closeBook();
  // Compared after closing, because closing is when changes would be written.
  EXPECT_EQ(before, ReadFile(book_));
}

TEST_F(QXKPDFAnnotationTest, OneArrayNamedManyTimesIsReadWithinABudget) {
  // Page 1 holds 60 ink annotations whose 40 lists each name one array of 2000 numbers:
  // a file of a few dozen kilobytes standing for almost five million numbers.
  std::string big = "[";
  for (int i = 0; i < 2000; ++i) big += std::to_string(i % 500) + " ";
  big += "]";
  std::string lists = "[";
  // All 40 entries name object 5, the long array. Object n is element n - 1 of the vector, so the
  // catalog is 1, the page 3 and the annotations start at 6.
  for (int i = 0; i < 40; ++i) lists += "5 0 R ";
  lists += "]";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "", "<< /Length 0 >>\nstream\n\nendstream", big};
  std::string annots = "[";
  for (int i = 0; i < 60; ++i) {
    annots += std::to_string(6 + i) + " 0 R ";
    objects.push_back("<< /Type /Annot /Subtype /Ink /Rect [0 0 500 500] /InkList " + lists +
                      " >>");
  }
  // Filled in last, since the page has to name the annotations numbered in the loop above.
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots " +
               annots + "] >>";
  std::string hostile = dir_ / "hostile.pdf";
  ASSERT_TRUE(qx::testpdf::WriteObjects(hostile, objects));
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(hostile));
  auto* holder = dynamic_cast<QXKPDFAnnotation*>(engine.annotation());
  ASSERT_NE(nullptr, holder);
  auto page = holder->getAnnObjectsfromPageNumber(1);
  ASSERT_NE(nullptr, page);
  size_t values = 0;
  for (auto* p : OfType<QXKPDFPencilObject>(page.get())) {
    // Each point stands for two numbers of the file's lists, hence the doubling.
    values += p->arrayPoints.size() * 2;
    for (const auto& stroke : p->otherStrokes) values += stroke.size() * 2;
  }
  // The budget cuts the reading short but must not throw away everything. The upper limit holds
  // for the sum over the page, not for each annotation.
  EXPECT_GT(values, 0u);
  EXPECT_LE(values, QXKPDFAnnotation::kMaxPageValues);
}

TEST_F(QXKPDFAnnotationTest, MissingPagesAndEmptyObjectsChangeNothing) {
  QXKAnnHighlightObject empty;
  empty.nPageNumber = 1;
  QXKAnnNoteObject far;
  far.nPageNumber = 99;
  QXKAnnPencilObject none;
  none.nPageNumber = 1;
  QXKAnnBookmarkObject mark;
  mark.nPageNumber = 1;
  struct Case { const char* name; QXKAnnotationObject* object; };
  const Case kCases[] = {{"no rectangles", &empty}, {"page past the end", &far},
                         {"no points", &none}, {"a bookmark", &mark}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(holder_->addAnnot(c.object));
    // None of these was added, so there is nothing to delete either, and the call must say so.
    EXPECT_FALSE(holder_->deleteAnnot(c.object));
  }
  EXPECT_EQ(nullptr, Page(1));  // links only are not the kit's kinds: page 1 has none
  // Page numbers start at 1, so 0 is out of range and gives null.
  EXPECT_EQ(nullptr, Page(0));
  Reopen();
  // Refused calls must not mark the book as changed: closing it then leaves the file exactly as it
  // was, without even an empty update appended.
  EXPECT_EQ(original_, ReadFile(book_));
}

}  // namespace
