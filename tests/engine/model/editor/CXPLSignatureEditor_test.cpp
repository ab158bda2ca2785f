// The signature editor: a new entry resolved against its folder (and refused outside it), its
// time stamp from the editors' clock, its element of the list, its copy, and its signature
// part stored only when it changed or everything is rewritten.
#include "engine/model/editor/CXPLSignatureEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/editor/XPLEditClock.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

namespace {

// The clock is a plain function without arguments, so the time it reports has to live in a global.
std::time_t g_now = 0;
std::time_t TestClock() { return g_now; }
// The last second of 2023 in UTC: one second more, or a shift to a zone east of it, would change
// every date field of the stamp.
constexpr std::time_t k20231231_235959 = 1704067199;

// Copies each wide character into one byte, so it suits ASCII text only. An empty string returns
// early without touching its buffer.
std::string Narrow(const CUnicodeString& s) {
  return s.IsEmpty() ? std::string() : std::string(s.GetBuffer(), s.GetBuffer() + s.Length());
}

// The entry's element as the list writer opens it, in a part at listing.
std::string EntryXML(CXPLSignatureEditor* editor, KTVF_VERSION version, long* rc,
                     const wchar_t* listing = L"/Doc_1/Signatures.xml") {
  auto* stream = new CEosDynamicMemoryStream();
  {
    // The writer lives in this inner block so that it is gone before the stream is opened for
    // reading; text it still held would otherwise be missing from the result.
    std::unique_ptr<IEosXMLSAXWriter> writer(
        IEosXMLSAXWriter::CreateXMLSAXWriter(stream, CUnicodeString(listing)));
    XMLSAXDocumentParam param;
    // Neither byte order mark nor declaration is written, so the tests can compare the bare
    // element.
    param.noBOM = 1;
    param.noDeclaration = 1;
    writer->WriteStartDocument(&param);
    // The caller opens and closes the element and the editor adds only its attributes and
    // children. A refusal that wrote nothing therefore shows as "<Signature/>".
    writer->WriteStartElement(L"Signature");
    *rc = editor->Write(writer.get(), 16, version);
    writer->WriteEndElement(L"Signature");
    writer->WriteEndDocument();
  }
  std::string out;
  stream->Open(DK_OPENMODE_READ);
  out.resize(static_cast<size_t>(stream->GetLength()));
  long long got = 0;
  // The buffer's address is taken only when there is a first character.
  if (!out.empty()) stream->GetData(reinterpret_cast<unsigned char*>(&out[0]), out.size(), got);
  stream->Close();
  // The stream was made with new here and is given back through Destroy, after its bytes were
  // copied into out.
  stream->Destroy();
  return out;
}

class SignatureEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = k20231231_235959;
    // The edit clock is shared by the whole process, so TearDown has to set it back to null or
    // later tests would keep the fixed time.
    XPLSetEditClock(&TestClock);
    // The editor is made by entry_ and belongs to it, so the fixture does not delete it.
    editor_ = dynamic_cast<CXPLSignatureEditor*>(entry_.GetEditorObj());
    ASSERT_NE(nullptr, editor_);
  }
  void TearDown() override { XPLSetEditClock(nullptr); }

  CXPLSignature entry_;
  CXPLSignatureEditor* editor_ = nullptr;
};

TEST_F(SignatureEditorTest, InitResolvesStampsAndRefuses) {
  struct Row {
    const char* name;
    int revision;
    const wchar_t* location;
    long rc;
  };
  // Locations are resolved against the folder of the list's part, here /Doc_1/.
  // "../Doc_2/Sign/sig1.xml" becomes /Doc_2/Sign/sig1.xml and is refused just like the absolute
  // path to the same part.
  const Row refused[] = {
      {"revision 0", 0, L"Sign/sig1.xml", DKR_INVALIDARG},
      {"no location", 1, L"", DKR_INVALIDARG},
      {"above the document's folder", 1, L"../Doc_2/Sign/sig1.xml", XPLR_SGED_OUTSIDE},
      {"above the package root", 1, L"../../../sig1.xml", XPLR_SGED_OUTSIDE},
      {"another document's part", 1, L"/Doc_2/Sign/sig1.xml", XPLR_SGED_OUTSIDE},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.rc, editor_->Init(1, 5, row.revision, row.location, L"/Doc_1/Signatures.xml"));
    // A refused Init must leave the entry as it was. All rows share one entry, and the valid Init
    // below depends on finding it still blank.
    EXPECT_EQ(0, entry_.m_nID);
    EXPECT_TRUE(entry_.m_strSignatureFile.IsEmpty());
    EXPECT_EQ(nullptr, entry_.m_pSignData);
    EXPECT_FALSE(editor_->IsSignChanged());
  }
  ASSERT_EQ(0, editor_->Init(1, 5, 2, L"Sign/sig1.xml", L"/Doc_1/Signatures.xml"));
  EXPECT_EQ("/Doc_1/Sign/sig1.xml", Narrow(entry_.m_strSignatureFile));
  EXPECT_EQ("2023-12-31T23:59:59Z", Narrow(entry_.m_strTimeStamp));
  ASSERT_NE(nullptr, entry_.m_pSignData);
  EXPECT_EQ(1, entry_.m_pSignData->GetType());
  EXPECT_TRUE(editor_->IsSignChanged());
  EXPECT_EQ(XPLR_SGED_INIT_DATA, editor_->Init(2, 5, 2, L"Sign/sig1.xml", L"/Doc_1/Signatures.xml"));
}

TEST_F(SignatureEditorTest, EntryElementAndItsRefusals) {
  // Starts at -1 so that a Write that never set a result could not pass for success.
  long rc = -1;
  EXPECT_EQ("<Signature/>", EntryXML(editor_, 0x102, &rc));
  EXPECT_EQ(XPLR_SGED_NODATA, rc);
  ASSERT_EQ(0, editor_->Init(1, 5, 2, L"Sign/sig1.xml", L"/Doc_1/Signatures.xml"));
  // The entry stores the absolute path /Doc_1/Sign/sig1.xml, but the element names it relative to
  // the folder of the list being written.
  EXPECT_EQ("<Signature ID=\"5\" Type=\"Binary\" RevisionNumber=\"2\" "
            "TimeStamp=\"2023-12-31T23:59:59Z\"><SignatureFile>Sign/sig1.xml</SignatureFile>"
            "</Signature>",
            EntryXML(editor_, 0x102, &rc));
  EXPECT_EQ(0, rc);
  // The version is checked before anything is written, so a 1.0 book gets no partial attributes.
  EXPECT_EQ("<Signature/>", EntryXML(editor_, 0x100, &rc));
  EXPECT_EQ(XPLR_SGED_NOVERSION, rc);
  EXPECT_EQ(DKR_INVALIDARG, editor_->Write(nullptr, 16, 0x102));
  // The time stamp stays empty when the id is set to 0 below, and the answer then changes to
  // XPLR_SGED_NOID: the id is checked before the stamp.
  entry_.m_strTimeStamp.Empty();
  EntryXML(editor_, 0x101, &rc);
  EXPECT_EQ(XPLR_SGED_NOTIMESTAMP, rc);
  entry_.m_nID = 0;
  EntryXML(editor_, 0x101, &rc);
  EXPECT_EQ(XPLR_SGED_NOID, rc);
}

TEST_F(SignatureEditorTest, CloneCopiesEntryAndData) {
  ASSERT_EQ(0, editor_->Init(1, 9, 3, L"Sign/sig9.xml", L"/Doc_1/Signatures.xml"));
  auto* data = static_cast<CXPLBinarySignData*>(entry_.m_pSignData.get());
  data->m_strSignatureValue = L"c2ln";
  std::unique_ptr<CXPLSignature> copy = editor_->Clone();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(9, copy->m_nID);
  EXPECT_EQ(3, copy->m_nRevisionNumber);
  EXPECT_EQ(Narrow(entry_.m_strSignatureFile), Narrow(copy->m_strSignatureFile));
  EXPECT_EQ(Narrow(entry_.m_strTimeStamp), Narrow(copy->m_strTimeStamp));
  auto* copied = dynamic_cast<CXPLBinarySignData*>(copy->m_pSignData.get());
  ASSERT_NE(nullptr, copied);
  // The data must be a second object: were it shared, editing the copy would change the original.
  EXPECT_NE(data, copied);
  EXPECT_EQ("c2ln", Narrow(copied->m_strSignatureValue));
  // The copied data has to point back to the copy; a pointer to the original would dangle once
  // that entry is gone.
  EXPECT_EQ(copy.get(), copied->m_pSignature);
}

// The signature part is stored once per change, again in a forced save, and never before 1.1.
class SignatureFlushTest : public ktvf_test::PackageCopy {
 protected:
  /// A new entry of big.ktvf's list at Signature/Signature_4.xml; its editor, null on failure.
  CXPLSignatureEditor* NewEntry(CXPLSignature& entry) {
    if (!Open("big.ktvf")) return nullptr;
    CXPLSignatures* list = doc_->GetSignatureList();
    if (!list) return nullptr;
    // The parent is the entry's link to the opened document, through which a flush can reach the
    // package, so it is set before the editor is used.
    entry.SetParent(list);
    auto* editor = dynamic_cast<CXPLSignatureEditor*>(entry.GetEditorObj());
    if (!editor ||
        editor->Init(1, 4, 1, L"Signature/Signature_4.xml", list->m_strLocation) != 0)
      return nullptr;
    return editor;
  }
  /// Sign data that can be written.
  static void Fill(CXPLSignature& entry) {
    // The cast relies on NewEntry having called Init with type 1, which makes binary sign data.
    auto* data = static_cast<CXPLBinarySignData*>(entry.m_pSignData.get());
    data->m_nDigestMethod = 3;
    data->m_nSignatureMethod = 7;
    data->m_strDigestValue = L"ZGln";
    data->m_strSignatureValue = L"c2ln";
    data->m_strCertificationData = L"Y2VydA==";
  }
};

TEST_F(SignatureFlushTest, StoredWhenChangedOrForced) {
  CXPLSignature entry;
  CXPLSignatureEditor* editor = NewEntry(entry);
  ASSERT_NE(nullptr, editor);
  CXPLParserContext* context = doc_->GetParserContext();
  EXPECT_EQ(XPLR_SGED_NOSUBSET, editor->FlushSignData(16, 0x100));
  // Data that cannot be written: nothing is stored and the entry stays changed.
  EXPECT_NE(0, editor->FlushSignData(16, 0x102));
  EXPECT_TRUE(editor->IsSignChanged());
  // A path status of 0 means that the package has no such part; the checks below use it to see
  // whether a store took place.
  EXPECT_EQ(0, context->DestContainer()->GetPathStatus(entry.m_strSignatureFile.GetBuffer()));
  Fill(entry);
  ASSERT_EQ(0, editor->FlushSignData(16, 0x102));
  EXPECT_FALSE(editor->IsSignChanged());
  EXPECT_NE(0, context->DestContainer()->GetPathStatus(entry.m_strSignatureFile.GetBuffer()));
  // Removing the stored part by hand makes a further store visible: the part comes back only if
  // the editor writes it again.
  ASSERT_EQ(0, context->DestContainer()->DeleteFile(entry.m_strSignatureFile.GetBuffer()));
  EXPECT_EQ(0, editor->FlushSignData(16, 0x102));  // unchanged: nothing stored
  EXPECT_EQ(0, context->DestContainer()->GetPathStatus(entry.m_strSignatureFile.GetBuffer()));
  context->SetForceSave(true);
  EXPECT_EQ(0, editor->FlushSignData(16, 0x102));
  // The flag belongs to the document's context, not to this editor, so it is cleared as soon as
  // the forced flush is done.
  context->SetForceSave(false);
  EXPECT_NE(0, context->DestContainer()->GetPathStatus(entry.m_strSignatureFile.GetBuffer()));
}

// Inside a save the entry stays changed until the package commits, as every other part does:
// a save whose commit fails leaves it to be written by the next one.
TEST_F(SignatureFlushTest, ChangedUntilTheSaveCommits) {
  CXPLSignature entry;
  CXPLSignatureEditor* editor = NewEntry(entry);
  ASSERT_NE(nullptr, editor);
  Fill(entry);
  CXPLParserContext* context = doc_->GetParserContext();
  IEosContainer* dest = context->DestContainer();
  // Borrowed from the entry's string, so m_strSignatureFile must not change while part is in use.
  const wchar_t* part = entry.m_strSignatureFile.GetBuffer();

  XPLBeginSaveBatch(context);
  ASSERT_EQ(0, editor->FlushSignData(16, 0x102));
  EXPECT_TRUE(editor->IsSignChanged()) << "cleared before the commit";
  // The false stands for a failed commit, after which the entry must still count as changed.
  XPLEndSaveBatch(context, false);
  EXPECT_TRUE(editor->IsSignChanged()) << "cleared by a save that did not commit";
  // The failed commit left the package without the part.
  ASSERT_EQ(0, dest->DeleteFile(part));

  XPLBeginSaveBatch(context);
  // No edit was made since the failed save; the part is written again purely because the entry
  // stayed changed.
  ASSERT_EQ(0, editor->FlushSignData(16, 0x102));
  EXPECT_NE(0, dest->GetPathStatus(part)) << "not written again";
  // Only this committed end clears the mark, although the part was already in the container after
  // the flush.
  XPLEndSaveBatch(context, true);
  EXPECT_FALSE(editor->IsSignChanged());
}

}  // namespace
