// Model objects: parent and context travel together, the editor is made once and answers what
// its object answers; an editor id gives the editor's public interface.
#include "engine/model/base/CXPLObject.h"

#include "engine/xml/parse/CXPLParserContext.h"

#include <gtest/gtest.h>

namespace {

class Plain : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTENT; }
};

// An editor with a public interface of its own, second base after CXPLEditorObject, as the
// editing layer's editors are: the interface pointer differs from the editor object's.
class IClipFace {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IClipFace() = default;
  virtual int Mark() = 0;
};

class FacedEditor : public CXPLEditorObject, public IClipFace {
 public:
  using CXPLEditorObject::CXPLEditorObject;
  void* QueryInterface(XEK_IID id) override {
    if (id == XEK_IID_IXEKClipEditor) return static_cast<IClipFace*>(this);
    return CXPLEditorObject::QueryInterface(id);
  }
  int Mark() override { return 41; }
};

// E is the editor the object makes: the plain one, or one with an interface.
template <typename E>
class EditedBy : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CLIP; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<E>(); }
  void* QueryInterface(XEK_IID id) override {
    if (id == XEK_IID_IXEKClip) return this;
    if (id == XEK_IID_IXEKClipEditor) return EditorInterface(id);
    return CXPLObject::QueryInterface(id);
  }
};
using Edited = EditedBy<FacedEditor>;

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

  CXPLEditorObject* e = object.GetEditorObj();
  EXPECT_EQ(&object, e->GetTarget());
  struct Case { const char* name; XEK_IID id; void* expect; };
  const Case kCases[] = {
      {"0 gives the object",        XEK_IID_OBJECT,         static_cast<CXPLObject*>(&object)},
      {"its own id gives its interface", XEK_IID_IXEKClipEditor, editor},
      {"the read id gives the object's interface", XEK_IID_IXEKClip, &object},
      {"27 gives null",             XEK_IID_IXEKColorSpace, nullptr},
      {"36 gives null",             XEK_IID_RESERVED_36,    nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, e->QueryInterface(c.id));
  }
}

// An editor id gives the editor's public interface, so a caller may call through it; an
// editor without one (the plain editor) gives null rather than an object of another class.
TEST(CXPLObject, EditorIdGivesTheEditorsInterface) {
  Edited faced;
  auto* face = static_cast<IClipFace*>(faced.QueryInterface(XEK_IID_IXEKClipEditor));
  ASSERT_NE(nullptr, face);
  EXPECT_EQ(41, face->Mark());
  EXPECT_EQ(dynamic_cast<IClipFace*>(faced.GetEditorObj()), face);
  EXPECT_EQ(static_cast<void*>(face), face->QueryInterface(XEK_IID_IXEKClipEditor));
  EXPECT_EQ(static_cast<void*>(&faced), face->QueryInterface(XEK_IID_IXEKClip));

  EditedBy<CXPLEditorObject> plain;
  EXPECT_EQ(nullptr, plain.QueryInterface(XEK_IID_IXEKClipEditor));
  ASSERT_TRUE(plain.HasEditor());
  EXPECT_EQ(nullptr, plain.GetEditorObj()->QueryInterface(XEK_IID_IXEKClipEditor));
  EXPECT_EQ(static_cast<void*>(&plain), plain.GetEditorObj()->QueryInterface(XEK_IID_IXEKClip));
}

TEST(CXPLObject, ModifiedFollowsTheEditor) {
  Edited object;
  EXPECT_FALSE(object.IsModified());
  object.GetEditorObj()->SetModified(true);
  EXPECT_TRUE(object.IsModified());
}
