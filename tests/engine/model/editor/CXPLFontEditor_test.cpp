// Editors are made once by their object, answered by id, and change the object they edit.
#include "engine/model/editor/CXPLFontEditor.h"

#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/signature/CXPLSignature.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FontEditor, MadeOnceWithoutAPublicInterface) {
  CXPLFont font;
  CXPLEditorObject* editor = font.GetEditorObj();
  ASSERT_NE(nullptr, dynamic_cast<CXPLFontEditor*>(editor));
  EXPECT_EQ(editor, font.GetEditorObj());
  // Its public interface belongs to the editing layer's font editor: this one has none.
  EXPECT_EQ(nullptr, font.QueryInterface(XEK_IID_IXEKFontEditor));
  EXPECT_EQ(&font, editor->GetTarget());
}

TEST(FontEditor, SettersChangeTheFontAndMarkIt) {
  CXPLFont font;
  auto* editor = static_cast<CXPLFontEditor*>(font.GetEditorObj());
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(DKR_INVALIDARG, editor->SetFontName(nullptr));
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(0, editor->SetFontName(L"Qx Serif"));
  EXPECT_EQ(0, editor->SetItalic(-1));
  EXPECT_EQ(0, editor->SetWeight(650));
  EXPECT_TRUE(editor->IsModified());
  EXPECT_EQ(std::wstring(L"Qx Serif"), font.GetFontName());
  EXPECT_EQ(-1, font.GetItalic());
  EXPECT_EQ(650, font.GetWeight());
}

TEST(FontEditor, ConvertsToEmbeddedOnlyOnce) {
  CXPLFont font;
  font.m_strFontName = L"Qx Serif";
  auto* editor = static_cast<CXPLFontEditor*>(font.GetEditorObj());
  ASSERT_EQ(0, editor->ConvertToEmbeddedFont());
  ASSERT_TRUE(font.IsEmbedded());
  __XPL_EMBEDDEDFONTINFO* first = font.m_pEmbeddedFont.get();
  EXPECT_EQ(std::wstring(L"Qx Serif"), first->m_base.m_strFontName.GetBuffer());
  EXPECT_EQ(&font, first->m_pFont);
  EXPECT_TRUE(first->m_strFontFile.IsEmpty());
  // A second call keeps the record it has (with whatever data it holds by then).
  first->m_strFontFile = L"kept.ttf";
  ASSERT_EQ(0, editor->ConvertToEmbeddedFont());
  EXPECT_EQ(std::wstring(L"kept.ttf"), font.m_pEmbeddedFont->m_strFontFile.GetBuffer());
}

TEST(OtherEditors, ClusterAndSignatureMakeTheirOwn) {
  CXPLEmbeddedFontCluster cluster;
  CXPLEditorObject* a = cluster.GetEditorObj();
  EXPECT_NE(nullptr, dynamic_cast<CXPLEmbeddedFontClusterEditor*>(a));
  EXPECT_EQ(a, cluster.GetEditor());
  EXPECT_EQ(&cluster, a->GetTarget());
  CXPLSignature signature;
  CXPLEditorObject* b = signature.GetEditorObj();
  EXPECT_NE(nullptr, dynamic_cast<CXPLSignatureEditor*>(b));
  EXPECT_EQ(b, signature.GetEditor());
  EXPECT_EQ(&signature, b->GetTarget());
}

}  // namespace
