// EPUB selection: the word rule over a line's character records (slop, classes, CJK runs, code
// points past 16 bits), and the three requests on a page the EPUB kit laid out from a generated
// book: a word, a comma, a space, a Chinese run, the whole page, the lines between two points;
// and a tap handed over by the chapter pages.
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubSelectPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubPage.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/model/base/XEKIID.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/selectbooktest.h"

namespace {

using epub_select_test::BookPtr;

/// An item of `text` starting at x with every character `w` wide, between top and bottom.
QXKEPubTextItem Item(const std::wstring& text, double x, double w, double top, double bottom) {
  QXKEPubTextItem item;
  item.box = {x, top, x + w * text.size(), bottom};
  item.text = text;
  for (size_t i = 0; i < text.size(); ++i) item.ends.push_back(x + w * (i + 1));
  return item;
}

std::wstring Span(const std::vector<FixedTextInfo>& line, size_t first, size_t last) {
  std::wstring s;
  for (size_t i = first; i <= last; ++i) s += static_cast<wchar_t>(line[i].wChar);
  return s;
}

/// The word the rule selects for a finger at x on the line.
std::wstring WordAt(const std::vector<FixedTextInfo>& line, double x) {
  const size_t h = QXKEPubSelectPage::hitIndex(line, x);
  const bool alnum = QXKDocEngineBuilder::isAlphaOrNumber(line[h].wChar);
  size_t first = 0, last = 0;
  QXKEPubSelectPage::wordAround(line, h, alnum, &first, &last);
  return Span(line, first, last);
}

TEST(EPubWordRule, WordsAndRunsOnALine) {
  // Characters 10 units wide from x = 100: the centre of character i is 105 + 10 i.
  const std::vector<QXKEPubTextItem> latin = {Item(L"say, hello world", 100, 10, 20, 40)};
  const std::vector<QXKEPubTextItem> chinese = {
      Item(L"我们今天，天气很好。明天", 100, 10, 20, 40)};
  struct Case {
    const char* name;
    const std::vector<QXKEPubTextItem>* items;
    double x;
    const wchar_t* word;
  };
  const Case kCases[] = {
      {"middle of hello", &latin, 105 + 10 * 7, L"hello"},
      {"first letter of hello", &latin, 105 + 10 * 5, L"hello"},
      {"last word", &latin, 105 + 10 * 13, L"world"},
      {"first word stops at the comma", &latin, 105, L"say"},
      {"within the slop right of the line", &latin, 260 + 1.4, L"world"},
      {"past the slop falls back to the first character", &latin, 260 + 1.6, L"say"},
      {"CJK run after a wide comma", &chinese, 105 + 10 * 6, L"天气很好"},
      {"CJK run from the line start", &chinese, 105 + 10 * 1, L"我们今天"},
      {"CJK run to the line end", &chinese, 105 + 10 * 11, L"明天"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<FixedTextInfo> line = QXKEPubSelectPage::lineAt(*c.items, 30);
    ASSERT_EQ(c.items->front().text.size(), line.size());
    EXPECT_EQ(c.word, WordAt(line, c.x));
  }
}

TEST(EPubWordRule, SlopWindowsAndLines) {
  const std::vector<QXKEPubTextItem> items = {Item(L"ab", 0, 10, 0, 10),
                                              Item(L"cd", 30, 10, 0, 10),
                                              Item(L"ef", 0, 10, 10, 20)};
  const std::vector<FixedTextInfo> line = QXKEPubSelectPage::lineAt(items, 5);
  ASSERT_EQ(4u, line.size());
  EXPECT_EQ(30, line[2].dLeft);  // an item's first character starts at its box
  EXPECT_EQ(40, line[2].dRight);
  struct Case {
    const char* name;
    double x;
    size_t hit;
  };
  const Case kCases[] = {
      {"inside a", 5, 0},
      {"shared edge: the later character wins", 10, 1},
      {"within the slop left of b", 8.6, 1},
      {"in the gap, beyond every slop", 25, 0},
      {"within the slop left of c", 28.6, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hit, QXKEPubSelectPage::hitIndex(line, c.x));
  }
  // Only items strictly around the height count: a finger on a boundary touches no line.
  EXPECT_TRUE(QXKEPubSelectPage::lineAt(items, 10).empty());
  EXPECT_EQ(2u, QXKEPubSelectPage::lineAt(items, 15).size());
}

TEST(EPubWordRule, CodePointsKeepTheirFullValue) {
  const std::vector<FixedTextInfo> line =
      QXKEPubSelectPage::lineAt({Item(L"x\U00020000\U00020001y", 0, 10, 0, 10)}, 5);
  ASSERT_EQ(4u, line.size());
  EXPECT_EQ(0x20000u, line[1].wChar);
  EXPECT_EQ(L"\U00020000\U00020001", WordAt(line, 15));
}

// ---- On a laid-out page

/// Chapter 1's first page of the test book at 96 dpi, 100 x 150 mm.
class EPubSelectPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(epub_select_test::StartKit());
    book_ = epub_select_test::OpenBook();
    ASSERT_TRUE(book_);
    __EKFONTFORCHARSET fonts[2];
    fonts[0].faceName = L"DefaultAnsiFontName";
    fonts[0].charset = 0;
    fonts[1].faceName = L"DefaultGBKFontName";
    fonts[1].charset = 134;
    __EKLAYOUTPARAM param;
    param.portraitBox = {0, 0, 100, 150};
    param.landscapeBox = {0, 0, 150, 100};
    param.fonts = fonts;
    param.fontCount = 2;
    ASSERT_EQ(0, book_->SetDefaultLayoutParam(&param));

    CEPKChapter* chapter = book_->GetChapter(1);
    ASSERT_TRUE(chapter);
    CXPLObject* object = chapter->GetPage(1, nullptr);
    ASSERT_TRUE(object);
    auto* page = CXPLPage::FromInterface(
        static_cast<IXEKPage*>(object->QueryInterface(XEK_IID_IXEKPage)));
    ASSERT_TRUE(page);
    __DK_BOX a, b;
    ASSERT_EQ(0, page->GetPageBox(0, a));
    ASSERT_EQ(0, page->GetPageBox(1, b));
    const __DK_BOX box = QXKDocEngineBuilder::getBoxIntersect(a, b);
    pageRect_ = qx::ui::Rect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    // Half the page's size: two page units per view point.
    viewRect_ = qx::ui::Rect(0, 0, pageRect_.width() / 2, pageRect_.height() / 2);
    const std::vector<QXKEPubTextItem> items = QXKEPubSelectPage::pageTextItems(page);
    ASSERT_FALSE(items.empty());
    first_ = items.front().box;
    last_ = items.back().box;
    for (const QXKEPubTextItem& item : items) {
      for (size_t i = 0; i < item.text.size(); ++i) {
        FixedTextInfo c;
        c.wChar = static_cast<uint32_t>(item.text[i]);
        c.dLeft = i == 0 ? item.box.x0 : item.ends[i - 1];
        c.dRight = item.ends[i];
        c.dTop = item.box.y0;
        c.dBottom = item.box.y1;
        chars_.push_back(c);
        text_ += item.text[i];
      }
    }
    chapter->AutoReleasePage(object);
    ASSERT_NE(std::wstring::npos, text_.find(L"hello")) << "the page has no Latin line";
    ASSERT_NE(std::wstring::npos, text_.find(L"天气")) << "the page has no Chinese line";
  }

  /// The view point at the centre of the n-th character of the page's text that starts `s`.
  qx::ui::Point Centre(const std::wstring& s, size_t n = 0) const {
    const FixedTextInfo& c = chars_[text_.find(s) + n];
    return View(c.dLeft + (c.dRight - c.dLeft) / 2, c.dTop + (c.dBottom - c.dTop) / 2);
  }
  qx::ui::Point View(double x, double y) const {
    return {(x - pageRect_.x()) / 2, (y - pageRect_.y()) / 2};
  }

  BookPtr book_;
  qx::ui::Rect pageRect_, viewRect_;
  std::vector<FixedTextInfo> chars_;
  std::wstring text_;
  __DK_BOX first_, last_;  // of the page's first and last text items
};

void ExpectNear(qx::ui::Point want, qx::ui::Point got) {
  EXPECT_NEAR(want.x, got.x, 1e-3);
  EXPECT_NEAR(want.y, got.y, 1e-3);
}

TEST_F(EPubSelectPage, WordUnderAFinger) {
  QXKEPubSelectPage select(book_.get(), 1);
  struct Case {
    const char* name;
    std::wstring word;     // as the page's text holds it
    size_t n;              // the finger is on its n-th character
    const char* selected;  // UTF-8
  };
  const Case kCases[] = {
      {"a letter of hello", L"hello", 2, "hello"},
      {"the last letter of world", L"world", 4, "world"},
      {"a Chinese character after a wide comma", L"天气很好", 1, "天气很好"},
      {"the first Chinese run", L"我们今天", 0, "我们今天"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::Point start, end;
    std::unique_ptr<QXKPageTextObject> word = select.getWordByPointFixed(
        1, pageRect_, viewRect_, Centre(c.word, c.n), &start, &end);
    ASSERT_TRUE(word);
    EXPECT_EQ(c.selected, word->strContent);
    EXPECT_FALSE(word->textRectArray.empty());
    // The end points are the centres of the first and last characters.
    ExpectNear(Centre(c.word), start);
    ExpectNear(Centre(c.word, c.word.size() - 1), end);
  }
}

TEST_F(EPubSelectPage, PunctuationIsOnePointAndBlankIsNothing) {
  QXKEPubSelectPage select(book_.get(), 1);
  for (const wchar_t* mark : {L",", L"，"}) {
    SCOPED_TRACE(QXKDocEngineBuilder::utf8String(mark));
    const qx::ui::Point finger = Centre(mark);
    qx::ui::Point start(-1, -1), end(-1, -1);
    std::unique_ptr<QXKPageTextObject> point =
        select.getWordByPointFixed(1, pageRect_, viewRect_, finger, &start, &end);
    ASSERT_TRUE(point);
    EXPECT_EQ(finger.x, start.x);
    EXPECT_EQ(finger.y, start.y);
    EXPECT_EQ(finger.x, end.x);
    EXPECT_EQ(finger.y, end.y);
  }
  // Between "say," and "hello": the space, or the gap where the layout left it out.
  const FixedTextInfo& comma = chars_[text_.find(L",")];
  const FixedTextInfo& h = chars_[text_.find(L"hello")];
  const qx::ui::Point gap = View((comma.dRight + h.dLeft) / 2, (h.dTop + h.dBottom) / 2);
  qx::ui::Point start, end;
  EXPECT_FALSE(select.getWordByPointFixed(1, pageRect_, viewRect_, gap, &start, &end));
}

TEST_F(EPubSelectPage, WholePageAndLines) {
  QXKEPubSelectPage select(book_.get(), 1);
  qx::ui::Point start, end;
  std::unique_ptr<QXKPageTextObject> all =
      select.getSelectAll(1, pageRect_, viewRect_, &start, &end);
  ASSERT_TRUE(all);
  EXPECT_NE(std::string::npos, all->strContent.find("say, hello world"));
  EXPECT_NE(std::string::npos, all->strContent.find("我们今天，天气很好。明天"));
  ExpectNear(View(first_.x0, first_.y0), start);
  ExpectNear(View(last_.x1, last_.y1), end);

  qx::ui::Point a, b;
  std::unique_ptr<QXKPageTextObject> lines =
      select.hitTestByLine(1, pageRect_, viewRect_, Centre(L"say"), Centre(L"d"), &a, &b);
  ASSERT_TRUE(lines);
  EXPECT_NE(std::string::npos, lines->strContent.find("hello"));
  EXPECT_EQ(std::string::npos, lines->strContent.find("我们"));
  ExpectNear(Centre(L"say"), a);
  ExpectNear(Centre(L"d"), b);
  for (const qx::ui::Rect& r : lines->textRectArray) {
    EXPECT_GE(r.x(), -1);
    EXPECT_LE(r.x() + r.width(), viewRect_.width() + 1);
  }
}

TEST_F(EPubSelectPage, MissingChapterPageOrViewGivesNothing) {
  struct Case {
    const char* name;
    int chapter, page;
    qx::ui::Rect view;
  };
  const qx::ui::Rect empty(0, 0, 0, 0);
  const Case kCases[] = {
      {"chapter past the end", 9, 1, viewRect_},
      {"chapter 0", 0, 1, viewRect_},
      {"page 0", 1, 0, viewRect_},
      {"page from the end", 1, -1, viewRect_},
      {"page past the chapter", 1, 500, viewRect_},
      {"empty view", 1, 1, empty},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKEPubSelectPage select(book_.get(), c.chapter);
    qx::ui::Point a, b;
    EXPECT_FALSE(select.getWordByPointFixed(c.page, pageRect_, c.view, Centre(L"hello"), &a, &b));
    EXPECT_FALSE(select.getSelectAll(c.page, pageRect_, c.view, &a, &b));
    EXPECT_FALSE(select.hitTestByLine(c.page, pageRect_, c.view, Centre(L"say"), Centre(L"d"),
                                      &a, &b));
  }
  QXKEPubSelectPage none(nullptr, 1);
  qx::ui::Point a, b;
  EXPECT_FALSE(none.getSelectAll(1, pageRect_, viewRect_, &a, &b));
  // Every path gave the EPUB lock back.
  std::mutex& lock = QXKLock::sharedInstance().ePUBLock();
  ASSERT_TRUE(lock.try_lock());
  lock.unlock();
}

TEST(EPubSelectThroughChapterPages, TapAndWholePageOfTheShownPage) {
  // The chapter pages lay the chapter out for the view, hand selection its page rectangle and
  // call it without holding the EPUB lock, which the selection takes itself.
  ASSERT_TRUE(epub_select_test::StartKit());
  BookPtr book = epub_select_test::OpenBook();
  ASSERT_TRUE(book);
  QXKEPubPage pages(dynamic_cast<CEPKBook*>(book.get()), static_cast<int>(book->GetChapterCount()));
  QXKEPubDocPageData shown;
  shown.nPageNumber = 1;
  shown.nPageNumberOfChapter = 1;
  shown.rcPage = qx::ui::Rect(0, 0, 320, 480);
  ASSERT_TRUE(pages.setParsedChapter(1, shown.rcPage.size));

  // Where the pages' layout put the characters, in view points.
  std::vector<FixedTextInfo> chars;
  std::wstring text;
  qx::ui::Rect R;
  {
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().ePUBLock());
    CEPKChapter* chapter = book->GetChapter(1);
    CXPLObject* object = chapter->GetPage(1, nullptr);
    ASSERT_TRUE(object);
    auto* page = CXPLPage::FromInterface(
        static_cast<IXEKPage*>(object->QueryInterface(XEK_IID_IXEKPage)));
    __DK_BOX a, b;
    ASSERT_EQ(0, page->GetPageBox(0, a));
    ASSERT_EQ(0, page->GetPageBox(1, b));
    const __DK_BOX box = QXKDocEngineBuilder::getBoxIntersect(a, b);
    R = qx::ui::Rect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    for (const QXKEPubTextItem& item : QXKEPubSelectPage::pageTextItems(page)) {
      for (size_t i = 0; i < item.text.size(); ++i) {
        FixedTextInfo c;
        c.dLeft = i == 0 ? item.box.x0 : item.ends[i - 1];
        c.dRight = item.ends[i];
        c.dTop = item.box.y0;
        c.dBottom = item.box.y1;
        chars.push_back(c);
        text += item.text[i];
      }
    }
    chapter->AutoReleasePage(object);
  }
  const size_t at = text.find(L"hello");
  ASSERT_NE(std::wstring::npos, at);
  const float scale = static_cast<float>(std::min<double>(
      static_cast<float>(R.width() / 320), static_cast<float>(R.height() / 480)));
  auto centre = [&](size_t i) {
    const FixedTextInfo& c = chars[i];
    return qx::ui::Point((c.dLeft + (c.dRight - c.dLeft) / 2 - R.x()) / scale,
                         (c.dTop + (c.dBottom - c.dTop) / 2 - R.y()) / scale);
  };

  qx::ui::Point start, end;
  std::unique_ptr<QXKPageTextObject> word =
      pages.getWordByPoint(shown, centre(at + 1), &start, &end, false);
  ASSERT_TRUE(word);
  EXPECT_EQ("hello", word->strContent);
  ExpectNear(centre(at), start);
  ExpectNear(centre(at + 4), end);

  std::unique_ptr<QXKPageTextObject> all = pages.getWordByPoint(shown, {}, &start, &end, true);
  ASSERT_TRUE(all);
  EXPECT_NE(std::string::npos, all->strContent.find("say, hello world"));
  std::unique_ptr<QXKPageTextObject> lines = pages.hitTestByLine(shown, centre(at), centre(at + 4));
  ASSERT_TRUE(lines);
  EXPECT_NE(std::string::npos, lines->strContent.find("hello"));
}

}  // namespace
