// Package container against a model of its operations and against the independent checker.
#include "engine/base/IEosStream.h"
#include "engine/base/CEosZipStream.h"
#include "engine/storage/CEosZPRContainer.h"
#include "engine/storage/CEosZPRNode.h"
#include "engine/storage/DKZPRUtil.h"
#include "tests/engine/storage/storage_testutil.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using namespace storage_test;
using qx::test::ReadFile;
using qx::test::TempDir;
using qx::test::WriteFile;

namespace {

// Drives a package container through inserts, replaces, appends, deletes and saves, and keeps a
// plain map from path to content beside it as the expected state. ExpectMatches compares the two,
// and RandomChange makes the same change to both. An external checker, run through PkgCheck, reads
// the saved files independently. Later tests cover kept codings, refused and damaged packages,
// saves that are killed or run out of room, the lifetime of streams, and shared use by several
// threads. Since the map is sorted by the bytes of the path, a listing has to come in that order
// too.
typedef std::map<std::string, std::string> Model;

// Revision 0 means the current state, pending changes included. For an earlier revision the
// model's paths are extracted as of that revision, which does not show whether the container holds
// further paths there.
void ExpectMatches(IEosContainer* c, const Model& model, uint32_t revision, const char* when) {
  SCOPED_TRACE(when);
  std::list<CUnicodeString> locs;
  ASSERT_EQ(0, c->GetAllFileLocs(L"/", locs));
  std::vector<std::string> listed;
  for (CUnicodeString& s : locs) listed.push_back(s.ToMultiByte(DK_MULTIBYTE_UTF8));
  std::vector<std::string> expected;
  for (auto& kv : model) expected.push_back(kv.first);
  // GetAllFileLocs takes no revision and lists the current state, so its result can be compared
  // with the model just for revision 0. For the others the call must still succeed.
  if (revision == 0) {
    EXPECT_EQ(expected, listed);
  }
  for (auto& kv : model) {
    // Starts at a failing value, so an Extract that does not store its result counts as an error.
    long rc = -1;
    std::string got = Extract(c, kv.first, revision, &rc);
    EXPECT_EQ(0, rc) << kv.first;
    // The size is compared separately because the content comparison below gives no more than true
    // or false; otherwise a mismatch would print thousands of bytes, many of them unreadable.
    EXPECT_EQ(kv.second.size(), got.size()) << kv.first;
    EXPECT_TRUE(kv.second == got) << kv.first;
  }
}

// The length runs from 0 to maxLength inclusive, so empty content does occur. Half of the results
// use 26 letters and half use the full byte range, which gives the zlib coding data that shrinks
// and data that hardly does. The order and number of draws are part of a seed's history: one more
// draw here changes every later step of that history.
std::string RandomData(std::mt19937& rng, size_t maxLength) {
  std::uniform_int_distribution<size_t> len(0, maxLength);
  size_t n = len(rng);
  std::string s(n, '\0');
  bool text = rng() % 2;
  for (char& ch : s) ch = static_cast<char>(text ? 'a' + rng() % 26 : rng() % 256);
  return s;
}

// One change of a random history (op 0-6: insert, replace, append, delete) applied to the
// container and to the model.
void RandomChange(std::mt19937& rng, IEosContainer* c, Model& model, const std::string& path,
                  int op, bool zlib) {
  // With op from 0 to 6, inserts take 0 to 2, replace 3, append 4 and 5, and delete 6. A failed
  // ASSERT in here leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the history before the model and the container drift apart.
  if (op < 3) {
    std::string data = RandomData(rng, 3000);
    ASSERT_EQ(0, Insert(c, path, data, zlib));
    // Inserting over an existing path replaces its content, so the model assigns in both cases.
    model[path] = data;
  } else if (op < 4) {
    std::string data = RandomData(rng, 3000);
    std::wstring wp = W(path);
    // Passes no codes, so the data is stored plain whatever zlib says. A path that does not exist
    // is inserted, which the assignment to the model below covers as well.
    ASSERT_EQ(0, c->ReplaceFile(wp.c_str(), reinterpret_cast<const unsigned char*>(data.data()),
                                data.size(), nullptr, 0, false));
    model[path] = data;
  } else if (op < 6) {
    std::string data = RandomData(rng, 500);
    ASSERT_EQ(0, Append(c, path, data, zlib));
    // The map creates an empty string for a missing path, so an append to a path that does not
    // exist is expected to act as an insert.
    model[path] += data;
  } else {
    std::wstring wp = W(path);
    // Deleting a path that is not there must succeed too; erasing it from the model then does
    // nothing.
    ASSERT_EQ(0, c->DeleteFile(wp.c_str()));
    model.erase(path);
  }
}


// A chain of empty revisions, width 4: each block is its basic information, an empty name table
// and an end record (62 bytes). overlapping: each block's length runs to the end of the file,
// so that every block's body holds all the blocks after it; else each ends where the next begins.
std::string OverlappingChain(int count, bool overlapping = true) {
  // The header takes 26 bytes: 4 of magic, 10 zeros, 2 version bytes and 10 more for the fields
  // set below. Block k therefore starts at 26 + 62 * k, so block 1 starts at 88.
  const size_t kBlock = 62, first = 26;
  std::string out("@ZPR", 4);
  out.append(10, '\0');
  out += '\x01';
  out += '\x01';
  // Writes the low n bytes of v, least significant first: 26 in four bytes becomes 1A 00 00 00.
  // The bytes must exist already, since this overwrites and does not grow the string.
  auto put = [](std::string& s, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  out.append(4 + 2 + 4, '\0');
  put(out, 16, static_cast<uint64_t>(count), 4);
  // The stored width, 4, which is why the positions and lengths here are put as four bytes.
  out[21] = 4;
  put(out, 22, first, 4);
  out.append(kBlock * count, '\0');
  const size_t end = out.size();
  // Runs from the last block to the first because an overlapping block's digest covers all the
  // blocks after it. Those must already hold their final bytes, digests included, or the digest
  // would match nothing.
  for (int k = count - 1; k >= 0; --k) {
    const size_t p = first + kBlock * k;
    out.replace(p, 4, "C.En");
    // With 200 blocks the file is 26 + 62 * 200 = 12,426 bytes, so the first overlapping block
    // claims 12,400 bytes and the last claims 62. Without overlap each claims 62.
    put(out, p + 4, overlapping ? end - p : kBlock, 4);
    // Position of the next block, with 0 ending the chain at the last one.
    put(out, p + 12, k + 1 < count ? p + kBlock : 0, 4);
    put(out, p + 33, 4, 4);
    out[p + 41] = 0x0F;
    const size_t bodyEnd = overlapping ? end : p + kBlock;
    unsigned char digest[16];
    // The digest covers the block from byte 37 to its end, and is stored at bytes 17 to 32. Lying
    // outside its own range, it can be filled in last without changing what it was computed from.
    DKMD5(reinterpret_cast<const unsigned char*>(out.data()) + p + 37, bodyEnd - p - 37, digest);
    out.replace(p + 17, 16, reinterpret_cast<const char*>(digest), 16);
  }
  return out;
}

}  // namespace

// Random histories (fixed seeds) of every change and save kind, checked after every step,
// after reopening, at every earlier revision, and by the independent checker.
TEST(CEosZPRContainer, RandomHistoriesMatchTheModel) {
  // Two paths differ just in the case of one letter and must stay separate files. One has
  // non-ASCII characters, so listing and extraction also go through the UTF-8 conversion.
  const char* kPaths[] = {"/a.xml", "/doc/page1.xml", "/doc/page2.xml", "/doc/res/img.bin",
                          "/Doc/page1.xml", "/长路径/文件.txt", "/z"};
  // Seeds 1 and 2 already cover both block sizes; the sanitizer build stops there.
  const unsigned seeds = static_cast<unsigned>(qx::test::PropertyRounds(4, 2));
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(seed);
    TempDir dir;
    std::string file = dir / "model.ktvf";
    std::wstring wfile = W(file);
    std::mt19937 rng(seed);
    Container c(dir.path());
    // Odd seeds use width 4 and even seeds width 8, so the first two seeds cover both.
    ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, seed % 2 ? 4 : 8, 0));
    Model model;
    std::vector<Model> revisions;  // the model after each saved revision
    // The file as each save left it, for the checker to verify all in one run at the end.
    std::string snapshots;
    for (int step = 0; step < 60; ++step) {
      // The 7 is the number of entries in kPaths and has to change with it. So few paths over 60
      // steps make replaces, repeated appends and deletes of existing files common.
      const std::string path = kPaths[rng() % 7];
      // Values 0 to 6 are changes and 7 to 9 are saves, so about three steps in ten save.
      int op = rng() % 10;
      bool zlib = rng() % 2;
      if (op < 7) {
        ASSERT_NO_FATAL_FAILURE(RandomChange(rng, c.c, model, path, op, zlib));
      } else {
        int kind = rng() % 3;  // 0 append, 1 merge, 2 full rewrite
        uint32_t before = c->GetRevisionCount();
        // The two flags are incremental and merge: append is (true, false), merge is (true, true)
        // and full rewrite is (false, false).
        ASSERT_EQ(0, c->Save(kind != 2, kind == 1)) << "save kind " << kind;
        uint32_t after = c->GetRevisionCount();
        if (kind == 2 || after == 0) {
          // One revision with the live content, or none when nothing is live.
          EXPECT_EQ(model.empty() ? 0u : 1u, after);
          // After a rewrite earlier revisions are gone, so the history becomes one copy of the
          // model. With a count of 0 the same call empties it.
          revisions.assign(after, model);
        } else if (after == before + 1) {
          // A merge can arrive here too: with no revision to merge into, the count goes from 0 to
          // 1 and the model is added as the first.
          revisions.push_back(model);
        } else {
          EXPECT_EQ(before, after);  // merged into the last revision (or nothing pending)
          ASSERT_FALSE(revisions.empty());
          // After a merge the last revision holds the new content. If nothing was pending the
          // model still equals that entry, and assigning it again changes nothing.
          revisions.back() = model;
        }
        std::string snapshot = dir / ("step" + std::to_string(step) + ".ktvf");
        // The next save changes the file in place, so the checker needs a copy of the state at
        // this step.
        ASSERT_TRUE(WriteFile(snapshot, ReadFile(file)));
        snapshots += " " + ShellQuote(snapshot);
        if (rng() % 2) {
          // Reopening drops what the container held in memory, so the remaining steps build on
          // what was read back from the file.
          ASSERT_EQ(0, c->Unload());
          ASSERT_EQ(0, c->Load(wfile.c_str(), false));
          ExpectMatches(c.c, model, 0, "reopened");
        }
      }
      ExpectMatches(c.c, model, 0, "after a step");
    }
    uint32_t before = c->GetRevisionCount();
    ASSERT_EQ(0, c->Save(true, false));
    // The last steps may or may not have left changes pending, so the closing save adds a revision
    // to the history just when the count rose by one.
    if (c->GetRevisionCount() == before + 1) revisions.push_back(model);
    ASSERT_EQ(revisions.size(), c->GetRevisionCount());
    std::string out;
    EXPECT_EQ(0, PkgCheck("verify --strict" + snapshots + " " + ShellQuote(file), &out)) << out;
    // Revisions are numbered from 1, so revision r is compared with revisions[r - 1]. Number 0 is
    // kept for the current state.
    for (uint32_t r = 1; r <= revisions.size(); ++r) {
      Container old(dir.path());
      ASSERT_EQ(0, old->LoadRevision(wfile.c_str(), r));
      // Opening at an older revision still reports how many the package has, not the number
      // opened.
      EXPECT_EQ(revisions.size(), old->GetRevisionCount());
      // For a container opened at revision r, 0 means that revision, so the listing is compared as
      // well. The line below asks the container at the latest state for the same content by
      // number.
      ExpectMatches(old.c, revisions[r - 1], 0, "LoadRevision");
      ExpectMatches(c.c, revisions[r - 1], r, "extract as of a revision");
    }
    // The independent reader sees the same sizes.
    std::string ls;
    ASSERT_EQ(0, PkgCheck("ls " + ShellQuote(file), &ls)) << ls;
    std::istringstream lines(ls);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
      std::string path = line.substr(0, line.find('\t'));
      size_t at = line.find("size=") + 5;
      // Must come before model[path] is read, because indexing the map would add a missing path
      // and hide the mismatch.
      ASSERT_TRUE(model.count(path)) << line;
      EXPECT_EQ(std::to_string(model[path].size()), line.substr(at, line.find('\t', at) - at));
      ++count;
    }
    // The loop shows that the lines name files of the model; the equal count shows that no file
    // was left out.
    EXPECT_EQ(model.size(), count);
  }
}

// Revision 2 first holds just /q.xml. The two pending appends are merged into it, so the count
// stays at 2 and /p.xml reads as "one" from revision 1 followed by both pieces in the order they
// were made. One piece is zlib and the other plain, so their codings differ as well.
TEST(CEosZPRContainer, MergeKeepsEveryPendingItemInOrder) {
  TempDir dir;
  std::string file = dir / "m.ktvf";
  std::wstring wfile = W(file);
  Container c(dir.path());
  ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 4, 0));
  ASSERT_EQ(0, Insert(c.c, "/p.xml", "one"));
  ASSERT_EQ(0, c->Save(true, false));
  ASSERT_EQ(0, Insert(c.c, "/q.xml", "q"));
  ASSERT_EQ(0, c->Save(true, false));
  ASSERT_EQ(0, Append(c.c, "/p.xml", "-two", true));
  ASSERT_EQ(0, Append(c.c, "/p.xml", "-three"));
  ASSERT_EQ(0, c->Save(true, true));
  EXPECT_EQ(2u, c->GetRevisionCount());
  EXPECT_EQ("one-two-three", Extract(c.c, "/p.xml", 0, nullptr));
  ASSERT_EQ(0, c->Load(wfile.c_str(), false));
  EXPECT_EQ("one-two-three", Extract(c.c, "/p.xml", 0, nullptr));
  // Merging into revision 2 must leave revision 1 as it was.
  EXPECT_EQ("one", Extract(c.c, "/p.xml", 1, nullptr));
  std::string out;
  EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(file), &out)) << out;
  EXPECT_EQ(0, PkgCheck("cat " + ShellQuote(file) + " /p.xml", &out));
  EXPECT_EQ("one-two-three", out);
}

// The same histories in every container setup: without a path tree (queries from the path
// map), and without a temporary folder (pending data, extraction scratch and, for a package
// created without a path, the package itself in memory).
TEST(CEosZPRContainer, EverySetupKeepsTheModel) {
  struct Setup {
    const char* name;
    bool noPathTree;
    bool noTempFolder;
    bool inFile;
  };
  const Setup kSetups[] = {
      {"no path tree", true, false, true},
      {"no temporary folder, package in memory", false, true, false},
      {"no temporary folder, package in a file", false, true, true},
      {"neither", true, true, false},
  };
  const char* kPaths[] = {"/a.xml", "/doc/page1.xml", "/doc/page2.xml", "/doc/res/img.bin", "/z"};
  for (const Setup& k : kSetups) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    std::string file = dir / "s.ktvf";
    std::wstring wfile = W(file);
    // The same seed for each setup, so the four run the same history and a failure in one alone
    // points to that setup.
    std::mt19937 rng(7);
    Container c(dir.path(), k.noPathTree, k.noTempFolder);
    // A null path creates the package without a file, and its bytes are then fetched through
    // GetPackageData.
    ASSERT_EQ(0, c->Create(k.inFile ? wfile.c_str() : nullptr, 16, 0x0102, 4, 0));
    Model model;
    for (int step = 0; step < 50; ++step) {
      const std::string path = kPaths[rng() % 5];
      int op = rng() % 10;
      bool zlib = rng() % 2;
      if (op < 7) {
        ASSERT_NO_FATAL_FAILURE(RandomChange(rng, c.c, model, path, op, zlib));
      } else {
        int kind = rng() % 3;
        ASSERT_EQ(0, c->Save(kind != 2, kind == 1)) << "save kind " << kind;
      }
      ExpectMatches(c.c, model, 0, "after a step");
      // Folder status from the tree or from the path map alike.
      bool underDoc = false;
      for (auto& kv : model) underDoc |= kv.first.compare(0, 5, "/doc/") == 0;
      // A folder exists just while some live file lies under it: when the last /doc/ file is
      // deleted, its status must turn to absent, even before a save.
      EXPECT_EQ(underDoc ? DK_PATH_FOLDER : DK_PATH_ABSENT, c->GetPathStatus(L"/doc/"));
      EXPECT_EQ(model.count("/z") ? DK_PATH_FILE : DK_PATH_ABSENT, c->GetPathStatus(L"/z"));
    }
    ASSERT_EQ(0, c->Save(true, false));
    // The package bytes (from memory or from the file) are a package the checker accepts and
    // another container reads back to the model.
    long long size = 0;
    // Called twice: with a null buffer it gives the size, and then it fills a buffer of that size.
    // The save above comes first so that the bytes hold the whole history.
    ASSERT_EQ(0, c->GetPackageData(nullptr, size));
    std::string bytes(static_cast<size_t>(size), '\0');
    ASSERT_EQ(0, c->GetPackageData(reinterpret_cast<unsigned char*>(&bytes[0]), size));
    if (k.inFile) {
      EXPECT_TRUE(bytes == ReadFile(file));
    }
    WriteFile(dir / "copy.ktvf", bytes);
    std::string out;
    EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(dir / "copy.ktvf"), &out)) << out;
    // A folder of its own keeps this container's temporary data apart from that of the first,
    // which is still open.
    Container other(dir.path() + "/other", k.noPathTree, k.noTempFolder);
    ASSERT_EQ(0, other->LoadRevision(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<long long>(bytes.size()), 0));
    ExpectMatches(other.c, model, 0, "read back");
  }
}

// Without the path tree, folder status needs the final "/" and deleted paths are absent.
TEST(CEosZPRContainer, PathStatusWithoutTheTree) {
  TempDir dir;
  Container c(dir.path(), true);
  ASSERT_EQ(0, c->Create(nullptr, 16, 0x0102, 4, 0));
  ASSERT_EQ(0, Insert(c.c, "/d/e.txt", "e"));
  ASSERT_EQ(0, Insert(c.c, "/gone.txt", "g"));
  ASSERT_EQ(0, c->Save(true, false));
  // Left unsaved on purpose, so the checks below see a pending delete over a saved file.
  ASSERT_EQ(0, c->DeleteFile(L"/gone.txt"));
  struct Case {
    const wchar_t* path;
    int status;
  };
  // The pair /d/ and /d shows the rule: a folder is found by its final slash, and without it the
  // path is looked up as a file. A missing leading slash is accepted, as d/e.txt shows, and /e is
  // absent because names are matched by the whole path.
  const Case kCases[] = {
      {L"/d/", DK_PATH_FOLDER},    {L"/d", DK_PATH_ABSENT},        {L"/d/e.txt", DK_PATH_FILE},
      {L"d/e.txt", DK_PATH_FILE},  {L"/gone.txt", DK_PATH_ABSENT}, {L"/", DK_PATH_FOLDER},
      {L"/e", DK_PATH_ABSENT},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(CUnicodeString(k.path).ToMultiByte(DK_MULTIBYTE_UTF8));
    EXPECT_EQ(k.status, c->GetPathStatus(k.path));
  }
  // Nodes and details come from the path tree, so without it the first gives null and the second
  // fails, though the file itself exists.
  EXPECT_EQ(nullptr, c->GetNode(L"/d/e.txt"));
  __ZPR_NODEDETAILS d;
  EXPECT_EQ(DKR_FAILED, c->GetDetails(d, L"/d/e.txt", 0));
  std::list<CUnicodeString> locs;
  // A marker entry: the failing call below must leave the caller's list alone, and the successful
  // one must replace it. Had it added to the list, the size would be 2 instead of 1.
  locs.push_back(L"untouched");
  EXPECT_EQ(DKR_FAILED, c->GetAllFileLocs(L"/d", locs));
  ASSERT_EQ(1u, locs.size());
  ASSERT_EQ(0, c->GetAllFileLocs(L"/", locs));
  ASSERT_EQ(1u, locs.size());
  EXPECT_TRUE(locs.front() == L"/d/e.txt");
}

// Covers what a change amounts to before it is saved: the latest pending change to a path decides
// its state, so a path inserted and then deleted is simply not found.
TEST(CEosZPRContainer, EffectiveOperationsAndPendingSupersession) {
  TempDir dir;
  Container c(dir.path());
  ASSERT_EQ(0, c->Create(nullptr, 16, 0x0102, 0, 0));
  std::wstring wp = L"/x";
  // Replace of a missing path inserts; insert then delete before saving leaves nothing.
  ASSERT_EQ(0, c->ReplaceFile(wp.c_str(), reinterpret_cast<const unsigned char*>("r"), 1, nullptr, 0, false));
  EXPECT_EQ("r", Extract(c.c, "/x", 0, nullptr));
  ASSERT_EQ(0, c->DeleteFile(wp.c_str()));
  long rc = 0;
  Extract(c.c, "/x", 0, &rc);
  EXPECT_EQ(DKR_ZPR_NOTFOUND, rc);
  EXPECT_EQ(DK_PATH_ABSENT, c->GetPathStatus(L"/x"));
  EXPECT_EQ(0, c->DeleteFile(L"/never"));
  // A null source is refused even with length 0. Empty content is still allowed when it comes
  // through a real pointer, as the insert of /empty below shows.
  EXPECT_EQ(DKR_ZPR_BADSOURCE,
            c->InsertFile(L"/n", static_cast<const unsigned char*>(nullptr), 0, nullptr, 0, false));
  ASSERT_EQ(0, Insert(c.c, "/empty", ""));
  EXPECT_EQ("", Extract(c.c, "/empty", 0, &rc));
  EXPECT_EQ(0, rc);
  ASSERT_EQ(0, Insert(c.c, "/d/e/f.txt", "f"));
  EXPECT_EQ(DK_PATH_FOLDER, c->GetPathStatus(L"/d/e/"));
  EXPECT_EQ(DK_PATH_FILE, c->GetPathStatus(L"d/e/f.txt"));
  // A rewrite of a package that was not saved before gives one revision holding what is live.
  EXPECT_EQ(0, c->Save(false, false));
  EXPECT_EQ(1u, c->GetRevisionCount());
  EXPECT_EQ("f", Extract(c.c, "/d/e/f.txt", 0, nullptr));
}

// Request codes: a coding is kept only when it is the item's first; otherwise the content is
// decoded fully and the request says so. Cached streams are matched on the request.
TEST(CEosZPRContainer, ExtractionRequestsReportWhatIsDelivered) {
  TempDir dir;
  Container c(dir.path());
  ASSERT_EQ(0, c->Create(nullptr, 16, 0x0102, 4, 0));
  std::string text(4000, 'x');
  ASSERT_EQ(0, Insert(c.c, "/z.xml", text, true));
  struct Case {
    const char* name;
    unsigned request;
    unsigned reported;
    bool decoded;
  };
  // The rows run in order on one container, so "again full" follows a request that kept zlib and
  // must not be served the coded stream cached for it. Request 1 asks to keep binary XML; the
  // item's first code is zlib, so the content is decoded fully and 0xFF is reported.
  const Case kCases[] = {
      {"full", 0xFF, 0xFF, true},    {"zlib kept", 2, 2, false}, {"again full", 0xFF, 0xFF, true},
      {"binary XML asked, zlib stored", 1, 0xFF, true}, {"stored", 0, 0, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    __DKDECORATIONINFO req;
    req.code = k.request;
    long long size = 0;
    // The null buffer asks for the size alone. Fully decoded content has 4,000 bytes, while the
    // zlib form of 4,000 equal letters is far shorter, so the size tells which one was delivered.
    ASSERT_EQ(0, c->ExtractFile(L"/z.xml", nullptr, size, 0, &req));
    EXPECT_EQ(k.reported, req.code);
    EXPECT_EQ(k.decoded, size == static_cast<long long>(text.size())) << size;
  }
  // The binary-XML codec is not there yet: storing with it is refused as not supported.
  __DKDECORATIONINFO sxc[2];
  // The list of steps ends with an END entry, and the count passed to InsertFile includes it. The
  // refusal below needs no codec to be registered, so tests that register one have to set it back
  // to null.
  sxc[0].code = DK_DECORATION_SXC;
  sxc[1].code = DK_DECORATION_END;
  EXPECT_EQ(DKR_NOTSUPPORTED, c->InsertFile(L"/b.xml", reinterpret_cast<const unsigned char*>("<a/>"), 4, sxc, 2, false));
}

namespace {
// Ignores the schema and temporary folder it is handed. The codec tests can then follow where a
// binary-XML step is applied and undone without a real binary-XML codec.
IEosStream* StandInCodec(IEosStream*& inner, const wchar_t*, const wchar_t*) {
  return new CEosZipStream(inner, true);  // a stand-in coding: raw deflate
}
}  // namespace

TEST(CEosZPRContainer, BinaryXmlCodingThroughTheCodecSeam) {
  // The registration is a static one that other containers would use too. The inner block ends the
  // container's life before the codec is set back to null.
  IEosStream::RegisterSXCStreamMaker(StandInCodec);
  {
    TempDir dir;
    ASSERT_EQ(0, storage_test::Run("mkdir -p " + ShellQuote(dir / "schema/Resource/BinarySchema"), nullptr));
    // The folder layout and the file name have to match what the container looks for. The package
    // created below with 0x0102 picks up this v1.2 file.
    WriteFile(dir / "schema/Resource/BinarySchema/KTVF_Full_v1.2.bsg", "schema bytes");
    std::string file = dir / "b.ktvf";
    std::wstring wfile = W(file);
    Container c(dir.path());
    ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 4, 0));
    // The steps are listed in the order they are applied: binary XML first, then zlib over its
    // result, then the end mark.
    __DKDECORATIONINFO steps[3];
    steps[0].code = DK_DECORATION_SXC;
    steps[1].code = DK_DECORATION_ZLIB;
    steps[2].code = DK_DECORATION_END;
    std::string xml = "<root>" + std::string(3000, 'y') + "</root>";
    ASSERT_EQ(0, c->InsertFile(L"/p.xml", reinterpret_cast<const unsigned char*>(xml.data()),
                               xml.size(), steps, 3, false));
    ASSERT_EQ(0, c->Save(false, false));
    // The schema was embedded and placed first.
    EXPECT_EQ(DK_PATH_FILE, c->GetPathStatus(C5XML_BSG_FILELOC));
    EXPECT_EQ("schema bytes", Extract(c.c, "/__ECSEnv/01/Schema.bsg", 0, nullptr));
    __DKDECORATIONINFO req;
    // Code 1 asks to keep the binary-XML coding. It is the item's first step here, so the request
    // is granted and still says 1 afterwards. The second request, 0xFF, undoes both steps and
    // gives the length of the XML.
    req.code = 1;
    IEosStream* s = nullptr;
    ASSERT_EQ(0, c->ExtractFile(L"/p.xml", s, 0, &req, false));
    EXPECT_EQ(1u, req.code);
    req.code = 0xFF;
    long long size = 0;
    ASSERT_EQ(0, c->ExtractFile(L"/p.xml", nullptr, size, 0, &req));
    EXPECT_EQ(0xFFu, req.code);
    EXPECT_EQ(static_cast<long long>(xml.size()), size);
    EXPECT_EQ(xml, Extract(c.c, "/p.xml", 0, nullptr));
  }
  IEosStream::RegisterSXCStreamMaker(nullptr);
}

// The schema goes into every package saved; once its file has settled its coded bytes are
// reused, and a file written since (same size, new bytes) goes in as it now is.
TEST(CEosZPRContainer, EmbeddedSchemaFollowsItsFile) {
  IEosStream::RegisterSXCStreamMaker(StandInCodec);
  {
    TempDir dir;
    ASSERT_EQ(0, storage_test::Run("mkdir -p " + ShellQuote(dir / "schema/Resource/BinarySchema"), nullptr));
    const std::string schema = dir / "schema/Resource/BinarySchema/KTVF_Full_v1.2.bsg";
    // Waits for the schema file to count as settled. Until then its coded bytes are not kept for
    // reuse, so saves before and after this wait take different paths.
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
    int saved = 0;
    // Saves a new package with one binary-XML part, closes it, and reads the embedded schema back
    // through a second container. The counter gives each package its own name, so no save can find
    // the schema in a file from an earlier call.
    auto saveOne = [&](const std::string& expected) {
      const std::string file = dir / ("p" + std::to_string(++saved) + ".ktvf");
      SCOPED_TRACE(file);
      {
        Container c(dir.path());
        std::wstring wfile = W(file);
        ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 4, 0));
        __DKDECORATIONINFO steps[3];
        steps[0].code = DK_DECORATION_SXC;
        steps[1].code = DK_DECORATION_ZLIB;
        steps[2].code = DK_DECORATION_END;
        const std::string xml = "<root/>";
        ASSERT_EQ(0, c->InsertFile(L"/p.xml", reinterpret_cast<const unsigned char*>(xml.data()),
                                   xml.size(), steps, 3, false));
        ASSERT_EQ(0, c->Save(false, false));
      }
      Container again(dir.path());
      std::wstring wfile = W(file);
      ASSERT_EQ(0, again->Load(wfile.c_str(), true));
      EXPECT_EQ(expected, Extract(again.c, "/__ECSEnv/01/Schema.bsg", 0, nullptr));
      std::string out;
      EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(file), &out)) << out;
    };
    // Both texts have 11 + 2,000 = 2,011 bytes, so the file's size cannot give the change away.
    const std::string one = "schema one " + std::string(2000, 'a');
    const std::string two = "schema two " + std::string(2000, 'b');
    WriteFile(schema, one);
    saveOne(one);  // just written: coded afresh, not kept
    settle();
    saveOne(one);  // kept
    saveOne(one);  // from what was kept
    WriteFile(schema, two);
    // Comes straight after the file was written again, with no wait, while the coded bytes of the
    // first text may still be kept. The new text must go in.
    saveOne(two);
    settle();
    saveOne(two);
    saveOne(two);
  }
  IEosStream::RegisterSXCStreamMaker(nullptr);
}

// Packages laid out by hand with the independent writer: read back, or refused with the codes.
TEST(CEosZPRContainer, HandMadePackagesReadOrRefused) {
  struct Case {
    const char* name;
    const char* spec;
    long load;         // result of Load
    const char* path;  // then extracted
    long extract;
    const char* content;
  };
  // Some damage is found by Load and some just when the content is extracted, which is why a row
  // holds two results. Header fields, checksum, chain, names and item records are refused at
  // loading. A record's offset, length and codes come up at extraction, as with eight codes, which
  // read, and nine, which do not.
  const Case kCases[] = {
      {"backslash path",
       R"({"revisions":[{"items":[{"op":"insert","path":"\\doc\\a.xml","text":"hello"}]}]})", 0,
       "/doc/a.xml", 0, "hello"},
      {"zlib tables and data",
       R"({"revisions":[{"flags":3,"items":[{"op":"insert","path":"/a","text":"zz","codes":[2]}]}]})",
       0, "/a", 0, "zz"},
      {"appends only",
       R"({"revisions":[{"items":[{"op":"append","path":"/a","text":"1"},{"op":"append","path":"/a","text":"2"}]}]})",
       0, "/a", 0, "12"},
      {"operation 0 ends content",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"1"}]},{"items":[{"op":"none","path":"/a"}]}]})",
       0, "/a", DKR_ZPR_NOTFOUND, ""},
      {"unknown code carried",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"raw","codes":[9]}]}]})", 0,
       "/a", 0, "raw"},
      {"bad md5",
       R"({"revisions":[{"bad_md5":true,"items":[{"op":"insert","path":"/a","text":"x"}]}]})",
       DKR_ZPR_CHECKSUM, nullptr, 0, nullptr},
      {"one-byte path", R"({"revisions":[{"items":[{"op":"insert","path":"/","text":"x"}]}]})",
       DKR_ZPR_NAMETABLE, nullptr, 0, nullptr},
      {"record offset 0",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"x","offset":0}]}]})", 0, "/a",
       DKR_EB_BITS_NOOFFSET, nullptr},
      {"data past the end",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"x","length":999}]}]})", 0,
       "/a", DKR_EB_BITS_WINDOW, nullptr},
      {"chain shorter than the count",
       R"({"revision_count":3,"revisions":[{"items":[{"op":"insert","path":"/a","text":"x"}]}]})",
       DKR_ZPR_CHAINBROKEN, nullptr, 0, nullptr},
      {"bad version", R"({"version":512,"revisions":[]})", DKR_ZPR_BADVERSION, nullptr, 0, nullptr},
      {"magic tail not zero",
       R"({"magic_tail_hex":"01020304050607080900","revisions":[{"items":[{"op":"insert","path":"/a","text":"t"}]}]})",
       0, "/a", 0, "t"},
      {"stored width 0 reads as 4",
       R"({"width":4,"stored_width":0,"revisions":[{"items":[{"op":"insert","path":"/a","text":"w"}]}]})",
       0, "/a", 0, "w"},
      {"width 2", R"({"width":2,"revisions":[{"items":[{"op":"insert","path":"/a","text":"2"}]}]})",
       0, "/a", 0, "2"},
      {"width 8", R"({"width":8,"revisions":[{"items":[{"op":"insert","path":"/a","text":"8"}]}]})",
       0, "/a", 0, "8"},
      {"stored width 3", R"({"stored_width":3,"revisions":[]})", DKR_ZPR_BADHEADER, nullptr, 0,
       nullptr},
      {"name-table type 1", R"({"name_table_type":1,"revisions":[]})", DKR_ZPR_BADHEADER, nullptr,
       0, nullptr},
      {"negative revision count", R"({"revision_count":-1,"revisions":[]})", DKR_ZPR_BADHEADER,
       nullptr, 0, nullptr},
      {"no end record",
       R"({"revisions":[{"no_end":true,"items":[{"op":"insert","path":"/a","text":"e"}]}]})", 0,
       "/a", 0, "e"},
      {"item list ends in a part record",
       R"({"revisions":[{"no_end":true,"extra_items_hex":"0102030405","items":[{"op":"insert","path":"/a","text":"p"}]}]})",
       0, "/a", 0, "p"},
      {"operation 7", R"({"revisions":[{"items":[{"op":7,"path":"/a"}]}]})", DKR_ZPR_ITEMLIST,
       nullptr, 0, nullptr},
      {"nine codes",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"9","codes":[9,9,9,9,9,9,9,9,9]}]}]})",
       0, "/a", DKR_EB_BITS_TOOMANYCODES, nullptr},
      {"code 0",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"0","codes":[0]}]}]})", 0, "/a",
       DKR_EB_BITS_CODEZERO, nullptr},
      {"eight codes",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"8","codes":[9,9,9,9,9,9,9,9]}]}]})",
       0, "/a", 0, "8"},
      {"missing key",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"x","key":7}]}]})",
       DKR_ZPR_ITEMLIST, nullptr, 0, nullptr},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    WriteFile(dir / "spec.json", k.spec);
    std::string out;
    ASSERT_EQ(0, PkgCheck("build " + ShellQuote(dir / "spec.json") + " " + ShellQuote(dir / "p.ktvf"), &out)) << out;
    Container c(dir.path());
    std::wstring wfile = W(dir / "p.ktvf");
    long rc = c->Load(wfile.c_str(), true);
    EXPECT_EQ(k.load, rc);
    if (rc != 0) {
      // A refused package must leave nothing behind that could be queried. These rows have a null
      // path, so the continue is needed before the extraction below.
      EXPECT_EQ(DK_PATH_ABSENT, c->GetPathStatus(L"/a"));
      continue;
    }
    long erc = -1;
    std::string got = Extract(c.c, k.path, 0, &erc);
    EXPECT_EQ(k.extract, erc);
    // Null content means that the row fixes the error code and says nothing about the bytes
    // returned with it.
    if (k.content) {
      EXPECT_EQ(k.content, got);
    }
  }
}

// Damaged copies of a real package: every truncation and many bit flips load or fail with a
// code, and whatever loads extracts or fails with a code (the sanitizers watch the rest).
TEST(CEosZPRContainer, TruncatedAndBitFlippedPackagesNeverCrash) {
  TempDir dir;
  std::string file = dir / "f.ktvf";
  std::wstring wfile = W(file);
  {
    // The sample has a zlib item, a plain one, an append and a delete over two revisions, so the
    // damage below can fall on different kinds of records.
    Container c(dir.path());
    ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 4, 0));
    ASSERT_EQ(0, Insert(c.c, "/a.xml", std::string(300, 'a'), true));
    ASSERT_EQ(0, Insert(c.c, "/b/c.bin", "bcd"));
    ASSERT_EQ(0, c->Save(true, false));
    ASSERT_EQ(0, Append(c.c, "/a.xml", "tail"));
    ASSERT_EQ(0, c->DeleteFile(L"/b/c.bin"));
    ASSERT_EQ(0, c->Save(true, false));
  }
  const std::string good = ReadFile(file);
  Container c(dir.path());
  // One container takes the damaged copies in turn, so a failed load must also leave it fit for
  // the next. Results are not compared, as a flipped bit may still give a readable package; what
  // counts is that the calls return.
  auto exercise = [&c](std::string bytes) {
    long rc = c->LoadRevision(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0);
    if (rc == 0) {
      Extract(c.c, "/a.xml", 0, nullptr);
      // Asks for revision 1 because /b/c.bin is deleted in revision 2.
      Extract(c.c, "/b/c.bin", 1, nullptr);
      c->ValidateFiles(true);
      __ZPR_NODEDETAILS d;
      c->GetDetails(d, L"/a.xml", 0);
    }
    // Runs after a failed load too, and before the bytes, held by this call, go away.
    c->Unload();
  };
  // Covers each proper prefix, from the empty package to one byte short.
  for (size_t n = 0; n < good.size(); ++n) exercise(good.substr(0, n));
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // Flips one bit per byte, and the bit moves with the position: bit 0 in byte 0, bit 1 in byte
    // 9. A package of n bytes thus gives n damaged copies instead of 8n.
    bad[i] = static_cast<char>(bad[i] ^ (1 << (i % 8)));
    exercise(bad);
  }
}

// A save killed at any moment leaves a package that opens at the old or the new revision.
TEST(CEosZPRContainer, SaveKilledMidwayLeavesOldOrNew) {
  TempDir dir;
  std::string file = dir / "k.ktvf";
  std::wstring wfile = W(file);
  const std::string oldText(200000, 'o');
  std::string newText(3000000, 'n');
  // Breaks up the run of equal letters, so the merge case, which stores the new text with zlib,
  // still has a good amount of data to write.
  for (size_t i = 0; i < newText.size(); i += 7) newText[i] = static_cast<char>(i * 31);
  // Microseconds from 0 to a fifth of a second, meant to let the kill fall before, during or after
  // the save. The machine's speed decides which, so the checks below accept either content.
  const useconds_t kDelays[] = {0, 200, 1000, 3000, 8000, 20000, 50000, 200000};
  for (int kind = 0; kind < 3; ++kind) {
    for (useconds_t delay : kDelays) {
      SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(delay));
      {
        // The package is created anew for each delay, as the round before may have left the new
        // text in it. The block closes it before the fork, so the child opens the file by itself.
        Container c(dir.path());
        ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 4, 0));
        ASSERT_EQ(0, Insert(c.c, "/doc.xml", oldText));
        ASSERT_EQ(0, Insert(c.c, "/keep.xml", "keep"));
        ASSERT_EQ(0, c->Save(true, false));
      }
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        Container c(dir.path() + "/child");
        // The exit codes 3, 4 and 5 name the step that failed. _exit ends the child without
        // running the exit handlers and destructors it copied from the test process.
        if (c->Load(wfile.c_str(), false) != 0) _exit(3);
        if (Insert(c.c, "/doc.xml", newText, kind == 1) != 0) _exit(4);
        if (c->Save(kind != 2, kind == 1) != 0) _exit(5);
        _exit(0);
      }
      usleep(delay);
      // SIGKILL cannot be caught, so the child gets no chance to tidy up. If it has already
      // finished, it keeps its process ID until waitpid collects it, so the signal cannot reach
      // another process.
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      // True when the child ended by itself before the signal, in which case its save must have
      // succeeded. A killed child may have been at any step.
      if (WIFEXITED(status)) {
        ASSERT_EQ(0, WEXITSTATUS(status));
      }
      Container c(dir.path());
      ASSERT_EQ(0, c->Load(wfile.c_str(), true));
      long rc = -1;
      std::string got = Extract(c.c, "/doc.xml", 0, &rc);
      ASSERT_EQ(0, rc);
      EXPECT_TRUE(got == oldText || got == newText) << got.size();
      EXPECT_EQ("keep", Extract(c.c, "/keep.xml", 0, nullptr));
      c->Unload();
      // A killed child leaves its temporary folder behind, and the next round uses the same name.
      qx::test::RemoveTree(dir.path() + "/child");
    }
  }
}

// A save that runs out of disk (a file size limit stands in for it) fails with a code, leaves
// the package file byte for byte as it was, and keeps the revision pending: once there is room,
// the same container saves it.
TEST(CEosZPRContainer, SavesOnAFullDiskLeaveThePackageAsItWas) {
  struct Case {
    const char* name;
    bool incremental, merge;
    long room;  // bytes a file may grow past the package's size
    int parts;  // more parts saved with the big one: a name table deflated beside the item list
  };
  // The big part has 3 << 20 = 3,145,728 bytes. Room for 1 << 20 stops its first large write; 4 <<
  // 20 lets one copy of it be written and stops the merge later. With no room at all, a file
  // cannot outgrow the old package even by its tables.
  const Case kCases[] = {
      {"append", true, false, 1 << 20, 0},
      {"merge, its temporary not written", true, true, 1 << 20, 0},
      {"merge, its far copy not written", true, true, 4 << 20, 0},
      {"full rewrite", false, false, 1 << 20, 0},
      {"append, many parts", true, false, 1 << 20, 800},
      {"full rewrite, many parts", false, false, 1 << 20, 800},
      {"full rewrite, many parts, the tables not written", false, false, 0, 800},
  };
  std::string big(3 << 20, '\0');
  std::mt19937 rng(5);
  // Random bytes hardly shrink, so the space needed stays near 3 MiB.
  for (char& ch : big) ch = static_cast<char>(rng());
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const std::string file = dir / "f.ktvf";
    const std::wstring wfile = W(file);
    {
      Container c(dir.path());
      ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 4, 0));
      ASSERT_EQ(0, Insert(c.c, "/one", "first revision"));
      ASSERT_EQ(0, c->Save(true, false));
      ASSERT_EQ(0, Insert(c.c, "/two", "second revision"));
      ASSERT_EQ(0, c->Save(true, false));
    }
    const std::string before = ReadFile(file);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Bits: 1 the full-disk save succeeded, 2 it changed the file, 4 the revision is no longer
      // pending, 8 its content changed, 16 the later save failed.
      signal(SIGXFSZ, SIG_IGN);
      // Ignoring SIGXFSZ above turns a write past the limit into an error code; the signal's
      // default action would end the child. The limit and the ignored signal apply to the child
      // alone.
      int result = 0;
      {
        // The inner block destroys the container before _exit, which would skip its destructor.
        Container c(dir.path() + "/child");
        // Codes 100 and 101 mean that the setup failed. They cannot be taken for a result, as the
        // five bits add up to 31 at most.
        if (c->Load(wfile.c_str(), false) != 0 || Insert(c.c, "/big", big) != 0) _exit(100);
        for (int i = 0; i < k.parts; ++i)
          if (Insert(c.c, "/many/a part named at length " + std::to_string(i), "x") != 0) _exit(101);
        rlimit room;
        getrlimit(RLIMIT_FSIZE, &room);
        // Just the soft limit is lowered. The hard limit stays, so the child may raise the soft
        // one again without special rights.
        rlimit full = room;
        // The limit is a whole file size, not an amount of growth, so the package's present size
        // is added. It also holds for temporary files the save writes.
        full.rlim_cur = before.size() + k.room;
        setrlimit(RLIMIT_FSIZE, &full);
        if (c->Save(k.incremental, k.merge) == 0) result |= 1;
        // Lifted before the checks, so that extracting the big part is free to use scratch files,
        // and so that the second save has its room.
        setrlimit(RLIMIT_FSIZE, &room);
        if (ReadFile(file) != before) result |= 2;
        if (!c->GetModify()) result |= 4;
        if (Extract(c.c, "/big", 0, nullptr) != big) result |= 8;
        // Repeats the same kind of save on the same container with the change still pending; what
        // the parent reads below comes from this one.
        if (c->Save(k.incremental, k.merge) != 0) result |= 16;
      }
      _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // A failure shows the sum of its bits: 6, for example, would mean that the file had changed
    // and the revision was no longer pending.
    EXPECT_EQ(0, WEXITSTATUS(status));
    Container r(dir.path() + "/r");
    ASSERT_EQ(0, r->Load(wfile.c_str(), true));
    EXPECT_TRUE(big == Extract(r.c, "/big", 0, nullptr));
    EXPECT_EQ("second revision", Extract(r.c, "/two", 0, nullptr));
    EXPECT_EQ(0, r->ValidateFiles(true));
    std::string out;
    EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(file), &out)) << out;
  }
}

// A block naming many parts: its name table and item list are each deflated (the name table on
// a thread of its own), and every kind of save writes both so that they read back whole.
TEST(CEosZPRContainer, BlocksOfManyPartsSaveWhole) {
  struct Case {
    const char* name;
    bool incremental, merge;
    int parts;
  };
  // The block of 20 parts stands for one too small to need what the large blocks get; the other
  // rows take 1,500 parts through each kind of save.
  const Case kCases[] = {
      {"append, a small block", true, false, 20},
      {"append", true, false, 1500},
      {"merge", true, true, 1500},
      {"full rewrite", false, false, 1500},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const std::string file = dir / "f.ktvf";
    const std::wstring wfile = W(file);
    auto path = [](int i) { return "/many/a part named at length " + std::to_string(i); };
    {
      Container c(dir.path());
      ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 4, 0));
      ASSERT_EQ(0, Insert(c.c, "/one", "first revision"));
      ASSERT_EQ(0, c->Save(true, false));
      // The content follows from the index, such as 7 for part 1 and 10493 for part 1499, so names
      // paired with the wrong items would show up.
      for (int i = 0; i < k.parts; ++i) ASSERT_EQ(0, Insert(c.c, path(i), std::to_string(i * 7)));
      ASSERT_EQ(0, c->Save(k.incremental, k.merge));
    }
    Container r(dir.path() + "/r");
    ASSERT_EQ(0, r->Load(wfile.c_str(), true));
    EXPECT_EQ("first revision", Extract(r.c, "/one", 0, nullptr));
    for (int i = 0; i < k.parts; ++i) ASSERT_EQ(std::to_string(i * 7), Extract(r.c, path(i), 0, nullptr)) << i;
    EXPECT_EQ(0, r->ValidateFiles(true));
    std::string out;
    EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(file), &out)) << out;
  }
}

// A width-2 package addresses 64 KiB. A change or save that would need a position, offset or
// length beyond what the width holds is refused with DKR_ZPR_FIELDWIDTH before anything is
// written: the file keeps its bytes, the pending revision stays pending, and what fits saves
// and reads back.
TEST(CEosZPRContainer, SavesThatDoNotFitTheWidthChangeNothing) {
  // A two-byte field holds at most 65,535, so 70,000 cannot be stored as a length. The 60,000
  // bytes of near fit, and leave some 5,000 for the header, tables and small parts.
  const std::string big(70000, 'x');
  std::string near(60000, '\0');
  for (size_t i = 0; i < near.size(); ++i) near[i] = static_cast<char>(i * 7);
  TempDir dir;
  const std::string file = dir / "w.ktvf";
  const std::wstring wfile = W(file);
  {
    SCOPED_TRACE("created: the auto-saved block refuses what cannot fit");
    Container c(dir.path());
    ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 2, 0));
    ASSERT_EQ(0, Insert(c.c, "/small", "small entry"));
    // In a package just created the insert itself is refused. In the cases below, where the
    // package was loaded first, the insert succeeds and the refusal comes with the save.
    EXPECT_EQ(DKR_ZPR_FIELDWIDTH, Insert(c.c, "/big", big));
    ASSERT_EQ(0, c->Save(true, false));
    Container r(dir.path() + "/r");
    ASSERT_EQ(0, r->Load(wfile.c_str(), true));
    EXPECT_EQ("small entry", Extract(r.c, "/small", 0, nullptr));
    // The refused part must not have left its name in the saved package.
    EXPECT_EQ(DK_PATH_ABSENT, r->GetPathStatus(L"/big"));
    std::string out;
    EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(file), &out)) << out;
  }
  struct Case {
    const char* name;
    bool incremental, merge, saveAs;
  };
  const Case kCases[] = {
      {"append", true, false, false},
      {"merge", true, true, false},
      {"full rewrite", false, false, false},
      {"save as, append", true, false, true},
      {"save as, rewrite", false, false, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    {
      // Built anew for each case, as the case before may have saved /near into this file.
      Container c(dir.path());
      ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0102, 2, 0));
      ASSERT_EQ(0, Insert(c.c, "/small", "small entry"));
      ASSERT_EQ(0, c->Save(true, false));
      ASSERT_EQ(0, Insert(c.c, "/two", "second revision"));
      ASSERT_EQ(0, c->Save(true, false));
    }
    const std::string before = ReadFile(file);
    const std::string other = dir / "other.ktvf";
    const std::wstring wother = W(other);
    Container c(dir.path());
    ASSERT_EQ(0, c->Load(wfile.c_str(), false));
    ASSERT_EQ(0, Insert(c.c, "/big", big));
    const long rc = k.saveAs ? c->SaveAs(wother.c_str(), k.incremental, k.merge)
                             : c->Save(k.incremental, k.merge);
    EXPECT_EQ(DKR_ZPR_FIELDWIDTH, rc);
    EXPECT_TRUE(before == ReadFile(file));
    // A refused SaveAs must not leave a new file behind, not even an empty one. For the plain
    // saves this holds anyway, as they do not use that name.
    EXPECT_NE(0, access(other.c_str(), F_OK));
    EXPECT_TRUE(c->GetModify());
    EXPECT_EQ(big.size(), Extract(c.c, "/big", 0, nullptr).size());
    EXPECT_EQ("small entry", Extract(c.c, "/small", 0, nullptr));
    // Without what cannot fit, the same revision saves.
    ASSERT_EQ(0, c->DeleteFile(L"/big"));
    // Takes the place of the deleted big part in the same pending revision, so the container must
    // have come through the refusal in a state that can still be saved.
    ASSERT_EQ(0, Insert(c.c, "/near", near));
    ASSERT_EQ(0, k.saveAs ? c->SaveAs(wother.c_str(), k.incremental, k.merge)
                          : c->Save(k.incremental, k.merge));
    const std::string& saved = k.saveAs ? other : file;
    Container r(dir.path() + "/r");
    ASSERT_EQ(0, r->Load(W(saved).c_str(), true));
    EXPECT_TRUE(near == Extract(r.c, "/near", 0, nullptr));
    EXPECT_EQ("second revision", Extract(r.c, "/two", 0, nullptr));
    EXPECT_EQ(0, r->ValidateFiles(true));
    std::string out;
    EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(saved), &out)) << out;
    r->Unload();
    c->Unload();
    // The check above that no such file exists runs in each case, so a copy left by a save-as case
    // would make the next one fail.
    std::remove(other.c_str());
  }
}

// A record whose stored length was cut to the width (an entry of 70,000 bytes stored in a
// width-2 field reads as 4,464) is followed by more bytes than the width can span before
// anything else of the package: validation and the checker say so.
TEST(CEosZPRContainer, ValidationSeesALengthCutToTheWidth) {
  struct Case {
    const char* name;
    int count;
    long validate;
    int check;
  };
  // 70,000 - 65,536 = 4,464, the length a two-byte field keeps of the cut entry. The row with
  // 60,000 shows that a large entry that fits is not reported.
  const Case kCases[] = {
      {"fits", 60000, 0, 0},
      {"cut", 70000, DKR_ZPR_DATAUNREADABLE, 1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    WriteFile(dir / "spec.json",
              R"({"width":2,"revisions":[{"items":[{"op":"insert","path":"/a","text":"a"}]},)"
              R"({"items":[{"op":"insert","path":"/big","repeat":{"text":"xy","count":)" +
                  std::to_string(k.count / 2) + "}}]}]}");
    std::string out;
    ASSERT_EQ(0, PkgCheck("build " + ShellQuote(dir / "spec.json") + " " + ShellQuote(dir / "p.ktvf"), &out)) << out;
    Container c(dir.path());
    ASSERT_EQ(0, c->Load(W(dir / "p.ktvf").c_str(), true));
    EXPECT_EQ(k.validate, c->ValidateFiles(true));
    // Both modes of validation must agree, so neither may pass over the cut length.
    EXPECT_EQ(k.validate, c->ValidateFiles(false));
    EXPECT_EQ(k.check, PkgCheck("verify " + ShellQuote(dir / "p.ktvf"), &out)) << out;
  }
}

// Item lists and chains a writer never makes, which would let a small package cost far more
// than its size: every name is given to one item (the writer's insert and append of one path
// in a block name one of the path's two records twice, which reads), and no block lies inside
// another one read before.
TEST(CEosZPRContainer, ItemListsAndChainsCostWhatTheyHold) {
  struct Case {
    const char* name;
    const char* spec;
    long load;
    const char* content;  // of /a when it loads
  };
  // The first two rows break the rule that a name belongs to one item, first with 5,000 deletes of
  // one name and then with a key that points at a name already in use. The third uses a path's
  // second record twice and must load.
  const Case kCases[] = {
      {"many items under one name",
       R"({"revisions":[{"flags":2,"repeat_items":5000,"items":[{"op":"delete","path":"/a"}]}]})",
       DKR_ZPR_ITEMLIST, nullptr},
      {"a name used twice, another left over",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"1"},{"op":"insert","path":"/b","text":"2"},{"op":"delete","path":"/c","key":1}]}]})",
       DKR_ZPR_ITEMLIST, nullptr},
      {"insert and append naming the path's last record, as the writer does",
       R"({"revisions":[{"items":[{"op":"insert","path":"/a","text":"1","key":2},{"op":"append","path":"/a","text":"2"}]}]})",
       0, "12"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    WriteFile(dir / "spec.json", k.spec);
    std::string out;
    ASSERT_EQ(0, PkgCheck("build " + ShellQuote(dir / "spec.json") + " " + ShellQuote(dir / "p.ktvf"), &out)) << out;
    Container c(dir.path());
    EXPECT_EQ(k.load, c->Load(W(dir / "p.ktvf").c_str(), true));
    if (k.content) {
      EXPECT_EQ(k.content, Extract(c.c, "/a", 0, nullptr));
    }
  }
  {
    // 201 items of one path, each with its own name record, whose records are all the same
    // 10,000 bytes: read whole, the path would be 201 times what the package holds.
    SCOPED_TRACE("records shared by items");
    // This insert and the 200 appends below make 201 items. Read one after another they would give
    // 2,010,000 bytes from a single stretch of 10,000.
    std::string items = R"({"op":"insert","path":"/a","repeat":{"text":"r","count":10000},"offset":4})";
    for (int i = 0; i < 200; ++i)
      items += R"(,{"op":"append","path":"/a","repeat":{"text":"r","count":10000},"offset":4})";
    TempDir dir;
    WriteFile(dir / "spec.json", R"({"revisions":[{"items":[)" + items + "]}]}");
    std::string out;
    ASSERT_EQ(0, PkgCheck("build " + ShellQuote(dir / "spec.json") + " " + ShellQuote(dir / "p.ktvf"), &out)) << out;
    EXPECT_EQ(1, PkgCheck("verify " + ShellQuote(dir / "p.ktvf"), &out));
    Container c(dir.path());
    // Loading succeeds, because the sharing comes to light just when the records are used.
    // Extraction, validation and saving to another file must each refuse it.
    ASSERT_EQ(0, c->Load(W(dir / "p.ktvf").c_str(), false));
    long rc = 0;
    EXPECT_EQ(0u, Extract(c.c, "/a", 0, &rc).size());
    EXPECT_EQ(DKR_EB_BITS_SHARED, rc);
    EXPECT_EQ(DKR_EB_BITS_SHARED, c->ValidateFiles(true));
    EXPECT_NE(0, c->SaveAs(W(dir / "copy.ktvf").c_str(), false, false));
    EXPECT_NE(0, access((dir / "copy.ktvf").c_str(), F_OK));
  }
  {
    SCOPED_TRACE("blocks 62 bytes apart, each running to the end of the file");
    TempDir dir;
    // The lengths of the 200 blocks add up to 62 * (1 + 2 + ... + 200) = 1,246,200 bytes in a file
    // of 12,426. Loading has to refuse the chain, although each digest is right.
    WriteFile(dir / "o.ktvf", OverlappingChain(200));
    Container c(dir.path());
    EXPECT_EQ(DKR_ZPR_CHAINBROKEN, c->Load(W(dir / "o.ktvf").c_str(), true));
    EXPECT_EQ(0u, c->GetRevisionCount());
  }
  {
    SCOPED_TRACE("the same blocks one after the other");
    TempDir dir;
    // The counterpart: the same 200 empty revisions load when they do not overlap, so neither
    // their number nor their being empty is what gets refused.
    WriteFile(dir / "s.ktvf", OverlappingChain(200, false));
    Container c(dir.path());
    EXPECT_EQ(0, c->Load(W(dir / "s.ktvf").c_str(), true));
    EXPECT_EQ(200u, c->GetRevisionCount());
  }
}

// A save carries the paths it was not asked about as they were stored, codes and all, also
// when nothing read them since the package was opened (their records are read by the save).
TEST(CEosZPRContainer, SavesCarryPathsNeverReadWhole) {
  const std::string text(4000, 's');
  struct Kind {
    const char* name;
    bool incremental, merge;
  };
  // Append leaves both old revisions in place, merge rebuilds the last one around /second.xml, and
  // rewrite carries the whole content over.
  for (const Kind& k : {Kind{"append", true, false}, Kind{"merge", true, true},
                        Kind{"rewrite", false, false}}) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const std::wstring file = W(dir / "p.ktvf");
    {
      Container c(dir.path());
      ASSERT_EQ(0, c->Create(file.c_str(), 16, 0x0102, 4, 0));
      ASSERT_EQ(0, Insert(c.c, "/first.xml", "first", true));
      ASSERT_EQ(0, c->Save(true, false));
      ASSERT_EQ(0, Insert(c.c, "/second.xml", text, true));
      ASSERT_EQ(0, c->Save(true, false));
    }
    {
      Container c(dir.path());
      // A new container, so the two older files are known from the package alone. The test
      // extracts neither before the save.
      ASSERT_EQ(0, c->Load(file.c_str(), false));
      ASSERT_EQ(0, Insert(c.c, "/third.xml", "third", true));
      ASSERT_EQ(0, c->Save(k.incremental, k.merge));
    }
    Container c(dir.path());
    ASSERT_EQ(0, c->Load(file.c_str(), true));
    EXPECT_EQ("first", Extract(c.c, "/first.xml", 0, nullptr));
    EXPECT_TRUE(text == Extract(c.c, "/second.xml", 0, nullptr));
    EXPECT_EQ("third", Extract(c.c, "/third.xml", 0, nullptr));
    EXPECT_EQ(0, c->ValidateFiles(true));
  }
}

// Revision 1 holds "A", revision 2 appends "B" and revision 3 deletes the file. Opening at
// revision 2 must therefore show /p again, although it is gone in the latest state.
TEST(CEosZPRContainer, RevisionsReadOnlyAndDetails) {
  TempDir dir;
  std::string file = dir / "r.ktvf";
  std::wstring wfile = W(file);
  {
    Container c(dir.path());
    ASSERT_EQ(0, c->Create(wfile.c_str(), 16, 0x0101, 2, 0));
    EXPECT_EQ(0x0100u, c->GetPackageVersion());
    ASSERT_EQ(0, Insert(c.c, "/p", "A"));
    ASSERT_EQ(0, c->Save(true, false));
    ASSERT_EQ(0, Append(c.c, "/p", "B"));
    ASSERT_EQ(0, c->Save(true, false));
    ASSERT_EQ(0, c->DeleteFile(L"/p"));
    ASSERT_EQ(0, c->Save(true, false));
    EXPECT_EQ(3u, c->GetRevisionCount());
  }
  Container c(dir.path());
  ASSERT_EQ(0, c->LoadRevision(wfile.c_str(), 2));
  EXPECT_EQ(3u, c->GetRevisionCount());
  EXPECT_EQ("AB", Extract(c.c, "/p", 0, nullptr));
  EXPECT_EQ("A", Extract(c.c, "/p", 1, nullptr));
  ASSERT_EQ(0, Insert(c.c, "/q", "Q"));
  // A container opened at an older revision accepts changes but cannot save over its own file.
  // SaveAs to another path is still allowed.
  EXPECT_EQ(DKR_ZPR_READONLY, c->Save(true, false));
  std::wstring copy = W(dir / "copy.ktvf");
  EXPECT_EQ(0, c->SaveAs(copy.c_str(), true, false));
  __ZPR_NODEDETAILS d;
  ASSERT_EQ(0, c->GetDetails(d, L"/p", 0));
  // Two revisions touched /p up to the one opened, and the total of 2 counts one byte from each.
  // The delete in revision 3 is not included.
  EXPECT_EQ(2u, d.revisions.size());
  EXPECT_EQ(2, d.totalSize);
  ASSERT_EQ(0, c->Load(copy.c_str(), false));
  EXPECT_EQ("Q", Extract(c.c, "/q", 0, nullptr));
  EXPECT_EQ(0, c->ValidateFiles(true));
  std::string out;
  EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(dir / "copy.ktvf"), &out)) << out;
}

namespace {
// Opens and closes the stream itself, so a second call starts again from the beginning. The text
// returned for a null stream or a failed open differs from the contents used here, so it cannot
// pass for a good read. Reading stops at the end or at the first error, which shows as short
// content.
std::string ReadWhole(IEosStream* s) {
  std::string out;
  if (!s || s->Open(DK_OPENMODE_READ) != 0) return "<unopened>";
  unsigned char piece[4096];
  long long got = 0;
  while (s->GetData(piece, sizeof piece, got) == 0 && got > 0) out.append(reinterpret_cast<char*>(piece), got);
  s->Close();
  return out;
}
}  // namespace

// A stream handed out as the caller's own outlives everything that ends the cache's streams:
// the caller may keep it between draws while the document is edited, saved or closed.
TEST(CEosZPRContainer, CopiedStreamsOutliveTheCache) {
  TempDir dir;
  std::wstring file = W(dir / "o.ktvf");
  std::string big(300000, 'b');
  for (size_t i = 0; i < big.size(); i += 5) big[i] = static_cast<char>(i * 7);
  struct Content {
    const char* name;
    bool zlib;
    bool appended;  // two pieces: served from the shared temporary
  };
  const Content kContents[] = {
      {"stored plain (a window on the package)", false, false},
      {"zlib (decoded while read)", true, false},
      {"two pieces (the shared temporary)", true, true},
  };
  // Takes the owning pointer itself, since one of the endings destroys the container. A failed
  // ASSERT inside an ending leaves just that function, and the test goes on to read the stream.
  struct Ending {
    const char* name;
    void (*end)(std::unique_ptr<Container>& c, const std::wstring& file);
  };
  const Ending kEndings[] = {
      {"whole cache released", [](std::unique_ptr<Container>& c, const std::wstring&) {
         ASSERT_EQ(0, (*c)->ReleaseExtractCachedData(L"*"));
       }},
      {"path replaced", [](std::unique_ptr<Container>& c, const std::wstring&) {
         ASSERT_EQ(0, Insert((*c).c, "/img.bin", "new"));
       }},
      {"saved in place", [](std::unique_ptr<Container>& c, const std::wstring&) {
         ASSERT_EQ(0, Insert((*c).c, "/img.bin", "new"));
         ASSERT_EQ(0, (*c)->Save(false, false));
       }},
      {"saved to another file", [](std::unique_ptr<Container>& c, const std::wstring& file) {
         ASSERT_EQ(0, (*c)->SaveAs((file + L".2").c_str(), false, false));
       }},
      {"unloaded", [](std::unique_ptr<Container>& c, const std::wstring&) { ASSERT_EQ(0, (*c)->Unload()); }},
      {"container destroyed", [](std::unique_ptr<Container>& c, const std::wstring&) { c.reset(); }},
  };
  for (const Content& k : kContents) {
    for (const Ending& e : kEndings) {
      SCOPED_TRACE(std::string(k.name) + " / " + e.name);
      auto c = std::make_unique<Container>(dir.path() + "/t");
      ASSERT_EQ(0, (*c)->Create(file.c_str(), 16, 0x0102, 4, 0));
      // The appended kind stores the first 1,000 bytes and then the rest in a second revision, so
      // reading it has to join two pieces.
      std::string want = k.appended ? big.substr(0, 1000) : big;
      ASSERT_EQ(0, Insert((*c).c, "/img.bin", want, k.zlib));
      ASSERT_EQ(0, (*c)->Save(true, false));
      if (k.appended) {
        ASSERT_EQ(0, Append((*c).c, "/img.bin", big.substr(1000), k.zlib));
        ASSERT_EQ(0, (*c)->Save(true, false));
        want = big;
      }
      IEosStream* lent = nullptr;
      ASSERT_EQ(0, (*c)->ExtractFile(L"/img.bin", lent, 0, nullptr, false));
      DKStreamPtr own;
      __DKDECORATIONINFO request;
      ASSERT_EQ(0, (*c)->ExtractFileCopy(L"/img.bin", own, 0, &request));
      ASSERT_TRUE(own);
      // The lent stream belongs to the container's cache. The copy must be a separate object, or
      // it would end together with that one.
      EXPECT_NE(lent, own.get());
      EXPECT_EQ(DK_DECORATION_END, request.code);
      // The copy comes closed, so the caller decides when to open it; ReadWhole depends on that.
      EXPECT_FALSE(own->IsOpen());
      EXPECT_TRUE(own->AllowDirectSeek());
      e.end(c, file);
      // Compared with the old content even after the path was replaced: the copy stays with what
      // the file held when it was handed out.
      EXPECT_EQ(want, ReadWhole(own.get()));
      EXPECT_EQ(want, ReadWhole(own.get())) << "read twice";
      // The stream is released before its container and before the temporary folder is removed.
      // Resetting c again is harmless where the ending has already destroyed it.
      own.reset();
      c.reset();
      qx::test::RemoveTree(dir.path() + "/t");
    }
  }
  Container c(dir.path() + "/u");
  ASSERT_EQ(0, c->Create(nullptr, 16, 0x0102, 4, 0));
  DKStreamPtr none;
  EXPECT_EQ(DKR_ZPR_NOTFOUND, c->ExtractFileCopy(L"/absent", none, 0, nullptr));
  // A failed request must leave the caller's pointer empty.
  EXPECT_FALSE(none);
  EXPECT_EQ(DKR_ZPR_BADPATH, c->ExtractFileCopy(L"/a|b", none, 0, nullptr));
}

// A stream ExtractFile lent out may be midway through a read (a part parsed on another
// thread) when a save, a replace or a release empties the cache: the rest still reads.
TEST(CEosZPRContainer, LentStreamsReadOnAcrossCacheDrops) {
  TempDir dir;
  std::wstring file = W(dir / "l.ktvf");
  std::string big(300000, 'l');
  for (size_t i = 0; i < big.size(); i += 3) big[i] = static_cast<char>(i * 11);
  struct Content {
    const char* name;
    bool zlib;
    bool appended;
  };
  const Content kContents[] = {
      {"stored plain (a window on the package)", false, false},
      {"zlib (decoded while read)", true, false},
      {"two pieces (the shared temporary)", true, true},
  };
  struct Ending {
    const char* name;
    // Takes the container by reference because none of these endings may unload or destroy it. The
    // lent stream is not the caller's and is promised just across a dropped cache.
    void (*end)(Container& c, const std::wstring& file);
  };
  const Ending kEndings[] = {
      {"another path appended and saved", [](Container& c, const std::wstring&) {
         ASSERT_EQ(0, Insert(c.c, "/other.bin", "other"));
         ASSERT_EQ(0, c->Save(true, false));
       }},
      {"another path merged into the last revision", [](Container& c, const std::wstring&) {
         ASSERT_EQ(0, Insert(c.c, "/other.bin", "other"));
         ASSERT_EQ(0, c->Save(true, true));
       }},
      {"the same path replaced and saved", [](Container& c, const std::wstring&) {
         ASSERT_EQ(0, Insert(c.c, "/part.xml", "new"));
         ASSERT_EQ(0, c->Save(true, false));
       }},
      {"saved to another file", [](Container& c, const std::wstring& file) {
         ASSERT_EQ(0, c->SaveAs((file + L".2").c_str(), false, false));
       }},
      {"whole cache released", [](Container& c, const std::wstring&) {
         ASSERT_EQ(0, c->ReleaseExtractCachedData(L"*"));
       }},
  };
  int run = 0;
  for (const Content& k : kContents) {
    for (const Ending& e : kEndings) {
      SCOPED_TRACE(std::string(k.name) + " / " + e.name);
      // A new temporary folder for each round, so leftovers of one cannot serve the next.
      Container c(dir.path() + "/t" + std::to_string(run++));
      ASSERT_EQ(0, c->Create(file.c_str(), 16, 0x0102, 4, 0));
      ASSERT_EQ(0, Insert(c.c, "/part.xml", k.appended ? big.substr(0, 1000) : big, k.zlib));
      ASSERT_EQ(0, c->Save(true, false));
      if (k.appended) {
        ASSERT_EQ(0, Append(c.c, "/part.xml", big.substr(1000), k.zlib));
        ASSERT_EQ(0, c->Save(true, false));
      }
      IEosStream* lent = nullptr;
      ASSERT_EQ(0, c->ExtractFile(L"/part.xml", lent, 0, nullptr, false));
      ASSERT_NE(nullptr, lent);
      ASSERT_EQ(0, lent->Open(DK_OPENMODE_READ));
      std::string got(big.size() / 2, '\0');
      long long n = 0;
      // Reads half, so the stream is open and partly read when the ending runs.
      ASSERT_EQ(0, lent->GetDataExact(reinterpret_cast<unsigned char*>(&got[0]),
                                      static_cast<long long>(got.size()), n));
      e.end(c, file);
      std::vector<unsigned char> rest(big.size());
      long long more = 0;
      // The buffer could hold the whole file, and a single call has to bring the remaining 150,000
      // bytes. If it came back early, the comparison below would fail.
      ASSERT_EQ(0, lent->GetData(rest.data(), static_cast<long long>(rest.size()), more));
      got.append(reinterpret_cast<char*>(rest.data()), static_cast<size_t>(more));
      // Closed but not deleted, since the container still owns it.
      lent->Close();
      EXPECT_TRUE(got == big) << got.size();
      // The package reads as saved: the lent stream kept nothing of it from changing.
      long rc = -1;
      // The row's name decides what is expected here: the one that contains "same path" replaced
      // the file itself. Renaming a row can therefore change the check.
      EXPECT_EQ(std::string(e.name).find("same path") != std::string::npos ? "new" : big,
                Extract(c.c, "/part.xml", 0, &rc));
      EXPECT_EQ(0, rc);
    }
  }
}

namespace {
CEosZPRContainer* g_reentered = nullptr;
int g_reentryStatus = -1;
long g_reentrySchema = -1;
IEosStream* ReenteringCodec(IEosStream*& inner, const wchar_t* schema, const wchar_t* temp) {
  if (g_reentered) {
    // Made while the container holds its write lock: its own queries must neither wait for
    // that lock nor be refused.
    g_reentryStatus = g_reentered->GetPathStatus(L"/p.xml");
    CUnicodeString path;
    g_reentrySchema = g_reentered->GetSchemaFilePath(path);
  }
  return StandInCodec(inner, schema, temp);
}
}  // namespace

// The lock rule: no operation asks for the write lock under its own read lock (one that needs
// both takes the write lock first), a codec may call back into the container that is using it,
// and readers and writers on several threads share one container.
TEST(CEosZPRContainer, LockedOperationsNestAndShareThreads) {
  IEosStream::RegisterSXCStreamMaker(ReenteringCodec);
  {
    TempDir dir;
    ASSERT_EQ(0, storage_test::Run("mkdir -p " + ShellQuote(dir / "schema/Resource/BinarySchema"), nullptr));
    WriteFile(dir / "schema/Resource/BinarySchema/KTVF_Full_v1.2.bsg", "schema bytes");
    std::wstring file = W(dir / "l.ktvf");
    Container c(dir.path());
    ASSERT_EQ(0, c->Create(file.c_str(), 16, 0x0102, 4, 0));
    __DKDECORATIONINFO steps[2];
    steps[0].code = DK_DECORATION_SXC;
    steps[1].code = DK_DECORATION_END;
    const std::string xml = "<p>" + std::string(2000, 'x') + "</p>";
    ASSERT_EQ(0, c->InsertFile(L"/p.xml", reinterpret_cast<const unsigned char*>(xml.data()),
                               xml.size(), steps, 2, false));
    const int kDocs = 6;
    for (int i = 0; i < kDocs; ++i)
      ASSERT_EQ(0, Insert(c.c, "/d/" + std::to_string(i), std::string(100 + i, 'a' + i), i % 2 == 0));
    ASSERT_EQ(0, c->Save(true, false));
    // Set after the save, so the callback happens during the extraction below. It is cleared again
    // before the threads start, because these globals have no lock of their own.
    g_reentered = c.c;
    EXPECT_EQ(xml, Extract(c.c, "/p.xml", 0, nullptr));
    g_reentered = nullptr;
    EXPECT_EQ(DK_PATH_FILE, g_reentryStatus);
    EXPECT_EQ(0, g_reentrySchema);

    struct Worker {
      const char* name;
      // Failures come back as text because several threads run at once, and the main thread
      // compares them after the joins.
      std::function<std::string(int round)> run;  // empty when all was well
    };
    auto reader = [&c](int round) -> std::string {
      std::wstring p = W("/d/" + std::to_string(round % kDocs));
      if (c->GetPathStatus(p.c_str()) != DK_PATH_FILE) return "status";
      if (c->GetPathStatus(L"/d/") != DK_PATH_FOLDER) return "folder status";
      std::list<CUnicodeString> locs;
      // At least the six files must be listed. The writer works under /w/, so it does not change
      // the count here.
      if (c->GetAllFileLocs(L"/d/", locs) != 0 || locs.size() < static_cast<size_t>(kDocs)) return "listing";
      __ZPR_NODEDETAILS d;
      if (c->GetDetails(d, p.c_str(), 0) != 0 || d.size <= 0) return "details";
      if (!c->GetNode(p.c_str())) return "node";
      return std::string();
    };
    auto extractor = [&c](int round) -> std::string {
      int i = round % kDocs;
      // File i has 100 + i copies of the letter i places after a, so file 3 is 103 times d.
      // Content mixed up between threads would differ in both length and letter.
      if (Extract(c.c, "/d/" + std::to_string(i), 0, nullptr) != std::string(100 + i, 'a' + i)) return "content";
      DKStreamPtr own;
      if (c->ExtractFileCopy(L"/p.xml", own, 0, nullptr) != 0 || !own) return "copy";
      return std::string();
    };
    auto writer = [&c](int round) -> std::string {
      return Insert(c.c, "/w/" + std::to_string(round), "w") == 0 ? std::string() : "insert";
    };
    const Worker kWorkers[] = {
        {"reader 1", reader}, {"reader 2", reader}, {"reader 3", reader},
        {"extractor 1", extractor}, {"extractor 2", extractor}, {"writer", writer},
    };
    // One slot per worker, sized before the threads start. Each thread writes its own slot, so no
    // lock is needed and nothing moves in memory.
    std::vector<std::string> failures(std::size(kWorkers));
    std::vector<std::thread> threads;
    for (size_t w = 0; w < std::size(kWorkers); ++w)
      threads.emplace_back([&, w] {
        // The worker's number is captured by value, as the loop variable changes while the threads
        // run. A worker stops at its first failure, which keeps that text for the report.
        for (int round = 0; round < 40 && failures[w].empty(); ++round) failures[w] = kWorkers[w].run(round);
      });
    for (std::thread& t : threads) t.join();
    for (size_t w = 0; w < std::size(kWorkers); ++w) EXPECT_EQ("", failures[w]) << kWorkers[w].name;
    ASSERT_EQ(0, c->Save(true, false));
    // The last of the writer's 40 rounds, 0 to 39, so its inserts got through beside the readers.
    EXPECT_EQ(DK_PATH_FILE, c->GetPathStatus(L"/w/39"));
    std::string out;
    EXPECT_EQ(0, PkgCheck("verify --strict " + ShellQuote(dir / "l.ktvf"), &out)) << out;
  }
  IEosStream::RegisterSXCStreamMaker(nullptr);
}
