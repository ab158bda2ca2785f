// Book records: the format a path gives, filling a full record from another, and a
// downloaded book hearing only its own file's progress notices.
#include "iphone/Nuvra/Classes/Database/BookInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "tests/support/testenv.h"

namespace {

TEST(BookInfoTest, FormatFromThePathsExtension) {
  struct Case {
    const char* name;
    const char* path;
    std::optional<std::string> format;
  };
  // Only the last path component counts and letter case doesn't matter. A name that begins with
  // its only dot, such as ".pdf", has no extension, and a dot in a folder name gives none to the
  // file inside.
  const Case kCases[] = {
      {"PDF in capitals", "/d/X.PDF", std::string("PDF")},
      {"ktvf", "/d/a.ktvf", std::string("KTVF")},
      {"txt", "/d/a.TxT", std::string("TXT")},
      {"epub", "a.epub", std::string("EPUB")},
      {"other extension", "/d/a.doc", std::nullopt},
      {"no extension", "/d/pdf", std::nullopt},
      {"dot in a folder only", "/d.pdf/a", std::nullopt},
      {"hidden file", "/d/.pdf", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.format, BookBaseFullInfo(c.path).format());
  }
}

TEST(BookInfoTest, SetBookInfo) {
  qx::test::TempDir dir;
  const std::string existing = dir.path() + "/book.epub";
  ASSERT_TRUE(qx::test::WriteFile(existing, std::string(1234, 'x')));
  // A book past 4 GiB: a sparse file, so it costs no disk.
  const std::string large = dir.path() + "/large.pdf";
  // Too large for 32 bits, so a size read or kept in a narrower type would not match.
  const long long kLarge = 5000000000LL;
  ASSERT_TRUE(qx::test::WriteFile(large, ""));
  ASSERT_EQ(0, ::truncate(large.c_str(), kLarge));
  struct Case {
    const char* name;
    std::string path;  // "" for a source without a path
    int classifier;
    bool downloaded;
    long long expectSize;  // the target starts with 7
    bool expectDate;
    std::optional<std::string> expectIdentifier;  // the target starts with "old"
  };
  const Case kCases[] = {
      {"existing file", existing, 2, true, 1234, true, std::string("new-id")},
      {"missing file", dir.path() + "/gone.pdf", 3, true, 7, false, std::string("new-id")},
      {"local book keeps identifier", existing, 0, true, 1234, true, std::string("old")},
      {"plain source", existing, 2, false, 1234, true, std::string("old")},
      {"file past 4 GiB", large, 2, true, kLarge, true, std::string("new-id")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<BookInfo> source;
    // The identifier is taken over only from a downloaded record whose classifier isn't 0. The
    // third case fails the second condition and the fourth the first, so both keep "old".
    if (c.downloaded) {
      auto d = std::make_unique<BookInfoDownloaded>(c.path);
      d->setIdentifier(std::string("new-id"));
      source = std::move(d);
    } else {
      source = std::make_unique<BookInfo>(c.path);
    }
    source->setClassifier(c.classifier);
    source->setOrder(4);
    source->setTitle(std::string("标题"));
    source->setTotalNo(9);
    BookBaseFullInfo target;
    target.setFileSize(7);
    target.setGroupID(3);
    target.setIdentifier(std::string("old"));
    target.setAuthor(std::string("kept"));
    target.setBookInfo(source.get());
    EXPECT_EQ(c.path, target.path().value_or(""));
    EXPECT_EQ(BookBaseFullInfo::formatOfPath(c.path), target.format());
    // Size and date are read from the file itself. When it is missing the target keeps its 7 and
    // gets no date, while the other fields are still copied.
    EXPECT_EQ(c.expectSize, target.fileSize());
    EXPECT_EQ(c.expectDate, target.date().has_value());
    EXPECT_EQ(c.expectIdentifier, target.identifier());
    // The source never set a category, and its 0 replaces the target's 3. A missing author, by
    // contrast, leaves the target's author in place.
    EXPECT_EQ(0, target.groupID());
    EXPECT_EQ(4, target.order());
    EXPECT_EQ(c.classifier, target.classifier());
    EXPECT_EQ("标题", target.title().value_or(""));
    EXPECT_EQ("kept", target.author().value_or(""));  // the source has none
    EXPECT_EQ(9, target.totalNo().value_or(-1));
  }
  BookBaseFullInfo untouched;
  untouched.setFileSize(7);
  BookInfo pathless;
  pathless.setTitle(std::string("t"));
  // Without a path nothing is taken over, not even the title, and a null source is ignored in the
  // same way.
  untouched.setBookInfo(&pathless);
  untouched.setBookInfo(nullptr);
  EXPECT_EQ(7, untouched.fileSize());
  EXPECT_FALSE(untouched.title());
}

TEST(BookInfoTest, ProgressNoticesNamedAfterTheFile) {
  BookInfoDownloaded book("/d/books/1234.pdf");
  // Starting at -1 tells a callback that never ran from one that reported 0.
  float seen = -1;
  int observer = 0;
  // The address of the local variable only serves as the key of the registration.
  book.setObserver(&observer, [&](float v) { seen = v; });
  qx::NotificationCenter::Default().Post("other", nullptr, {{"object", "0.9"}});
  EXPECT_EQ(0.0f, book.progress());
  EXPECT_EQ(-1.0f, seen);
  // The name is the file's own name without folder and extension, and the progress arrives as text
  // that is turned into a float. The record is updated and the observer told in the same Post.
  qx::NotificationCenter::Default().Post("1234", nullptr, {{"object", "0.5"}});
  EXPECT_EQ(0.5f, book.progress());
  EXPECT_EQ(0.5f, seen);
}

TEST(BookInfoTest, AGoneRecordHearsNothing) {
  // The record lives only inside these braces. The count is compared with the earlier value, not
  // with zero, because others may be listening too.
  size_t before = qx::NotificationCenter::Default().ObserverCount();
  { BookInfoDownloaded book("/d/books/gone.pdf"); }
  EXPECT_EQ(before, qx::NotificationCenter::Default().ObserverCount());
  // If the destroyed record were still registered, this Post would call into freed stack memory.
  qx::NotificationCenter::Default().Post("gone", nullptr, {{"object", "0.5"}});
}

}  // namespace
