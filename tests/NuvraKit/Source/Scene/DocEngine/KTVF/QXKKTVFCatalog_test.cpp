// The KTVF outline as the catalogue: entries with and without go-to actions, the title in
// force on every page, a book without outline, and a build stopped between top-level entries.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFCatalog.h"

#include <gtest/gtest.h>

#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"

namespace {

using ktvf_test::Open;

class KTVFCatalog : public ktvf_test::KtvfTest {};

TEST_F(KTVFCatalog, EntriesAndTheTitleOfEveryPage) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_v12.ktvf");
  ASSERT_TRUE(engine);
  QXKKTVFCatalog catalog(engine->document(), 12);
  const QXKArray& entries = catalog.getOutline();
  ASSERT_EQ(entries.size(), 3u);
  QXKDictionary first = entries[0];
  EXPECT_EQ(first["title"].string(), "Part 1");
  EXPECT_EQ(first["page"].integer(), 1);
  EXPECT_DOUBLE_EQ(first["xpos"].number(), 10);
  EXPECT_DOUBLE_EQ(first["ypos"].number(), 20);
  EXPECT_TRUE(first["hasChild"].number());
  auto* children = std::get_if<QXKArray>(&first["children"].v);
  ASSERT_TRUE(children);
  ASSERT_EQ(children->size(), 1u);
  // An entry without action: its title, "hasChild" and "children" only.
  const QXKDictionary& note = (*children)[0];
  EXPECT_EQ(note.size(), 3u);
  EXPECT_EQ(note.count("title") + note.count("hasChild") + note.count("children"), 3u);

  const std::map<int, std::string>& titles = catalog.titlesDictionary();
  ASSERT_EQ(titles.size(), 12u);
  for (int page = 1; page <= 12; ++page) {
    SCOPED_TRACE(page);
    const char* expect = page < 5 ? "Part 1" : page < 9 ? "Part 2" : "Part 3";
    EXPECT_EQ(titles.at(page), expect);
  }
  // Built once: the same entries again.
  EXPECT_EQ(&catalog.getOutline(), &entries);
  EXPECT_EQ(catalog.getOutline().size(), 3u);
}

TEST_F(KTVFCatalog, BookWithoutOutlineGivesNothing) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nooutline.ktvf");
  ASSERT_TRUE(engine);
  QXKKTVFCatalog catalog(engine->document(), 12);
  EXPECT_TRUE(catalog.getOutline().empty());
  EXPECT_FALSE(catalog.hasOutline());
  EXPECT_TRUE(catalog.titlesDictionary().empty());
}

// Stands for the engine: closing during the build sets the stop flag after the first entry.
class StopAfterFirst : public QXKDocCatalogDelegate {
 public:
  explicit StopAfterFirst(QXKDocCatalog* catalog) : catalog_(catalog) {}
  void generatingProcess(float) override { catalog_->generateCatalogEnd(); }

 private:
  QXKDocCatalog* catalog_;
};

TEST_F(KTVFCatalog, StopFlagEndsTheBuildWithinOneTopLevelEntry) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_v12.ktvf");
  ASSERT_TRUE(engine);
  QXKKTVFCatalog catalog(engine->document(), 12);
  StopAfterFirst stop(&catalog);
  catalog.setDelegate(&stop);
  EXPECT_EQ(catalog.getOutline().size(), 1u);
}

TEST_F(KTVFCatalog, EngineOutlineThroughTheBackgroundBuild) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_v12.ktvf");
  ASSERT_TRUE(engine);
  engine->performOutlineInBackground();
  engine->waitForOutline();
  EXPECT_EQ(engine->eGenerateOutLine(), QXKOutlineBuilt);
  EXPECT_EQ(engine->getCatalogTextByNumber(7), "Part 2");
  QXKDictionary position;
  engine->setCurrentStrategy(QXKStrategyFixed);
  ASSERT_TRUE(engine->getPosfromPercent(0.75f, &position));
  EXPECT_EQ(position["page"].integer(), 9);
  EXPECT_EQ(position["catalogInfo"].string(), "Part 3");
  EXPECT_EQ(position["totalNumber"].integer(), 12);
}

}  // namespace
