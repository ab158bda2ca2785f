// Model objects: parent and context travel together, the editor is made once and answers what
// its object answers.
#include "engine/model/base/CXPLObject.h"

#include "engine/xml/parse/CXPLParserContext.h"

#include <gtest/gtest.h>

namespace {

class Plain : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTENT; }
};

class Edited : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CLIP; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override {
    if (id == XEK_IID_IXEKClip) return this;
    if (id == XEK_IID_IXEKClipEditor) return GetEditorObj();
    return CXPLObject::QueryInterface(id);
  }
};

}  // namespace

TEST(CXPLObject, SetParentTakesTheParentsContext) {
  CXPLParserContext context(L"/nonexistent");
  Plain parent, child;
  parent.SetParserContext(&context);
  EXPECT_EQ(0, child.SetParent(&parent));
  EXPECT_EQ(&parent, child.GetParent());
  EXPECT_EQ(&context, child.GetParserContext());
  EXPECT_EQ(&context.Logger(), child.GetLogger());
}

TEST(CXPLObject, NullParentReportsOneAndKeepsTheContext) {
  CXPLParserContext context(L"/nonexistent");
  Plain child;
  child.SetParserContext(&context);
  EXPECT_EQ(DKR_FAILED, child.SetParent(nullptr));
  EXPECT_EQ(&context, child.GetParserContext());
  EXPECT_EQ(DKR_FAILED, child.CopyParserContext(nullptr));
  EXPECT_EQ(&context, child.GetParserContext());
}

TEST(CXPLObject, WithoutAContextThereIsNoLogger) {
  Plain object;
  EXPECT_EQ(nullptr, object.GetLogger());
}

TEST(CXPLObject, BaseHasNoEditorAndAnswersOnlyZero) {
  Plain object;
  EXPECT_EQ(nullptr, object.GetEditorObj());
  EXPECT_FALSE(object.HasEditor());
  EXPECT_FALSE(object.IsModified());
  EXPECT_EQ(static_cast<void*>(&object), object.QueryInterface(XEK_IID_OBJECT));
  for (int id = 1; id < XEK_IID_COUNT; ++id)
    EXPECT_EQ(nullptr, object.QueryInterface(static_cast<XEK_IID>(id))) << id;
}

TEST(CXPLObject, EditorIsMadeOnceAndAnswersLikeItsObject) {
  Edited object;
  EXPECT_FALSE(object.HasEditor());
  void* editor = object.QueryInterface(XEK_IID_IXEKClipEditor);
  ASSERT_NE(nullptr, editor);
  EXPECT_TRUE(object.HasEditor());
  EXPECT_EQ(editor, object.QueryInterface(XEK_IID_IXEKClipEditor));
  EXPECT_EQ(editor, static_cast<void*>(object.GetEditorObj()));

  CXPLEditorObject* e = object.GetEditorObj();
  EXPECT_EQ(&object, e->GetTarget());
  struct Case { const char* name; XEK_IID id; void* expect; };
  const Case kCases[] = {
      {"0 gives the object",        XEK_IID_OBJECT,         static_cast<CXPLObject*>(&object)},
      {"its own id gives itself",   XEK_IID_IXEKClipEditor, editor},
      {"the read id gives the object's interface", XEK_IID_IXEKClip, &object},
      {"27 gives null",             XEK_IID_IXEKColorSpace, nullptr},
      {"36 gives null",             XEK_IID_RESERVED_36,    nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, e->QueryInterface(c.id));
  }
}

TEST(CXPLObject, ModifiedFollowsTheEditor) {
  Edited object;
  EXPECT_FALSE(object.IsModified());
  object.GetEditorObj()->SetModified(true);
  EXPECT_TRUE(object.IsModified());
}
