// What the chapter pages lay out with the reading settings and the reader's paragraph style,
// over the typeset book make_reader_books.py writes: list markers beside their items, a source
// line the book sets apart, dashes in justified lines, no script text, headings under an
// inherited line height, East Asian faces by language, the reader's settings against what the
// book declares important, and a bare number's line height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/epubtest.h"

namespace {

/// One character drawn on a page: its face, size (points), origin on the baseline (page units).
struct Drawn {
  std::wstring face;
  double size = 0;
  double x = 0, y = 0;
  std::wstring text;
  unsigned color = 0;  // 0xRRGGBB of its fill
};

class EPubPageLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(epub_test::StartKit());
    epub_test::ResetSettings();
    engine_ = epub_test::Open(epub_test::Book("typeset.epub"));
    ASSERT_NE(nullptr, engine_);
  }
  void TearDown() override {
    if (engine_) engine_->closeBook();
    epub_test::ResetSettings();
  }

  /// Every character of every page of the chapter, page by page.
  std::vector<std::vector<Drawn>> Pages(int chapter) {
    std::vector<std::vector<Drawn>> pages;
    const qx::ui::Size size = QXKSettingData::sharedSetting()->pageSize;
    engine_->pages()->setParsedChapter(chapter, size);
    CEPKChapter* c = engine_->book()->GetChapter(chapter);
    for (long p = 1;; ++p) {
      __EKPARSELAYOUTRESULT result;
      CXPLObject* object = c->GetPage(p, &result);
      auto* page = dynamic_cast<CXPLPage*>(object);
      if (!page || result.pageNumber != p) {
        c->AutoReleasePage(object);
        break;
      }
      std::vector<Drawn> drawn;
      CXPLContent* content = page->GetContent();
      std::unique_ptr<CXPLGREnumerator> refs = content ? content->GetGREnumerator(0) : nullptr;
      while (refs && refs->MoveNext()) {
        CXPLGraphicRef* ref = refs->Current();
        auto* text = ref ? dynamic_cast<CXPLText*>(ref->m_pUnit) : nullptr;
        if (!text) continue;
        for (int i = 0; i < text->GetTextCodeCount(); ++i) {
          XEK_TEXTCODE code;
          if (text->GetTextCodeByIndex(i, code) != 0 || !code.text) continue;
          Drawn d;
          const wchar_t* family = text->GetFont() ? text->GetFont()->GetFamilyName() : nullptr;
          d.face = family ? family : L"";
          d.size = text->GetFontSize();
          d.x = code.x;
          d.y = code.y;
          d.text = code.text;
          __DK_ARGBCOLOR fill;
          if (ref->m_pDrawParamObj && ref->m_pDrawParamObj->GetFillColor(fill, true) == 1) {
            d.color = static_cast<unsigned>((fill.red & 0xFF) << 16 | (fill.green & 0xFF) << 8 |
                                            (fill.blue & 0xFF));
          }
          drawn.push_back(d);
        }
      }
      c->AutoReleasePage(object);
      pages.push_back(drawn);
    }
    return pages;
  }

  std::unique_ptr<QXKEPubEngine> engine_;
};

/// A line of a page: the characters drawn on one baseline, left to right.
struct Line {
  double y = 0;
  std::vector<Drawn> chars;
  std::wstring Text() const {
    std::wstring t;
    for (const Drawn& d : chars) t += d.text;
    return t;
  }
  /// Index of the first character of `text` on the line, or npos.
  size_t Find(const std::wstring& text) const { return Text().find(text); }
  /// The first character that is not blank, or the line's end.
  size_t FirstInk() const {
    size_t i = 0;
    while (i < chars.size() && chars[i].text == L" ") ++i;
    return i;
  }
};

std::vector<Line> Lines(const std::vector<Drawn>& drawn) {
  std::vector<Line> lines;
  for (const Drawn& d : drawn) {
    auto at = std::find_if(lines.begin(), lines.end(),
                           [&](const Line& l) { return std::fabs(l.y - d.y) < 0.01; });
    if (at == lines.end()) {
      lines.push_back(Line());
      at = lines.end() - 1;
      at->y = d.y;
    }
    at->chars.push_back(d);
  }
  for (Line& l : lines) {
    std::stable_sort(l.chars.begin(), l.chars.end(),
                     [](const Drawn& a, const Drawn& b) { return a.x < b.x; });
  }
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.y < b.y; });
  return lines;
}

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

TEST_F(EPubPageLayout, ListMarkersHangInOnePieceBesideTheFirstLineOfTheirItems) {
  std::vector<int> numbered;  // the item numbers found, in order
  std::vector<char> lettered;
  double itemLeft[2] = {-1, -1};  // the numbered list's, the lettered list's
  for (const std::vector<Drawn>& page : Pages(1)) {
    const std::vector<Line> lines = Lines(page);
    for (size_t l = 0; l < lines.size(); ++l) {
      const Line& line = lines[l];
      const std::wstring text = line.Text();
      const size_t first = line.FirstInk();
      if (first == line.chars.size()) continue;
      // An item's first line holds its marker and its text on one baseline: "N." or "a.",
      // then the item, whose lines all start at one edge.
      size_t item = line.Find(L"Item ");
      std::wstring marker;
      if (item != std::wstring::npos) {
        marker = text.substr(first, item - first);
        while (!marker.empty() && marker.back() == L' ') marker.pop_back();
        const int n = std::stoi(text.substr(item + 5));
        SCOPED_TRACE("item " + std::to_string(n));
        EXPECT_EQ(std::to_wstring(n) + L".", marker);
        numbered.push_back(n);
      } else if (text.size() > first + 2 && text[first] >= L'a' && text[first] <= L'c' &&
                 text[first + 1] == L'.') {
        marker = text.substr(first, 2);
        item = first + 2;
        while (item < text.size() && text[item] == L' ') ++item;
        lettered.push_back(static_cast<char>(text[first]));
      } else {
        continue;
      }
      SCOPED_TRACE(Narrow(text));
      ASSERT_LT(item, line.chars.size());
      const double x = line.chars[item].x;
      EXPECT_GE(line.chars[first].x, 0) << "the marker lies on the page";
      EXPECT_LT(line.chars[item - 1].x, x) << "the marker ends before its item's text";
      double& left = itemLeft[lettered.empty() ? 0 : 1];
      if (left < 0) left = x;
      EXPECT_NEAR(left, x, 0.01) << "every item's text starts at its list's edge";
      if (l + 1 < lines.size() && lines[l + 1].FirstInk() < lines[l + 1].chars.size()) {
        EXPECT_NEAR(x, lines[l + 1].chars[lines[l + 1].FirstInk()].x, 0.01)
            << "an item's first line takes no indent";
      }
    }
  }
  EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), numbered);
  EXPECT_EQ(std::vector<char>({'a', 'b', 'c'}), lettered);
}

TEST_F(EPubPageLayout, ASourceLineTheBookSetsRightKeepsItsPlaceInSmallCapitals) {
  const std::vector<std::vector<Drawn>> pages = Pages(2);
  ASSERT_FALSE(pages.empty());
  const std::vector<Line> lines = Lines(pages[0]);
  double right = 0, textSize = 0;
  const Line* source = nullptr;
  for (const Line& line : lines) {
    right = std::max(right, line.chars.back().x);
    std::wstring ink;
    for (const Drawn& d : line.chars) ink += d.text == L" " ? L"" : d.text;
    if (ink == L"MARYANNSOURCE") source = &line;
    else if (!line.chars.empty() && textSize == 0 && line.chars.front().size < 15)
      textSize = line.chars.front().size;
  }
  ASSERT_NE(nullptr, source) << "the source line in capitals";
  // Small capitals from text the book lowers: every letter at the small size.
  for (const Drawn& d : source->chars) {
    if (d.text == L" ") continue;
    EXPECT_LT(d.size, textSize) << Narrow(d.text);
  }
  // Set right: it ends where the words of the justified lines do (the blank that closes each
  // of those lines), within the width of its last letter.
  size_t last = source->chars.size() - 1;
  while (last > 0 && source->chars[last].text == L" ") --last;
  ASSERT_GT(last, 0u);
  const double letter = source->chars[last].x - source->chars[last - 1].x;
  EXPECT_LT(source->chars[last].x, right);
  EXPECT_GT(source->chars[last].x, right - 1.5 * letter);
}

TEST_F(EPubPageLayout, DashesStayInTheirWordsOnJustifiedLines) {
  const std::vector<std::vector<Drawn>> pages = Pages(2);
  ASSERT_FALSE(pages.empty());
  const std::vector<Line> lines = Lines(pages[0]);
  const Line* dashed = nullptr;
  double right = 0;
  for (const Line& line : lines) {
    right = std::max(right, line.chars.back().x);
    if (line.Find(L"long ago\u2014never") != std::wstring::npos) dashed = &line;
  }
  ASSERT_NE(nullptr, dashed);
  // The line is justified, but "ago—never" stays one word: "o" stands as far from the dash
  // as from "n" in "long".
  const size_t at = dashed->Find(L"long ago\u2014never");
  const std::vector<Drawn>& c = dashed->chars;
  const double o = c[at + 2].x - c[at + 1].x;
  EXPECT_NEAR(o, c[at + 8].x - c[at + 7].x, 0.01 * o) << Narrow(dashed->Text());
  EXPECT_NEAR(right, c.back().x, 0.01 * o) << "the line ends where the others do";
}

TEST_F(EPubPageLayout, AScriptAndAStyleSheetInTheBodyShowNoText) {
  std::wstring all;
  for (const std::vector<Drawn>& page : Pages(2)) {
    for (const Line& line : Lines(page)) all += line.Text() + L"\n";
  }
  EXPECT_NE(std::wstring::npos, all.find(L"After the script."));
  EXPECT_EQ(std::wstring::npos, all.find(L"pages + 1")) << Narrow(all);
  EXPECT_EQ(std::wstring::npos, all.find(L"color")) << Narrow(all);
}

TEST_F(EPubPageLayout, AHeadingTakesTheLineHeightItsParentDeclaresAsALength) {
  // The heading is twice the paragraph's size under a parent's line height of 1.5em: that is
  // 0.75 of the heading's size, so its lines stand no further apart for their size than the
  // paragraph's (set at the reader's line height of 1).
  const std::vector<std::vector<Drawn>> pages = Pages(3);
  ASSERT_FALSE(pages.empty());
  std::vector<const Line*> heading, text;
  const std::vector<Line> lines = Lines(pages[0]);
  for (const Line& line : lines) {
    if (line.chars.empty()) continue;
    (line.chars.front().size > 15 ? heading : text).push_back(&line);
  }
  ASSERT_GE(heading.size(), 2u);
  ASSERT_GE(text.size(), 2u);
  const double headingPitch = (heading[1]->y - heading[0]->y) / heading[0]->chars[0].size;
  const double textPitch = (text[1]->y - text[0]->y) / text[0]->chars[0].size;
  EXPECT_LT(headingPitch, 1.1 * textPitch);
}

TEST_F(EPubPageLayout, EastAsianTextTakesTheFaceOfItsLanguage) {
  // The book names no face; the kit's bundle holds one for each language (setup installs
  // them).
  struct Case {
    const char* name;
    int chapter;
    const wchar_t* face;
  };
  const Case kCases[] = {
      {"Japanese", 4, L"IPAGothic"},
      {"Simplified Chinese: the settings' Chinese face", 5, L"DefaultGBKFontName"},
      {"Traditional Chinese", 6, L"AR PL UMing TW"},
      {"Korean", 7, L"NanumGothic"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int seen = 0;
    for (const std::vector<Drawn>& page : Pages(c.chapter)) {
      for (const Drawn& d : page) {
        if (d.text.empty() || d.text[0] < 0x1100) continue;
        ++seen;
        EXPECT_EQ(std::wstring(c.face), d.face) << Narrow(d.face);
      }
    }
    EXPECT_GT(seen, 10);
  }
}

// The lines of each paragraph of a page that opens with one of the names, by that name.
std::map<std::wstring, std::vector<Line>> Paragraphs(const std::vector<Line>& lines,
                                                     const std::vector<std::wstring>& names) {
  std::map<std::wstring, std::vector<Line>> out;
  std::wstring current;
  for (const Line& line : lines) {
    const std::wstring text = line.Text().substr(line.FirstInk());
    const std::wstring first = text.substr(0, text.find(L' '));
    if (std::find(names.begin(), names.end(), first) != names.end()) current = first;
    if (!current.empty()) out[current].push_back(line);
  }
  return out;
}

TEST_F(EPubPageLayout, TheReadersSettingsYieldToWhatTheBookDeclaresImportant) {
  // The reader sets text blue, justified and indented 2 em, at a line height of 1, with half a
  // line between paragraphs. Each chapter's first paragraph declares one value against that,
  // the second the same value important, over a rule more specific and (alignment) a style
  // attribute.
  QXKSettingData::change([](QXKSettingValues& v) { v.textColor = qx::ui::Color::blue(); });
  using Paragraph = std::vector<Line>;
  struct Case {
    const char* name;  // the chapter's class
    int chapter;
    // Of a paragraph of the page; lengths in font sizes.
    std::function<double(const Paragraph& p, const std::vector<Line>& page, double size)> measure;
    double reader[2], book[2];  // the ranges the measure falls in under each one's value
  };
  auto pitch = [](const Paragraph& p) { return p[1].y - p[0].y; };
  const Case kCases[] = {
      {"align", 8,  // how far short of the right edge a line other than the last ends
       [](const Paragraph& p, const std::vector<Line>& page, double size) {
         double right = 0, most = 0;
         for (const Line& line : page) right = std::max(right, line.chars.back().x);
         for (size_t i = 0; i + 1 < p.size(); ++i)
           most = std::max(most, right - p[i].chars.back().x);
         return most / size;
       },
       {0, 0.5}, {2, 1e9}},
      {"indent", 9,  // of the first line beyond the second
       [](const Paragraph& p, const std::vector<Line>&, double size) {
         return (p[0].chars[p[0].FirstInk()].x - p[1].chars[p[1].FirstInk()].x) / size;
       },
       {1.5, 2.5}, {-0.01, 0.01}},
      {"height", 10,  // line pitch: the line height times the face's height, 8/7 of its size
       [&](const Paragraph& p, const std::vector<Line>&, double size) { return pitch(p) / size; },
       {1.0, 1.3}, {2.6, 3.1}},
      {"gap", 11,  // above the first line, beyond a line pitch
       [&](const Paragraph& p, const std::vector<Line>& page, double size) {
         for (size_t i = 1; i < page.size(); ++i) {
           if (page[i].y == p.front().y) return (page[i].y - page[i - 1].y - pitch(p)) / size;
         }
         return 0.0;
       },
       {0.3, 0.7}, {3.8, 4.2}},
      {"ink", 12,  // 0xRRGGBB
       [](const Paragraph& p, const std::vector<Line>&, double) {
         return static_cast<double>(p[0].chars[p[0].FirstInk()].color);
       },
       {0x0000FF, 0x0000FF}, {0xC00000, 0xC00000}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring name(c.name, c.name + std::strlen(c.name));
    const std::vector<std::vector<Drawn>> pages = Pages(c.chapter);
    ASSERT_FALSE(pages.empty());
    const std::vector<Line> lines = Lines(pages[0]);
    std::map<std::wstring, Paragraph> paragraphs = Paragraphs(lines, {name, L"kept-" + name});
    const Paragraph& normal = paragraphs[name];
    const Paragraph& kept = paragraphs[L"kept-" + name];
    ASSERT_GE(normal.size(), 2u);
    ASSERT_GE(kept.size(), 2u);
    // The text's size in page units, as positions are.
    const double size = normal[0].chars[0].size * 25.4 / 72 /
                        epub_test::BookOf(engine_.get())->GetXEKPageUnit();
    const double n = c.measure(normal, lines, size), k = c.measure(kept, lines, size);
    EXPECT_GE(n, c.reader[0]) << "declared normally: the reader's";
    EXPECT_LE(n, c.reader[1]) << "declared normally: the reader's";
    EXPECT_GE(k, c.book[0]) << "declared important: the book's";
    EXPECT_LE(k, c.book[1]) << "declared important: the book's";
  }
}

TEST_F(EPubPageLayout, ABareNumberLineHeightMultipliesTheSizeOfEachElement) {
  // Two headings twice the text's size: under a line height of 1, and of a bare 1.6 that the
  // heading inherits as the number, not as the length it is on its parent.
  const std::vector<std::vector<Drawn>> pages = Pages(13);
  ASSERT_FALSE(pages.empty());
  std::map<std::wstring, std::vector<Line>> headings =
      Paragraphs(Lines(pages[0]), {L"One", L"Number"});
  const std::vector<Line>& one = headings[L"One"];
  const std::vector<Line>& number = headings[L"Number"];
  ASSERT_GE(one.size(), 2u);
  ASSERT_GE(number.size(), 2u);
  const double ratio = (number[1].y - number[0].y) / (one[1].y - one[0].y);
  EXPECT_NEAR(1.6, ratio, 0.05);
}

}  // namespace
