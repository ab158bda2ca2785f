// The EPUB catalogue: the nested nodes and chapter titles of a generated book's NCX, chapters
// found by percent over their shares of the book, the stop flag, and outline entries the book's
// navigation cannot express (an expand flag on a leaf, nesting past the limit) as entries of
// their own.
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubCatalog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/epub/CEKOutline.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/selectbooktest.h"

namespace {

using epub_select_test::BookPtr;

/// One outline entry as a book hands it out.
class Entry : public IEPKOutlineElem {
 public:
  Entry(std::wstring title, bool expand) : title_(std::move(title)), expand_(expand) {}
  // Until this is called, GetDest answers null, which is how a test makes an entry without a
  // destination. It returns the entry itself, so the call can end a chain.
  Entry* pointTo(long chapter, const wchar_t* anchor = nullptr) {
    dest_ = __EKOUTLINEDEST();
    dest_->chapterNum = chapter;
    dest_->anchor = anchor;
    return this;
  }
  // Returns the new child, not this entry, so a chained call acts on the child and repeated calls
  // build a chain that goes one level deeper each time. The pointer stays valid when more children
  // are added, because the vector moves only the owning pointers.
  Entry* add(std::unique_ptr<Entry> child) {
    children_.push_back(std::move(child));
    return children_.back().get();
  }

  const wchar_t* GetTitle() override { return title_.c_str(); }
  bool GetExpand() override { return expand_; }
  const __EKOUTLINEDEST* GetDest() override { return dest_ ? &*dest_ : nullptr; }
  IEPKOutlineElem* GetFirstChild() override {
    return children_.empty() ? nullptr : children_.front().get();
  }
  // Finds the sibling by address. The bound stops one short of the end, so the last child, an
  // entry that is not a child here and an empty list all give null, which ends a walk that began
  // with GetFirstChild.
  IEPKOutlineElem* GetNextChild(IEPKOutlineElem* entry) override {
    for (size_t i = 0; i + 1 < children_.size(); ++i)
      if (children_[i].get() == entry) return children_[i + 1].get();
    return nullptr;
  }

 private:
  std::wstring title_;
  bool expand_;
  std::optional<__EKOUTLINEDEST> dest_;
  std::vector<std::unique_ptr<Entry>> children_;
};

// Answers a shared empty array when the node has no "children" key, so callers can take its size
// or loop over it without a check. Otherwise the reference points into the node and lives only as
// long as the node does.
const QXKArray& Children(const QXKDictionary& node) {
  static const QXKArray kNone;
  auto it = node.find("children");
  if (it == node.end()) return kNone;
  return std::get<QXKArray>(it->second.v);
}

// Uses at(), so a node without the flag throws: leaves must carry "hasChild" too, with the value
// 0.
bool HasChild(const QXKDictionary& node) { return node.at("hasChild").number() != 0; }

class EPubCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(epub_select_test::StartKit());
    book_ = epub_select_test::OpenBook();
    ASSERT_TRUE(book_);
    // The tests on this fixture pass 3 as the chapter count and expect titles for chapters 1 to 3,
    // so a book of another length has to stop them here.
    ASSERT_EQ(3, book_->GetChapterCount());
  }
  BookPtr book_;
};

TEST_F(EPubCatalog, NodesAndChapterTitlesOfTheNavigation) {
  QXKEPubCatalog catalog(book_.get(), 3, {});
  const QXKArray& nodes = catalog.getOutline();
  ASSERT_EQ(3u, nodes.size());
  struct Row {
    const char* title;
    long long chapter;
    bool hasChild;
  };
  const Row kRows[] = {{"One \xF0\x9F\x93\x96", 1, false}, {"Two", 2, false}, {"Three", 3, true}};
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(kRows[i].title);
    EXPECT_EQ(kRows[i].title, nodes[i].at("title").string());
    EXPECT_EQ(kRows[i].chapter, nodes[i].at("chapter").integer());
    EXPECT_EQ(kRows[i].hasChild, HasChild(nodes[i]));
    // The flag and the key must agree: a leaf has "hasChild" 0 and no "children" key at all, not
    // an empty array.
    EXPECT_EQ(kRows[i].hasChild, nodes[i].count("children") == 1);
    EXPECT_EQ(0u, nodes[i].count("tag"));
  }
  const QXKArray& kids = Children(nodes[2]);
  ASSERT_EQ(1u, kids.size());
  EXPECT_EQ("Three point one", kids[0].at("title").string());
  EXPECT_EQ(3, kids[0].at("chapter").integer());
  EXPECT_EQ("s1", kids[0].at("tag").string());
  EXPECT_FALSE(HasChild(kids[0]));

  // The child comes after its parent in outline order, so it names chapter 3; the title outside
  // the Basic Multilingual Plane keeps its code point.
  EXPECT_EQ("One \xF0\x9F\x93\x96", catalog.getCatalogTextByChapterIndex(1));
  EXPECT_EQ("Two", catalog.getCatalogTextByChapterIndex(2));
  EXPECT_EQ("Three point one", catalog.getCatalogTextByChapterIndex(3));
  // A chapter past the last one gives an empty title, not a failure.
  EXPECT_EQ("", catalog.getCatalogTextByChapterIndex(4));

  // Built once: a second call answers the same nodes.
  EXPECT_EQ(&nodes, &catalog.getOutline());
  EXPECT_EQ(3u, catalog.getOutline().size());
}

TEST_F(EPubCatalog, ChapterAndTitleOfAPercent) {
  // The chapters' shares are 0.25, 0.25 and 0.5; the first range holding the value wins.
  QXKEPubCatalog catalog(book_.get(), 3, {{1, 0.25f}, {2, 0.5f}, {3, 1.0f}});
  // Building the outline also fills the chapter titles, which the lookups by percent below read.
  catalog.getOutline();
  struct Case {
    const char* name;
    float percent;
    int chapter;
    const char* title;
  };
  // The shares are given as the running end of each range, so 0.25 still belongs to chapter 1
  // while 0.3 is past it and no greater than 0.5, which makes it chapter 2. Values outside 0 to 1
  // give the last chapter on both sides: -0.5 answers 3, not 1.
  const Case kCases[] = {
      {"start", 0.0f, 1, "One \xF0\x9F\x93\x96"},
      {"end of the first range", 0.25f, 1, "One \xF0\x9F\x93\x96"},
      {"inside the second", 0.3f, 2, "Two"},
      {"end of the second range", 0.5f, 2, "Two"},
      {"inside the third", 0.75f, 3, "Three point one"},
      {"end of the book", 1.0f, 3, "Three point one"},
      {"past the end", 1.5f, 3, "Three point one"},
      {"before the start", -0.5f, 3, "Three point one"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.chapter, catalog.getChapterOfPercent(c.percent));
    EXPECT_EQ(c.title, catalog.getCatalogTextByPercent(c.percent));
  }
  EXPECT_EQ(3u, catalog.percentDic().size());
}

TEST_F(EPubCatalog, StoppedBeforeTheFirstEntryBuildsLater) {
  QXKEPubCatalog catalog(book_.get(), 3, {});
  // With the stop flag raised before the build, getOutline gives up before the first entry and no
  // title is recorded. That empty result must not count as built, or the call after
  // generateCatalogBegin would answer it again.
  catalog.generateCatalogEnd();
  EXPECT_TRUE(catalog.getOutline().empty());
  EXPECT_EQ("", catalog.getCatalogTextByChapterIndex(2));
  catalog.generateCatalogBegin();
  EXPECT_EQ(3u, catalog.getOutline().size());
  EXPECT_EQ("Two", catalog.getCatalogTextByChapterIndex(2));
}

TEST_F(EPubCatalog, TitlesReadWhileTheOutlineThreadBuilds) {
  // Positions and searches ask for titles on the main thread while the outline thread writes
  // them: a title is either not there yet or complete.
  QXKEPubCatalog catalog(book_.get(), 3, {});
  std::atomic<bool> done{false};
  std::thread builder([&] {
    catalog.getOutline();
    done = true;
  });
  for (bool last = false; !last;) {
    // The flag is read before the title, so the last round looks the title up after the build has
    // ended. Read the other way round, the loop could finish without one lookup on the complete
    // catalogue.
    last = done;
    const std::string title = catalog.getCatalogTextByChapterIndex(3);
    // Chapter 3 is named twice, first by its own entry and then by the child that follows it, so
    // both titles are valid while the build runs. A partly written string is not.
    EXPECT_TRUE(title.empty() || title == "Three" || title == "Three point one") << title;
  }
  // The thread has to end before the catalogue it uses goes out of scope. After the join only the
  // child's title is accepted.
  builder.join();
  EXPECT_EQ("Three point one", catalog.getCatalogTextByChapterIndex(3));
}

TEST(EPubCatalogWithoutBook, AnswersNothing) {
  QXKEPubCatalog catalog(nullptr, 3, {});
  EXPECT_TRUE(catalog.getOutline().empty());
  // Without shares to search, the chapter count decides: a count of 3 gives chapter 1, and a count
  // of 0 below gives 0, which is no chapter.
  EXPECT_EQ(1, catalog.getChapterOfPercent(0.5f));
  EXPECT_EQ("", catalog.getCatalogTextByPercent(0.5f));
  QXKEPubCatalog empty(nullptr, 0, {});
  EXPECT_EQ(0, empty.getChapterOfPercent(0.5f));
}

TEST(EPubCatalogEntries, HasChildFollowsTheChildren) {
  QXKEPubCatalog catalog(nullptr, 5, {});
  // The expand flags are set against the facts, true on entries without children and false on the
  // one that has a child, so a node that copied the flag would fail.
  Entry leaf(L"Leaf", true);
  leaf.pointTo(2);
  Entry parent(L"Parent", false);
  parent.pointTo(4);
  parent.add(std::make_unique<Entry>(L"Child", true))->pointTo(5, L"c");
  Entry bare(L"No destination \U00020000", true);

  std::optional<QXKDictionary> node = catalog.getOutlineFromNode(&leaf);
  ASSERT_TRUE(node);
  EXPECT_FALSE(HasChild(*node));
  EXPECT_EQ(0u, node->count("children"));
  EXPECT_EQ(2, node->at("chapter").integer());

  node = catalog.getOutlineFromNode(&parent);
  ASSERT_TRUE(node);
  EXPECT_TRUE(HasChild(*node));
  ASSERT_EQ(1u, Children(*node).size());
  const QXKDictionary& child = Children(*node)[0];
  EXPECT_FALSE(HasChild(child));
  EXPECT_EQ("c", child.at("tag").string());

  node = catalog.getOutlineFromNode(&bare);
  ASSERT_TRUE(node);
  EXPECT_EQ("No destination \xF0\xA0\x80\x80", node->at("title").string());
  // The sum is zero only if all three keys are absent: an entry without a destination gets a title
  // and the child flag, but no place to go to.
  EXPECT_EQ(0u, node->count("chapter") + node->count("page") + node->count("tag"));
  EXPECT_FALSE(HasChild(*node));

  EXPECT_FALSE(catalog.getOutlineFromNode(nullptr));
  // getOutlineFromNode records titles as it converts, even without a book and without getOutline.
  // "Parent" stays because its child names another chapter, 5.
  EXPECT_EQ("Leaf", catalog.getCatalogTextByChapterIndex(2));
  EXPECT_EQ("Parent", catalog.getCatalogTextByChapterIndex(4));
  EXPECT_EQ("Child", catalog.getCatalogTextByChapterIndex(5));
}

TEST(EPubCatalogEntries, DeepNavigationIsCutNotWalkedForEver) {
  // A hostile book can nest navigation points without end; the catalogue keeps a bounded tree.
  Entry root(L"0", false);
  Entry* at = &root;
  // Each add returns the child just made, so this builds one chain of 5000 entries with the root.
  // The chain is also destroyed by nested destructor calls, so a much larger number costs stack
  // here.
  for (int i = 1; i < 5000; ++i) at = at->add(std::make_unique<Entry>(std::to_wstring(i), false));
  QXKEPubCatalog catalog(nullptr, 1, {});
  std::optional<QXKDictionary> node = catalog.getOutlineFromNode(&root);
  ASSERT_TRUE(node);
  int depth = 1;
  for (const QXKDictionary* n = &*node; !Children(*n).empty(); n = &Children(*n)[0]) ++depth;
  // The test fixes no exact limit: at least 16 levels must survive, counting the root as 1, and
  // fewer than 5000 shows that the walk was cut.
  EXPECT_GE(depth, 16);
  EXPECT_LT(depth, 5000);
}

}  // namespace
