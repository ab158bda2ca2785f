// Helpers of the storage tests.
#include "tests/engine/storage/storage_testutil.h"

#include <malloc.h>
#include <sys/wait.h>
#include <zlib.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Gives the storage tests containers to fill and read, a measure of the heap, and fixtures and
// checks made by Python scripts. The scripts are started through Run, whose exit status tells the
// callers whether to trust the result. The macro set here decides which allocator HeapInUse asks.
#define QX_STORAGE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, where Clang answers through __has_feature.
#define QX_STORAGE_TEST_ASAN 1
#endif
#ifdef QX_STORAGE_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <cstdio>
#include <vector>

namespace storage_test {

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

Container::Container(const std::string& root, bool noPathTree, bool noTempFolder) {
  qx::test::WriteFile(root + "/.keep", "");
  // p holds only pointers into these strings, so they must live until CreateContainer returns.
  std::wstring temp = W(root), schema = W(root + "/schema");
  EOS_CONTAINER_PARAM p;
  p.tempFolder = temp.c_str();
  p.schemaFolder = schema.c_str();
  p.defaultEntryCompress = 3;
  p.noPathTree = noPathTree;
  p.noTempFolder = noTempFolder;
  IEosContainer* out = nullptr;
  EXPECT_EQ(0, IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, out));
  // The downcast holds only because DK_CONTAINER_ZPR was asked for above; another kind would need
  // another type.
  c = static_cast<CEosZPRContainer*>(out);
}

Container::~Container() { delete c; }

// Calls ExtractFile twice: with no buffer to learn the size, then with one of that size. A failure
// of the first call returns an empty string; otherwise rc ends with the second call's code.
std::string Extract(IEosContainer* c, const std::string& path, uint32_t revision, long* rc) {
  std::wstring p = W(path);
  long long size = 0;
  long r = c->ExtractFile(p.c_str(), nullptr, size, revision, nullptr);
  if (rc) *rc = r;
  if (r != 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  long long got = size;
  r = c->ExtractFile(p.c_str(), reinterpret_cast<unsigned char*>(&out[0]), got, revision, nullptr);
  if (rc) *rc = r;
  // got goes in as the buffer's size and comes back as the length to keep; a negative one gives an
  // empty string.
  out.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return out;
}

static long Add(IEosContainer* c, const std::string& path, const std::string& data, bool zlib,
                bool append) {
  // The end marker counts as a step, so a zlib file passes 2 and a plain one passes null and 0.
  __DKDECORATIONINFO steps[2];
  steps[0].code = DK_DECORATION_ZLIB;
  steps[1].code = DK_DECORATION_END;
  std::wstring p = W(path);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
  static const unsigned char kNothing = 0;
  if (data.empty()) bytes = &kNothing;
  if (append) return c->AppendFile(p.c_str(), bytes, data.size(), zlib ? steps : nullptr, zlib ? 2 : 0);
  return c->InsertFile(p.c_str(), bytes, data.size(), zlib ? steps : nullptr, zlib ? 2 : 0, false);
}

long Insert(IEosContainer* c, const std::string& path, const std::string& data, bool zlib) {
  return Add(c, path, data, zlib, false);
}
long Append(IEosContainer* c, const std::string& path, const std::string& data, bool zlib) {
  return Add(c, path, data, zlib, true);
}


long long HeapInUse() {
#ifdef QX_STORAGE_TEST_ASAN
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  // uordblks leaves out blocks that malloc maps on their own, which hblkhd counts; without it a
  // large buffer would go unseen.
  struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
}

// The file stays in the folder as kind.bytes, such as efc-overlap.24000, so a test can also open
// it by path. An empty string means the script failed.
std::string HostileFixture(const std::string& kind, long bytes, const std::string& folder) {
  const std::string file = folder + "/" + kind + "." + std::to_string(bytes);
  const std::string script = qx::test::SourceDir() + "/tests/engine/storage/hostile_fixtures.py";
  if (Run("python3 -B " + ShellQuote(script) + " " + kind + " " + std::to_string(bytes) + " " +
              ShellQuote(file),
          nullptr) != 0)
    return std::string();
  return qx::test::ReadFile(file);
}

// Reads the output to its end before pclose, so the child is not cut off while writing. Answers
// the exit code, or -1 if the pipe could not be opened or the command did not exit normally.
int Run(const std::string& command, std::string* out) {
  FILE* f = popen(command.c_str(), "r");
  if (!f) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  int status = pclose(f);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// args reach the shell as they are, so callers quote paths themselves; errors are merged into out.
int PkgCheck(const std::string& args, std::string* out) {
  return Run("LC_ALL=C.UTF-8 python3 -B " + ShellQuote(qx::test::SourceDir() + "/tools/pkgcheck/pkgcheck.py") +
                 " " + args + " 2>&1",
             out);
}

// Low byte first: 0x04034b50 in 4 bytes becomes 50 4b 03 04. bytes may be at most 4, the width of
// v.
static void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds one ZIP local entry, header, name and data, with no central directory. usize is written
// as given, so the header can claim a size other than that of data.
std::string DeflatedEntry(const std::string& name, const std::string& data, uint32_t usize) {
  std::string packed(compressBound(data.size()) + 64, '\0');
  z_stream z = {};
  // Negative window bits give raw deflate without the zlib header and trailer, as ZIP method 8
  // requires.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  std::string out;
  PutLE(out, 0x04034b50, 4);
  PutLE(out, 20, 2);
  PutLE(out, 0, 2);
  PutLE(out, 8, 2);
  // Time and date, two bytes each, written as one zero.
  PutLE(out, 0, 4);
  PutLE(out, crc, 4);
  PutLE(out, static_cast<uint32_t>(packed.size()), 4);
  PutLE(out, usize, 4);
  PutLE(out, static_cast<uint32_t>(name.size()), 2);
  PutLE(out, 0, 2);
  return out + name + packed;
}

// The second script runs only if the first exits with 0, so 0 means both succeeded.
int MakeEpubFixtures(const std::string& folder) {
  std::string src = qx::test::SourceDir();
  return Run("python3 -B " + ShellQuote(src + "/tests/fixtures/epub/make_epub_fixtures.py") + " " +
                 ShellQuote(folder) + " && python3 -B " +
                 ShellQuote(src + "/tests/engine/storage/epub_cases.py") + " " + ShellQuote(folder),
             nullptr);
}

}  // namespace storage_test
