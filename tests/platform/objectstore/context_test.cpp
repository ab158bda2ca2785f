// The context against real SQLite files: schema and migration, the identity map, pending
// changes seen by fetches, save and rollback, predicates, notices and damaged files.
#include "platform/objectstore/context.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/foundation/runloop.h"
#include "tests/platform/objectstore/testmodel.h"
#include "tests/support/testenv.h"

namespace qx::store::test {
namespace {

// Opens a Context on a SQLite file in a temporary folder, changes objects through it, and compares
// what fetches return before a Save, after a Save or Rollback, and from a second context or plain
// SQLite on the same file. The fixture's helpers open the store, add notes and turn a predicate
// into a sorted list of titles, so tests compare plain lists. Change notices wait in the main run
// loop, which a test must run before it counts them. The recovery tests damage a file before
// opening it, then check both the new store and the file set aside.
class ContextTest : public qx::test::LoopTest {
 protected:
  // Passes no place for the set-aside path or the salvage report; tests that need those call
  // Context::Open themselves.
  std::unique_ptr<Context> OpenAt(const std::string& path, Context::OpenResult* result = nullptr) {
    std::string error;
    auto ctx = Context::Open(path, TestModel(), result, nullptr, &error);
    EXPECT_TRUE(ctx) << error;
    return ctx;
  }
  // The row is only pending: it reaches the disk with the next Save and is undone by a Rollback.
  Row* AddNote(Context* ctx, const std::string& title, int count) {
    Row* n = R(ctx->Insert("Note"));
    n->SetString(kTitle, title);
    n->SetInt(kCount, count);
    return n;
  }
  // A predicate that doesn't parse gives an empty list, a failed fetch gives the single entry
  // "<error>", and both put the message in `error`. An empty list alone therefore doesn't tell "no
  // match" from "refused".
  std::vector<std::string> Titles(Context* ctx, const std::string& format, std::vector<Arg> args,
                                  std::string* error = nullptr) {
    FetchRequest req;
    req.entity = "Note";
    std::string e;
    req.predicate = Predicate::Parse(format, args, &e);
    std::vector<std::string> out;
    if (!req.predicate) { if (error) *error = e; return out; }
    std::vector<Object*> found;
    if (!ctx->Fetch(req, &found, &e)) { if (error) *error = e; return {"<error>"}; }
    for (Object* o : found) out.push_back(R(o)->GetString(kTitle));
    // The request names no sort key, so the order is fixed here and expected lists must be written
    // in sorted order.
    std::sort(out.begin(), out.end());
    return out;
  }
  qx::test::TempDir dir_;
};

// Reads the schema over its own SQLite connection, so it shows what is in the file and not what
// the context believes. A table that doesn't exist gives an empty list.
std::vector<std::string> Columns(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  std::vector<std::string> out;
  if (sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  // Finalizing a null statement is harmless, so this also covers a failed prepare; an open
  // statement would keep sqlite3_close from closing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST_F(ContextTest, FileIsOwnerOnlyAndHoldsATablePerEntity) {
  std::string path = dir_ / "s.sqlite";
  auto ctx = OpenAt(path);
  struct stat st;
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
  // The one-to-one relationship has a column on both sides: "tag" in Note and "note" in Tag.
  EXPECT_EQ((std::vector<std::string>{"id", "title", "when", "count", "done", "score", "tag"}), Columns(path, "Note"));
  EXPECT_EQ((std::vector<std::string>{"id", "name", "level", "note"}), Columns(path, "Tag"));
}

// The old file has a Note table short of most columns, one column the model doesn't know, and no
// Tag table at all.
TEST_F(ContextTest, OlderFileGainsColumnsAndKeepsRows) {
  std::string path = dir_ / "old.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE Note(id INTEGER PRIMARY KEY, title TEXT, gone TEXT);"
                                        "INSERT INTO Note VALUES(7, 'kept', 'x');", nullptr, nullptr, nullptr));
  sqlite3_close(db);
  Context::OpenResult result;
  auto ctx = OpenAt(path, &result);
  // Adding columns counts as a normal opening, not as a recovery.
  EXPECT_EQ(Context::OpenResult::kOpened, result);
  EXPECT_EQ((std::vector<std::string>{"kept"}), Titles(ctx.get(), "title == %@", {"kept"}));
  std::vector<std::string> cols = Columns(path, "Note");
  EXPECT_NE(cols.end(), std::find(cols.begin(), cols.end(), "gone"));  // never dropped
  EXPECT_NE(cols.end(), std::find(cols.begin(), cols.end(), "score"));
  // New ids continue after the old ones.
  EXPECT_EQ(8, AddNote(ctx.get(), "new", 0)->Id());
}

// Undoes an insert, an edit and a delete by Rollback in turn, checking fetches on both sides of
// each, then compares with what a second context reads from the file.
TEST_F(ContextTest, SaveAndRollback) {
  std::string path = dir_ / "s.sqlite";
  auto ctx = OpenAt(path);
  Row* a = AddNote(ctx.get(), "a", 1);
  EXPECT_EQ((std::vector<std::string>{"a"}), Titles(ctx.get(), "count == 1", {}));
  ctx->Rollback();
  // The pointer is used after the rollback: the object must stay readable and report kGone.
  EXPECT_EQ(Object::State::kGone, a->GetState());
  EXPECT_TRUE(Titles(ctx.get(), "count == 1", {}).empty());

  Row* b = AddNote(ctx.get(), "b", 2);
  ASSERT_TRUE(ctx->Save(nullptr));
  EXPECT_FALSE(ctx->HasChanges());
  b->SetString(kTitle, "b2");
  EXPECT_EQ((std::vector<std::string>{"b2"}), Titles(ctx.get(), "count == 2", {}));
  // The file still holds "b" here, so SQL alone would match; the pending edit has to take the row
  // out of the result.
  EXPECT_TRUE(Titles(ctx.get(), "title == %@", {"b"}).empty());
  ctx->Rollback();
  EXPECT_EQ("b", b->GetString(kTitle));
  EXPECT_EQ((std::vector<std::string>{"b"}), Titles(ctx.get(), "title == %@", {"b"}));

  ctx->Delete(b);
  EXPECT_TRUE(Titles(ctx.get(), "count == 2", {}).empty());
  ctx->Rollback();
  EXPECT_EQ((std::vector<std::string>{"b"}), Titles(ctx.get(), "count == 2", {}));

  // Unsaved work is not on disk; saved work is.
  AddNote(ctx.get(), "unsaved", 3);
  {
    auto other = OpenAt(path);
    EXPECT_EQ((std::vector<std::string>{"b"}), Titles(other.get(), "count != 99", {}));
  }
  // "count != 99" matches every note in this test, so the lists show exactly which rows are on
  // disk: first "b" alone, then "unsaved" alone once this delete and the pending insert are saved
  // together.
  ctx->Delete(b);
  ASSERT_TRUE(ctx->Save(nullptr));
  auto other = OpenAt(path);
  EXPECT_EQ((std::vector<std::string>{"unsaved"}), Titles(other.get(), "count != 99", {}));
}

TEST_F(ContextTest, OneObjectPerRowAndInversesFollow) {
  auto ctx = OpenAt(dir_ / "s.sqlite");
  Row* n1 = AddNote(ctx.get(), "n1", 0);
  Row* n2 = AddNote(ctx.get(), "n2", 0);
  Row* t = R(ctx->Insert("Tag"));
  // Only one side is set; the inverse on the tag must follow without a Save.
  n1->SetToOne(kTag, t);
  EXPECT_EQ(n1, t->GetToOne(kNote));
  n2->SetToOne(kTag, t);  // one-to-one: n1 loses it
  EXPECT_EQ(nullptr, n1->GetToOne(kTag));
  EXPECT_EQ(n2, t->GetToOne(kNote));
  ASSERT_TRUE(ctx->Save(nullptr));
  // Two fetches must give the same pointers, not equal copies, so the vectors are compared by
  // address.
  std::vector<Object*> a, b;
  FetchRequest req;
  req.entity = "Note";
  ASSERT_TRUE(ctx->Fetch(req, &a, nullptr));
  ASSERT_TRUE(ctx->Fetch(req, &b, nullptr));
  EXPECT_EQ(a, b);
  // The link on the other side is cleared by the delete itself, before any Save.
  ctx->Delete(t);
  EXPECT_EQ(nullptr, n2->GetToOne(kTag));
}

// `expect` is compared with the sorted output of Titles, so its entries must be in sorted order,
// with the empty title first.
struct PredicateCase {
  const char* name;
  const char* format;
  std::vector<Arg> args;
  std::vector<std::string> expect;
};

// Builds a store where disk and memory disagree, asks each predicate, saves, and asks again. Both
// rounds must give the same lists, so the evaluation over pending objects and the SQL have to
// agree.
TEST_F(ContextTest, PredicatesSeeSavedAndUnsavedRows) {
  auto ctx = OpenAt(dir_ / "s.sqlite");
  Row* red = AddNote(ctx.get(), "red", 1);
  Row* blue = AddNote(ctx.get(), "blue", 2);
  AddNote(ctx.get(), "x' OR 1=1 --", 3);
  Row* tag = R(ctx->Insert("Tag"));
  tag->SetString(kName, "hot");
  red->SetToOne(kTag, tag);
  ASSERT_TRUE(ctx->Save(nullptr));
  // Pending from here on.
  Row* green = AddNote(ctx.get(), "green", 2);
  Row* cold = R(ctx->Insert("Tag"));
  cold->SetString(kName, "cold");
  cold->SetInt(kLevel, 5);
  green->SetToOne(kTag, cold);
  // On disk blue still has done at 0, so only the pending value gives the right answer.
  blue->SetBool(kDone, true);
  tag->SetInt(kLevel, 5);  // a saved note's related object changes unsaved
  AddNote(ctx.get(), "", 4)->SetNumber(kScore, std::nullopt);

  // In "nested", the title or count 2 admits blue and green, and done == 0 then drops blue,
  // leaving green. A missing value counts as different: "score != 0" includes the note whose score
  // is unset, where plain SQL would drop a NULL, and "SELF.tag.level != 5" includes the three
  // notes without a tag.
  const PredicateCase kCases[] = {
      {"equal text", "title == %@", {"red"}, {"red"}},
      {"single equals", "title = %@", {"blue"}, {"blue"}},
      {"not equal", "title != %@", {"red"}, {"", "blue", "green", "x' OR 1=1 --"}},
      {"number literal", "count == 2", {}, {"blue", "green"}},
      {"%d", "count == %d", {2}, {"blue", "green"}},
      {"%@ with a number", "count == %@", {1}, {"red"}},
      {"unsaved flag", "done == 1", {}, {"blue"}},
      {"and", "(count == 2) AND (done == 0)", {}, {"green"}},
      {"or", " (title == %@)  OR (title == %@) ", {"red", "green"}, {"green", "red"}},
      {"nested", "((title == %@) OR (count == %d)) AND (done == 0)", {"blue", 2}, {"green"}},
      {"lower-case words", "title == %@ or count == 4", {"red"}, {"", "red"}},
      {"key path", "tag.name == %@", {"hot"}, {"red"}},
      {"SELF key path", "SELF.tag.level == 5", {}, {"green", "red"}},
      {"key path without target", "SELF.tag.level != 5", {}, {"", "blue", "x' OR 1=1 --"}},
      {"missing number never equal", "score == 0", {}, {}},
      {"missing number differs", "score != 0", {}, {"", "blue", "green", "red", "x' OR 1=1 --"}},
      {"injection is literal", "title == %@", {"x' OR 1=1 --"}, {"x' OR 1=1 --"}},
      {"injection matches nothing else", "title == %@", {"' OR ''='"}, {}},
      {"empty text", "title == %@", {""}, {""}},
  };
  for (const PredicateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(c.expect, Titles(ctx.get(), c.format, c.args, &error)) << error;
  }
  // The same answers once everything is saved (SQL alone).
  ASSERT_TRUE(ctx->Save(nullptr));
  for (const PredicateCase& c : kCases) {
    SCOPED_TRACE(std::string("saved: ") + c.name);
    EXPECT_EQ(c.expect, Titles(ctx.get(), c.format, c.args));
  }
}

// The one note has title "a" and count 1, so several of these forms would match it if they were
// let through by mistake.
TEST_F(ContextTest, RefusedForms) {
  auto ctx = OpenAt(dir_ / "s.sqlite");
  AddNote(ctx.get(), "a", 1);
  struct Case { const char* name; const char* format; std::vector<Arg> args; };
  const Case kCases[] = {
      {"greater than", "count > 1", {}},
      {"LIKE", "title LIKE %@", {"a"}},
      {"quoted literal", "title == 'a'", {}},
      {"unknown attribute", "colour == %@", {"a"}},
      {"unknown attribute behind a relationship", "tag.colour == 1", {}},
      {"path through a value", "title.length == 1", {}},
      {"two levels", "tag.note.title == %@", {"a"}},
      {"relationship as a value", "tag == 1", {}},
      {"text against a number attribute", "count == %@", {"1"}},
      {"number against a text attribute", "title == 1", {}},
      {"%d given text", "count == %d", {"1"}},
      {"missing parenthesis", "(title == %@", {"a"}},
      {"too few arguments", "title == %@ AND count == %d", {"a"}},
      {"too many arguments", "title == %@", {"a", "b"}},
      {"trailing SQL", "title == %@; DROP TABLE Note", {"a"}},
      {"comment", "title == %@ -- x", {"a"}},
      {"bare SELF", "SELF == %@", {"a"}},
      {"empty", "", {}},
      {"NOT", "NOT title == %@", {"a"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::vector<std::string> got = Titles(ctx.get(), c.format, c.args, &error);
    // Either step may refuse. Parse is given no entity, so names and types that depend on the
    // model are a matter for Fetch, which yields "<error>"; a refusal by Parse yields an empty
    // list.
    EXPECT_TRUE(got.empty() || got == std::vector<std::string>{"<error>"});
    EXPECT_FALSE(error.empty());
  }
  FetchRequest req;
  req.entity = "Note";
  req.sort = {{"nope", true}};
  std::vector<Object*> out;
  EXPECT_FALSE(ctx->Fetch(req, &out, nullptr));
  // The bad sort key is removed so that the unknown entity is the only reason left to fail.
  req.sort.clear();
  req.entity = "Nope";
  EXPECT_FALSE(ctx->Fetch(req, &out, nullptr));
  EXPECT_EQ((std::vector<std::string>{"a"}), Titles(ctx.get(), "count == 1", {}));  // nothing lost
}

// Sorting, offset and limit over pending changes agree with the same fetch after a save.
TEST_F(ContextTest, PendingFetchAgreesWithSavedFetch) {
  auto ctx = OpenAt(dir_ / "s.sqlite");
  // A fixed seed lets a failing round be repeated. Few distinct titles, counts and dates are
  // drawn, so ties are frequent and the sort is tested where it is least determined.
  std::mt19937 rng(1234);
  for (int i = 0; i < 60; ++i) AddNote(ctx.get(), "n" + std::to_string(rng() % 20), static_cast<int>(rng() % 7));
  ASSERT_TRUE(ctx->Save(nullptr));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<Object*> all;
    FetchRequest every;
    every.entity = "Note";
    ASSERT_TRUE(ctx->Fetch(every, &all, nullptr));
    // `all` isn't fetched again between edits, so an object may be picked after it was deleted in
    // the same round; the state checks below keep deleted objects from being changed or deleted
    // twice.
    for (int k = 0; k < 6 && !all.empty(); ++k) {
      Row* o = R(all[rng() % all.size()]);
      switch (rng() % 4) {
        case 0: AddNote(ctx.get(), "n" + std::to_string(rng() % 20), static_cast<int>(rng() % 7)); break;
        case 1: if (o->GetState() == Object::State::kSaved) ctx->Delete(o); break;
        case 2: if (o->GetState() != Object::State::kDeleted) o->SetInt(kCount, static_cast<int>(rng() % 7)); break;
        default: if (o->GetState() != Object::State::kDeleted) o->SetDate(kWhen, static_cast<double>(rng() % 5)); break;
      }
    }
    FetchRequest req;
    req.entity = "Note";
    req.predicate = Predicate::Parse("count != %d", {static_cast<int>(rng() % 7)}, nullptr);
    // The direction of "when" varies while titles always run downwards. Rows equal in both keys
    // must still come in the same order before and after the save, since the vectors are compared
    // element by element.
    req.sort = {{"when", rng() % 2 == 0}, {"title", false}};
    req.offset = static_cast<int>(rng() % 5);
    req.limit = static_cast<int>(rng() % 15);
    std::vector<Object*> pending, saved;
    // This must run before the Save, while the round's edits are still pending. The same object
    // stands for a row in both fetches, which makes the pointers comparable.
    ASSERT_TRUE(ctx->Fetch(req, &pending, nullptr));
    ASSERT_TRUE(ctx->Save(nullptr));
    ASSERT_TRUE(ctx->Fetch(req, &saved, nullptr));
    EXPECT_EQ(saved, pending);
  }
}

// Objects of one sort value come in the order they were stored, either way round, saved or
// not: a newest-first page of a burst holds the newest of it.
TEST_F(ContextTest, TheOrderOfStoringSortsTies) {
  auto ctx = OpenAt(dir_ / "s.sqlite");
  for (int i = 0; i < 5; ++i) AddNote(ctx.get(), "n" + std::to_string(i), 0)->SetDate(kWhen, 7);
  // The unsaved pass has to come first, since the second pass saves the same five notes.
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved);
    if (saved) {
      ASSERT_TRUE(ctx->Save(nullptr));
    }
    FetchRequest req;
    req.entity = "Note";
    // All five dates are 7, so the second key alone decides. Descending, n0 to n4 become n4 to n0,
    // and the limit of 3 cuts off n1 and n0.
    req.sort = {{"when", false}, {SortKey::kOrderOfStoring, false}};
    req.limit = 3;
    std::vector<Object*> found;
    ASSERT_TRUE(ctx->Fetch(req, &found, nullptr));
    std::vector<std::string> titles;
    for (Object* o : found) titles.push_back(R(o)->GetString(kTitle));
    EXPECT_EQ((std::vector<std::string>{"n4", "n3", "n2"}), titles);
  }
}

TEST_F(ContextTest, EachSavePostsOneNotice) {
  auto ctx = OpenAt(dir_ / "s.sqlite");
  std::vector<ChangeNotice> seen;
  int token = ctx->AddObserver([&](const ChangeNotice& n) { seen.push_back(n); });
  Row* a = AddNote(ctx.get(), "a", 1);
  Row* b = AddNote(ctx.get(), "b", 1);
  ASSERT_TRUE(ctx->Save(nullptr));
  a->SetInt(kCount, 2);
  ctx->Delete(b);
  R(ctx->Insert("Tag"))->SetString(kName, "t");
  // One save carries an update, a delete and an insert, over two entities; they must arrive
  // together as the second notice.
  ASSERT_TRUE(ctx->Save(nullptr));
  ASSERT_TRUE(ctx->Save(nullptr));  // nothing to write: no notice
  EXPECT_TRUE(seen.empty());       // delivered by the run loop
  RunLoop::Main().RunPending();
  ASSERT_EQ(2u, seen.size());
  // Ids are listed in the order of insertion. b was deleted and that delete saved by now, yet its
  // Id() is read here, so a deleted object has to keep its id.
  EXPECT_EQ((std::vector<int64_t>{a->Id(), b->Id()}), seen[0].inserted["Note"]);
  EXPECT_TRUE(seen[0].updated.empty());
  EXPECT_EQ((std::vector<int64_t>{a->Id()}), seen[1].updated["Note"]);
  EXPECT_EQ(1u, seen[1].deleted["Note"].size());
  EXPECT_EQ(1u, seen[1].inserted["Tag"].size());
  // The later save succeeds as before, but the count must stay at two.
  ctx->RemoveObserver(token);
  a->SetInt(kCount, 3);
  ASSERT_TRUE(ctx->Save(nullptr));
  RunLoop::Main().RunPending();
  EXPECT_EQ(2u, seen.size());
}

// The save leaves its notice waiting in the run loop, and the block then destroys the context. The
// loop runs only afterwards, so the observer must not be called.
TEST_F(ContextTest, NoticeAfterTheContextIsGoneIsDropped) {
  int calls = 0;
  {
    auto ctx = OpenAt(dir_ / "s.sqlite");
    ctx->AddObserver([&](const ChangeNotice&) { ++calls; });
    AddNote(ctx.get(), "a", 1);
    ASSERT_TRUE(ctx->Save(nullptr));
  }
  RunLoop::Main().RunPending();
  EXPECT_EQ(0, calls);
}

TEST_F(ContextTest, UnreadableFileIsSetAsideAndAFreshOneOpens) {
  struct Case { const char* name; std::string bytes; };
  // The header text needs its explicit length of 16 because it ends in a zero byte that belongs to
  // it. Empty bytes mark the case whose file is built with SQLite.
  const Case kCases[] = {
      {"garbage", std::string(5000, 'g')},
      {"header only", std::string("SQLite format 3\0", 16) + std::string(100, '\xff')},
      {"view in a table's place", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A folder per case keeps the files set aside by one case away from the next.
    qx::test::TempDir dir;
    std::string path = dir / "s.sqlite";
    if (c.bytes.empty()) {
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      // This is a well-formed database; what stands in the way is its schema, not unreadable
      // bytes.
      sqlite3_exec(db, "CREATE VIEW Note AS SELECT 1 AS id", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    } else {
      ASSERT_TRUE(qx::test::WriteFile(path, c.bytes));
    }
    std::string before = qx::test::ReadFile(path);
    Context::OpenResult result;
    std::string aside, error;
    auto ctx = Context::Open(path, TestModel(), &result, &aside, &error);
    ASSERT_TRUE(ctx) << error;
    EXPECT_EQ(Context::OpenResult::kRecovered, result);
    // The message is filled although a context was returned, so its presence doesn't mean that
    // opening failed.
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(before, qx::test::ReadFile(aside));  // kept as it was
    AddNote(ctx.get(), "fresh", 1);
    EXPECT_TRUE(ctx->Save(nullptr));
    EXPECT_EQ((std::vector<std::string>{"fresh"}), Titles(ctx.get(), "count == 1", {}));
  }
}

// The store's pages that `object` (a table or an index) keeps its rows on, in file order.
std::vector<int> LeafPages(const std::string& path, const std::string& object, int* pageSize) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::vector<int> out;
  sqlite3_stmt* st = nullptr;
  // dbstat exists only in SQLite builds that enable it. Without it the prepare fails and the list
  // stays empty, which the caller's assertion on the page count reports.
  if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno", -1,
                         &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, object.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int(st, 0));
  }
  sqlite3_finalize(st);
  st = nullptr;
  // If this fails, `pageSize` keeps the caller's value.
  if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    *pageSize = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Pages of a real store overwritten with fixed-seed noise: a fresh store takes the rows that
// still read, with their ids and values, the damaged file is kept as it was, and the report
// counts what was lost.
TEST_F(ContextTest, DamagedPagesLoseOnlyTheirRows) {
  struct Case {
    const char* name;
    const char* object;         // whose leaf pages are overwritten
    // Indexes start at 0 and the largest must stand last, since the check on the page count looks
    // at the last entry alone.
    std::vector<size_t> leaves; // which of them, in file order
    bool notesLost, tagsLost;
  };
  // Losing an index page costs no rows, as the table still holds them. The tags fit on a single
  // page, so damage there leaves nothing of that table to read.
  const Case kCases[] = {
      {"a leaf of the notes", "Note", {4}, true, false},
      {"two leaves of the notes far apart", "Note", {1, 9}, true, false},
      {"a page of an index only", "Note_title_when", {1}, false, false},
      {"the tags' only page", "Tag", {0}, false, true},
  };
  const int kNotes = 800;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::test::TempDir dir;
    const std::string path = dir / "s.sqlite";
    // What each id held when it was saved, to check the surviving rows one by one.
    std::map<int64_t, std::pair<std::string, int>> saved;
    {
      // The block closes the context before the file's bytes are read and overwritten.
      auto ctx = OpenAt(path);
      std::vector<Row*> tags;
      for (int i = 0; i < 3; ++i) {
        tags.push_back(R(ctx->Insert("Tag")));
        tags.back()->SetString(kName, "tag " + std::to_string(i));
      }
      for (int i = 0; i < kNotes; ++i) {
        Row* n = AddNote(ctx.get(), "note " + std::to_string(i) + " " + std::string(60, 'a' + i % 26), i);
        // Only the first three notes carry a link, one to each tag.
        if (i < 3) n->SetToOne(kTag, tags[i]);
        saved[n->Id()] = {n->GetString(kTitle), i};
      }
      ASSERT_TRUE(ctx->Save(nullptr));
    }
    int pageSize = 0;
    const std::vector<int> pages = LeafPages(path, c.object, &pageSize);
    ASSERT_GT(pages.size(), c.leaves.back()) << "dbstat lists the leaves";
    std::string bytes = qx::test::ReadFile(path);
    std::mt19937 noise(124);
    // SQLite numbers pages from 1, so with pages of 4096 bytes page 3 starts at 2 * 4096 = 8192.
    for (size_t leaf : c.leaves)
      for (int k = 0; k < pageSize; ++k)
        bytes[static_cast<size_t>(pages[leaf] - 1) * pageSize + k] = static_cast<char>(noise());
    ASSERT_TRUE(qx::test::WriteFile(path, bytes));

    Context::OpenResult result;
    std::string aside, error;
    SalvageReport report;
    auto ctx = Context::Open(path, TestModel(), &result, &aside, &error, &report);
    ASSERT_TRUE(ctx) << error;
    ASSERT_EQ(Context::OpenResult::kRecovered, result);
    EXPECT_EQ(bytes, qx::test::ReadFile(aside)) << "the damaged file is kept as it was";

    std::vector<Object*> notes;
    // The zeros set no bound, so all notes come back.
    ASSERT_TRUE(ctx->Fetch(FetchRequest{"Note", nullptr, {}, 0, 0, 0}, &notes, &error)) << error;
    int64_t top = 0;
    for (Object* o : notes) {
      ASSERT_TRUE(saved.count(o->Id()));
      EXPECT_EQ(saved[o->Id()].first, R(o)->GetString(kTitle));
      EXPECT_EQ(saved[o->Id()].second, R(o)->GetInt(kCount));
      top = std::max(top, o->Id());
    }
    ASSERT_EQ(2u, report.entities.size());
    const SalvageReport::Entity& n = report.entities[0];
    EXPECT_EQ("Note", n.name);
    EXPECT_EQ(static_cast<int64_t>(notes.size()), n.copied);
    // With 790 of the 800 notes copied, for example, the report must say 10.
    EXPECT_EQ(kNotes - n.copied, n.lostAtMost) << "the ids are dense, so every missing one is counted";
    EXPECT_FALSE(n.unreadable);
    if (c.notesLost) {
      EXPECT_GT(n.lostAtMost, 0);
      // The bound is 50 rows for each damaged leaf, so 100 for the case with two.
      EXPECT_LE(n.lostAtMost, 50 * static_cast<int64_t>(c.leaves.size())) << "only the rows of the damaged pages";
    } else {
      EXPECT_EQ(kNotes, n.copied);
    }
    // The tag table is lost as a whole, so it is marked unreadable instead of being given a count.
    const SalvageReport::Entity& t = report.entities[1];
    EXPECT_EQ(c.tagsLost, t.unreadable);
    EXPECT_EQ(c.tagsLost ? 0 : 3, t.copied);
    EXPECT_EQ(c.notesLost || c.tagsLost, report.LostAny());
    const std::string summary = report.Summary();
    // Comparing two bools checks both directions: the phrase must be there when notes were lost
    // and absent when they weren't. With only the index damaged, the summary must read "copied 803
    // rows; lost: nothing".
    EXPECT_EQ(c.notesLost, summary.find("Note (at most " + std::to_string(n.lostAtMost) + " rows)") != std::string::npos)
        << summary;
    EXPECT_EQ(c.tagsLost, summary.find("Tag (an unknown number of rows)") != std::string::npos) << summary;
    EXPECT_EQ(!c.notesLost && !c.tagsLost, summary == "copied " + std::to_string(kNotes + 3) + " rows; lost: nothing")
        << summary;
    // Links into lost rows are cleared, so a new row that takes a lost id inherits none.
    Row* fresh = AddNote(ctx.get(), "after", -1);
    // New ids must lie above the highest surviving one, so a new row can't collide with a kept
    // row.
    EXPECT_GT(fresh->Id(), top);
    Row* tag = R(ctx->Insert("Tag"));
    ASSERT_TRUE(ctx->Save(&error)) << error;
    // The note with the lowest id was linked to the first tag. If the tags survived, it must still
    // point to the tag with id 1; if they were lost, it must point to nothing, even though a new
    // tag has just been added.
    Row* first = R(ctx->Find(NoteDesc(), saved.begin()->first));
    ASSERT_TRUE(first);
    EXPECT_EQ(c.tagsLost ? nullptr : R(ctx->Find(TagDesc(), 1)), first->GetToOne(kTag));
    EXPECT_NE(tag, first->GetToOne(kTag));
    // Taken now because `notes` is filled again below.
    const size_t kept = notes.size();
    // A plain assignment would open the new context while the old one still held the file, so the
    // old one is closed first. The second opening must then be an ordinary one, with the surviving
    // notes and the one added after the recovery.
    ctx.reset();
    ctx = Context::Open(path, TestModel(), &result, nullptr, &error);
    ASSERT_TRUE(ctx) << error;
    EXPECT_EQ(Context::OpenResult::kOpened, result);
    ASSERT_TRUE(ctx->Fetch(FetchRequest{"Note", nullptr, {}, 0, 0, 0}, &notes, &error)) << error;
    EXPECT_EQ(kept + 1, notes.size());
  }
}

// A missing parent folder is neither created nor treated as damage: no context comes back, and the
// result is kFailed with a message.
TEST_F(ContextTest, MissingFolderFails) {
  Context::OpenResult result;
  std::string error;
  auto ctx = Context::Open(dir_ / "no/such/s.sqlite", TestModel(), &result, nullptr, &error);
  EXPECT_FALSE(ctx);
  EXPECT_EQ(Context::OpenResult::kFailed, result);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qx::store::test
