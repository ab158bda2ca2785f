// The file object over packages written by the independent package writer: versions and
// subsets, refusals, documents opened once, the document check, revisions and read-only file
// operations.
#include "engine/model/file/CXPLKTVFFile.h"

#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/file/XEKFileOp.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ktvf_test::Package;
using ktvf_test::W;

// Adds nothing to the shared engine fixture; it only groups these tests. Each test destroys the
// file objects it opens itself.
class KTVFFile : public ktvf_test::Engine {};

// A missing record and a title without a buffer both come back as an empty string, so a comparison
// fails cleanly instead of building a wstring from null.
std::wstring Title(IXEKKTVFFile* file, int index) {
  CXPLDocInfo* info = file->GetDocInfoByIndex(index);
  return info && info->m_strTitle.GetBuffer() ? info->m_strTitle.GetBuffer() : L"";
}

TEST_F(KTVFFile, OpensEveryVersionAndSubset) {
  struct Case {
    const char* name;
    KTVF_VERSION version;
    KTVF_SUBSET subset;
    int documents;
  };
  // The version keeps its major and minor numbers in separate bytes: v11 is 0x101 and v12 is
  // 0x102.
  const Case kCases[] = {
      {"v10_A.ktvf", 0x100, 1, 1},
      {"v11_M.ktvf", 0x101, 8, 1},
      {"v12_full.ktvf", 0x102, 16, 2},
      {"sxc.ktvf", 0x102, 16, 1},  // every part binary XML
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The name goes into a std::string because comparing two const char pointers would compare
    // addresses. Without QX_BINARY_DIR only this row is skipped, and before anything is opened, so
    // nothing needs destroying.
    if (std::string(c.name) == "sxc.ktvf" && !std::getenv("QX_BINARY_DIR")) continue;
    CXPLKTVFFile* file = OpenFile(c.name);
    ASSERT_NE(nullptr, file);
    // The starting values 0, 0 and -1 are ones that no row expects, so a call that returns 0
    // without filling its result still fails the test.
    KTVF_VERSION version = 0;
    KTVF_SUBSET subset = 0;
    EXPECT_EQ(0, file->GetFileVersion(version, subset));
    EXPECT_EQ(c.version, version);
    EXPECT_EQ(c.subset, subset);
    int count = -1;
    EXPECT_EQ(0, file->GetDocumentCount(count));
    EXPECT_EQ(c.documents, count);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file->OpenDoc(doc, 0));
    ASSERT_NE(nullptr, doc);
    EXPECT_GT(doc->GetPageCount(), 0u);
    EXPECT_EQ(0, XEK_DestroyKTVFFile(file));  // deletes the open document too
  }
}

TEST_F(KTVFFile, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    std::wstring path;
    // A zero here means that any nonzero code will do, not that success is expected. Only the
    // missing file row uses it.
    long expect;
  };
  const Case kCases[] = {
      {"empty path", L"", DKR_INVALIDARG},
      {"version 0.0", Package("v00.ktvf"), XPLR_FILE_BADVERSION},
      {"unknown subset", Package("badsubset.ktvf"), XPLR_FILE_BADSUBSET},
      {"missing file", Package("missing.ktvf"), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a package that is already open, so the failing Open also has to give up
    // the earlier package.
    CXPLKTVFFile* file = OpenFile("v10_A.ktvf");
    ASSERT_NE(nullptr, file);
    long rc = file->Open(c.path.c_str(), 0);
    if (c.expect) EXPECT_EQ(c.expect, rc);
    else EXPECT_NE(0, rc);
    // Whatever was open before is closed.
    int count = -7;
    // With no package open, GetDocumentCount reports DKR_FAILED and leaves its argument alone,
    // which is why -7 must survive.
    EXPECT_EQ(DKR_FAILED, file->GetDocumentCount(count));
    EXPECT_EQ(-7, count);
    KTVF_VERSION version = 0;
    KTVF_SUBSET subset = 0;
    EXPECT_EQ(DKR_FAILED, file->GetFileVersion(version, subset));
    XEK_DestroyKTVFFile(file);
  }
}

TEST_F(KTVFFile, OpenDocGivesOneDocumentPerIndex) {
  CXPLKTVFFile* file = OpenFile("v12_full.ktvf");
  ASSERT_NE(nullptr, file);
  // This is a non-null pointer that is never followed. It shows that a refused OpenDoc sets its
  // result to null instead of leaving the old value.
  IXEKDoc* doc = reinterpret_cast<IXEKDoc*>(this);
  // The package holds two documents, so the valid indexes are 0 and 1; 2 is the first one past the
  // end.
  EXPECT_EQ(XPLR_FILE_OPENDOC_INDEX, file->OpenDoc(doc, 2));
  EXPECT_EQ(nullptr, doc);
  EXPECT_EQ(XPLR_FILE_OPENDOC_INDEX, file->OpenDoc(doc, -1));
  IXEKDoc* first = nullptr;
  IXEKDoc* again = nullptr;
  ASSERT_EQ(0, file->OpenDoc(first, 1));
  ASSERT_EQ(0, file->OpenDoc(again, 1));
  EXPECT_EQ(first, again);
  // The cast gives the address of the interface part of the object, which can differ from the
  // address of the object itself when a class has several bases.
  EXPECT_EQ(static_cast<IXEKKTVFFile*>(file), file->QueryInterface(XEK_IID_IXEKKTVFFile));
  EXPECT_EQ(first, first->QueryInterface(XEK_IID_IXEKDoc));
  // Opening index 1 twice gave one document and no count of users, so a single CloseDoc ends it
  // for both first and again. After this neither pointer may be followed.
  file->CloseDoc(first);
  file->CloseDoc(first);  // no longer held: nothing happens
  file->CloseDoc(nullptr);
  // Closing is not final: the same index can be opened again and gives a usable document.
  ASSERT_EQ(0, file->OpenDoc(doc, 1));
  EXPECT_EQ(2u, doc->GetPageCount());
  XEK_DestroyKTVFFile(file);
}

TEST_F(KTVFFile, FindsDocumentsByIdWithoutCase) {
  CXPLKTVFFile* file = OpenFile("v12_full.ktvf");
  ASSERT_NE(nullptr, file);
  struct Case {
    const wchar_t* id;
    long rc;
    int index;
  };
  // A lookup that finds nothing returns 1 and sets the index to -1, overwriting the 99 put there
  // first. The empty id counts as not found and does not match some document by accident.
  const Case kCases[] = {{L"doc-b", 0, 1}, {L"DOC-A", 0, 0}, {L"", 1, -1}, {L"nope", 1, -1}};
  for (const Case& c : kCases) {
    int index = 99;
    EXPECT_EQ(c.rc, file->GetDocumentIndexByID(c.id, index));
    EXPECT_EQ(c.index, index);
  }
  EXPECT_EQ(nullptr, file->GetDocInfoByIndex(2));
  EXPECT_EQ(L"First, revised", Title(file, 0));
  XEK_DestroyKTVFFile(file);
}

// Two numberings meet here: the sequence number of a revision in the package, and the revision
// number within one document. A track maps between them, and a document without a track reports
// revision 0.
TEST_F(KTVFFile, RevisionTracksAndHistory) {
  CXPLKTVFFile* file = OpenFile("v12_full.ktvf");
  ASSERT_NE(nullptr, file);
  int revisions = 0;
  EXPECT_EQ(0, file->GetMaxPhysicalSeqNum(revisions));
  EXPECT_EQ(2, revisions);
  CXPLMainEntry* entry = file->GetMainEntry();
  EXPECT_EQ(nullptr, entry->GetRevisionTrack(0));
  // Two tracks before the second body: it keeps the one read last.
  CXPLRevisionTrack* track = entry->GetRevisionTrack(1);
  ASSERT_NE(nullptr, track);
  EXPECT_EQ(2, track->GetMaxRevisionNumber());
  EXPECT_EQ(2, track->GetPhysicalSeqNumber(2));
  // Zero is the answer for a document revision that the track does not hold, so callers must not
  // take it for a sequence number.
  EXPECT_EQ(0, track->GetPhysicalSeqNumber(0));
  EXPECT_EQ(L"/Doc_1/Document.xml", std::wstring(entry->GetDocRootLoc(0).GetBuffer()));
  // An index out of range gives an empty location, not an error code, so a caller has to test for
  // emptiness.
  EXPECT_TRUE(entry->GetDocRootLoc(-1).IsEmpty());

  IXEKDoc* second = nullptr;
  ASSERT_EQ(0, file->OpenDoc(second, 1));
  auto* doc = static_cast<CXPLDocument*>(second);
  EXPECT_EQ(2, doc->GetCurrentRevisionNum());  // package revision 2 holds document revision 2
  int revision = -1;
  EXPECT_EQ(0, doc->GetCurrentDocRevision(revision));
  EXPECT_EQ(2, revision);
  IXEKDoc* first = nullptr;
  ASSERT_EQ(0, file->OpenDoc(first, 0));
  EXPECT_EQ(0, static_cast<CXPLDocument*>(first)->GetCurrentRevisionNum());  // no track
  // The variable still holds 2 from the second document, so reading 0 afterwards proves that the
  // call wrote it.
  EXPECT_EQ(0, static_cast<CXPLDocument*>(first)->GetCurrentDocRevision(revision));
  EXPECT_EQ(0, revision);

  // OpenHistory gives a separate file object that shows the package as of revision 1. Both stay
  // usable side by side, as the two titles show, and the caller destroys each one. Revision 3 is
  // past the maximum of 2 and gives null.
  IXEKKTVFFile* old = file->OpenHistory(1);
  ASSERT_NE(nullptr, old);
  EXPECT_EQ(L"First", Title(old, 0));
  EXPECT_EQ(L"First, revised", Title(file, 0));
  EXPECT_EQ(nullptr, file->OpenHistory(3));
  XEK_DestroyKTVFFile(old);
  XEK_DestroyKTVFFile(file);
}

TEST_F(KTVFFile, FileOperationsAndTheirReadOnlyFallback) {
  struct Case {
    const char* name;
    bool readOnly;
    bool cloneable;
  };
  // Both rows can be cloned, so both expect a history object. An operation that cannot be cloned
  // already fails at Open and is checked after the loop.
  const Case kCases[] = {{"writable", false, true}, {"read-only", true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::test::TempDir dir;
    std::string copy = dir / "copy.ktvf";
    // Each row works on its own copy in a temporary folder, so a stray write could not change the
    // shared fixture.
    ASSERT_TRUE(qx::test::WriteFile(copy, qx::test::ReadFile(ktvf_test::Fixtures() + "/v12_full.ktvf")));
    // The operation lives on the stack and stays with the test. The file objects that read through
    // it are destroyed before it goes out of scope.
    ktvf_test::DiskFileOp op(copy, c.readOnly, c.cloneable);
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    ASSERT_EQ(0, file->Open(&op, 0));
    EXPECT_EQ(c.readOnly, static_cast<CXPLKTVFFile*>(file)->IsReadOnly());
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file->OpenDoc(doc, 0));
    IXEKKTVFFile* old = file->OpenHistory(1);
    EXPECT_EQ(c.cloneable, old != nullptr);
    if (old) {
      EXPECT_EQ(L"First", Title(old, 0));
    }
    XEK_DestroyKTVFFile(old);
    XEK_DestroyKTVFFile(file);
    // Checked after both file objects are destroyed, so a write made while closing would be
    // counted too. Even the writable row must not write.
    EXPECT_EQ(0, op.writes_);
  }
  // The package reads its parts through copies of the stream: an operation that cannot be
  // cloned cannot serve a package, and the file stays closed.
  ktvf_test::DiskFileOp single(ktvf_test::Fixtures() + "/v12_full.ktvf", true, false);
  IXEKKTVFFile* file = nullptr;
  ASSERT_EQ(0, XEK_CreateKTVFFile(file));
  EXPECT_NE(0, file->Open(&single, 0));
  int count = -1;
  EXPECT_EQ(DKR_FAILED, file->GetDocumentCount(count));
  // The cast picks the overload that takes a file operation; a bare nullptr would fit the path
  // overload as well.
  EXPECT_EQ(DKR_INVALIDARG, file->Open(static_cast<IXEKCBFileOP*>(nullptr), 0));
  XEK_DestroyKTVFFile(file);
}

TEST_F(KTVFFile, VerifyReportsAPartThatDoesNotRead) {
  CXPLKTVFFile* file = OpenFile("broken.ktvf");
  ASSERT_NE(nullptr, file);
  struct Case {
    const char* name;
    int index;
    long level;
    long code;
  };
  // Document 0 cannot be read as a whole, while document 1 fails only in a page. Both count as
  // fatal, but with different codes.
  const Case kCases[] = {
      {"broken document part", 0, XEK_VERIFYLEVEL_FATAL, XPL_LOG_DOCPARSEFAILED},
      {"broken page", 1, XEK_VERIFYLEVEL_FATAL, XPL_LOG_PARSEFAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __XEK_VERIFYRESULT* results = nullptr;
    unsigned count = 0;
    // VerifyDoc returns 0 when the check itself ran, even if it found fatal errors. The findings
    // are only in the results.
    EXPECT_EQ(0, file->VerifyDoc(c.index, results, count));
    bool found = false;
    for (unsigned i = 0; i < count; ++i) {
      // The search runs over all messages because neither their number nor their order is fixed. A
      // row with code 0 would accept any code at its level.
      if (results[i].level == c.level && (c.code == 0 || results[i].code == c.code)) found = true;
    }
    EXPECT_TRUE(found) << count << " messages";
    // The array comes from the file object and goes back to it with the same count; the test must
    // not delete it.
    file->FreeVerifyResult(results, count);
  }
  __XEK_VERIFYRESULT* results = nullptr;
  unsigned count = 0;
  // The package has documents 0 to 2, so 3 is the first index refused.
  EXPECT_EQ(XPLR_FILE_VERIFY_INDEX, file->VerifyDoc(3, results, count));
  IXEKDoc* doc = nullptr;
  EXPECT_NE(0, file->OpenDoc(doc, 0));
  EXPECT_EQ(nullptr, doc);
  EXPECT_EQ(XPLR_DOC_NOCOMMONDATA, file->OpenDoc(doc, 2));
  // Document 1 opens although VerifyDoc calls its broken page fatal, so a successful OpenDoc does
  // not mean that every page reads.
  EXPECT_EQ(0, file->OpenDoc(doc, 1));  // a failed document leaves the others openable
  XEK_DestroyKTVFFile(file);
}

TEST_F(KTVFFile, RootsOutsideThePackageAreRefused) {
  CXPLKTVFFile* file = OpenFile("escape.ktvf");
  ASSERT_NE(nullptr, file);
  int count = 0;
  // The package as a whole still opens and reports one document.
  EXPECT_EQ(0, file->GetDocumentCount(count));
  EXPECT_EQ(1, count);
  XEK_DestroyKTVFFile(file);
}

TEST_F(KTVFFile, DocumentInformation) {
  CXPLKTVFFile* file = OpenFile("v12_full.ktvf");
  ASSERT_NE(nullptr, file);
  CXPLDocInfo* info = file->GetDocInfoByIndex(0);
  ASSERT_NE(nullptr, info);
  EXPECT_STREQ(L"DOC-A", info->GetDocID());
  EXPECT_EQ(nullptr, info->GetAuthor());  // absent: null, not empty
  __XEK_DOCCREATORINFO creator;
  ASSERT_EQ(0, info->GetCreatorInfo(creator));
  EXPECT_STREQ(L"Quorbel", creator.creator);
  EXPECT_EQ(nullptr, creator.creatorID);
  __XEK_DOCMODIFIERINFO modifier;
  // Where no modifier is recorded the call fails, whereas a creator without an id succeeds and
  // leaves only that field null.
  EXPECT_EQ(DKR_FAILED, info->GetModifierInfo(modifier));
  __XEK_DOCCUSTOMINFO item;
  ASSERT_EQ(1u, info->GetCustomInfoCount());
  EXPECT_EQ(0, info->GetCustomInfoByIndex(0, item));
  EXPECT_STREQ(L"shelf", item.name);
  EXPECT_EQ(DKR_INVALIDARG, info->GetCustomInfoByIndex(1, item));
  __DKFILEINFO cover;
  ASSERT_EQ(0, info->GetCoverData(cover));  // from the package root, not the document folder
  EXPECT_STREQ(L"png", cover.name);
  EXPECT_EQ(20, cover.length);
  // The first call must clear the record, because the second one gets the same record and must
  // find nothing left to free.
  EXPECT_EQ(0, info->FreeCoverData(cover));
  EXPECT_EQ(0, info->FreeCoverData(cover));
  CXPLDocInfo* second = file->GetDocInfoByIndex(1);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(XPLR_DOCINFO_NOCOVER, second->GetCoverData(cover));
  XEK_DestroyKTVFFile(file);

  struct Case {
    const wchar_t* id;
    long rc;
    unsigned char first, last;
  };
  // The id is read as hexadecimal digits into 16 bytes. "00ff" fills only the front, so the last
  // byte must be 0x00, neither 0xFF nor the 0xAA put there before. Thirty-two digits fill the
  // buffer from 0x01 to 0x10. An empty id fails and leaves the 0xAA bytes alone.
  const Case kCases[] = {{L"00ff", 0, 0x00, 0x00},
                         {L"0102030405060708090a0b0c0d0e0f10", 0, 0x01, 0x10},
                         {L"", XPLR_DOCINFO_NOID, 0xAA, 0xAA}};
  for (const Case& c : kCases) {
    CXPLDocInfo record;
    record.m_strDocID = c.id;
    unsigned char bytes[16];
    std::memset(bytes, 0xAA, sizeof(bytes));
    EXPECT_EQ(c.rc, record.GetDocID(bytes));
    EXPECT_EQ(c.first, bytes[0]);
    EXPECT_EQ(c.last, bytes[15]);
  }
}

TEST_F(KTVFFile, ContainerFileReadsAndStreams) {
  CXPLKTVFFile* file = OpenFile("v12_full.ktvf");
  ASSERT_NE(nullptr, file);
  IXEKDoc* doc = nullptr;
  ASSERT_EQ(0, file->OpenDoc(doc, 0));
  CXPLExtensionPart* part =
      static_cast<CXPLDocument*>(doc)->GetExtensionPartByID(CUnicodeString(L"dup"));
  ASSERT_NE(nullptr, part);
  __DKFILEINFO info;
  // GetData hands over a new array that the caller releases with delete[]. The name field carries
  // the extension without its dot, not the file name.
  ASSERT_EQ(0, part->m_data.GetData(info));
  EXPECT_EQ(std::string("first data"), std::string(reinterpret_cast<char*>(info.data), info.length));
  EXPECT_EQ(std::wstring(L"bin"), std::wstring(info.name));
  delete[] info.data;
  // Two streams are independent; giving one back leaves the other reading.
  IXEKCBFileOP* a = nullptr;
  IXEKCBFileOP* b = nullptr;
  ASSERT_EQ(0, part->m_data.GetDataStream(a));
  ASSERT_EQ(0, part->m_data.GetDataStream(b));
  ASSERT_NE(a, b);
  unsigned char buffer[32] = {};
  EXPECT_EQ(5, a->Read(buffer, 5));
  part->m_data.FreeDataStream(a);
  part->m_data.FreeDataStream(nullptr);
  EXPECT_EQ(10, b->GetFileLength());
  // The call asks for 32 bytes and gets the 10 that exist; a short read is no error. It starts at
  // the first byte although the other stream had already read 5.
  EXPECT_EQ(10, b->Read(buffer, sizeof(buffer)));
  EXPECT_EQ(std::string("first data"), std::string(reinterpret_cast<char*>(buffer), 10));
  EXPECT_EQ(-1, b->Write(buffer, 1));
  // Still held when the document goes: the reference frees it.
  file->CloseDoc(doc);

  // A container file that was never given a location has nothing to read, and both calls refuse it
  // as an invalid argument.
  CXPLContainerFile empty;
  IXEKCBFileOP* none = nullptr;
  EXPECT_EQ(DKR_INVALIDARG, empty.GetDataStream(none));
  EXPECT_EQ(DKR_INVALIDARG, empty.GetData(info));
  XEK_DestroyKTVFFile(file);
}

TEST(CXPLContainerFile, ConvertToAbsLoc) {
  struct Case {
    const char* name;
    const wchar_t* location;
    bool ok;
    const wchar_t* expect;
  };
  // Each ".." removes one folder from the base. "../Image_17.png" drops Res and lands in /Doc_1/,
  // but "../../../x.png" needs three folders where /Doc_1/Res/ has two, so it fails and keeps its
  // text unchanged.
  const Case kCases[] = {
      {"relative", L"Image_17.png", true, L"/Doc_1/Res/Image_17.png"},
      {"absolute stays", L"/Other/Image_17.png", true, L"/Other/Image_17.png"},
      {"up one folder", L"../Image_17.png", true, L"/Doc_1/Image_17.png"},
      {"above the root", L"../../../x.png", false, L"../../../x.png"},
      {"empty stays empty", L"", true, L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLContainerFile file;
    file = c.location;
    EXPECT_EQ(c.ok, file.ConvertToAbsLoc(CUnicodeString(L"/Doc_1/Res/")));
    // An empty location may have a null buffer, and building a wstring from null is undefined, so
    // null is turned into an empty string first.
    EXPECT_EQ(std::wstring(c.expect), std::wstring(file.GetLocation().GetBuffer()
                                                        ? file.GetLocation().GetBuffer()
                                                        : L""));
  }
}

}  // namespace
