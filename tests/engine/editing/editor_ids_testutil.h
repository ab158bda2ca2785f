// Editor ids asked of a new object: each gives the interface of the object's one editor, of the
// editor's own class.
#pragma once
#include "engine/model/base/CXPLObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace edit_test {

template <class T>
std::unique_ptr<CXPLObject> Make() {
  return std::make_unique<T>();
}

/// The public interface Iface of editor when it is an Ed; null otherwise.
template <class Ed, class Iface>
void* InterfaceOf(CXPLEditorObject* editor) {
  auto* concrete = dynamic_cast<Ed*>(editor);
  return concrete ? static_cast<void*>(static_cast<Iface*>(concrete)) : nullptr;
}

struct EditorIdRow {
  const char* name;
  std::unique_ptr<CXPLObject> (*make)();
  XEK_IID editorId;
  void* (*expected)(CXPLEditorObject*);
};

inline void ExpectEditorIdsReachTheirInterfaces(const std::vector<EditorIdRow>& rows) {
  for (const EditorIdRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<CXPLObject> object = row.make();
    void* answered = object->QueryInterface(row.editorId);
    ASSERT_NE(nullptr, answered);
    CXPLEditorObject* editor = object->GetEditorObj();
    void* expected = row.expected(editor);
    ASSERT_NE(nullptr, expected) << "an editor of another class";
    EXPECT_EQ(expected, answered) << "the interface of its one editor";
    EXPECT_EQ(expected, editor->QueryInterface(row.editorId));
  }
}

}  // namespace edit_test
