// The engine stream of the SXC kind: through the factory, written with a flush midway and
// read back whole, refused schemas that free the inner stream, and a package whose XML part
// is stored as SXC with its schema embedded on save; no temporary file is left behind.
#include "engine/base/CEosFileStream.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/CEosZPRContainer.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/sxc/CEosSXCStream.h"
#include "sxc_corpus.h"
#include "sxc_testutil.h"

#include <gtest/gtest.h>

#include <dirent.h>

using namespace sxctest;

namespace {

std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).find("~~SXC") != std::string::npos) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

IEosStream* FileStream(const std::string& path) {
  std::wstring w = W(path);
  DK_FILESTREAM_PARAM p;
  p.path = w.c_str();
  IEosStream* s = nullptr;
  EXPECT_EQ(IEosStream::CreateEosStream(s, DK_STREAM_FILE, &p, DK_OPENMODE_NONE), 0);
  return s;
}

// An SXC stream over the file at path, coded by the schema.
long MakeSXC(IEosStream*& out, const std::string& path, const std::wstring& schema,
             const std::wstring& temp) {
  DK_SXCSTREAM_PARAM p;
  p.stream = FileStream(path);
  p.schemaPath = schema.c_str();
  p.tempFolder = temp.c_str();
  return IEosStream::CreateEosStream(out, DK_STREAM_SXC, &p, DK_OPENMODE_NONE);
}

// The text an SXC part at path reads as; "<unread>" when it cannot be read.
std::string ReadBack(const std::string& path, const std::wstring& schema,
                     const std::wstring& temp) {
  IEosStream* r = nullptr;
  if (MakeSXC(r, path, schema, temp) != 0 || !r) return "<unread>";
  std::string text = "<unread>";
  unsigned char* data = nullptr;
  long long length = 0;
  if (r->Open(DK_OPENMODE_READ) == 0 &&
      IEosStream::NewBufferForStreamData(r, data, length) == 0 && data)
    text.assign(reinterpret_cast<char*>(data), static_cast<size_t>(length));
  delete[] data;
  r->Close();
  delete r;
  return text;
}

struct Registered {
  Registered() { SXCRegisterStreamMaker(); }
  ~Registered() { IEosStream::RegisterSXCStreamMaker(nullptr); }
};

}  // namespace

TEST(CEosSXCStream, FactoryWithoutMakerOrSchema) {
  qx::test::TempDir dir;
  std::wstring schema = W(dir / "missing.bsg"), temp = W(dir.path());
  IEosStream* inner = FileStream(dir / "data");
  DK_SXCSTREAM_PARAM p;
  p.stream = inner;
  p.schemaPath = schema.c_str();
  p.tempFolder = temp.c_str();
  IEosStream* out = nullptr;
  IEosStream::RegisterSXCStreamMaker(nullptr);
  EXPECT_EQ(IEosStream::CreateEosStream(out, DK_STREAM_SXC, &p, DK_OPENMODE_NONE), DKR_NOTSUPPORTED);
  EXPECT_EQ(p.stream, inner);  // still the caller's
  Registered registered;
  // The stream takes the inner one first, so a schema that cannot be opened still frees it
  // (the sanitizer build would report a leak).
  EXPECT_EQ(IEosStream::CreateEosStream(out, DK_STREAM_SXC, &p, DK_OPENMODE_NONE), DKR_STREAM_CREATEFAILED);
  EXPECT_EQ(p.stream, nullptr);
  EXPECT_EQ(out, nullptr);
}

TEST(CEosSXCStream, WriteFlushWriteReadBack) {
  Registered registered;
  qx::test::TempDir dir;
  std::string schema = dir / "s.bsg";
  qx::test::WriteFile(schema, SchemaBytes());
  std::wstring ws = W(schema), temp = W(dir.path());
  const std::string xml = MakeDocument(11, 150000, true);
  ASSERT_GE(xml.size(), 150000u);
  IEosStream* w = nullptr;
  ASSERT_EQ(MakeSXC(w, dir / "part.sxc", ws, temp), 0);
  ASSERT_EQ(w->Open(DK_OPENMODE_WRITE), 0);
  size_t half = xml.size() / 2;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(xml.data());
  ASSERT_EQ(w->WriteData(bytes, static_cast<long long>(half)), 0);
  // Half a document does not fit the schema: the flush is refused and nothing is lost.
  EXPECT_EQ(w->Flush(), DKR_STREAM_COMPRESSFAILED);
  ASSERT_EQ(w->WriteData(bytes + half, static_cast<long long>(xml.size() - half)), 0);
  EXPECT_EQ(w->Flush(), 0);
  // Written after a flush that succeeded: it joins the text before it, which stays.
  ASSERT_EQ(w->WriteData(reinterpret_cast<const unsigned char*>("\n"), 1), 0);
  EXPECT_EQ(w->Flush(), 0);
  EXPECT_EQ(w->Close(), 0);
  delete w;
  std::string stored = qx::test::ReadFile(dir / "part.sxc");
  EXPECT_EQ(stored.compare(0, 5, "??SXC"), 0);
  EXPECT_LT(stored.size(), xml.size() / 3);
  EXPECT_TRUE(ReadBack(dir / "part.sxc", ws, temp) == xml);
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(CEosSXCStream, NeedsNoTemporaryFile) {
  // A part is coded in memory: a temporary folder that does not exist changes nothing.
  Registered registered;
  qx::test::TempDir dir;
  qx::test::WriteFile(dir / "s.bsg", SchemaBytes());
  const std::wstring ws = W(dir / "s.bsg"), temp = W(dir / "gone");
  const std::string xml = MakeDocument(13, 20000, true);
  IEosStream* w = nullptr;
  ASSERT_EQ(MakeSXC(w, dir / "part.sxc", ws, temp), 0);
  ASSERT_EQ(w->Open(DK_OPENMODE_WRITE), 0);
  ASSERT_EQ(w->WriteData(reinterpret_cast<const unsigned char*>(xml.data()),
                         static_cast<long long>(xml.size())), 0);
  EXPECT_EQ(w->Close(), 0);
  delete w;
  EXPECT_TRUE(ReadBack(dir / "part.sxc", ws, temp) == xml);
}

TEST(CEosSXCStream, PackagePartStoredAsSXC) {
  Registered registered;
  qx::test::TempDir dir;
  std::string folder = dir / "schema/Resource/BinarySchema";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::string bsg = SchemaBytes();
  qx::test::WriteFile(folder + "/KTVF_Full_v1.2.bsg", bsg);
  std::string temp = dir / "tmp";
  ASSERT_EQ(std::system(("mkdir -p '" + temp + "'").c_str()), 0);
  std::wstring wtemp = W(temp), wschema = W(dir / "schema/");
  const std::string xml = MakeDocument(12, 150000, true);
  std::string file = dir / "b.ktvf";
  // The factory gives each container a folder of its own under temp (removed with it).
  auto open = [&]() {
    EOS_CONTAINER_PARAM p;
    p.tempFolder = wtemp.c_str();
    p.schemaFolder = wschema.c_str();
    p.defaultEntryCompress = 3;
    IEosContainer* out = nullptr;
    EXPECT_EQ(IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, out), 0);
    return std::unique_ptr<IEosContainer>(out);
  };
  {
    std::unique_ptr<IEosContainer> holder = open();
    IEosContainer& c = *holder;
    ASSERT_EQ(c.Create(W(file).c_str(), 16, 0x0102, 4, 0), 0);
    __DKDECORATIONINFO steps[2];
    steps[0].code = DK_DECORATION_SXC;
    steps[1].code = DK_DECORATION_END;
    ASSERT_EQ(c.InsertFile(L"/Doc_0/Page_1.xml", reinterpret_cast<const unsigned char*>(xml.data()),
                           static_cast<long long>(xml.size()), steps, 2, false), 0);
    ASSERT_EQ(c.Save(false, false), 0);
    EXPECT_EQ(c.GetPathStatus(C5XML_BSG_FILELOC), 2);
  }
  {
    std::unique_ptr<IEosContainer> holder = open();
    IEosContainer& c = *holder;
    ASSERT_EQ(c.Load(W(file).c_str(), true), 0);
    long long size = 0;
    ASSERT_EQ(c.ExtractFile(L"/Doc_0/Page_1.xml", nullptr, size, 0, nullptr), 0);
    ASSERT_EQ(size, static_cast<long long>(xml.size()));
    std::string back(static_cast<size_t>(size), '\0');
    ASSERT_EQ(c.ExtractFile(L"/Doc_0/Page_1.xml", reinterpret_cast<unsigned char*>(&back[0]), size, 0, nullptr), 0);
    EXPECT_EQ(back, xml);
  }
  std::string listing;
  FILE* p = popen(("LC_ALL=C.UTF-8 python3 -B '" + qx::test::SourceDir() + "/tools/pkgcheck/pkgcheck.py' ls '" + file + "'").c_str(), "r");
  ASSERT_TRUE(p);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) listing.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << listing;
  EXPECT_NE(listing.find("/__ECSEnv/01/Schema.bsg"), std::string::npos) << listing;
  EXPECT_TRUE(Leftovers(temp).empty());
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}
