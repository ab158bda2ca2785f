// The course and news rows: row heights equal the laid-out cards, the mark button's rules,
// the news row's cuts and picture place, and pictures from the loopback server.
#include "iphone/Classes/QXClassTableViewCell.h"

#include "iphone/Classes/QXItemView.h"
#include "iphone/Classes/QXNewsCell.h"
#include "platform/ui/font.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::ui::Font;
using qx::ui::Rect;
using qx::ui::Size;

class CellTest : public liststest::ListsTest {
 protected:
  // Builds a course record with id "c1" and 12 coursewares, the number the series bar test looks
  // for. The strncpy limits leave the last byte of each field alone, so a text cut at the limit is
  // terminated only because the record starts out zeroed.
  static TClassItem Course(const char* flag, const char* image, const char* description, int model = 0) {
    TClassItem c;
    std::strcpy(c.id, "c1");
    std::strcpy(c.title, "Course");
    std::strncpy(c.flag, flag, sizeof c.flag - 1);
    std::strncpy(c.image, image, sizeof c.image - 1);
    std::strncpy(c.description, description, sizeof c.description - 1);
    c.model = model;
    c.coursewarecount = 12;
    return c;
  }
  // Follows the order a table uses: fill the cell, give it the height computed for width 320, then
  // lay it out. Since the height is computed before any layout, comparing it with LaidOutHeight
  // afterwards tests two separate calculations against each other.
  static std::shared_ptr<QXClassTableViewCell> Laid(const TBrowserItem& item) {
    auto cell = std::make_shared<QXClassTableViewCell>(qx::ui::TableViewCellStyle::Subtitle, "x");
    cell->setcellinfo(&item, nullptr);
    cell->setFrame(Rect(0, 0, 320, QXClassTableViewCell::GetCellHeight(&item, nullptr, 320)));
    cell->layoutIfNeeded();
    return cell;
  }
};

TEST_F(CellTest, HeightsEqualTheLaidOutCard) {
  const std::string oneLine = "A short description";
  // 400 letters without a blank cannot be wrapped at a word, so this checks that the height cap
  // also holds for text that has to be broken inside a word or cut.
  const std::string tall(400, 'w');
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  // The height of the short description is measured and not written down, so the test does not
  // depend on the font's metrics. The assertions below keep it between 0 and the cap of 60; at 60
  // or more the uncapped cases would prove nothing.
  const double d1 = Font::systemFont(14).sizeOf(oneLine, Size(290, 0)).height;
  ASSERT_GT(d1, 0);
  ASSERT_LT(d1, 60);
  struct Case {
    const char* name;
    const char* flag;
    bool picture;
    std::string description;
    int model;
    double expect;
  };
  // The sums share their parts: 105 for a bare card, 221 more for a picture (326), 42.5 more for
  // the series bar (147.5), plus the description, which counts at most 60. A tall text on a plain
  // course therefore gives 165. The flag "kb" gets no picture height even though an image address
  // is set.
  const Case kCases[] = {
      {"course, no picture", "course", false, oneLine, 0, 105 + d1},
      {"course with picture", "course", true, oneLine, 0, 326 + d1},
      {"courseware, no picture", "course", false, oneLine, 1, 147.5 + d1},
      {"news with picture counts it too", "news", true, oneLine, 0, 326 + d1},
      {"other flag never shows one", "kb", true, oneLine, 0, 105 + d1},
      {"tall description capped", "course", false, words, 0, 105 + 60},
      {"unbreakable description capped", "course", false, tall, 1, 147.5 + 60},
      {"no description", "course", false, "", 0, 105},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The image address only has to be non-empty, since the height follows from its presence and
    // not from a loaded picture.
    TClassItem item = Course(c.flag, c.picture ? "http://127.0.0.1:1/p.png" : "", c.description.c_str(), c.model);
    double h = QXClassTableViewCell::GetCellHeight(&item, nullptr, 320);
    EXPECT_DOUBLE_EQ(c.expect, h);
    auto cell = Laid(item);
    EXPECT_DOUBLE_EQ(h, cell->LaidOutHeight());
    // The card ends where the row's margin or series bar begins.
    double cardBottom = cell->subtitleView->frame().maxY();
    // What lies below the card is 5 for a plain course and 47.5 with the series bar. For the empty
    // description the card ends at 100, and 100 + 5 gives the 105 of the table.
    EXPECT_DOUBLE_EQ(h, cardBottom + (c.model == 0 ? 5 : 47.5));
    EXPECT_LE(cell->lbsubtitle->frame().height(), 60);
    EXPECT_EQ(c.model != 0, cell->seriesView->frame().height() > 0);
  }
}

TEST_F(CellTest, MarkRules) {
  struct Case {
    const char* name;
    const char* markid;
    const char* markcontent;
    bool shown;
    const char* title;
  };
  // The id must be a number as a whole: "12abc" and " 12" are refused although a lenient parser
  // would read 12 from both. Zero is refused as well, and the button's title then stays empty.
  const Case kCases[] = {
      {"two characters cut to one", "12", "精品", true, "精"},
      {"one character whole", "7", "A", true, "A"},
      {"empty id", "", "精品", false, ""},
      {"not a number", "x", "精品", false, ""},
      {"zero", "0", "精品", false, ""},
      {"number with trailing text", "12abc", "精品", false, ""},
      {"leading blank", " 12", "精品", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TClassItem item = Course("course", "", "d");
    std::strcpy(item.markid, c.markid);
    std::strcpy(item.markcontent, c.markcontent);
    auto cell = Laid(item);
    EXPECT_EQ(c.shown, cell->isShowMark());
    EXPECT_EQ(!c.shown, cell->btnproject->isHidden());
    EXPECT_EQ(c.title, cell->btnproject->titleForState(qx::ui::StateNormal));
    // A shown mark takes 40 points from the title, 250 instead of 290, so that the two do not
    // overlap.
    EXPECT_DOUBLE_EQ(c.shown ? 250 : 290, cell->lbltitle->frame().width());
  }
}

TEST_F(CellTest, MarkTitlesPickTheirImages) {
  struct Case {
    const char* title;
    int id;
    const char* image;
  };
  // The image depends on title and id together. "精品" has one with id 3 but none with id 0, and an
  // unknown or empty title has none whatever its id.
  const Case kCases[] = {
      {"精品", 3, "learn_Boutique_normal"}, {"热点", 500, "learn_hot_normal"},
      {"名师", 500, "learn_teacher_normal"}, {"默认", 4, "learn_project_normal"},
      {"精品", 0, nullptr},                  {"", 500, nullptr},
      {"其他", 4, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.id));
    const char* image = QXItemView::MarkImages(c.title, c.id).first;
    if (c.image) {
      ASSERT_NE(nullptr, image);
      EXPECT_STREQ(c.image, image);
    } else {
      EXPECT_EQ(nullptr, image);
    }
    auto cell = std::make_shared<QXClassTableViewCell>(qx::ui::TableViewCellStyle::Subtitle, "x");
    QXItemView::setMarkTitle(c.title, c.id, *cell);
    // Whether the mark shows depends on the title alone, not on having an image: "精品" with id 0
    // has no image and is still shown. The id is kept as the button's tag in either case.
    EXPECT_EQ(c.title[0] != '\0', cell->isShowMark());
    EXPECT_EQ(c.id, cell->btnproject->tag());
  }
}

TEST_F(CellTest, SeriesBarCountsCoursewares) {
  TClassItem item = Course("course", "", "d", 1);
  auto cell = Laid(item);
  // Only the number is searched for, so the check holds whatever wording surrounds it.
  EXPECT_NE(std::string::npos, cell->lbseries->text().find("12"));
  EXPECT_DOUBLE_EQ(320 - 22, cell->pointImageView->frame().x());
}

TEST_F(CellTest, NewsRowsCutTheirTextsAndPlaceThePicture) {
  struct Case {
    const char* name;
    bool pad;
    const char* title;
    const char* shownTitle;
    const char* brief;
    const char* shownBrief;
    bool picture;
  };
  // The limits count characters, not bytes, and differ by device: 14 for the title and 17 for the
  // brief on a phone, 17 and 21 on a tablet. A Chinese character takes three bytes in UTF-8, so a
  // cut by bytes would fail these rows.
  const Case kCases[] = {
      {"phone, 14 whole", false, "一二三四五六七八九十一二三四", "一二三四五六七八九十一二三四",
       "abcdefghijklmnopq", "abcdefghijklmnopq", true},
      {"phone, 15 cut", false, "一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四",
       "abcdefghijklmnopqr", "abcdefghijklmnopq", false},
      {"pad, 18 cut to 17", true, "abcdefghijklmnopqr", "abcdefghijklmnopq",
       "一二三四五六七八九十一二三四五六七八九十一二", "一二三四五六七八九十一二三四五六七八九十一", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The screen type is global and decides both the cuts and the picture's place, so it is set
    // before the cell is made and filled.
    if (c.pad) qx::ui::Screen::useTablet();
    else qx::ui::Screen::usePhone();
    const double W = c.pad ? 1024 : 320;
    TClassItem item = Course("news", c.picture ? "http://127.0.0.1:1/n.png" : "", "");
    std::strcpy(item.title, c.title);
    std::strcpy(item.brief, c.shownBrief[0] ? c.brief : "");
    item.vc = 5;
    item.commentcount = 1234;
    auto cell = std::make_shared<QXNewsCell>(qx::ui::TableViewCellStyle::Subtitle, "n");
    cell->setcellinfo(&item);
    cell->setFrame(Rect(0, 0, 300, 80));  // narrower than the device: the picture keeps its place
    cell->layoutIfNeeded();
    EXPECT_EQ(c.shownTitle, cell->lbltitle->text());
    EXPECT_EQ(c.shownBrief, cell->contentLabel->text());
    if (c.picture) {
      // The picture is 80 wide and ends 10 points before the device's right edge, so it starts at
      // 230 on a phone and at 934 on a tablet. The title gives up 80 points for it: 220 instead of
      // 300 on a phone.
      EXPECT_EQ(Rect(W - 90, 10, 80, 60), cell->LeftImageView->frame());
      EXPECT_DOUBLE_EQ(W - 20 - 80, cell->lbltitle->frame().width());
    } else {
      EXPECT_EQ(Rect(), cell->LeftImageView->frame());
      EXPECT_DOUBLE_EQ(W - 20, cell->lbltitle->frame().width());
    }
    EXPECT_DOUBLE_EQ(cell->contentLabel->frame().width(), cell->lbltitle->frame().width());
    // Each count label is as wide as its own text.
    EXPECT_LT(cell->viewCountLabel->frame().width(), cell->commentCountLabel->frame().width());
    EXPECT_DOUBLE_EQ(Font::systemFont(12).widthOf("1234"), cell->commentCountLabel->frame().width());
  }
}

TEST_F(CellTest, PicturesComeFromTheServerAndFailuresKeepThePlaceholder) {
  const std::string red = Png("red.png", qx::ui::Color::rgb255(255, 0, 0));
  const std::string text = TextFile("text.png", "this is no picture");
  const std::string missing = server_.FileUrl("missing.png");
  struct Case {
    const char* name;
    std::string url;
    bool arrives;
  };
  const Case kCases[] = {{"picture", red, true}, {"404", missing, false}, {"not a picture", text, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto view = qx::ui::View::make<qx::ui::ImageView>();
    auto placeholder = qx::ui::Image::withColor(qx::ui::Color::rgb255(0, 0, 255), Size(4, 4));
    // The loader is shared and its counter keeps running between cases, so the wait compares with
    // the value taken before this request.
    size_t before = QXImageLoader::Shared().answeredCount();
    QXImageLoader::Shared().SetImage(view, c.url, placeholder);
    EXPECT_EQ(placeholder, view->image());
    // Failures count as answers too; otherwise the 404 and the file that is no picture would wait
    // here until the time ran out.
    ASSERT_TRUE(Wait([&] { return QXImageLoader::Shared().answeredCount() > before; }));
    Settle();
    if (c.arrives) {
      ASSERT_NE(nullptr, view->image());
      EXPECT_EQ(40, view->image()->pixelWidth());
      // Now it is cached: a second view gets it at once.
      auto again = qx::ui::View::make<qx::ui::ImageView>();
      QXImageLoader::Shared().SetImage(again, c.url, placeholder);
      ASSERT_NE(nullptr, again->image());
      EXPECT_EQ(40, again->image()->pixelWidth());
    } else {
      EXPECT_EQ(placeholder, view->image());
      // A failed address leaves nothing in the cache, so a broken answer is not handed to later
      // views as a picture.
      EXPECT_EQ(nullptr, QXImageLoader::Shared().CachedImage(c.url));
    }
  }
}

TEST_F(CellTest, AReusedViewKeepsOnlyItsLatestPicture) {
  const std::string red = Png("red.png", qx::ui::Color::rgb255(255, 0, 0), Size(40, 30));
  const std::string green = Png("green.png", qx::ui::Color::rgb255(0, 255, 0), Size(20, 10));
  auto view = qx::ui::View::make<qx::ui::ImageView>();
  size_t before = QXImageLoader::Shared().answeredCount();
  // Both requests are made for the same view before either is answered. Waiting for two answers
  // matters: after one, the red picture could still arrive late and replace the green one
  // unnoticed. The widths, 40 and 20, tell which one stayed.
  QXImageLoader::Shared().SetImage(view, red, nullptr);
  QXImageLoader::Shared().SetImage(view, green, nullptr);
  ASSERT_TRUE(Wait([&] { return QXImageLoader::Shared().answeredCount() >= before + 2; }));
  Settle();
  ASSERT_NE(nullptr, view->image());
  EXPECT_EQ(20, view->image()->pixelWidth());
}

}  // namespace
