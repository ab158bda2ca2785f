// The document editor: the root part's id counter, and the save pipeline's outcomes: what a
// cancel, a failed commit or a failed main entry leave behind, the archival root's coding,
// and a save as that leaves its source as it was.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "tests/engine/editing/editing_testutil.h"

#include <signal.h>
#include <sys/resource.h>

#include <regex>

using edit_test::EditingTest;
using edit_test::PkgCheck;

namespace {

class DocumentEditorTest : public EditingTest {
 protected:
  std::string RootXML(KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
    auto* stream = new CEosDynamicMemoryStream();
    *rc = DocEditor(doc_)->SaveToXML(stream, subset, version);
    std::string out = edit_test::StreamText(stream);
    stream->Destroy();
    return out;
  }
  int Revisions() {
    std::smatch m;
    const std::string out = PkgCheck("revisions '" + path_ + "'");
    return std::regex_search(out, m, std::regex(" revisions ([0-9]+)")) ? std::stoi(m[1].str()) : -1;
  }
};

// Stops the save after a given page.
class StopAfter : public IDKCBFileSave {
 public:
  explicit StopAfter(unsigned page) : m_nPage(page) {}
  void PageDone(unsigned, unsigned number) override { m_nLast = number; }
  int IsCancelled() override { return m_nLast >= m_nPage; }
  void BeforeContainerSave() override { ++commits; }
  unsigned m_nPage;
  unsigned m_nLast = 0;
  int commits = 0;
};

// Caller file operations whose writes all fail: the package reads, the commit cannot land.
class NoWrites : public ktvf_test::DiskFileOp {
 public:
  NoWrites(std::string path, bool readOnly) : DiskFileOp(path, readOnly), path_(path) {}
  std::string path_;
  IXEKCBFileOP* Clone() override { return new NoWrites(path_, false); }
  long long Write(const unsigned char*, long long) override { return -1; }
};

}  // namespace

// Temporary graphic-reference ids of a 1.0 context count into "MaxUnitID" of a later
// version: a save's pages write temporary id -k as the maximum before the root plus k, so
// the root's counter passes all of them, those an earlier save counted too; the ids handed
// out afterwards never repeat theirs.
TEST_F(DocumentEditorTest, TemporaryIdsAreCountedAndNeverRepeated) {
  ASSERT_NE(nullptr, Open("v10_A.ktvf"));
  CXPLParserContext* context = Context();
  ASSERT_EQ(0x100, context->Version());
  context->InitBase(40);
  EXPECT_EQ(-1, context->AssignGraphicRefID());
  EXPECT_EQ(-2, context->AssignGraphicRefID());
  EXPECT_EQ(-3, context->AssignGraphicRefID());
  long rc = 0;
  std::string xml = RootXML(16, 0x102, &rc);
  ASSERT_EQ(0, rc);
  EXPECT_NE(std::string::npos, xml.find("<MaxUnitID>43</MaxUnitID>")) << xml;
  EXPECT_EQ(43, context->GetMaxUnitID());
  EXPECT_EQ(-4, context->AssignGraphicRefID()) << "-1 .. -3 are still held by references";
  // The second save's pages wrote -1 .. -4 as 44 .. 47.
  xml = RootXML(16, 0x102, &rc);
  EXPECT_NE(std::string::npos, xml.find("<MaxUnitID>47</MaxUnitID>")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("DefaultUnit")) << "0.1 is the default";
}

TEST_F(DocumentEditorTest, CancelledSaveKeepsThePackageAndTheChange) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  ASSERT_GE(doc_->GetPageCount(), 10u);
  CXPLDocumentEditor* editor = DocEditor(doc_);
  // New reading data: its data file is written before the pages, the root after them.
  std::string bytes = "<ReadingData/>";
  __DK_EXTENSION_PART part;
  part.partID = L"0123456789ABCDEF0123456789ABCDEF";
  part.name = L"ReadingData";
  part.data.data = reinterpret_cast<unsigned char*>(&bytes[0]);
  part.data.length = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(0, editor->SetExtensionPartByID(part));
  CXPLExtensionPart* stored = doc_->GetExtensionPartByID(CUnicodeString(part.partID));
  ASSERT_NE(nullptr, stored);
  const std::string before = qx::test::ReadFile(path_);
  StopAfter stop(3);
  EXPECT_EQ(XPLR_ED_CANCELLED, editor->Save(true, &stop));
  EXPECT_EQ(3u, stop.m_nLast);
  EXPECT_EQ(0, stop.commits);
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_TRUE(stored->m_data.IsModified()) << "written, but not committed";
  EXPECT_EQ(before, qx::test::ReadFile(path_));

  const int revisions = Revisions();
  EXPECT_EQ(0, editor->Save(true));
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_FALSE(stored->m_data.IsModified());
  EXPECT_EQ(revisions + 1, Revisions());
  int status = 0;
  std::string report = PkgCheck("verify --strict '" + path_ + "'", &status);
  EXPECT_EQ(0, status) << report;
  ASSERT_NE(nullptr, Reopen());
  __DK_EXTENSION_PART read;
  read.partID = part.partID;
  ASSERT_EQ(0, doc_->GetExtensionPartByID(read));
  EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(read.data.data), read.data.length));
  doc_->FreeExtensionPart(read);
}

// A save that runs out of room (a size limit on the files of the process) fails, leaves the
// package byte for byte as it was, and the next save writes the change: appended to the
// package or with the package rewritten.
TEST_F(DocumentEditorTest, ASaveThatRunsOutOfRoomLeavesThePackageAsItWas) {
  for (bool incremental : {true, false}) {
    SCOPED_TRACE(incremental ? "appended" : "rewritten");
    ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
    const std::string before = qx::test::ReadFile(path_);
    const __DK_BOX box{0, 0, 321, 456};
    ASSERT_EQ(0, DocEditor(doc_)->SetPageBox(1, box));
    // Room for a few bytes past the package: an append fails part way, a rewrite at once.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = before.size() + 10;
    setrlimit(RLIMIT_FSIZE, &small);
    const long rc = DocEditor(doc_)->Save(incremental);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_NE(0, rc);
    const std::string after = qx::test::ReadFile(path_);
    EXPECT_TRUE(before == after) << before.size() << " bytes before, " << after.size() << " after";
    EXPECT_TRUE(doc_->IsModified());

    ASSERT_EQ(0, DocEditor(doc_)->Save(incremental));
    int status = 0;
    const std::string report = PkgCheck("verify --strict '" + path_ + "'", &status);
    EXPECT_EQ(0, status) << report;
    ASSERT_NE(nullptr, Reopen());
    __DK_BOX read;
    ASSERT_EQ(0, doc_->GetPageBox(1, read));
    EXPECT_EQ(321, read.x1);
    EXPECT_EQ(456, read.y1);
  }
}

TEST_F(DocumentEditorTest, FailedCommitKeepsTheChange) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  Close();
  NoWrites op(path_, false);
  IXEKKTVFFile* file = nullptr;
  ASSERT_EQ(0, XEK_CreateKTVFFile(file));
  file_ = static_cast<CXPLKTVFFile*>(file);
  ASSERT_EQ(0, file_->Open(&op, 0));
  IXEKDoc* doc = nullptr;
  ASSERT_EQ(0, file_->OpenDoc(doc, 0));
  doc_ = static_cast<CXPLDocument*>(doc);
  const std::string before = qx::test::ReadFile(path_);
  CXPLDocumentEditor* editor = DocEditor(doc_);
  ASSERT_NE(nullptr, editor);
  // A page-free change: the save reaches the commit.
  Context()->AssignUnitID();
  const long rc = editor->Save(true);
  EXPECT_NE(0, rc);
  EXPECT_TRUE(doc_->IsModified()) << rc;
  EXPECT_EQ(before, qx::test::ReadFile(path_));
  Close();
}

TEST_F(DocumentEditorTest, FailedMainEntryFailsTheSave) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  const std::string before = qx::test::ReadFile(path_);
  CXPLMainEntry* entry = file_->GetMainEntry();
  entry->m_nVersion = 0x1FF;  // no writer knows it
  entry->GetEditorObj()->OnChange();
  EXPECT_EQ(XPLR_MED_XML_VERSION, DocEditor(doc_)->Save(true));
  EXPECT_TRUE(entry->IsModified());
  EXPECT_EQ(before, qx::test::ReadFile(path_));
}

TEST_F(DocumentEditorTest, ArchivalRootIsStoredDeflated) {
  ASSERT_NE(nullptr, Open("v10_A.ktvf"));
  DocEditor(doc_)->OnChange();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  const std::string listing = PkgCheck("ls '" + path_ + "'");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(listing, m, std::regex("/Doc_1/Document.xml\\t[^\\n]*codes=([0-9,]+)")))
      << listing;
  EXPECT_EQ("2", m[1].str()) << listing;
  int status = 0;
  std::string report = PkgCheck("verify --strict '" + path_ + "'", &status);
  EXPECT_EQ(0, status) << report;
}

// A save as writes a copy: the source's pending change and the names it handed out stay.
TEST_F(DocumentEditorTest, SaveAsLeavesTheSourceAsItWas) {
  ASSERT_NE(nullptr, Open("sxc.ktvf"));
  CXPLRoadMap* roadMap = Context()->RoadMap();
  CUnicodeString first, second;
  ASSERT_EQ(0, roadMap->GenerateExtensionPartDataLoc(CUnicodeString(L"notes"), first));
  DocEditor(doc_)->OnChange();
  const std::string before = qx::test::ReadFile(path_);
  const std::string copy = work_ / "copy.ktvf";
  ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(copy).c_str(), 0x102, 16));
  EXPECT_TRUE(doc_->IsModified());
  ASSERT_EQ(0, roadMap->GenerateExtensionPartDataLoc(CUnicodeString(L"notes"), second));
  EXPECT_FALSE(first == second) << "a name handed out stays taken";
  EXPECT_EQ(before, qx::test::ReadFile(path_));
  int status = 0;
  std::string report = PkgCheck("verify --strict '" + copy + "'", &status);
  EXPECT_EQ(0, status) << report;
  path_ = copy;
  CXPLDocument* reopened = Reopen();
  ASSERT_NE(nullptr, reopened);
  EXPECT_GT(reopened->GetPageCount(), 0u);
  EXPECT_NE(nullptr, reopened->GetPage(1)) << "pages without editors are carried over";
}
