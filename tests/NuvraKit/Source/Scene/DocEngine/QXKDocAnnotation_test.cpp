// The base holder's bookmark file: one per full path, every change written, a page's
// bookmarks removed together, and a damaged file read as none.
#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"

namespace {

// Find is dereferenced unchecked, so each bookmark passed in must carry a pageNo entry.
std::vector<long long> Pages(const std::vector<QXKDocAnnotation::Bookmark>& list) {
  std::vector<long long> out;
  for (auto& b : list) out.push_back(b.Find("pageNo")->integer);
  return out;
}

// The two paths share their last component and differ only in the folder, so a bookmark file named
// after the book alone would mix them up.
TEST(QXKDocAnnotation, TwoBooksOfOneNameKeepTheirOwnBookmarks) {
  QXKDocAnnotation a, b;
  a.filePath = qx::DataRoot() + "/Documents/one/book.pdf";
  b.filePath = qx::DataRoot() + "/Documents/two/book.pdf";
  EXPECT_NE(a.bookmarkFilePath(), b.bookmarkFilePath());
  auto mark = QXKDocAnnotation::makeBookmark(3, 0, 0, "three");
  ASSERT_TRUE(a.addBookMark(mark));
  EXPECT_TRUE(a.bChanged);
  b.loadBookMark();
  EXPECT_TRUE(b.bookMarkArray.empty());
  // A fresh holder on the same path has nothing in memory, so what it shows must have come from
  // the file that addBookMark wrote.
  QXKDocAnnotation again;
  again.filePath = a.filePath;
  again.loadBookMark();
  ASSERT_EQ(1u, again.bookMarkArray.size());
  EXPECT_EQ("three", again.bookMarkArray[0].Find("title")->text);
  const qx::PlistValue* date = again.bookMarkArray[0].Find("date");
  ASSERT_TRUE(date);
  EXPECT_EQ(qx::PlistValue::kDate, date->type);
  // The date is stored as text with a four-digit year, month and day first: ten characters, which
  // puts the T at index 10.
  EXPECT_EQ('T', date->text.at(10));
}

TEST(QXKDocAnnotation, RemovingAndRetitlingIsWritten) {
  QXKDocAnnotation h;
  h.filePath = qx::DataRoot() + "/Documents/remove.pdf";
  // Page 2 is added three times at the same position, and each add must succeed: duplicates are
  // kept, which gives deleteBookMarks several entries to remove at once.
  for (int page : {1, 2, 2, 3, 2}) {
    auto m = QXKDocAnnotation::makeBookmark(page, page * 10, 0, "p" + std::to_string(page));
    ASSERT_TRUE(h.addBookMark(m));
  }
  // Loads through a new holder on each call, so the pages come from the file and not from the list
  // h holds.
  auto reread = [&] {
    QXKDocAnnotation r;
    r.filePath = h.filePath;
    r.loadBookMark();
    return Pages(r.bookMarkArray);
  };
  struct Case { const char* name; std::function<bool()> act; std::vector<long long> pages; };
  // The cases run in order, each on the list the one before it left: 1,2,2,3,2 becomes 1,3, then
  // 1, stays 1 for the bad index, then is empty. Reordering them changes the expected pages.
  Case cases[] = {
      {"every bookmark of page 2", [&] { return h.deleteBookMarks(2); }, {1, 3}},
      {"by index", [&] { return h.deleteBookMark(1); }, {1}},
      {"index outside the list", [&] { return !h.deleteBookMark(5); }, {1}},
      {"by position", [&] { return h.deleteBookMark(1, 10, 0); }, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each act answers true for the outcome its case wants, which is why the case with an index
    // outside the list negates the result.
    EXPECT_TRUE(c.act());
    EXPECT_EQ(c.pages, Pages(h.bookMarkArray));
    EXPECT_EQ(c.pages, reread());
  }
  // The list is empty after the cases above, so this bookmark gets index 0, which the retitling
  // and the final check rely on.
  auto m = QXKDocAnnotation::makeBookmark(9, 0, 0, "old");
  h.addBookMark(m);
  EXPECT_TRUE(h.hasBookMark(9));
  EXPECT_TRUE(h.hasBookMark(9, 0, 0));
  EXPECT_FALSE(h.hasBookMark(9, 1, 0));
  ASSERT_TRUE(h.updateBookMarkTitle("new", 0));
  QXKDocAnnotation r;
  r.filePath = h.filePath;
  r.loadBookMark();
  EXPECT_EQ("new", r.bookMarkArray[0].Find("title")->text);
}

TEST(QXKDocAnnotation, ADamagedFileReadsAsNoBookmarks) {
  QXKDocAnnotation h;
  h.filePath = qx::DataRoot() + "/Documents/damaged.pdf";
  auto m = QXKDocAnnotation::makeBookmark(1, 0, 0, "x");
  ASSERT_TRUE(h.addBookMark(m));
  ASSERT_TRUE(qx::WriteFileAtomically(h.bookmarkFilePath(), "<plist><array><dict>"));
  // h still holds its bookmark in memory here, so an empty list afterwards shows that loading
  // replaces the list even when the file cannot be parsed.
  h.loadBookMark();
  EXPECT_TRUE(h.bookMarkArray.empty());
  // The base holder's annotation calls only mark the book changed.
  QXKDocAnnotation base;
  QXKAnnNoteObject note;
  // The call reports failure and still sets bChanged; saveAnnotation then clears the flag.
  EXPECT_FALSE(base.addAnnot(&note));
  EXPECT_TRUE(base.bChanged);
  base.saveAnnotation();
  EXPECT_FALSE(base.bChanged);
  EXPECT_FALSE(base.getAnnObjectsfromPageNumber(1));
}

// Stored bookmark files are named by this hex: it stays the SHA-256 of the path, lower case,
// whatever computes it. The published vectors, then lengths around the 64-byte blocks and the
// 56-byte length field against OpenSSL's EVP digest.
TEST(QXKDocAnnotation, BookmarkNamesAreTheSha256OfThePath) {
  struct Row {
    const char* name;
    std::string text;
    const char* hex;
  } rows[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& r : rows) EXPECT_EQ(QXKDocAnnotation::sha256Hex(r.text), r.hex) << r.name;

  // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
  std::mt19937 random(187);
  // SHA-256 padding adds one byte and an eight-byte length. 55 bytes just fill one block (55 + 1 +
  // 8 = 64), while 56 spill into a second; 119 and 120 do the same at the end of the second block.
  for (size_t length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4097}) {
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(random());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_TRUE(EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr));
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
      static const char kHex[] = "0123456789abcdef";
      // The high half of the byte goes first, so the byte 0x0A becomes "0a" and keeps its leading
      // zero.
      hex += kHex[digest[i] >> 4];
      hex += kHex[digest[i] & 15];
    }
    EXPECT_EQ(QXKDocAnnotation::sha256Hex(text), hex) << length << " bytes";
  }
}

}  // namespace
