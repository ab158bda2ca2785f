// Saving a flowing book through its document toolkit while the structure part is still being
// read on the root's thread (asleep after the paragraphs asked for so far): appended or
// rewritten in place, the read ends with the whole part, and the saved book opens with both
// the new data and its whole structure.
#include "engine/model/document/IXEKDoc.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "tests/engine/structure/flow_books.h"

#include <string>

namespace {

class FlowBookSave : public flow_test::FlowBook {
 protected:
  /// Opens a private copy of a book, which a save may change.
  CXPLDocument* OpenCopy(const std::string& name) {
    Close();
    copy_ = copies_.path() + "/copy_" + name;
    if (qx::test::RunCommand("cp '" + flow_test::Books() + "/" + name + "' '" + copy_ + "'",
                             nullptr) != 0)
      return nullptr;
    return Reopen();
  }
  CXPLDocument* Reopen() {
    Close();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(copy_).c_str(), 0));
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    return static_cast<CXPLDocument*>(doc);
  }
  static std::string Data(CXPLDocument* doc, const wchar_t* id) {
    __DK_EXTENSION_PART part;
    part.partID = id;
    if (doc->GetExtensionPartByID(part) != 0) return "<none>";
    std::string out(reinterpret_cast<char*>(part.data.data), static_cast<size_t>(part.data.length));
    doc->FreeExtensionPart(part);
    return out;
  }

  qx::test::TempDir copies_;
  std::string copy_;
};

TEST_F(FlowBookSave, ToolkitSaveWhileTheStructureIsReadKeepsTheRead) {
  struct Case {
    const char* name;
    bool incremental;  // false: the whole file rewritten in place
    bool merge;
    unsigned readTo;  // paragraphs read before the save
  };
  const Case kCases[] = {
      {"appended, read only as far as start", true, false, 0},
      {"appended, read part way", true, false, 2345},
      {"merged, read part way", true, true, 777},
      {"rewritten, read only as far as start", false, false, 0},
      {"rewritten, read part way", false, false, 2345},
  };
  const unsigned expected = flow_test::ExpectedParagraphs("flow.ktvf");
  ASSERT_EQ(flow_test::kBigBook, expected);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLDocument* doc = OpenCopy("flow.ktvf");
    ASSERT_NE(nullptr, doc);
    IXEKStructureDoc* structure = doc->GetStructureDoc();
    ASSERT_NE(nullptr, structure);
    CXPLStructureParser* parser = Parser(Root(structure));
    ASSERT_NE(nullptr, parser);
    if (c.readTo) { ASSERT_EQ(0, parser->ParseToParagraph(c.readTo, nullptr)); }
    ASSERT_FALSE(parser->IsFinished());

    CXPLDocumentToolkit* toolkit = doc->GetToolkit();
    ASSERT_NE(nullptr, toolkit);
    static const char kNote[] = "a note saved mid-read";
    __DK_EXTENSION_PART part;
    part.partID = L"notes";
    part.name = L"Notes";
    part.version = L"1";
    part.author = L"me";
    part.company = L"us";
    part.data.data = reinterpret_cast<unsigned char*>(const_cast<char*>(kNote));
    part.data.length = static_cast<int32_t>(sizeof(kNote) - 1);
    ASSERT_EQ(0, toolkit->SetExtensionPartByID(part));
    ASSERT_EQ(0, toolkit->Save(c.incremental, c.merge));

    EXPECT_EQ(0, Root(structure)->ParseToEnd());
    EXPECT_TRUE(parser->IsFinished());
    EXPECT_FALSE(parser->HasFailed());
    EXPECT_EQ(expected, parser->GetParaCount());
    EXPECT_EQ(kNote, Data(doc, L"notes"));

    doc = Reopen();
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(kNote, Data(doc, L"notes"));
    structure = doc->GetStructureDoc();
    ASSERT_NE(nullptr, structure);
    EXPECT_EQ(0, Root(structure)->ParseToEnd());
    EXPECT_EQ(expected, Parser(Root(structure))->GetParaCount());
    Close();
  }
}

}  // namespace
