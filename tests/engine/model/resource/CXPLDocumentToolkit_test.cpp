// The document toolkit on fixture packages: a new extension part with its "ExtPart" element
// survives save and reopen, parts are found by id where the parser dropped a duplicate, a
// removed part leaves its element and record, and an archival document refuses form data.
#include "engine/model/resource/CXPLDocumentToolkit.h"

#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class ToolkitTest : public ktvf_test::PackageCopy {
 protected:
  CXPLDocument* Reopen() override {
    ktvf_test::PackageCopy::Reopen();
    toolkit_.reset(new CXPLDocumentToolkit(doc_));
    return doc_;
  }
  void Close() override {
    toolkit_.reset();
    ktvf_test::PackageCopy::Close();
  }
  std::string DocumentPart() {
    unsigned char* bytes = nullptr;
    long long length = 0;
    EXPECT_EQ(0, doc_->GetParserContext()->ExtractFileToMemory(doc_->m_strDocLoc, bytes, length, false));
    std::unique_ptr<unsigned char[]> hold(bytes);
    return std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  }
  static __DK_EXTENSION_PART Record(const wchar_t* id, const wchar_t* version, const char* data) {
    __DK_EXTENSION_PART part;
    part.partID = id;
    part.name = L"Notes";
    part.version = version;
    part.author = L"me";
    part.company = L"us";
    part.data.data = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
    part.data.length = static_cast<int32_t>(std::string(data).size());
    return part;
  }
  std::string Data(const wchar_t* id) {
    __DK_EXTENSION_PART part;
    part.partID = id;
    if (doc_->GetExtensionPartByID(part) != 0) return "<none>";
    std::string out(reinterpret_cast<char*>(part.data.data), static_cast<size_t>(part.data.length));
    doc_->FreeExtensionPart(part);
    return out;
  }

  /// Stores bytes at a location of the package and commits it.
  void Put(const CUnicodeString& location, const std::string& bytes) {
    CXPLParserContext* context = doc_->GetParserContext();
    ASSERT_EQ(0, context->ReplaceFile(location, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<long long>(bytes.size()), DK_DECORATION_ZLIB));
    ASSERT_EQ(0, context->DestContainer()->Save(true, false));
  }
  std::string Part(const CUnicodeString& location) {
    unsigned char* bytes = nullptr;
    long long length = 0;
    if (doc_->GetParserContext()->ExtractFileToMemory(location, bytes, length, false) != 0)
      return "<none>";
    std::unique_ptr<unsigned char[]> hold(bytes);
    return std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  }
  CUnicodeString At(const wchar_t* name) const {
    CUnicodeString loc = doc_->m_strBaseLoc;
    loc += name;
    return loc;
  }

  std::unique_ptr<CXPLDocumentToolkit> toolkit_;
};

}  // namespace

TEST_F(ToolkitTest, NewPartSurvivesSaveAndReopen) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  const unsigned before = doc_->GetExtensionPartCount();
  EXPECT_EQ(0, toolkit_->Save(false));  // nothing changed: the package is not touched
  EXPECT_FALSE(toolkit_->Changed());
  ASSERT_EQ(0, toolkit_->SetExtensionPartByID(Record(L"notes", L"1", "hello")));
  EXPECT_EQ(before + 1, doc_->GetExtensionPartCount());
  EXPECT_EQ("hello", Data(L"notes"));
  const std::string part = DocumentPart();
  EXPECT_NE(std::string::npos, part.find("PartID=\"notes\"")) << part;
  EXPECT_NE(std::string::npos, part.find("<Data>Extension/notes.dat</Data>")) << part;
  ASSERT_EQ(0, toolkit_->Save(false));

  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(before + 1, doc_->GetExtensionPartCount());
  EXPECT_EQ("hello", Data(L"notes"));
  CXPLExtensionPart* notes = doc_->GetExtensionPartByID(CUnicodeString(L"NOTES"));
  ASSERT_NE(nullptr, notes);
  EXPECT_EQ(std::wstring(L"me"), std::wstring(notes->m_strAuthor.GetBuffer()));

  // The same description again only replaces the data; a new version rewrites the element.
  ASSERT_EQ(0, toolkit_->SetExtensionPartByID(Record(L"notes", L"1", "again")));
  EXPECT_EQ("again", Data(L"notes"));
  ASSERT_EQ(0, toolkit_->SetExtensionPartByID(Record(L"Notes", L"2", "third")));
  const std::string rewritten = DocumentPart();
  EXPECT_NE(std::string::npos, rewritten.find("Version=\"2\""));
  EXPECT_EQ(rewritten.find("<Data>Extension/notes.dat</Data>"),
            rewritten.rfind("<Data>Extension/notes.dat</Data>"));  // one "Data" child
  EXPECT_EQ(std::wstring(L"notes"), std::wstring(notes->m_strPartID.GetBuffer()));
}

TEST_F(ToolkitTest, PartsAreFoundByIdNotPosition) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  // The fixture's "DUP" element repeats "dup" and is dropped when read, so the list and the
  // elements no longer line up after it.
  ASSERT_EQ(0, toolkit_->SetExtensionPartByID(Record(L"empty", L"9", "filled")));
  const std::string part = DocumentPart();
  const size_t second = part.find("Name=\"second\"");
  ASSERT_NE(std::string::npos, second);
  EXPECT_NE(std::string::npos, part.find("Version=\"2\"", second));  // "DUP" untouched
  const size_t empty = part.find("PartID=\"empty\"");
  ASSERT_NE(std::string::npos, empty);
  EXPECT_NE(std::string::npos, part.find("Version=\"9\"", empty));
  EXPECT_EQ("filled", Data(L"empty"));

  // Removing frees the record and deletes exactly its element.
  EXPECT_EQ(DKR_INVALIDARG, toolkit_->RemoveExtensionPartByID(L"nothing"));
  ASSERT_EQ(0, toolkit_->RemoveExtensionPartByID(L"empty"));
  EXPECT_EQ(nullptr, doc_->GetExtensionPartByID(CUnicodeString(L"empty")));
  const std::string after = DocumentPart();
  EXPECT_EQ(std::string::npos, after.find("PartID=\"empty\""));
  EXPECT_NE(std::string::npos, after.find("PartID=\"DUP\""));
}

TEST_F(ToolkitTest, ArchivalDocumentRefusesFormData) {
  ASSERT_NE(nullptr, Open("v10_A.ktvf"));
  EXPECT_EQ(XPLR_TK_ARCHIVAL, toolkit_->SetBindingValue(L"Form1:/Data/Name", L"x"));
  unsigned char data[] = "<Data/>";
  EXPECT_EQ(XPLR_TK_ARCHIVAL, toolkit_->SetFormData(L"Form1", data, 7));
  EXPECT_FALSE(toolkit_->Changed());
}

TEST_F(ToolkitTest, FormsNeedAFormsPart) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  EXPECT_EQ(XPLR_TK_NOFORMS, toolkit_->SetBindingValue(L"Form1:/Data/Name", L"x"));
  EXPECT_EQ(XPLR_TK_NOFORMS_DATA, toolkit_->SetFormData(L"Form1", nullptr, 0));
  EXPECT_EQ(toolkit_.get(), toolkit_->QueryInterface(XEK_IID_IXEKDocumentToolkit));
  EXPECT_EQ(static_cast<IXEKDoc*>(doc_), toolkit_->QueryInterface(XEK_IID_IXEKDoc));
}

// Form data through a real Forms part: Form1 names a stored data part, Form2 none yet (the
// toolkit gives it one and names it in the Forms part), Form3 a damaged one, which is refused
// and left as it is. A change that fails changes nothing.
TEST_F(ToolkitTest, FormDataIsSetSavedAndReadBack) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  std::string document = DocumentPart();
  document.insert(document.rfind("</Document>"), "<Forms>Forms.xml</Forms>");
  Put(doc_->m_strDocLoc, document);
  const std::string forms =
      "<Forms><Form Name=\"Form1\"><FormData>Form1_Data.xml</FormData></Form>"
      "<Form Name=\"Form2\"/><Form Name=\"Form3\"><FormData>F3.xml</FormData></Form></Forms>";
  Put(At(L"Forms.xml"), forms);
  Put(At(L"Form1_Data.xml"), "<Data><Name>old</Name><Age>7</Age></Data>");
  Put(At(L"F3.xml"), "<Data><Name>");
  ASSERT_NE(nullptr, Reopen());

  struct Case {
    const char* name;
    const wchar_t* path;
    const wchar_t* value;
    long rc;
  };
  const Case kCases[] = {
      {"no colon", L"Form1", L"x", DKR_INVALIDARG},
      {"colon first", L":/Data/Name", L"x", DKR_INVALIDARG},
      {"colon last", L"Form1:", L"x", DKR_INVALIDARG},
      {"unknown form", L"Form9:/Data/Name", L"x", DKR_INVALIDARG},
      {"another root", L"Form1:/Other/Name", L"x", XPLR_TK_BINDING_SET},
      {"new part, path too deep", L"Form2:/Data/Item[5000]", L"x", XPLR_TK_BINDING_SET},
      {"damaged data", L"Form3:/Data/Name", L"x", XPLR_TK_BINDING_INIT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, toolkit_->SetBindingValue(c.path, c.value));
  }
  EXPECT_FALSE(toolkit_->Changed());
  EXPECT_EQ(forms, Part(At(L"Forms.xml")));  // no data location named for a failed change

  ASSERT_EQ(0, toolkit_->SetBindingValue(L"Form1:/Data/Name", L"new"));
  EXPECT_EQ(XPLR_TK_BINDING_SET, toolkit_->SetBindingValue(L"Form1:/Other/Name", L"x"));
  ASSERT_EQ(0, toolkit_->SetBindingValue(L"Form2:/Data/City", L"Paris"));
  EXPECT_NE(std::string::npos, Part(At(L"Forms.xml")).find("<FormData>Form2_Data.xml</FormData>"));
  unsigned char broken[] = "<Data><Name>";
  EXPECT_EQ(XPLR_TK_FORMDATA_SET, toolkit_->SetFormData(L"Form2", broken, 12));
  EXPECT_EQ(DKR_INVALIDARG, toolkit_->SetFormData(L"Form9", broken, 12));
  ASSERT_EQ(0, toolkit_->Save(true));

  ASSERT_NE(nullptr, Reopen());
  const std::string first = Part(At(L"Form1_Data.xml"));
  EXPECT_NE(std::string::npos, first.find("<Name>new</Name>")) << first;
  EXPECT_NE(std::string::npos, first.find("<Age>7</Age>")) << first;
  EXPECT_EQ(std::string::npos, first.find("Other"));
  EXPECT_NE(std::string::npos, Part(At(L"Form2_Data.xml")).find("<City>Paris</City>"));
  EXPECT_EQ("<Data><Name>", Part(At(L"F3.xml")));

  // A whole new data set replaces the old one; the next value goes into it.
  unsigned char whole[] = "<Data><Name>whole</Name></Data>";
  ASSERT_EQ(0, toolkit_->SetFormData(L"Form1", whole, sizeof whole - 1));
  ASSERT_EQ(0, toolkit_->SetBindingValue(L"Form1:/Data/Age", L"8"));
  ASSERT_EQ(0, toolkit_->Save(true));
  ASSERT_NE(nullptr, Reopen());
  const std::string replaced = Part(At(L"Form1_Data.xml"));
  EXPECT_NE(std::string::npos, replaced.find("<Name>whole</Name><Age>8</Age>")) << replaced;
}
