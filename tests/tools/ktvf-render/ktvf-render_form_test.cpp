// ktvf-render run as a program on a book whose page holds a text field bound to a form value:
// the book is made and saved here through the editors, and the tool, starting the engine on its
// own, must find the control's default face for the field's text.
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLFieldEditors.h"
#include "engine/editing/CXPLFormEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "tests/engine/editing/graphic_unit_testutil.h"
#include "tests/support/testenv.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace {

class KtvfRenderFormTest : public edit_test::PageUnitTest {
 protected:
  /// A text field of 300 by 200 units at (40, 40) on the new page, bound to F:/a/b, without
  /// a text style: its text is set in the control's default face and size.
  void AddBoundField() {
    auto* forms =
        dynamic_cast<CXPLFormsEditor*>(DocEditor(doc_)->CreateForms()->GetEditorObj());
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
    IXEKGraphicRef* ref = nullptr;
    ASSERT_EQ(0, blockEditor->AddGraphicRef(ref));
    auto* refEditor =
        static_cast<IXEKGraphicRefEditor*>(ref->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
    ASSERT_NE(nullptr, refEditor);
    ASSERT_EQ(0, refEditor->SetGraphicUnit(field));
    ASSERT_EQ(0, refEditor->SetCTM(__DK_MATRIX{1, 0, 0, 1, 40, 40}));
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  }

  /// Dark pixels inside the field's border on the page as the tool draws it at zoom 3,
  /// or -1 when the tool or the picture failed.
  int DarkPixelsInField() {
    const std::string png = work_ / "field.png";
    std::string log;
    const int status = qx::test::RunCommand(std::string(KTVF_RENDER_PATH) + " '" + path_ +
                                                "' " + std::to_string(pageNumber_) + " '" +
                                                png + "' --zoom 3 2>&1",
                                            &log);
    EXPECT_EQ(0, status) << log;
    cairo_surface_t* got = cairo_image_surface_create_from_png(png.c_str());
    int dark = -1;
    if (status == 0 && cairo_surface_status(got) == CAIRO_STATUS_SUCCESS) {
      // The field spans units 40 to 340 across and 40 to 240 down, pixels 45 to 385 and 45
      // to 272 at 0.1 mm a unit; a few pixels in from its edges.
      const int x0 = 50, x1 = 380, y0 = 50, y1 = 267;
      const int stride = cairo_image_surface_get_stride(got);
      EXPECT_GE(cairo_image_surface_get_width(got), x1);
      EXPECT_GE(cairo_image_surface_get_height(got), y1);
      dark = 0;
      for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(got) +
                                                            y * stride);
        for (int x = x0; x < x1; ++x) {
          const uint32_t p = row[x];
          const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          if (r < 96 && g < 96 && b < 96) ++dark;
        }
      }
    }
    cairo_surface_destroy(got);
    return dark;
  }
};

TEST_F(KtvfRenderFormTest, BoundValueIsDrawnAndAnEmptyOneIsNot) {
  AddBoundField();
  if (HasFatalFailure()) return;
  const int shown = DarkPixelsInField();
  // A 10-point "x" three times enlarged covers well over a hundred pixels.
  EXPECT_GT(shown, 60) << "the value's text is missing";

  // The same page once the toolkit emptied the value.
  {
    CXPLDocumentToolkit toolkit(doc_);
    ASSERT_EQ(0, toolkit.SetBindingValue(L"F:/a/b", L""));
    ASSERT_EQ(0, toolkit.Save(true, false));
  }
  EXPECT_EQ(0, DarkPixelsInField());
}

}  // namespace
