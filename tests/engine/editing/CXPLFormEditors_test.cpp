// The forms and form editors on fixture packages: a value set through its binding is saved
// into three deflated parts that independent tools read, found again after reopening and
// changed in place by the document toolkit; names, paths, removals and copies between
// documents, row by row, and copies that take the source's data as it stands in memory.
#include "engine/editing/CXPLFormEditors.h"

#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLFieldEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/graphic_unit_testutil.h"

#include "tests/engine/page/units/imagefixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using edit_test::PkgCheck;
using edit_test::Shell;

/// The text at a binding path in the document's forms, or "<none>".
std::string Value(CXPLDocument* doc, const wchar_t* path) {
  auto* forms = static_cast<CXPLForms*>(doc->GetFormsObject());
  const wchar_t* value = nullptr;
  if (!forms || forms->GetBindingValue(path, value) != 0) return "<none>";
  return value ? std::string(value, value + std::wcslen(value)) : "";
}

class FormsEditorTest : public edit_test::EditingTest {
 protected:
  void TearDown() override {
    CloseSource();
    edit_test::EditingTest::TearDown();
  }
  CXPLFormsEditor* FormsEditor(CXPLDocument* doc) {
    CXPLForms* forms = DocEditor(doc)->CreateForms();
    return forms ? dynamic_cast<CXPLFormsEditor*>(forms->GetEditorObj()) : nullptr;
  }
  static CXPLFormEditor* FormEditor(IXEKForm* form) {
    return form ? dynamic_cast<CXPLFormEditor*>(static_cast<CXPLForm*>(form)->GetEditorObj())
                : nullptr;
  }
  std::string Loc(const std::string& name) const {
    const CUnicodeString& base = doc_->m_strBaseLoc;
    std::string out;
    for (unsigned i = 0; i < base.Length(); ++i) out += static_cast<char>(base.GetAt(i));
    return out + name;
  }
  /// The listing line of a part ("" when the package lacks it).
  std::string Listed(const std::string& location) {
    const std::string listing = PkgCheck("ls '" + path_ + "'");
    const size_t at = listing.find(location + "\t");
    return at == std::string::npos ? "" : listing.substr(at, listing.find('\n', at) - at);
  }
  /// 0 when xmllint takes the text as a well-formed document.
  int Lint(const std::string& text) {
    const std::string file = work_ / "lint.xml";
    qx::test::WriteFile(file, text);
    int status = 0;
    Shell("xmllint --noout '" + file + "'", &status);
    return status;
  }

  /// A second copy of a fixture, open beside the test's document.
  CXPLDocument* OpenSource(const std::string& name) {
    sourcePath_ = work_ / ("source_" + name);
    Shell("cp '" + ktvf_test::Fixtures() + "/" + name + "' '" + sourcePath_ + "'");
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    sourceFile_ = static_cast<CXPLKTVFFile*>(file);
    EXPECT_EQ(0, file->Open(ktvf_test::W(sourcePath_).c_str(), 0));
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, sourceFile_->OpenDoc(doc, 0));
    return static_cast<CXPLDocument*>(doc);
  }
  void CloseSource() {
    if (sourceFile_) XEK_DestroyKTVFFile(sourceFile_);
    sourceFile_ = nullptr;
  }

  std::string sourcePath_;
  CXPLKTVFFile* sourceFile_ = nullptr;
};

// Set, saved, read by independent tools, reopened, then changed through the toolkit's road.
TEST_F(FormsEditorTest, BoundValueIsSavedIntoItsPartsAndReadBack) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLFormsEditor* editor = FormsEditor(doc_);
  ASSERT_NE(nullptr, editor);
  ASSERT_NE(nullptr, editor->CreateFormByName(L"F"));
  ASSERT_EQ(0, editor->SetBindingValue(L"F:/a/b", L"x"));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  for (const char* name : {"Forms.xml", "F_DefaultData.xml", "F_Data.xml"}) {
    SCOPED_TRACE(name);
    const std::string line = Listed(Loc(name));
    ASSERT_FALSE(line.empty()) << PkgCheck("ls '" + path_ + "'");
    EXPECT_NE(std::string::npos, line.find("codes=2")) << "deflated: " << line;
    const std::string text = edit_test::PartText(path_, Loc(name), work_.path());
    EXPECT_EQ(0, Lint(text)) << text;
  }
  const std::string formsPart = edit_test::PartText(path_, Loc("Forms.xml"), work_.path());
  EXPECT_NE(std::string::npos,
            formsPart.find("<DefaultFormData>F_DefaultData.xml</DefaultFormData>"))
      << formsPart;
  EXPECT_NE(std::string::npos, formsPart.find("<FormData>F_Data.xml</FormData>")) << formsPart;
  int status = 0;
  EXPECT_EQ(0, (PkgCheck("verify --strict '" + path_ + "'", &status), status));

  ASSERT_NE(nullptr, Reopen());
  CXPLTextField field;
  field.SetParent(doc_);
  field.m_strBinding = L"F:/a/b";
  const wchar_t* value = nullptr;
  ASSERT_EQ(0, field.GetValue(value));
  EXPECT_STREQ(L"x", value);

  // The toolkit finds the data part the Forms part names and changes it, naming no other.
  CXPLDocumentToolkit toolkit(doc_);
  ASSERT_EQ(0, toolkit.SetBindingValue(L"F:/a/b", L"y"));
  ASSERT_EQ(0, toolkit.Save(true, false));
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ("y", Value(doc_, L"F:/a/b"));
  const std::string after = edit_test::PartText(path_, Loc("Forms.xml"), work_.path());
  EXPECT_EQ(formsPart, after) << "no second data location";
}

// Format 1.0 has no forms: a save as at 1.0 of a book with forms, and a save of a 1.0 book
// whose forms were made and filled, succeed, write no forms part and name none, and the book
// reads back whole without them.
TEST_F(FormsEditorTest, ASaveAtOnePointZeroLeavesTheFormsOut) {
  struct Case {
    const char* name;
    const char* book;
    bool saveAs;  // a save as at 1.0, else a save of the book as it is
  };
  const Case kCases[] = {
      {"save as at 1.0 of a 1.2 book with forms", "reader_v12.ktvf", true},
      {"save of a 1.0 book whose forms were edited", "reader_v10_pkg10.ktvf", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open(c.book));
    CXPLFormsEditor* editor = FormsEditor(doc_);
    ASSERT_NE(nullptr, editor);
    ASSERT_NE(nullptr, editor->CreateFormByName(L"F"));
    ASSERT_EQ(0, editor->SetBindingValue(L"F:/a/b", L"x"));
    if (c.saveAs) {
      // The source keeps its forms; the copy is written at 1.0.
      ASSERT_EQ(0, DocEditor(doc_)->Save(true));
      ASSERT_NE(nullptr, Reopen());
      ASSERT_EQ("x", Value(doc_, L"F:/a/b"));
    }
    const unsigned pages = doc_->GetPageCount();
    const std::wstring title = doc_->GetDocInfo() && doc_->GetDocInfo()->GetTitle()
                                   ? doc_->GetDocInfo()->GetTitle()
                                   : L"";
    if (c.saveAs) {
      const std::string target = work_ / "at10.ktvf";
      ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(target).c_str(), 0x100, 16));
      path_ = target;
    } else {
      ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    }
    ASSERT_NE(nullptr, Reopen());
    EXPECT_EQ(nullptr, doc_->GetFormsObject());
    EXPECT_TRUE(doc_->m_strFormsLoc.IsEmpty());
    EXPECT_EQ(pages, doc_->GetPageCount());
    for (unsigned n = 1; n <= pages; ++n) EXPECT_NE(nullptr, doc_->GetPage(n, false)) << n;
    EXPECT_EQ(title, doc_->GetDocInfo() && doc_->GetDocInfo()->GetTitle()
                         ? std::wstring(doc_->GetDocInfo()->GetTitle())
                         : std::wstring());
    std::string root;
    for (unsigned i = 0; i < doc_->m_strDocLoc.Length(); ++i)
      root += static_cast<char>(doc_->m_strDocLoc.GetAt(i));
    const std::string written = edit_test::PartText(path_, root, work_.path());
    EXPECT_NE(std::string::npos, written.find("<Pages>")) << written;
    EXPECT_EQ(std::string::npos, written.find("<Forms>")) << written;
    int status = 0;
    EXPECT_EQ(0, (PkgCheck("verify --strict '" + path_ + "'", &status), status))
        << PkgCheck("verify --strict '" + path_ + "'");
  }
}

TEST_F(FormsEditorTest, FormsTable) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLFormsEditor* editor = FormsEditor(doc_);
  ASSERT_NE(nullptr, editor);
  ASSERT_NE(nullptr, editor->CreateFormByName(L"F"));

  struct NameCase {
    const char* name;
    const wchar_t* form;
  };
  const NameCase kRefused[] = {
      {"taken", L"F"},        {"empty", L""},         {"null", nullptr},
      {"slash", L"a/b"},      {"backslash", L"a\\b"}, {"climbs", L".."},
      {"colon", L"a:b"},      {"control", L"a\tb"},
  };
  for (const NameCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nullptr, editor->CreateFormByName(c.form));
  }
  auto* forms = static_cast<CXPLForms*>(doc_->GetFormsObject());
  EXPECT_EQ(1u, forms->GetFormCount());
  EXPECT_EQ(nullptr, forms->GetFormByName(L"a/b"));

  struct PathCase {
    const char* name;
    const wchar_t* path;
    long rc;
  };
  const PathCase kPaths[] = {
      {"no colon", L"F", DKR_FAILED},
      {"colon first", L":/a", DKR_FAILED},
      {"colon last", L"F:", DKR_FAILED},
      {"unknown form", L"G:/a", DKR_FAILED},
      {"refused path", L"F:/a[", XPLR_FMED_BINDING_SET},
      {"set", L"F:/a/c", 0},
  };
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, editor->SetBindingValue(c.path, L"v"));
  }

  // Renaming is checked like creation and keeps the name index in step.
  CXPLFormEditor* form = FormEditor(forms->GetFormByName(L"F"));
  ASSERT_NE(nullptr, form);
  EXPECT_EQ(XPLR_FMED_BADNAME, form->SetName(L"../x"));
  ASSERT_EQ(0, form->SetName(L"H"));
  EXPECT_EQ(nullptr, forms->GetFormByName(L"F"));
  EXPECT_EQ("v", Value(doc_, L"H:/a/c"));

  // Styles likewise: a taken name is refused, a renamed style is found by its new name.
  CXPLControlStyle* style = editor->CreateControlStyleByName(L"S");
  ASSERT_NE(nullptr, style);
  EXPECT_EQ(nullptr, editor->CreateControlStyleByName(L"S"));
  dynamic_cast<CXPLControlStyleEditor*>(style->GetEditorObj())->SetName(L"T");
  EXPECT_EQ(style, forms->GetControlStyleByName(L"T"));
  EXPECT_EQ(nullptr, forms->GetControlStyleByName(L"S"));
  EXPECT_EQ(0, editor->RemoveControlStyleByName(L"T"));
  EXPECT_EQ(DKR_FAILED, editor->RemoveControlStyleByName(L"T"));
  EXPECT_EQ(0u, forms->GetControlStyleCount());

  // Caller data goes through the bounded parser: a document type is refused, data kept.
  const std::string external =
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a><c>&e;</c></a>";
  EXPECT_EQ(XPLR_FORMDATA_SET_XML,
            form->SetFormData(reinterpret_cast<const unsigned char*>(external.data()),
                              static_cast<long>(external.size())));
  EXPECT_EQ("v", Value(doc_, L"H:/a/c"));

  // Copying a Forms object into itself is refused rather than never ending.
  XPL_FORMSCOPYRENAMES renames;
  EXPECT_EQ(DKR_INVALIDARG, editor->CopyForms(forms, renames));
  EXPECT_EQ(1u, forms->GetFormCount());
  // A name from another document is checked before anything is made for it.
  CXPLForms other;
  other.m_pForms.push_back(std::make_unique<CXPLForm>());
  other.m_pForms.back()->m_strName = L"../x";
  EXPECT_EQ(XPLR_FMED_BADNAME, editor->CopyForms(&other, renames));
  EXPECT_EQ(1u, forms->GetFormCount());
  EXPECT_TRUE(renames.m_forms.empty());

  // Without forms the part cannot be written: the save fails and the package stays as it was.
  const std::string before = qx::test::ReadFile(path_);
  ASSERT_EQ(0, editor->RemoveFormByName(L"H"));
  EXPECT_EQ(DKR_FAILED, editor->RemoveFormByName(L"H"));
  EXPECT_EQ(DKR_FAILED, editor->RemoveFormByIndex(0));
  EXPECT_EQ(XPLR_FMED_XML_NOFORMS, DocEditor(doc_)->Save(true));
  EXPECT_TRUE(before == qx::test::ReadFile(path_)) << "the package file changed";
}

// Removing a form deletes the data parts named after it beside the Forms part, and never a
// part it merely names elsewhere.
TEST_F(FormsEditorTest, RemovalDeletesOnlyTheFormsOwnParts) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLParserContext* context = doc_->GetParserContext();
  unsigned char* bytes = nullptr;
  long long length = 0;
  ASSERT_EQ(0, context->ExtractFileToMemory(doc_->m_strDocLoc, bytes, length, false));
  std::string root(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  delete[] bytes;
  root.insert(root.rfind("</Document>"), "<Forms>Forms.xml</Forms>");
  auto store = [&](const CUnicodeString& location, const std::string& text) {
    ASSERT_EQ(0, context->ReplaceFile(location, reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<long long>(text.size()), DK_DECORATION_ZLIB));
  };
  auto put = [&](const std::string& name, const std::string& text) {
    CUnicodeString location = doc_->m_strBaseLoc;
    location += CUnicodeString(std::wstring(name.begin(), name.end()).c_str());
    store(location, text);
  };
  const std::string data = "<d><v>1</v></d>";
  store(doc_->m_strDocLoc, root);
  put("Forms.xml",
      "<Forms><Form ID=\"900\" Name=\"A\"><DefaultFormData>A_DefaultData.xml</DefaultFormData>"
      "<FormData>Shared.xml</FormData></Form>"
      "<Form ID=\"901\" Name=\"B\"><DefaultFormData>B_DefaultData.xml</DefaultFormData></Form>"
      "</Forms>");
  put("A_DefaultData.xml", data);
  put("Shared.xml", data);
  put("B_DefaultData.xml", data);
  ASSERT_EQ(0, context->DestContainer()->Save(true, false));
  ASSERT_NE(nullptr, Reopen());
  auto* forms = static_cast<CXPLForms*>(doc_->GetFormsObject());
  ASSERT_NE(nullptr, forms);
  ASSERT_EQ(2u, forms->GetFormCount());
  ASSERT_EQ("1", Value(doc_, L"A:/d/v"));

  auto* editor = dynamic_cast<CXPLFormsEditor*>(forms->GetEditorObj());
  ASSERT_EQ(0, editor->RemoveFormByName(L"A"));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  EXPECT_TRUE(Listed(Loc("A_DefaultData.xml")).empty());
  EXPECT_FALSE(Listed(Loc("Shared.xml")).empty()) << "named elsewhere: kept";
  EXPECT_FALSE(Listed(Loc("B_DefaultData.xml")).empty());
  ASSERT_NE(nullptr, Reopen());
  forms = static_cast<CXPLForms*>(doc_->GetFormsObject());
  ASSERT_NE(nullptr, forms);
  EXPECT_EQ(1u, forms->GetFormCount());
  EXPECT_EQ(nullptr, forms->GetFormByName(L"A"));
}

// A source form N arrives as N-2 beside N and N-1, with its data; a control bound to N follows.
TEST_F(FormsEditorTest, CopiedFormTakesAFreeNameAndBindingsFollow) {
  CXPLDocument* source = OpenSource("v12_full.ktvf");
  ASSERT_NE(nullptr, source);
  CXPLFormsEditor* from = FormsEditor(source);
  ASSERT_NE(nullptr, from);
  ASSERT_NE(nullptr, from->CreateFormByName(L"N"));
  ASSERT_NE(nullptr, from->CreateFormByName(L"Free"));
  ASSERT_EQ(0, from->SetBindingValue(L"N:/d/v", L"copied"));
  ASSERT_NE(nullptr, from->CreateControlStyleByName(L"S"));
  ASSERT_EQ(0, DocEditor(source)->Save(true));

  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLFormsEditor* editor = FormsEditor(doc_);
  ASSERT_NE(nullptr, editor->CreateFormByName(L"N"));
  ASSERT_NE(nullptr, editor->CreateFormByName(L"N-1"));
  ASSERT_NE(nullptr, editor->CreateControlStyleByName(L"S"));
  XPL_FORMSCOPYRENAMES renames;
  ASSERT_EQ(0, editor->CopyForms(static_cast<CXPLForms*>(source->GetFormsObject()), renames));

  auto* forms = static_cast<CXPLForms*>(doc_->GetFormsObject());
  ASSERT_EQ(4u, forms->GetFormCount());
  EXPECT_NE(nullptr, forms->GetFormByName(L"N-2"));
  EXPECT_NE(nullptr, forms->GetFormByName(L"Free"));
  ASSERT_EQ(1u, renames.m_forms.size()) << "a free name is kept and not recorded";
  EXPECT_TRUE(renames.m_forms.begin()->first == CUnicodeString(L"N"));
  EXPECT_TRUE(renames.m_forms.begin()->second == CUnicodeString(L"N-2"));
  EXPECT_EQ("copied", Value(doc_, L"N-2:/d/v"));
  EXPECT_NE(nullptr, forms->GetControlStyleByName(L"S-1"));

  CXPLTextField field;
  field.m_strBinding = L"N:/d/v";
  auto* control = dynamic_cast<CXPLControlEditor*>(field.GetEditorObj());
  ASSERT_NE(nullptr, control);
  ASSERT_EQ(0, control->RefreshBinding(renames.m_forms));
  EXPECT_TRUE(field.m_strBinding == CUnicodeString(L"N-2:/d/v"));

  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ("copied", Value(doc_, L"N-2:/d/v"));
}

// Forms are copied as the source holds them in memory: data set and never saved, and a value
// changed since the last save.
TEST_F(FormsEditorTest, CopiedFormsTakeTheSourcesDataAsItStandsInMemory) {
  CXPLDocument* source = OpenSource("v12_full.ktvf");
  ASSERT_NE(nullptr, source);
  CXPLFormsEditor* from = FormsEditor(source);
  ASSERT_NE(nullptr, from);
  ASSERT_NE(nullptr, from->CreateFormByName(L"M"));
  ASSERT_EQ(0, from->SetBindingValue(L"M:/d/v", L"never saved"));
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLFormsEditor* editor = FormsEditor(doc_);
  ASSERT_NE(nullptr, editor);
  XPL_FORMSCOPYRENAMES renames;
  ASSERT_EQ(0, editor->CopyForms(static_cast<CXPLForms*>(source->GetFormsObject()), renames));
  EXPECT_EQ("never saved", Value(doc_, L"M:/d/v"));

  ASSERT_EQ(0, DocEditor(source)->Save(true));
  ASSERT_EQ(0, from->SetBindingValue(L"M:/d/v", L"changed since"));
  XPL_FORMSCOPYRENAMES again;
  ASSERT_EQ(0, editor->CopyForms(static_cast<CXPLForms*>(source->GetFormsObject()), again));
  EXPECT_EQ("changed since", Value(doc_, L"M-1:/d/v"));

  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  int status = 0;
  EXPECT_EQ(0, (PkgCheck("verify --strict '" + path_ + "'", &status), status));
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ("never saved", Value(doc_, L"M:/d/v"));
  EXPECT_EQ("changed since", Value(doc_, L"M-1:/d/v"));
}

// The bound value drawn by a text field on a page, as the reader's renderer draws it.
class FormFieldRenderTest : public edit_test::PageUnitTest {
 protected:
  /// Opaque dark pixels of page n drawn at zoom 1 (the A4 box of 0.1 mm units).
  int DarkPixels(unsigned n) {
    image_test::Canvas canvas(794, 1123);
    EXPECT_EQ(0, image_test::RenderPage(*doc_, n, canvas));
    int dark = 0;
    for (uint32_t p : canvas.pixels) {
      const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (a > 128 && r < 96 && g < 96 && b < 96) ++dark;
    }
    return dark;
  }
};

TEST_F(FormFieldRenderTest, BoundValueIsDrawnAfterReopen) {
  CXPLFormsEditor* forms = dynamic_cast<CXPLFormsEditor*>(
      DocEditor(doc_)->CreateForms()->GetEditorObj());
  ASSERT_NE(nullptr, forms);
  IXEKForm* form = forms->CreateFormByName(L"F");
  ASSERT_NE(nullptr, form);
  ASSERT_EQ(0, forms->SetBindingValue(L"F:/a/b", L"x"));

  auto* content = dynamic_cast<CXPLContentEditor*>(page_->GetContent()->GetEditorObj());
  ASSERT_NE(nullptr, content);
  IXEKLayer* layer = nullptr;
  ASSERT_EQ(0, content->AddLayer(layer));
  IXEKPageBlock* block = nullptr;
  auto* layerEditor =
      static_cast<IXEKLayerEditor*>(layer->QueryInterface(XEK_IID_IXEKLayerEditor));
  ASSERT_EQ(0, layerEditor->AddPageBlock(block));
  auto* blockEditor =
      static_cast<IXEKPageBlockEditor*>(block->QueryInterface(XEK_IID_IXEKPageBlockEditor));
  ASSERT_NE(nullptr, blockEditor);
  dynamic_cast<CXPLPageEditor*>(page_->GetEditorObj())->EndBatchUpdate();

  auto* field = dynamic_cast<CXPLTextField*>(resources_->AddControl(XEK_CONTROL_TEXTFIELD));
  ASSERT_NE(nullptr, field);
  auto* editor = dynamic_cast<CXPLTextFieldEditor*>(field->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  editor->SetBinding(form, L"/a/b");
  editor->SetWidth(300);
  editor->SetHeight(200);
  editor->SetUIBoundary({2, 2, 298, 198});
  __XEK_TEXTSTYLEINFO style;
  style.font = L"DejaVu Sans";
  style.size = 24;
  style.color.alpha = 255;
  ASSERT_EQ(0, editor->SetTextStyle(style));
  IXEKGraphicRef* ref = nullptr;
  ASSERT_EQ(0, blockEditor->AddGraphicRef(ref));
  auto* refEditor =
      static_cast<IXEKGraphicRefEditor*>(ref->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
  ASSERT_NE(nullptr, refEditor);
  ASSERT_EQ(0, refEditor->SetGraphicUnit(field));
  ASSERT_EQ(0, refEditor->SetCTM(__DK_MATRIX{1, 0, 0, 1, 40, 40}));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ("x", Value(doc_, L"F:/a/b"));
  const int shown = DarkPixels(pageNumber_);
  // The same page once the toolkit emptied the value: what differs is the value's text.
  {
    CXPLDocumentToolkit toolkit(doc_);
    ASSERT_EQ(0, toolkit.SetBindingValue(L"F:/a/b", L""));
    ASSERT_EQ(0, toolkit.Save(true, false));
  }
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ("", Value(doc_, L"F:/a/b"));
  const int empty = DarkPixels(pageNumber_);
  EXPECT_GT(shown, empty + 20) << "shown " << shown << ", empty " << empty;
}

}  // namespace
