// Editor ids asked of a new object: each reaches the object's one editor, which answers the id
// with the interface of its own class.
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
    // Objects answer editor ids with the editor object; the editor gives its interface.
    auto* answered = static_cast<CXPLEditorObject*>(object->QueryInterface(row.editorId));
    ASSERT_NE(nullptr, answered);
    EXPECT_EQ(object->GetEditorObj(), answered) << "one editor per object";
    void* expected = row.expected(answered);
    ASSERT_NE(nullptr, expected) << "an editor of another class";
    EXPECT_EQ(expected, answered->QueryInterface(row.editorId));
  }
}

}  // namespace edit_test
