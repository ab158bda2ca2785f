// Container file and extension part editors on fixture packages: "ReadingData" set twice is
// one part whose pending data readers see at once; changed texts of an existing part reach
// the document editor; ids that are not plain names are refused by the editor and the toolkit
// alike before any location is made; the flush writes pending data, a save as copies and
// keeps it; removed parts leave the registry of changed parts.
#include "engine/editing/CXPLContainerFileEditor.h"

#include "engine/base/IEosStream.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLExtensionPartEditor.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "tests/engine/editing/editing_testutil.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using edit_test::EditingTest;

const wchar_t kReadingID[] = L"A3F7E980EFD1445995D60F2DCB1C8CB6";  // the fixture's
const wchar_t kReadingIDLower[] = L"a3f7e980efd1445995d60f2dcb1c8cb6";

__DK_EXTENSION_PART Record(const wchar_t* id, const wchar_t* name, const std::string& data) {
  __DK_EXTENSION_PART part;
  part.partID = id;
  part.name = name;
  part.version = L"1";
  part.data.data = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
  part.data.length = static_cast<int32_t>(data.size());
  return part;
}

// The engine's part schema is in place: a save writes the document root as binary XML.
class ExtensionPartTest : public EditingTest {
 protected:
  /// The part's data as the document's readers get it.
  std::string Data(const wchar_t* id) {
    __DK_EXTENSION_PART part;
    part.partID = id;
    if (doc_->GetExtensionPartByID(part) != 0) return "<none>";
    std::string out(reinterpret_cast<char*>(part.data.data), static_cast<size_t>(part.data.length));
    doc_->FreeExtensionPart(part);
    return out;
  }
  /// The part's data as a streaming reader gets it.
  static std::string Streamed(CXPLExtensionPart* part) {
    DKStreamPtr stream;
    if (part->GetDataStream(stream) != 0) return "<none>";
    unsigned char* bytes = nullptr;
    long long length = 0;
    if (IEosStream::NewBufferForStreamData(stream.get(), bytes, length) != 0) return "<none>";
    std::string out(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
    delete[] bytes;
    return out;
  }
  CXPLExtensionPart* Part(const wchar_t* id) {
    return doc_->GetExtensionPartByID(CUnicodeString(id));
  }
  static CXPLContainerFileEditor* FileEditor(CXPLExtensionPart* part) {
    return dynamic_cast<CXPLContainerFileEditor*>(part->m_data.GetEditorObj());
  }
};

}  // namespace

TEST_F(ExtensionPartTest, ReadingDataSetTwiceIsOnePartReadersSeeAtOnce) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  const unsigned count = doc_->GetExtensionPartCount();
  const std::string first = "<ReadingData><Bookmark Page=\"3\"/></ReadingData>";
  const std::string second = "<ReadingData><Bookmark Page=\"9\"/></ReadingData>";
  ASSERT_EQ(0, XPLSetExtensionPartByID(doc_, Record(kReadingID, L"ReadingData", first)));
  ASSERT_EQ(0, XPLSetExtensionPartByID(doc_, Record(kReadingIDLower, L"ReadingData", second)));
  EXPECT_EQ(count, doc_->GetExtensionPartCount());
  EXPECT_EQ(second, Data(kReadingID));  // pending, not stored yet

  CXPLExtensionPart* part = Part(kReadingID);
  ASSERT_NE(nullptr, part);
  CXPLContainerFileEditor* file = FileEditor(part);
  ASSERT_NE(nullptr, file);
  EXPECT_TRUE(file->IsModified());
  EXPECT_EQ(1u, Context()->ChangedLocs().count(&part->m_data));
  const CUnicodeString location = part->m_data.GetLocation();
  EXPECT_EQ("<ReadingData><Bookmark Page=\"2\"/></ReadingData>", Entry(location));
  EXPECT_EQ(second, Streamed(part));

  // The save writes it; readers then read the stored file.
  ASSERT_EQ(0, file->FlushData());
  EXPECT_EQ(second, Entry(location));
  EXPECT_FALSE(file->IsModified());
  EXPECT_EQ(0u, Context()->ChangedLocs().count(&part->m_data));
  DKStreamPtr pending;
  EXPECT_NE(0, part->m_data.OpenPendingData(pending));
  EXPECT_EQ(second, Data(kReadingID));
  EXPECT_EQ(second, Streamed(part));

  // The part's element: the five attributes always, the data relative to the document.
  CXPLExtensionPartEditor* editor = dynamic_cast<CXPLExtensionPartEditor*>(part->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  long rc = -1;
  const std::string xml = edit_test::Written(
      L"ExtPart", [&](IEosXMLSAXWriter* w) {
        CUnicodeString base(L"/Doc_1/");
        w->SetBaseLoc(base);
        return editor->Write(w, 16, 0x102);
      }, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ("<ExtPart PartID=\"a3f7e980efd1445995d60f2dcb1c8cb6\" Name=\"ReadingData\" "
            "Version=\"1\" Author=\"\" Company=\"\"><Data>Ext/reading.xml</Data></ExtPart>",
            xml);
}

// Changed texts of an existing part live only in the document root: the document editor must
// hear of them, or the next save keeps the old ones.
TEST_F(ExtensionPartTest, ChangedTextsReachTheDocumentEditor) {
  struct Case {
    const char* name;
    const wchar_t* id;
    const wchar_t* partName;
    const wchar_t* author;
    bool rootChanged;
  };
  const Case kCases[] = {
      {"new data only", kReadingID, L"ReadingData", nullptr, false},
      {"new name", kReadingID, L"Reading", nullptr, true},
      {"new author", kReadingID, L"ReadingData", L"kit", true},
      {"id spelled otherwise", kReadingIDLower, L"ReadingData", nullptr, true},
      {"new part", L"fresh", L"Fresh", nullptr, true},
  };
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Reopen());
    CXPLEditorObject* documentEditor = doc_->GetEditorObj();
    ASSERT_NE(nullptr, documentEditor);
    ASSERT_FALSE(documentEditor->IsModified());
    const std::string data = "<ReadingData/>";
    __DK_EXTENSION_PART record = Record(c.id, c.partName, data);
    record.author = c.author;
    ASSERT_EQ(0, XPLSetExtensionPartByID(doc_, record));
    EXPECT_EQ(c.rootChanged, documentEditor->IsModified());
    EXPECT_EQ("<ReadingData/>", Data(c.id));
  }
}

// The id names the data file ("Extension/" + id + ".dat"): "x/../y" would be y's file.
TEST_F(ExtensionPartTest, IdsThatAreNotPlainNamesAreRefused) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLDocumentToolkit* toolkit = doc_->GetToolkit();
  ASSERT_NE(nullptr, toolkit);
  ASSERT_EQ(0, toolkit->SetExtensionPartByID(Record(L"y", L"y", "good")));
  const unsigned count = doc_->GetExtensionPartCount();
  const CUnicodeString yLoc = Part(L"y")->m_data.GetLocation();
  ASSERT_EQ("good", Entry(yLoc));

  const wchar_t* const kIDs[] = {L"x/../y", L"../y", L"x/y", L"x\\y", L"..", L"a\001b",
                                 L"a\x7f", L"a\x85", L""};
  for (const wchar_t* id : kIDs) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(id)));
    EXPECT_EQ(DKR_INVALIDARG, XPLSetExtensionPartByID(doc_, Record(id, L"evil", "evil")));
    EXPECT_EQ(DKR_INVALIDARG, toolkit->SetExtensionPartByID(Record(id, L"evil", "evil")));
    EXPECT_EQ(count, doc_->GetExtensionPartCount());
    EXPECT_EQ("good", Entry(yLoc));
    EXPECT_EQ("good", Data(L"y"));
  }
  EXPECT_FALSE(doc_->GetEditorObj()->IsModified());
}

// One reference through the saves it meets: an ordinary save writes only what changed; a save
// as copies everything and keeps the source's pending data; inside a save batch the pending
// data and flags stay until the package commits.
TEST_F(ExtensionPartTest, FlushWritesPendingDataAndSaveAsKeepsIt) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLExtensionPart* part = Part(L"empty");
  ASSERT_NE(nullptr, part);
  CXPLContainerFileEditor* file = FileEditor(part);
  ASSERT_NE(nullptr, file);
  const CUnicodeString location = part->m_data.GetLocation();
  CXPLParserContext* context = Context();

  std::unique_ptr<IEosContainer> dest = NewPackage("dest.ktvf");
  ASSERT_NE(nullptr, dest);
  auto saveAs = [&](bool on) {
    context->SetDestContainer(on ? dest.get() : nullptr);
    context->SetForceSave(on);
  };

  // Unchanged: an ordinary save writes nothing, a save as copies the stored bytes, none too.
  saveAs(true);
  EXPECT_EQ(0, file->FlushData());
  saveAs(false);
  EXPECT_EQ("", Entry(dest.get(), location));
  Put(location, "stored");
  EXPECT_EQ(0, file->FlushData());
  saveAs(true);
  EXPECT_EQ(0, file->FlushData());
  saveAs(false);
  EXPECT_EQ("stored", Entry(dest.get(), location));

  // Pending data: the save as writes it and keeps it for the source.
  ASSERT_EQ(0, XPLSetExtensionPartByID(doc_, Record(L"empty", L"empty", "pending")));
  saveAs(true);
  EXPECT_EQ(0, file->FlushData());
  saveAs(false);
  EXPECT_EQ("pending", Entry(dest.get(), location));
  EXPECT_EQ("stored", Entry(location));
  EXPECT_TRUE(file->IsModified());
  EXPECT_EQ("pending", Data(L"empty"));

  // Inside a save batch that fails, everything stays for the next save.
  XPLBeginSaveBatch(context);
  EXPECT_EQ(0, file->FlushData());
  XPLEndSaveBatch(context, false);
  EXPECT_TRUE(file->IsModified());
  EXPECT_EQ("pending", Data(L"empty"));
  XPLBeginSaveBatch(context);
  EXPECT_EQ(0, file->FlushData());
  XPLEndSaveBatch(context, true);
  EXPECT_FALSE(file->IsModified());
  EXPECT_EQ("pending", Entry(location));
  EXPECT_EQ(0, file->FlushData());  // nothing left to write

  // A reference without a location cannot be saved.
  ASSERT_EQ(0, file->SetData(L"/nonexistent/but/pending"));
  part->m_data = nullptr;
  EXPECT_EQ(XPLR_CFE_NOPATH, file->FlushData());
  EXPECT_EQ(DKR_INVALIDARG, file->SetData(L""));
  __DKFILEINFO none;
  EXPECT_EQ(DKR_INVALIDARG, file->SetData(none));
}

// A page copied into a document takes its files along: the stored file goes under the page's
// new folder by its own last name, and the reference follows it without a change notice.
TEST_F(ExtensionPartTest, PageMoveCopiesTheStoredFile) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLExtensionPart* part = Part(L"dup");
  ASSERT_NE(nullptr, part);
  CXPLContainerFileEditor* file = FileEditor(part);
  ASSERT_NE(nullptr, file);
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = Context();
  __XPLPAGEMOVEVAR var;
  var.m_strNewLoc = L"/Doc_1/Page_9";
  ASSERT_EQ(0, file->DoChangeForMove(param, var));
  EXPECT_EQ(std::wstring(L"/Doc_1/Page_9/first.bin"),
            std::wstring(part->m_data.GetLocation().GetBuffer()));
  EXPECT_EQ("first data", Entry(part->m_data.GetLocation()));
  EXPECT_EQ("first data", Entry(CUnicodeString(L"/Doc_1/Ext/first.bin")));
  EXPECT_FALSE(file->IsModified());

  part->m_data = L"/Doc_1/Ext/missing.bin";
  EXPECT_NE(0, file->DoChangeForMove(param, var));
  EXPECT_EQ(std::wstring(L"/Doc_1/Ext/missing.bin"),
            std::wstring(part->m_data.GetLocation().GetBuffer()));
}

TEST_F(ExtensionPartTest, RemovedPartsLeaveListAndRegistry) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  const unsigned count = doc_->GetExtensionPartCount();
  ASSERT_GE(count, 2u);
  EXPECT_EQ(XPLR_ED_NOSUCHITEM, XPLRemoveExtensionPartByIndex(doc_, count));
  EXPECT_EQ(DKR_INVALIDARG, XPLRemoveExtensionPartByID(doc_, L""));
  EXPECT_EQ(XPLR_ED_NOSUCHITEM, XPLRemoveExtensionPartByID(doc_, L"nothing"));
  EXPECT_EQ(count, doc_->GetExtensionPartCount());
  EXPECT_FALSE(doc_->GetEditorObj()->IsModified());

  ASSERT_EQ(0, XPLSetExtensionPartByID(doc_, Record(kReadingID, L"ReadingData", "<R/>")));
  CXPLObject* file = &Part(kReadingID)->m_data;
  EXPECT_EQ(1u, Context()->ChangedLocs().count(file));
  ASSERT_EQ(0, XPLRemoveExtensionPartByID(doc_, kReadingIDLower));
  EXPECT_EQ(count - 1, doc_->GetExtensionPartCount());
  EXPECT_EQ(nullptr, Part(kReadingID));
  EXPECT_EQ(0u, Context()->ChangedLocs().count(file));  // compared by address only
  EXPECT_TRUE(doc_->GetEditorObj()->IsModified());
}

// The reader kit's road: "ReadingData" set twice and saved incrementally is one part in one
// new revision of the package, read back as given; a later save of new data under a new name
// is one revision more, and the revision before still holds the old data.
TEST_F(ExtensionPartTest, ReadingDataSavedIsOneNewRevision) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  auto pkgcheck = [&](const std::string& args, std::string* out) {
    return qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                    "/tools/pkgcheck/pkgcheck.py " + args + " '" + path_ + "'",
                                out);
  };
  auto revisions = [&]() {
    std::string out;
    EXPECT_EQ(0, pkgcheck("revisions", &out)) << out;
    std::smatch m;
    return std::regex_search(out, m, std::regex("revisions ([0-9]+)")) ? std::stoi(m[1]) : -1;
  };
  const int before = revisions();
  const unsigned parts = doc_->GetExtensionPartCount();
  const std::string first = "<ReadingData><Bookmark Page=\"5\"/></ReadingData>";
  const std::string second = "<ReadingData><Bookmark Page=\"7\"/><Note>n</Note></ReadingData>";
  const std::string third = "<ReadingData/>";
  auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc_->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  ASSERT_EQ(0, editor->SetExtensionPartByID(Record(kReadingID, L"ReadingData", first)));
  ASSERT_EQ(0, editor->SetExtensionPartByID(Record(kReadingIDLower, L"ReadingData", second)));
  ASSERT_EQ(0, editor->Save(true));
  EXPECT_FALSE(FileEditor(Part(kReadingID))->IsModified());
  Close();
  EXPECT_EQ(before + 1, revisions());
  std::string out;
  EXPECT_EQ(0, pkgcheck("verify --strict", &out)) << out;

  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(parts + 1, doc_->GetExtensionPartCount());
  EXPECT_EQ(second, Data(kReadingID));
  editor = dynamic_cast<CXPLDocumentEditor*>(doc_->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  ASSERT_EQ(0, editor->SetExtensionPartByID(Record(kReadingIDLower, L"Reading", third)));
  ASSERT_EQ(0, editor->Save(true));
  Close();
  EXPECT_EQ(before + 2, revisions());

  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(third, Data(kReadingID));
  ASSERT_NE(nullptr, Part(kReadingID));
  EXPECT_EQ(std::wstring(L"Reading"), std::wstring(Part(kReadingID)->m_strName.GetBuffer()));
  IXEKKTVFFile* history = file_->OpenHistory(before + 1);
  ASSERT_NE(nullptr, history);
  IXEKDoc* previous = nullptr;
  ASSERT_EQ(0, history->OpenDoc(previous, 0));
  __DK_EXTENSION_PART part;
  part.partID = kReadingID;
  ASSERT_EQ(0, previous->GetExtensionPartByID(part));
  EXPECT_EQ(second, std::string(reinterpret_cast<char*>(part.data.data),
                                static_cast<size_t>(part.data.length)));
  previous->FreeExtensionPart(part);
  XEK_DestroyKTVFFile(history);
}
