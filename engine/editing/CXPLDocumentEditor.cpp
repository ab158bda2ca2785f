#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/editing/CXPLExtensionPartEditor.h"
#include "engine/model/document/CXPLDocument.h"

CXPLDocument* CXPLDocumentEditor::Document() const {
  return static_cast<CXPLDocument*>(GetTarget());
}

void* CXPLDocumentEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKDocumentEditor) return static_cast<IXEKDocumentEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

long CXPLDocumentEditor::SetExtensionPartByID(const __DK_EXTENSION_PART& part) {
  return XPLSetExtensionPartByID(Document(), part);
}

long CXPLDocumentEditor::RemoveExtensionPartByIndex(unsigned index) {
  return XPLRemoveExtensionPartByIndex(Document(), index);
}

long CXPLDocumentEditor::RemoveExtensionPartByID(const wchar_t* id) {
  return XPLRemoveExtensionPartByID(Document(), id);
}
