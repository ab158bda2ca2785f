// What the document-model tests share: the fixture packages (written once per build by
// tests/engine/model/ktvf_fixtures.py), a started engine, and caller file operations over a
// file on disk.
#pragma once
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "tests/support/testenv.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ktvf_test {

/// The folder holding every fixture package and the reader books (goto_books.py), made once
/// for all test processes of the build: read only, saves go to a private copy (PackageCopy).
/// Fails the test when a script does not run. With the build tree named (CTest names it), the
/// binary XML book (sxc.ktvf) is made too, with the build's sxc tool and part schema.
inline const std::string& Fixtures() {
  static const std::string dir = [] {
    const std::string src = qx::test::SourceDir();
    const std::string script =
        "python3 -B " + qx::test::ShellQuote(src + "/tests/engine/model/ktvf_fixtures.py");
    std::vector<std::string> inputs = {src + "/tests/engine/model/ktvf_fixtures.py",
                                       src + "/tests/engine/editing/goto_books.py",
                                       src + "/tools/pkgcheck/pkgcheck.py",
                                       src + "/tools/pkgcheck/clusters.py",
                                       src + "/tools/pkgcheck/pkgformat.py"};
    std::string sxc;
    const char* bin = std::getenv("QX_BINARY_DIR");
    if (bin && *bin) {
      const std::string tool = std::string(bin) + "/tools/sxc/sxc";
      const std::string schema = std::string(bin) + "/ktvf-resources/Schema.bsg";
      sxc = " --sxc " + qx::test::ShellQuote(tool) + " " + qx::test::ShellQuote(schema);
      inputs.push_back(tool);
      inputs.push_back(schema);
    }
    // The scripts take the folder first, so a shell function places the appended one.
    const std::string command =
        "make_books() { " + script + " \"$1\"" + sxc + " && " + script + " \"$1\" --reader && " +
        "python3 -B " + qx::test::ShellQuote(src + "/tests/engine/editing/goto_books.py") +
        " \"$1\"; }; make_books";
    return qx::test::SharedFixtureDir("ktvf", command, inputs);
  }();
  return dir;
}

inline std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline std::wstring Package(const std::string& name) { return W(Fixtures() + "/" + name); }

/// Starts the engine for one test with its own resource and working folders.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, XEK_Initialize(W(res_.path()).c_str(), W(work_.path()).c_str()));
  }
  void TearDown() override {
    while (XEKStartCount() > 0) XEK_Destroy();
  }
  /// A new file object with the package open; null (and a failure) when it does not open.
  CXPLKTVFFile* OpenFile(const std::string& name, int revision = 0) {
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    long rc = file->Open(Package(name).c_str(), revision);
    EXPECT_EQ(0, rc) << name;
    if (rc != 0) {
      XEK_DestroyKTVFFile(file);
      return nullptr;
    }
    return static_cast<CXPLKTVFFile*>(file);
  }

  qx::test::TempDir res_;
  qx::test::TempDir work_;
};

/// A started engine with a private copy of a fixture package open on its first document, for
/// tests that save (saves must not touch the shared fixture).
class PackageCopy : public Engine {
 protected:
  void TearDown() override {
    Close();
    Engine::TearDown();
  }
  CXPLDocument* Open(const std::string& name) {
    path_ = work_ / ("copy_" + name);
    if (qx::test::RunCommand("cp '" + Fixtures() + "/" + name + "' '" + path_ + "'", nullptr) != 0)
      return nullptr;
    return Reopen();
  }
  virtual CXPLDocument* Reopen() {
    Close();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(W(path_).c_str(), 0));
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    return doc_;
  }
  virtual void Close() {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
    doc_ = nullptr;
  }

  std::string path_;
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

/// Caller file operations over a file on disk; readOnly refuses opening for writing.
class DiskFileOp : public IXEKCBFileOP {
 public:
  DiskFileOp(std::string path, bool readOnly, bool cloneable = true)
      : path_(std::move(path)), readOnly_(readOnly), cloneable_(cloneable) {}
  ~DiskFileOp() override { Close(); }
  IXEKCBFileOP* Clone() override {
    return cloneable_ ? new DiskFileOp(path_, readOnly_, cloneable_) : nullptr;
  }
  bool Open(bool readOnly) override {
    Close();
    if (!readOnly && readOnly_) return false;
    file_ = std::fopen(path_.c_str(), readOnly ? "rb" : "r+b");
    writable_ = file_ && !readOnly;
    return file_ != nullptr;
  }
  void Close() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  long long GetFileLength() override {
    if (!file_) return -1;
    long pos = std::ftell(file_);
    std::fseek(file_, 0, SEEK_END);
    long end = std::ftell(file_);
    std::fseek(file_, pos, SEEK_SET);
    return end;
  }
  long long Seek(long long offset, unsigned origin) override {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file_ || origin > 2 || std::fseek(file_, static_cast<long>(offset), kWhence[origin]) != 0)
      return -1;
    return std::ftell(file_);
  }
  long long GetPos() override { return file_ ? std::ftell(file_) : -1; }
  bool IsReadOnly() override { return readOnly_ || !writable_; }
  long long Read(unsigned char* buffer, long long size) override {
    if (!file_) return -1;
    return static_cast<long long>(std::fread(buffer, 1, static_cast<size_t>(size), file_));
  }
  long long Write(const unsigned char* data, long long size) override {
    if (!file_ || IsReadOnly()) return -1;
    writes_ += size;
    return static_cast<long long>(std::fwrite(data, 1, static_cast<size_t>(size), file_));
  }
  int Flush() override { return file_ ? std::fflush(file_) : -1; }

  long long writes_ = 0;

 private:
  std::string path_;
  bool readOnly_;
  bool cloneable_;
  bool writable_ = false;
  FILE* file_ = nullptr;
};

}  // namespace ktvf_test
