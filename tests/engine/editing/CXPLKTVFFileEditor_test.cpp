// The file editor: a new package with one empty document saved as each format, checked by
// the independent package checker and read back by the engine; refused inserts and targets
// change nothing.
#include "engine/editing/CXPLKTVFFileEditor.h"

#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "tests/engine/editing/editing_testutil.h"

#include <regex>

using edit_test::EditingTest;
using edit_test::PartText;
using edit_test::PkgCheck;

namespace {

// The tests build packages through the file editor, by inserting empty documents and saving them
// under a chosen version and subset, then look at the result from outside with the package checker
// and xmllint, or from inside by reopening it. Refusals are tested for what they leave alone as
// much as for their codes: no target file, no extra document, no used-up name. The last test works
// on the main entry's editor, which numbers document revisions.
class FileEditorTest : public EditingTest {};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(FileEditorTest, NewDocumentSavedAsEachFormatIsAValidPackage) {
  struct Case {
    const char* name;
    KTVF_VERSION version;
    KTVF_SUBSET subset;
    const char* versionText;
    const char* subsetText;
    // The code SaveAs must return; when it is not 0 the package checks are skipped.
    long expect;
  };
  const Case kCases[] = {
      {"1.2 full", 0x102, 16, "1.2", "KTVF_Full", 0},
      {"1.0 full", 0x100, 16, "1.0", "KTVF_Full", 0},
      {"1.1 full", 0x101, 16, "1.1", "KTVF_Full", 0},
      {"1.3 full", 0x103, 16, "1.3", "KTVF_Full", 0},
      {"1.2 archival", 0x102, 1, "1.2", "KTVF_A", 0},
      {"1.2 P", 0x102, 2, "1.2", "KTVF_P", 0},
      {"1.2 I", 0x102, 4, "1.2", "KTVF_I", 0},
      // A reflowable document must name its structure, which nothing makes yet.
      {"1.2 M without structure", 0x102, 8, "1.2", "KTVF_M", XPLR_DED_ROOT_NOSTRUCTURE},
  };
  // Gives each case its own target, new0.ktvf to new7.ktvf, so the check that a refused save made
  // no file can't be fooled by an earlier case's output.
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLKTVFFile* file = NewFile();
    CXPLKTVFFileEditor* editor = FileEditor(file);
    ASSERT_NE(nullptr, editor);
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, editor->InsertDoc(0, doc));
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(0u, doc->GetPageCount());
    EXPECT_FLOAT_EQ(0.1f, doc->GetDocUnit());
    const std::string out = work_ / ("new" + std::to_string(n++) + ".ktvf");
    const long rc = editor->SaveAs(ktvf_test::W(out).c_str(), c.version, c.subset);
    if (c.expect != 0) {
      EXPECT_EQ(c.expect, rc);
      // The shell's test command exits with 0 when the file exists, so any other status means
      // nothing was created.
      EXPECT_NE(0, qx::test::RunCommand("test -e '" + out + "'", nullptr)) << "no target is made";
      continue;
    }
    ASSERT_EQ(0, rc);

    int status = 0;
    std::string report = PkgCheck("verify --strict '" + out + "'", &status);
    EXPECT_EQ(0, status) << report;
    const std::string main = PartText(out, "/__main.xml", work_.path());
    EXPECT_NE(std::string::npos, main.find(std::string("Version=\"") + c.versionText + "\"")) << main;
    EXPECT_NE(std::string::npos, main.find(std::string("SubsetType=\"") + c.subsetText + "\"")) << main;
    EXPECT_EQ(1, Count(main, "<DocBody>")) << main;
    // Only the form of the ID is checked, 32 digits or capital letters A to F, not its value.
    EXPECT_TRUE(std::regex_search(main, std::regex("<DocID>[0-9A-F]{32}</DocID>"))) << main;
    EXPECT_NE(std::string::npos, main.find("<DocRoot>Doc_1/Document.xml</DocRoot>")) << main;

    const std::string root = PartText(out, "/Doc_1/Document.xml", work_.path());
    EXPECT_NE(std::string::npos, root.find("<MaxUnitID>0</MaxUnitID>")) << root;
    EXPECT_NE(std::string::npos, root.find("<PhysicalBox>0 0 0 0</PhysicalBox>")) << root;
    // Compares two truths, so it fails both ways: ContentBox must be there at 1.0 and 1.1 and must
    // be absent from 1.2 on.
    EXPECT_EQ(c.version < 0x102, root.find("<ContentBox>") != std::string::npos) << root;
    // The part is written to disk because xmllint reads a file; its status 0 means the XML is well
    // formed.
    qx::test::WriteFile(work_ / "root.xml", root);
    EXPECT_EQ(0, qx::test::RunCommand("xmllint --noout '" + (work_ / "root.xml") + "'", nullptr));
    const std::string listing = PkgCheck("ls '" + out + "'");
    // The schema is stored in the package for every saved subset but 1, the archival one, where
    // finding it is a failure.
    EXPECT_EQ(c.subset != 1, listing.find("/__ECSEnv/01/Schema.bsg") != std::string::npos)
        << listing;
  }
}

TEST_F(FileEditorTest, SavedPackageOpensWithItsOwnSchemaOnly) {
  CXPLKTVFFile* file = NewFile();
  IXEKDoc* doc = nullptr;
  ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, doc));
  const std::string out = work_ / "own.ktvf";
  ASSERT_EQ(0, FileEditor(file)->SaveAs(ktvf_test::W(out).c_str(), 0x102, 16));
  // The order matters: the save comes first, and the reopening must then manage with what the
  // package itself carries.
  DropEngineSchema();
  // Reopen is pointed at the new package through path_; from there on the checks use file_, not
  // the local file that was saved.
  path_ = out;
  CXPLDocument* reopened = Reopen();
  ASSERT_NE(nullptr, reopened);
  EXPECT_EQ(0u, reopened->GetPageCount());
  int count = 0;
  EXPECT_EQ(0, file_->GetDocumentCount(count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(32u, file_->GetDocInfoByIndex(0)->m_strDocID.Length());
}

// An index past the end is refused before a location, a body or a document is made.
TEST_F(FileEditorTest, InsertPastTheEndChangesNothing) {
  CXPLKTVFFile* file = NewFile();
  IXEKDoc* doc = nullptr;
  ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, doc));
  CXPLMainEntry* entry = file->GetMainEntry();
  const CUnicodeString id = entry->GetDocInfo(0)->m_strDocID;
  // With one document, 0 and 1 are valid places to insert and 2 is the first past the end. The
  // variable still holds the first document, so finding it null shows that a refused call clears
  // it.
  EXPECT_EQ(DKR_INVALIDARG, FileEditor(file)->InsertDoc(2, doc));
  EXPECT_EQ(nullptr, doc);
  // The entry's list and the file's own count are checked apart, since a half-done insert could
  // change just one of them.
  EXPECT_EQ(1, entry->GetDocumentCount());
  EXPECT_EQ(1, file->GetDocumentCount());
  EXPECT_TRUE(entry->GetDocInfo(0)->m_strDocID == id);
  // No name was handed out for the refused one: the third document takes it.
  ASSERT_EQ(0, FileEditor(file)->InsertDoc(1, doc));
  ASSERT_EQ(0, FileEditor(file)->InsertDoc(2, doc));
  // Had the refused insert used up a number, this document would be in Doc_4.
  EXPECT_TRUE(entry->GetDocRootLoc(2) == CUnicodeString(L"/Doc_3/Document.xml"));
}

TEST_F(FileEditorTest, RefusedTargetsCreateNothing) {
  CXPLDocument* doc = Open("v12_full.ktvf");
  ASSERT_NE(nullptr, doc);
  CXPLKTVFFileEditor* editor = FileEditor(file_);
  const std::string before = qx::test::ReadFile(path_);
  struct Case { const char* name; std::string path; KTVF_VERSION version; KTVF_SUBSET subset; long expect; };
  // The third row reaches the open package through "./", so its text differs from path_ while the
  // file is the same; comparing the strings alone would let the save overwrite its own source.
  const Case kCases[] = {
      {"empty path", "", 0x102, 16, DKR_INVALIDARG},
      {"the open package", path_, 0x102, 16, XPLR_FED_SAVEAS_SAMEFILE},
      {"the open package by another name", work_ / "./" + ("copy_v12_full.ktvf"), 0x102, 16,
       XPLR_FED_SAVEAS_SAMEFILE},
      {"M at 1.0", work_ / "m10.ktvf", 0x100, 8, XPLR_ED_UNSUPPORTED},
      {"version 1.4", work_ / "v14.ktvf", 0x104, 16, XPLR_ED_UNSUPPORTED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, editor->SaveAs(ktvf_test::W(c.path).c_str(), c.version, c.subset));
  }
  // The open package must be unchanged byte for byte after all the refusals, including the two
  // that named it as the target.
  EXPECT_EQ(before, qx::test::ReadFile(path_));
  EXPECT_NE(0, qx::test::RunCommand("test -e '" + (work_ / "m10.ktvf") + "'", nullptr));
}

TEST_F(FileEditorTest, RevisionNumbersCountOnFromTheLargest) {
  CXPLKTVFFile* file = NewFile();
  IXEKDoc* doc = nullptr;
  ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, doc));
  CXPLMainEntry* entry = file->GetMainEntry();
  auto* editor = dynamic_cast<CXPLMainEntryEditor*>(entry->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  ASSERT_EQ(0, editor->AddDocumentRevision(0, 1));
  EXPECT_EQ(1, entry->GetRevisionTrack(0)->GetMaxRevisionNumber());
  // Raising the last number from 1 to 3 leaves a gap that tells the two ways of counting apart:
  // the next revision must be 4, one above the largest, where counting the entries would give 2.
  entry->GetRevisionTrack(0)->m_pRevisions.back().m_nRevisionNumber = 3;
  ASSERT_EQ(0, editor->AddDocumentRevision(0, 2));
  EXPECT_EQ(4, entry->GetRevisionTrack(0)->GetMaxRevisionNumber());
  // Revision 4 leads back to 2, the second argument of the call that added it.
  EXPECT_EQ(2, entry->GetRevisionTrack(0)->GetPhysicalSeqNumber(4));
  // The package holds one document, so index 1 has nothing to add a revision to.
  EXPECT_EQ(DKR_FAILED, editor->AddDocumentRevision(1, 3));
}
