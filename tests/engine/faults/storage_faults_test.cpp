// The package container opened and saved (append, merge, rewrite) with each allocation and
// each I/O step failing in turn: a clear code, no leak, and on disk either the old package,
// byte for byte, or the new one whole; and EPUB entries extracted into files the same way,
// leaving no partial file.
#include "engine/storage/CEosZPRContainer.h"
#include "engine/storage/COCFContainer.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/engine/support/failalloc.h"
#include "tests/engine/support/failstream.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using qx::test::FailAlloc;
using qx::test::FailIO;
using qx::test::FailOutcome;
using qx::test::TempDir;

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::unique_ptr<IEosContainer> NewContainer(const std::wstring& temp, const std::wstring& schema) {
  EOS_CONTAINER_PARAM p;
  p.tempFolder = temp.c_str();
  p.schemaFolder = schema.c_str();
  IEosContainer* out = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, out) != 0) return nullptr;
  return std::unique_ptr<IEosContainer>(out);
}

long Put(IEosContainer* c, const char* path, const std::string& data, bool zlib) {
  __DKDECORATIONINFO steps[2];
  steps[0].code = DK_DECORATION_ZLIB;
  steps[1].code = DK_DECORATION_END;
  return c->InsertFile(W(path).c_str(), reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<long long>(data.size()), zlib ? steps : nullptr, zlib ? 2 : 0,
                       false);
}

std::string Get(IEosContainer* c, const char* path, long* rc) {
  long long size = 0;
  *rc = c->ExtractFile(W(path).c_str(), nullptr, size, 0, nullptr);
  if (*rc != 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  *rc = c->ExtractFile(W(path).c_str(), reinterpret_cast<unsigned char*>(&out[0]), size, 0, nullptr);
  out.resize(static_cast<size_t>(size));
  return out;
}

// Names in a folder other than the given ones.
std::vector<std::string> Others(const std::string& dir, const std::set<std::string>& known) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && !known.count(n)) out.push_back(n);
    }
    closedir(d);
  }
  return out;
}

enum class Inject { kAlloc, kIO };

struct SaveKind {
  const char* name;
  bool incremental, merge;
};
const SaveKind kSaveKinds[] = {
    {"append", true, false},
    {"merge", true, true},
    {"rewrite", false, false},
};

// A package with two saved revisions; each run opens it, changes one part and saves it.
class PackageSave : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::test::WriteFile(dir_ / "temp/.keep", "");
    std::string text(30000, 'o');
    for (size_t i = 0; i < text.size(); i += 11) text[i] = static_cast<char>('a' + i % 26);
    oldDoc_ = text;
    newDoc_ = std::string(20000, 'n') + text.substr(0, 5000);
    auto c = NewContainer(temp_, schema_);
    ASSERT_TRUE(c);
    ASSERT_EQ(0, c->Create(W(package_).c_str(), 16, 0x0102, 4, 0));
    ASSERT_EQ(0, Put(c.get(), "/doc.xml", oldDoc_, true));
    ASSERT_EQ(0, Put(c.get(), "/keep.xml", "keep", false));
    ASSERT_EQ(0, c->Save(true, false));
    ASSERT_EQ(0, Put(c.get(), "/second.xml", std::string(4000, 's'), true));
    ASSERT_EQ(0, c->Save(true, false));
    c.reset();
    saved_ = qx::test::ReadFile(package_);
    ASSERT_FALSE(saved_.empty());
  }
  void TearDown() override { FailIO::UninstallStorageHooks(); }

  // One open-change-save run with point n armed; checks the file it leaves.
  FailOutcome Run(const SaveKind& kind, Inject inject, long n) {
    qx::test::WriteFile(package_, saved_);
    FailOutcome o;
    auto arm = [&] { inject == Inject::kAlloc ? FailAlloc::Arm(n) : FailIO::Arm(n); };
    auto disarm = [&] {
      o.counted = inject == Inject::kAlloc ? FailAlloc::Disarm() : FailIO::Disarm();
      o.hit = inject == Inject::kAlloc ? FailAlloc::Hit() : FailIO::Hit();
    };
    if (inject == Inject::kIO) FailIO::InstallStorageHooks();
    {
      arm();
      std::unique_ptr<IEosContainer> c = NewContainer(temp_, schema_);
      o.rc = c ? 0L : long{DKR_OUTOFMEMORY};
      if (o.rc == 0) o.rc = c->Load(W(package_).c_str(), false);
      if (o.rc == 0) o.rc = Put(c.get(), "/doc.xml", newDoc_, true);
      if (o.rc == 0) o.rc = c->Save(kind.incremental, kind.merge);
      disarm();
    }
    FailIO::UninstallStorageHooks();
    EXPECT_TRUE(Others(dir_.path(), {"temp", "p.ktvf"}).empty()) << "left beside the package";
    const std::string now = qx::test::ReadFile(package_);
    if (o.rc != 0 && now == saved_) return o;
    // Not the old bytes: it must be the new package, whole.
    auto check = NewContainer(temp_, schema_);
    long rc = check->Load(W(package_).c_str(), true);
    EXPECT_EQ(0, rc) << "the package no longer opens (save answered " << o.rc << ")";
    if (rc != 0) return o;
    // A failure after the new revision was linked leaves it whole; one before leaves the old
    // bytes, which were handled above.
    const std::string doc = Get(check.get(), "/doc.xml", &rc);
    EXPECT_TRUE(doc == newDoc_ || (o.rc != 0 && doc == oldDoc_))
        << "a mix: " << doc.size() << " bytes, save answered " << o.rc;
    if (o.rc != 0 && doc == oldDoc_)
      ADD_FAILURE() << "a failed " << kind.name << " changed the package file ("
                    << now.size() << " bytes, " << saved_.size() << " before)";
    if (o.rc == 0 && doc != newDoc_) ADD_FAILURE() << "saved without the change";
    EXPECT_EQ("keep", Get(check.get(), "/keep.xml", &rc));
    EXPECT_EQ(4000u, Get(check.get(), "/second.xml", &rc).size());
    return o;
  }

  TempDir dir_;
  std::string package_ = dir_ / "p.ktvf";
  std::wstring temp_ = W(dir_ / "temp"), schema_ = W(dir_ / "temp/schema");
  std::string oldDoc_, newDoc_, saved_;
};

TEST_F(PackageSave, EveryAllocationFailureLeavesOldOrNew) {
  for (const SaveKind& kind : kSaveKinds) {
    SCOPED_TRACE(kind.name);
    FailAlloc::ClearSites();
    qx::test::RunFailLoop(kind.name, [&](long n) { return Run(kind, Inject::kAlloc, n); },
                          {DKR_OUTOFMEMORY});
  }
}

TEST_F(PackageSave, EveryIOFailureLeavesOldOrNew) {
  for (const SaveKind& kind : kSaveKinds) {
    SCOPED_TRACE(kind.name);
    // Any code names an I/O failure; what matters is the file left behind.
    qx::test::RunFailLoop(
        kind.name,
        [&](long n) {
          FailOutcome o = Run(kind, Inject::kIO, n);
          if (o.hit && o.rc != 0) o.rc = 1;  // every nonzero answer is a clear failure here
          return o;
        },
        {1});
  }
}

// EPUB entries copied into files of the caller's naming.
class EpubExtract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { books_ = epub_test::FixtureDir("make_book_fixtures.py"); }
  static void TearDownTestSuite() { books_.reset(); }
  void TearDown() override { FailIO::UninstallStorageHooks(); }

  FailOutcome Run(Inject inject, long n) {
    const std::string target = out_ / "c.jpeg";
    std::remove(target.c_str());
    FailOutcome o;
    if (inject == Inject::kIO) FailIO::InstallStorageHooks();
    inject == Inject::kAlloc ? FailAlloc::Arm(n) : FailIO::Arm(n);
    {
      OCF_CONTAINER_PARAM p;
      const std::wstring temp = W(temp_.path());
      p.tempFolder = temp.c_str();
      COCFContainer c(p);
      o.rc = c.Load(W(*books_ / "files.epub").c_str());
      const std::wstring wide = W(target);
      const wchar_t* file = wide.c_str();
      if (o.rc == 0) o.rc = c.ExtractFile(L"OEBPS/Images/c.jpeg", file);
    }
    o.counted = inject == Inject::kAlloc ? FailAlloc::Disarm() : FailIO::Disarm();
    o.hit = inject == Inject::kAlloc ? FailAlloc::Hit() : FailIO::Hit();
    FailIO::UninstallStorageHooks();
    const bool exists = access(target.c_str(), F_OK) == 0;
    if (o.rc != 0) {
      EXPECT_FALSE(exists) << "a failed extract left " << target;
    } else {
      std::string want = "\xff\xd8\xff\xe0";
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 256; ++b) want += static_cast<char>(b);
      EXPECT_TRUE(want == qx::test::ReadFile(target)) << "the extracted file differs";
    }
    return o;
  }

  static inline std::unique_ptr<TempDir> books_;
  TempDir out_, temp_;
};

TEST_F(EpubExtract, EveryAllocationFailureAnswersOutOfMemory) {
  FailAlloc::ClearSites();
  qx::test::RunFailLoop("epub extract", [&](long n) { return Run(Inject::kAlloc, n); },
                        {DKR_OUTOFMEMORY});
}

TEST_F(EpubExtract, EveryIOFailureLeavesNoPartialFile) {
  qx::test::RunFailLoop(
      "epub extract io",
      [&](long n) {
        FailOutcome o = Run(Inject::kIO, n);
        if (o.hit && o.rc != 0) o.rc = 1;
        return o;
      },
      {1});
}

// Each allocation of the construction failed in turn, then the load run without failures: a
// container that lost its lock refuses to load rather than run unlocked.
TEST_F(EpubExtract, AContainerWithoutItsLockRefusesToLoad) {
  const std::wstring temp = W(temp_.path()), book = W(*books_ / "files.epub");
  OCF_CONTAINER_PARAM p;
  p.tempFolder = temp.c_str();
  int refused = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("failure point " + std::to_string(n));
    FailAlloc::Arm(n);
    COCFContainer c(p);
    FailAlloc::Disarm();
    if (!FailAlloc::Hit()) break;
    const long rc = c.Load(book.c_str());
    EXPECT_TRUE(rc == DKR_OK || rc == DKR_OUTOFMEMORY) << rc;
    refused += rc == DKR_OUTOFMEMORY;
  }
  EXPECT_GT(refused, 0) << "every construction loaded, its lock or not";
}

}  // namespace
