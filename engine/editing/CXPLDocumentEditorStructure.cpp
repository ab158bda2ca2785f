// The document editor's side of the stored flow structure: making it, dropping it and writing
// its two parts on save.
//
// A new structure is made in memory and handed to the document, which names its part from
// then on; the part itself first exists when a save writes it. Its parse runs against the
// location the road map chose, finds nothing there and ends at once, so the story edits that
// wait for the parse go ahead.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/storage/IEosContainer.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <new>
#include <set>
#include <utility>
#include <vector>

namespace {

CXPLStructureRootEditor* RootEditorOf(CXPLStructureRoot* root) {
  return root ? dynamic_cast<CXPLStructureRootEditor*>(root->GetEditorObj()) : nullptr;
}

CXPLStructureRoot* StoredRoot(CXPLDocument* doc) {
  IXEKStructureDoc* stored = doc->GetStructureDoc();
  return stored ? static_cast<CXPLStructureRoot*>(stored) : nullptr;
}

}  // namespace

CXPLStructureRoot* CXPLDocumentEditor::CreateStructureDoc() {
  CXPLDocument* doc = Document();
  if (CXPLStructureRoot* root = StoredRoot(doc)) return root;
  CXPLParserContext* context = doc->GetParserContext();
  CXPLRoadMap* roadMap = context ? context->RoadMap() : nullptr;
  if (!roadMap) return nullptr;
  CUnicodeString location;
  if (roadMap->GenerateStructureRootLoc(location) != 0) return nullptr;
  // A part left there by an older writer is named by nothing: the new structure replaces it
  // rather than reading it back.
  IEosContainer* package = context->SourceContainer();
  if (package && package == context->DestContainer() &&
      package->GetPathStatus(location.GetBuffer()) == DK_PATH_FILE &&
      package->DeleteFile(location.GetBuffer()) != 0)
    return nullptr;
  CXPLDocument::StructureRootPtr root(
      new (std::nothrow) CXPLStructureRoot(doc, DK_STRUCTURE_STORED, location.GetBuffer()),
      [](CXPLStructureRoot* made) { delete made; });
  if (!root) return nullptr;
  // Nothing is stored at the location yet: the parse ends without a paragraph, which its
  // start reports as a failure. What counts is that it has ended.
  root->StartParse();
  if (root->ParseToEnd() != 0 || root->GetStoryCount() != 0) return nullptr;
  CXPLStructureRootEditor* editor = RootEditorOf(root.get());
  if (!editor) return nullptr;
  CXPLStructureRoot* made = root.get();
  if (doc->AdoptStructureRoot(std::move(root), location) != 0) return nullptr;
  editor->OnCreate();
  editor->CreateStyleTable();
  OnChange();
  return made;
}

long CXPLDocumentEditor::RemoveStructureDoc() {
  CXPLDocument* doc = Document();
  CXPLStructureRoot* root = StoredRoot(doc);
  if (!root) return 0;
  CXPLParserContext* context = doc->GetParserContext();
  // The parts a save (or an earlier save) wrote go with the structure: nothing names them.
  std::vector<CUnicodeString> written{root->GetLocation(), root->m_strStyleTableLoc};
  if (CXPLStructureRootEditor* editor = RootEditorOf(root)) {
    // Stories go one by one so their pieces leave the pages' piece managers.
    while (editor->RemoveStoryByIndex(0) == 0) {
    }
    editor->RemoveStyleTable();
    editor->OnDelete();
  }
  doc->DropStructureRoot();
  if (IEosContainer* dest = context ? context->DestContainer() : nullptr) {
    for (const CUnicodeString& location : written) {
      if (!location.IsEmpty() && dest->GetPathStatus(location.GetBuffer()) == DK_PATH_FILE)
        dest->DeleteFile(location.GetBuffer());
    }
  }
  OnChange();
  return 0;
}

long CXPLDocumentEditor::FlushStructureData(KTVF_SUBSET subset, KTVF_VERSION version) {
  if (subset == 1 || version <= 0x100) return 0;
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc->GetParserContext();
  // A structure the document no longer names is not written.
  if (!context || doc->m_strStructureLoc.IsEmpty()) return 0;
  // The registry of changed parts names the structures to write: a root whose part changed,
  // or the root of a style table that did.
  std::set<CXPLStructureRoot*> roots;
  if (context->IsForceSave() && !doc->m_strStructureLoc.IsEmpty()) {
    if (CXPLStructureRoot* root = StoredRoot(doc)) roots.insert(root);
  }
  for (CXPLObject* part : context->ChangedLocs()) {
    CXPLObject* at = part;
    if (at && at->GetObjType() == XPL_OBJ_STYLETABLE) at = at->GetParent();
    if (at && at->GetObjType() == XPL_OBJ_STRUCTUREROOT)
      roots.insert(static_cast<CXPLStructureRoot*>(at));
  }
  for (CXPLStructureRoot* root : roots) {
    if (root->GetDocument() != doc || root->GetMode() != DK_STRUCTURE_STORED) continue;
    CXPLStructureRootEditor* editor = RootEditorOf(root);
    if (!editor) continue;
    long rc = editor->FlushData(subset, version);
    if (rc != 0) return rc;
    root->ParseToEnd();
  }
  return 0;
}
