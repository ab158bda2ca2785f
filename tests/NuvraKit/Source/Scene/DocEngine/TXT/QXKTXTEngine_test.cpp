// The text engine over generated books: encoding detection, block reading forward and
// backward, undecodable lines and the offset mappings that step over them, the block size by
// device, first pages alike in every encoding, and opening through the kit's factory.
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/TXT/txttest.h"

namespace {

using txt_test::Book;

// Opens generated text files and checks what the engine reports against the raw bytes on disk.
// Most tests walk a table of cases. A block read takes its offset by pointer and moves it, forward
// past the block or back to the block's start, so each check uses a fresh variable. Page checks go
// on to lay out a 320 by 480 page and compare its text or pixels. Bytes supplies the undecoded
// file, so that offsets can be matched to real delimiters and dropped lines.
class TXTEngine : public txt_test::PhoneTest {
 protected:
  std::string Bytes(const std::string& name) { return qx::test::ReadFile(Book(name)); }
};

TEST_F(TXTEngine, DetectsEncodingFromMarksAndProbe) {
  struct Case {
    const char* name;
    const char* file;
    int coding;
    int start;
    const wchar_t* firstText;  // null: no block at the text start
  };
  // The two cases with a stray byte expect different codings although they differ only in how many
  // UTF-8 bytes come first, 40 or 30, so together they hold the detection threshold from both
  // sides. Start is 0 wherever no whole mark was recognised, as with EF BB lacking its BF.
  const Case kCases[] = {
      {"mark FF FE alone", "probe-fffe.txt", QXKTXTCodingUTF16LE, 2, nullptr},
      {"EF BB without BF", "probe-efbb41.txt", QXKTXTCodingGB18030, 0, nullptr},
      {"60 ASCII bytes", "probe-ascii60.txt", QXKTXTCodingGB18030, 0, nullptr},
      {"40 UTF-8 bytes and a stray byte", "probe-utf8-40.txt", QXKTXTCodingUTF8, 0, nullptr},
      {"30 UTF-8 bytes and a stray byte", "probe-utf8-30.txt", QXKTXTCodingGB18030, 0, nullptr},
      {"one byte shows its character", "probe-one.txt", QXKTXTCodingTiny, 0, L"A"},
      {"empty file", "probe-empty.txt", QXKTXTCodingTiny, 0, nullptr},
      {"UTF-8 without mark", "novel-utf8.txt", QXKTXTCodingUTF8, 0, nullptr},
      {"UTF-8 with mark", "novel-utf8bom.txt", QXKTXTCodingUTF8Mark, 3, nullptr},
      {"GBK", "novel-gbk.txt", QXKTXTCodingGB18030, 0, nullptr},
      {"GB 18030", "novel-gb18030.txt", QXKTXTCodingGB18030, 0, nullptr},
      {"UTF-16LE", "novel-utf16le.txt", QXKTXTCodingUTF16LE, 2, nullptr},
      {"UTF-16BE", "novel-utf16be.txt", QXKTXTCodingUTF16BE, 2, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto engine = txt_test::Open(Book(c.file));
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ(c.coding, engine->textCoding());
    EXPECT_EQ(c.start, engine->fileStartPos());
    // Reading starts at the text start rather than at 0; the call moves this variable, so
    // fileStartPos is compared before it.
    int offset = engine->fileStartPos();
    auto text = engine->readNextBlockData(&offset);
    if (std::string(c.file) == "probe-fffe.txt") {
      EXPECT_FALSE(text.has_value()) << "a mark alone holds no text";
    }
    // Only a case with firstText has its decoded text and page content compared. For the other
    // rows the coding and the start are what counts, apart from the mark-only file above.
    if (c.firstText) {
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(std::wstring(c.firstText), *text);
      auto page = txt_test::PageAt(engine.get(), 0, 320, 480);
      ASSERT_NE(nullptr, page);
      EXPECT_EQ(std::wstring(c.firstText), page->pageTextData->pageContent);
    }
  }
}

TEST_F(TXTEngine, FirstPageLooksTheSameInEveryEncoding) {
  // One novel in five encodings, marks included: the mark is never text, so the first pages
  // hold the same characters and equal pixels.
  struct Case {
    const char* name;
    const char* file;
  };
  const Case kCases[] = {
      {"UTF-8 with mark", "novel-utf8bom.txt"},
      {"GB 18030", "novel-gb18030.txt"},
      {"UTF-16LE", "novel-utf16le.txt"},
      {"UTF-16BE", "novel-utf16be.txt"},
  };
  // Returns null when the book does not open or the page has no laid-out text, so the caller's
  // null check covers every step. The text goes out through content before the image is made.
  auto firstPage = [](const std::string& file, std::wstring* content, int* w, int* h) {
    auto engine = txt_test::Open(Book(file));
    if (!engine) return std::unique_ptr<uint8_t[]>();
    auto page = txt_test::PageAt(engine.get(), 0, 320, 480);
    if (!page || !page->pageTextData) return std::unique_ptr<uint8_t[]>();
    *content = page->pageTextData->pageContent;
    return engine->getPageImageBytes(*page, w, h);
  };
  std::wstring plainText;
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> plain = firstPage("novel-utf8.txt", &plainText, &w, &h);
  ASSERT_NE(nullptr, plain);
  // Two empty pages would compare equal, so the reference must hold text before the encodings are
  // measured against it.
  ASSERT_FALSE(plainText.empty());
  // Four bytes per pixel. This is the reference image's length, and the comparison below reads
  // that many bytes from both buffers.
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::wstring text;
    int cw = 0, ch = 0;
    std::unique_ptr<uint8_t[]> px = firstPage(c.file, &text, &cw, &ch);
    ASSERT_NE(nullptr, px);
    ASSERT_FALSE(text.empty());
    // Looks for the byte-order mark itself, so a mark leaking into the text is told apart from
    // other differences found by the next comparison.
    EXPECT_NE(L'\uFEFF', text[0]);
    EXPECT_EQ(plainText, text);
    // Sizes must agree before the memcmp, which would otherwise read past the end of a smaller
    // image.
    ASSERT_EQ(w, cw);
    ASSERT_EQ(h, ch);
    EXPECT_EQ(0, std::memcmp(plain.get(), px.get(), bytes));
  }
}

TEST_F(TXTEngine, ProbeTestsCountSequences) {
  // Takes ints because a value such as 0xC3 does not fit a signed char, and a braced list would
  // reject the narrowing.
  auto bytes = [](std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
  };
  struct Case {
    const char* name;
    std::string probe;
    bool strict;
    bool share;
  };
  // The two probes are expected to differ. E4 B8 at the end is a lead byte wanting two followers
  // with only one left: the strict test accepts the cut, since a probe may end inside a character,
  // while the share test does not. Pure ASCII and empty input fail both, as neither holds a
  // multi-byte sequence.
  const Case kCases[] = {
      {"plain ASCII", "hello world", false, false},
      {"two-byte sequence", bytes({'a', 0xC3, 0xA9}), true, true},
      {"continuation out of place", bytes({'a', 0x80, 'b'}), false, false},
      {"bad follower", bytes({0xE4, 0x41, 0x42}), false, false},
      {"cut at the end", bytes({'a', 0xE4, 0xB8}), true, false},
      {"four-byte sequence", bytes({0xF0, 0x9D, 0x94, 0xB8}), true, false},
      {"empty", "", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* p = reinterpret_cast<const uint8_t*>(c.probe.data());
    const int n = static_cast<int>(c.probe.size());
    EXPECT_EQ(c.strict, QXKTXTEncoding::isTextUTF8NoBom(p, n));
    EXPECT_EQ(c.share, QXKTXTEncoding::UTF8Probability(p, n));
  }
}

TEST_F(TXTEngine, FontSizeAndBlockSizeFollowTheDevice) {
  struct Case {
    const char* name;
    bool tablet;
    double scale;
    double fontSize;
    int block;
  };
  // The sizes follow 19.2 x screen scale x flow scale. A phone at scale 2 gives 19.2 x 2 x 1 =
  // 38.4, a tablet at scale 2 gives 19.2 x 2 x 1.25 = 48. The block size changes with the device
  // but not with the screen scale.
  const Case kCases[] = {
      {"tablet at scale 2", true, 2, 48, 2500},
      {"tablet at scale 1", true, 1, 24, 2500},
      {"phone at scale 2", false, 2, 38.4, 2000},
      {"phone at scale 1", false, 1, 19.2, 2000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The device is chosen before the engine is constructed, so that construction and opening both
    // see the right screen.
    if (c.tablet) qx::ui::Screen::useTablet(c.scale);
    else qx::ui::Screen::usePhone(true, c.scale);
    QXKTXTEngine engine;
    ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(Book("novel-utf8.txt")));
    EXPECT_FLOAT_EQ(c.tablet ? 1.25f : 1.0f, engine.flow()->dScale());
    EXPECT_NEAR(c.fontSize, engine.fontSize(), 1e-9);
    EXPECT_EQ(c.block, engine.pageBlockSize());
    EXPECT_EQ(c.tablet ? 200 : 100, engine.pageLineSize());
  }
}

// The kit's Chinese face (the one text books and Chinese EPUB text are set in) sets the
// punctuation of simplified Chinese as it is set there: comma, enumeration comma and full
// stop low in the left half of their cells, not centred as traditional Chinese sets them.
TEST_F(TXTEngine, TheChineseFaceSetsSimplifiedPunctuation) {
  const std::string path = QXKSettingData::sharedSetting()->defaultGBFontFilePath;
  ASSERT_FALSE(path.empty());
  FT_Library lib = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&lib));
  FT_Face face = nullptr;
  ASSERT_EQ(0, FT_New_Face(lib, path.c_str(), 0, &face)) << path;
  // A width of 0 means the same as the height, so the em is 100 pixels both ways.
  ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, 0, 100));
  for (unsigned long c : {0xFF0Cul, 0x3001ul, 0x3002ul}) {
    SCOPED_TRACE(c);
    // Hinting could move the outline to the pixel grid and shift the edges measured here.
    ASSERT_EQ(0, FT_Load_Char(face, c, FT_LOAD_NO_HINTING));
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    ASSERT_GT(m.horiAdvance, 0);
    // Left bearing plus width is the right edge of the ink. Metrics are in 1/64 pixel, but only
    // ratios matter: with an advance of 6400 units the ink must end before 3200, and by the next
    // check its top must stay below 2133 above the baseline.
    EXPECT_LT(m.horiBearingX + m.width, m.horiAdvance / 2) << "ink reaches the cell's right half";
    EXPECT_LT(m.horiBearingY, m.horiAdvance / 3) << "ink stands high in the cell";
  }
  // The face goes first, because closing the library also destroys the faces it still owns.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

TEST_F(TXTEngine, FontSizeSnapsToItsSteps) {
  QXKTXTEngine engine;
  EXPECT_EQ(29u, engine.scaleArray().size());
  struct Case {
    const char* name;
    double before;
    int v;
    double after;
  };
  // In each row v is the whole part of the size set before, yet 30.5 must survive being passed as
  // 30. 43 lies 1 from step 42 and 3 from step 46, so it drops; 25 lies 1 from both 24 and 26, so
  // it rises. Sizes beyond the ends are left alone, not pulled to the nearest step.
  const Case kCases[] = {
      {"a step stays", 30.5, 30, 30.5},   {"between 24 and 26, tie goes up", 25, 25, 26},
      {"nearer the lower step", 43, 43, 42}, {"nearer the upper step", 45, 45, 46},
      {"above 71 untouched", 80, 80, 80},  {"below 13 untouched", 12.5, 12, 12.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    engine.setFontSize(c.before);
    engine.getCurrentReflowScale(c.v);
    EXPECT_DOUBLE_EQ(c.after, engine.fontSize());
  }
}

TEST_F(TXTEngine, TextScaleBecomesAFontSizeWithinLimits) {
  // Phone at scale 2: base 38.4 pixels, limits 24 and 144.
  struct Case {
    const char* name;
    float flowScale;
    double fontSize;
    double newScale;
    int block;
  };
  // Worked through: 0.5 x 38.4 = 19.2 is raised to 24, and 24 / 38.4 = 0.625 becomes the new
  // scale. 4.0 x 38.4 = 153.6 is cut to 144, giving 3.75. 1.3 x 38.4 = 49.92 snaps to 50. Larger
  // type fills a page with fewer characters, so the block shrinks from 3000 to 1500.
  const Case kCases[] = {
      {"below the smallest", 0.5f, 24, 0.625, 3000},
      {"above the largest", 4.0f, 144, 3.75, 1500},
      {"on a step", 1.0f, 38.4, 1.0, 2000},
      {"snapped to the nearer step", 1.3f, 50, 50 / 38.4, 1500},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto engine = txt_test::Open(Book("novel-utf8.txt"));
    ASSERT_NE(nullptr, engine);
    engine->flow()->setDScale(c.flowScale);
    // Turns the scale just set into a font size, then writes the scale that matches the adjusted
    // size back to the flow. That is why both are checked, and why the order of these two calls
    // matters.
    engine->updateBookSettings();
    EXPECT_NEAR(c.fontSize, engine->fontSize(), 1e-6);
    EXPECT_NEAR(c.newScale, engine->flow()->dScale(), 1e-6);
    EXPECT_EQ(c.block, engine->pageBlockSize());
  }
}

TEST_F(TXTEngine, ForwardBlocksEndAfterADelimiter) {
  struct Case {
    const char* name;
    const char* file;
    bool extended;
  };
  const Case kCases[] = {
      {"GB 18030", "novel-gb18030.txt", true},
      {"UTF-8", "novel-utf8.txt", true},
      {"GBK", "novel-gbk.txt", true},
      {"UTF-16LE", "novel-utf16le.txt", false},
      {"UTF-16BE", "novel-utf16be.txt", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto engine = txt_test::Open(Book(c.file));
    ASSERT_NE(nullptr, engine);
    const std::string bytes = Bytes(c.file);
    // Starts inside the file at several places, including inside words and characters' runs.
    for (int start : {engine->fileStartPos(), 1000, 4001, 7000}) {
      int offset = start;
      auto text = engine->readNextBlockData(&offset);
      ASSERT_TRUE(text.has_value());
      EXPECT_FALSE(text->empty());
      // UTF-16 blocks are exactly one block size long and are not stretched to a delimiter. This
      // holds even from 4001, an odd offset that falls inside a code unit, since the text starts
      // at 2.
      if (!c.extended) {
        EXPECT_EQ(start + engine->pageBlockSize(), offset);
        continue;
      }
      ASSERT_GE(offset - start, engine->pageBlockSize());
      ASSERT_LE(offset, static_cast<int>(bytes.size()));
      // The returned offset is one past the delimiter. With a start of 1000 and a block size of
      // 2000 the search begins at byte 3000; a first delimiter at 3010 gives an offset of 3011,
      // and the tail checked below is the 10 bytes from 3000 to 3009.
      const char last = bytes[static_cast<size_t>(offset - 1)];
      EXPECT_TRUE(last == ' ' || last == '\t' || last == '\n' || last == '\r') << offset;
      // Nothing before the delimiter was one: the block stops at the first one.
      const std::string tail = bytes.substr(static_cast<size_t>(start + engine->pageBlockSize()),
                                            static_cast<size_t>(offset - 1 - start -
                                                                engine->pageBlockSize()));
      EXPECT_EQ(QXKTXTEngine::kNotFound, QXKTXTEngine::findDelimiterIndex(tail));
    }
    int end = static_cast<int>(bytes.size());
    // Starting at the end of the file yields no block rather than an empty string.
    EXPECT_FALSE(engine->readNextBlockData(&end).has_value());
  }
}

TEST_F(TXTEngine, BackwardBlocksStayAfterTheTextStart) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case kCases[] = {
      {"UTF-16LE", "novel-utf16le.txt"},
      {"UTF-8 with mark", "novel-utf8bom.txt"},
      {"GB 18030", "novel-gb18030.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto engine = txt_test::Open(Book(c.file));
    ASSERT_NE(nullptr, engine);
    const int fs = engine->fileStartPos();
    // Only 100 bytes precede this point, less than a block, so the read has to stop at the text
    // start and must not take in the mark.
    int near = fs + 100;
    ASSERT_TRUE(engine->readPreBlockData(&near).has_value());
    EXPECT_EQ(fs, near);
    int at = fs;
    EXPECT_FALSE(engine->readPreBlockData(&at).has_value());
    // From further in, the block starts just after a delimiter and never before the text.
    const std::string bytes = Bytes(c.file);
    for (int from : {5000, 9000, 12000}) {
      int start = from;
      auto text = engine->readPreBlockData(&start);
      ASSERT_TRUE(text.has_value());
      EXPECT_GE(start, fs);
      EXPECT_LT(start, from);
      if (engine->stringEncoding() == QXKTXTStringUTF16) {
        // An odd distance would split a code unit and garble the whole block; the starting points
        // are even and so is the text start.
        EXPECT_EQ(0, (from - start) % 2);
      } else if (start > fs) {
        // A block that begins at the text start is exempt, because no delimiter has to stand
        // before it.
        const char before = bytes[static_cast<size_t>(start - 1)];
        EXPECT_TRUE(before == ' ' || before == '\t' || before == '\n' || before == '\r');
      }
    }
  }
}

TEST_F(TXTEngine, UndecodableLinesAreSkippedAndRecordedOnce) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case kCases[] = {{"UTF-8", "dirty-utf8.txt"}, {"GB 18030", "dirty-gb18030.txt"}};
  // Eleven bytes including the line feed. FF is not valid in UTF-8 or in GB 18030, so the same
  // line is undecodable in both files.
  const std::string bad = "\xff\xfe\xff bad \x80\xff\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto engine = txt_test::Open(Book(c.file));
    ASSERT_NE(nullptr, engine);
    const std::string bytes = Bytes(c.file);
    const int badAt = static_cast<int>(bytes.find(bad));
    ASSERT_GT(badAt, 0);
    // The same block is read three times: each read must drop the line again, while the record of
    // dropped lines must not grow.
    for (int round = 0; round < 3; ++round) {
      int offset = 0;
      auto text = engine->readNextBlockData(&offset);
      ASSERT_TRUE(text.has_value());
      EXPECT_NE(std::wstring::npos, text->find(L"第一行文字在这里。\n"));
      EXPECT_NE(std::wstring::npos, text->find(L"第三行文字在这里。\n"));
      EXPECT_EQ(std::wstring::npos, text->find(L"bad"));
    }
    auto dirty = engine->dirtyLines();
    ASSERT_EQ(1u, dirty.size());
    EXPECT_EQ(badAt, dirty[0].offset);
    EXPECT_EQ(static_cast<int>(bad.size()), dirty[0].length);

    // Decoded lengths map to file offsets around the dropped line.
    const int badEnd = badAt + static_cast<int>(bad.size());
    const int fs = engine->fileStartPos();
    // A block asked for at offset 0 begins after the byte-order mark, so lengths of its text
    // count from the mark's end.
    struct Map {
      const char* name;
      bool forward;
      int from, length, to;
    };
    // With badAt 100 the line ends at 111. Going back 5 from 114 uses 3 bytes to reach 111, jumps
    // to 100 and uses the last 2 to land on 98. Going forward, a length that just reaches 100
    // already lands on 111, so no result points into the dropped line. Going back too far stops at
    // the text start.
    const Map kMaps[] = {
        {"before the line", true, fs, badAt - fs - 1, badAt - 1},
        {"up to the line", true, fs, badAt - fs, badEnd},
        {"past the line", true, fs, badAt - fs + 4, badEnd + 4},
        {"nothing", true, fs, 0, fs},
        {"from the file's start", true, 0, badAt - fs, badEnd},
        {"nothing from the file's start", true, 0, 0, fs},
        {"back over the line", false, badEnd + 3, 5, badAt - 2},
        {"back to the line's end", false, badEnd + 3, 2, badEnd + 1},
        {"back beyond the text", false, badEnd + 3, badAt + 3, fs},
    };
    for (const Map& m : kMaps) {
      SCOPED_TRACE(m.name);
      EXPECT_EQ(m.to, m.forward ? engine->skipToNextValidOffsetFrom(m.from, m.length)
                                : engine->skipToPrevValidOffsetFrom(m.from, m.length));
    }
  }
}

TEST_F(TXTEngine, ByteSearchesAndParagraphStarts) {
  struct Case {
    const char* name;
    std::string bytes;
    int delimiter, reverseDelimiter, lineBreak, reverseLineBreak;
  };
  // The forward delimiter search gives the delimiter's own index, the reverse one the index just
  // after the last delimiter: in "ab\r\ncd" 2 and 4. Both line break searches give the final byte
  // of the break, so a CR LF pair yields the LF at 3 and a lone CR yields itself.
  const Case kCases[] = {
      {"none", "abc", QXKTXTEngine::kNotFound, QXKTXTEngine::kNotFound, QXKTXTEngine::kNotFound,
       QXKTXTEngine::kNotFound},
      {"CR LF", "ab\r\ncd", 2, 4, 3, 3},
      {"CR alone", "ab\rcd e", 2, 6, 2, 2},
      {"tab and space", "a\tb c", 1, 4, QXKTXTEngine::kNotFound, QXKTXTEngine::kNotFound},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.delimiter, QXKTXTEngine::findDelimiterIndex(c.bytes));
    EXPECT_EQ(c.reverseDelimiter, QXKTXTEngine::reversefindDelimiterIndex(c.bytes));
    EXPECT_EQ(c.lineBreak, QXKTXTEngine::findFirstLineBreak(c.bytes));
    EXPECT_EQ(c.reverseLineBreak, QXKTXTEngine::reverseFindFirstLineBreak(c.bytes));
  }
  auto engine = txt_test::Open(Book("novel-utf8.txt"));
  ASSERT_NE(nullptr, engine);
  const std::string bytes = Bytes("novel-utf8.txt");
  const int crlf = static_cast<int>(bytes.find("\r\n"));
  EXPECT_TRUE(engine->isNewParagraph(0));
  EXPECT_TRUE(engine->isNewParagraph(crlf + 2));
  // The CR still belongs to the line it ends; a paragraph starts only after the whole pair, at
  // crlf + 2.
  EXPECT_FALSE(engine->isNewParagraph(crlf));
  EXPECT_EQ(crlf + 1, engine->findNextLineBreak(3));
  EXPECT_EQ(crlf + 1, engine->findPrevLineBreak(crlf + 5));
  int at = crlf;
  // Moves the offset in place over both bytes of the pair, so reading resumes on the first byte of
  // the next line.
  engine->ignoreInvalidChar(&at);
  EXPECT_EQ(crlf + 2, at);
}

TEST_F(TXTEngine, RefusesWhatItCannotRead) {
  qx::test::TempDir dir;
  // A sparse file just past the 32-bit offsets.
  const std::string huge = dir / "huge.txt";
  int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // 0x80000000 is one more than the largest 32-bit int, and the engine's offsets are ints.
  // Extending the file this way sets its length without writing 2 GB of data.
  ASSERT_EQ(0, ftruncate(fd, 0x80000000LL));
  ::close(fd);
  struct Case {
    const char* name;
    std::string path;
  };
  const Case kCases[] = {
      {"above 2 GB", huge},
      {"missing", dir / "missing.txt"},
      {"a folder", dir.path()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKTXTEngine engine;
    EXPECT_EQ(QXKOpenFailed, engine.openBookfromPath(c.path));
    // A failed open must leave no document behind, whichever way it failed.
    EXPECT_FALSE(engine.hasOpenedDoc());
  }
}

TEST_F(TXTEngine, FactoryMakesTheTextEngine) {
  std::unique_ptr<QXKDocEngine> engine = QXKDocEngine::createEngineWithType(QXKDocTXT);
  ASSERT_NE(nullptr, engine);
  // The factory returns the base type, so the cast is what proves which engine was made.
  ASSERT_NE(nullptr, dynamic_cast<QXKTXTEngine*>(engine.get()));
  EXPECT_EQ(QXKOpenOK, engine->openBookfromPath(Book("novel-gbk.txt")));
  EXPECT_TRUE(engine->hasReflowStrategy());
  EXPECT_FALSE(engine->hasFixedStrategy());
  QXKDictionary info;
  engine->getDocInfo(&info);
  // The "number" entry is the file's size in bytes, not a count of characters or pages.
  EXPECT_EQ(static_cast<long long>(Bytes("novel-gbk.txt").size()), info["number"].integer());
  EXPECT_EQ("", info["title"].string());
  EXPECT_TRUE(engine->closeBook());
}

}  // namespace
