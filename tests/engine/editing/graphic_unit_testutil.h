// What the graphic unit editor tests share: a copied fixture package with a new page whose
// resource part takes the units, as the EPUB conversion fills a page, and the inside of one
// unit's element as its editor writes it.
#pragma once
#include "engine/editing/CXPLGraphicUnitEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"

#include <string>

namespace edit_test {

inline std::string Narrow(const CUnicodeString& s) {
  return std::string(s.GetBuffer(), s.GetBuffer() + s.Length());
}

/// The element's inside as the unit's editor writes it, in a part at /Doc_0/Res/Res_1.xml.
inline std::string UnitXML(const wchar_t* element, CXPLBaseUnitEditor* editor,
                           KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
  return ElementXML(
      element, [&](IEosXMLSAXWriter* w) { return editor->Write(w, subset, version); }, rc);
}

class PageUnitTest : public EditingTest {
 protected:
  void SetUp() override {
    // Text is laid out and fonts are subset only with the font layer started.
    XEKAddStartHook(XPLFontStartHook());
    EditingTest::SetUp();
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"DejaVu Sans",
                                          L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // A new file first, as the converter starts: it loads the engine's schemas.
    IXEKDoc* scratch = nullptr;
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
    ASSERT_NE(nullptr, Open(Book()));
    ASSERT_NE(nullptr, NewPage());
  }
  /// The fixture book opened (a private copy).
  virtual std::string Book() const { return "big.ktvf"; }
  /// Appends a page; its resources become the ones units are added to.
  CXPLPage* NewPage() {
    IXEKPage* out = nullptr;
    EXPECT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, out));
    page_ = dynamic_cast<CXPLPage*>(out);
    pageNumber_ = doc_->GetPageCount();
    auto* pageEditor = page_ ? dynamic_cast<CXPLPageEditor*>(page_->GetEditorObj()) : nullptr;
    CXPLResourceCollection* list = pageEditor ? pageEditor->CreatResourceCollection() : nullptr;
    resources_ =
        list ? dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj()) : nullptr;
    return resources_ ? page_ : nullptr;
  }
  CXPLResourceCollection* PageResources() const {
    return static_cast<CXPLResourceCollection*>(
        static_cast<IXEKResourceCollection*>(
            resources_->QueryInterface(XEK_IID_IXEKResourceCollection)));
  }
  /// The page's first resource part (made by the first unit added).
  CXPLSingleResource* Part() const { return PageResources()->GetResourceByIndex(0); }
  /// A system font of the page's resources.
  CXPLFont* AddFont(const wchar_t* name = L"DejaVu Sans") {
    auto* font = dynamic_cast<CXPLFont*>(resources_->AddBaseUnit(XEK_UNIT_FONT));
    auto* editor = font ? dynamic_cast<CXPLFontEditor*>(font->GetEditorObj()) : nullptr;
    if (!editor || editor->SetFontName(name) != 0) return nullptr;
    return font;
  }
  /// A unit of a kind the resource editor does not make (a table, a rich text field) added to
  /// the page's resources as a reader would keep it; null when it is refused.
  template <typename Unit>
  Unit* Adopt(Unit* unit) {
    unit->SetParserContext(Context());
    unit->SetID(Context()->AssignUnitID());
    return resources_->AddUnit(unit, XPL_RES_EDITLVL_OWN, nullptr) == 0 ? unit : nullptr;
  }
  template <typename Unit, typename Editor>
  Unit* AddUnit(XEK_UNIT_TYPE type, Editor*& editor) {
    auto* unit = dynamic_cast<Unit*>(resources_->AddGraphicUnit(type));
    editor = unit ? dynamic_cast<Editor*>(unit->GetEditorObj()) : nullptr;
    return editor ? unit : nullptr;
  }
  /// The unit of the page's first resource part with the id, read again after a reopen.
  template <typename Unit>
  Unit* ReadBack(XEK_UNIT_TYPE type, long id) {
    if (!Reopen() || !doc_->GetPage(pageNumber_)) return nullptr;
    CXPLResourceCollection* read = doc_->GetPageResources(pageNumber_);
    if (!read) return nullptr;
    return dynamic_cast<Unit*>(XPLLookUpBaseUnit(read, id, type));
  }

  CXPLPage* page_ = nullptr;
  unsigned pageNumber_ = 0;
  CXPLResourceCollectionFullEditor* resources_ = nullptr;
};

}  // namespace edit_test
