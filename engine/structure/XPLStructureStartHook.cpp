/*
 * Wraps the life of a CXPLStructureRoot in free functions and installs them as callbacks. Start
 * hands the functions that create, start, finish, query and destroy a root to
 * XPLSetStructureRootHooks, and the reload function to the parser context; Stop clears both
 * registrations. A root made by CreateRoot begins its parse in StartRoot, can be run to the end by
 * FinishRoot, and is deleted by DestroyRoot.
 */
#include "engine/structure/XPLStructureStartHook.h"

#include "engine/model/document/CXPLDocument.h"
#include "engine/structure/CXPLStructureAutoBuilder.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <new>

namespace {

// Null when there is no memory for the root itself. The builder is made second because it takes
// the root's own style table.
CXPLStructureRoot* CreateRoot(CXPLDocument* doc, int mode, const wchar_t* location) {
  auto* root = new (std::nothrow) CXPLStructureRoot(doc, mode, location);
  if (root && mode == DK_STRUCTURE_BUILT) {
    // Without its builder the root starts with XPLR_STRUCTROOT_NOSOURCE and is dropped.
    root->SetParagraphSource(std::unique_ptr<IXPLStructureBuilder>(
        new (std::nothrow) CXPLStructureAutoBuilder(root->GetStyleTableObj())));
  }
  return root;
}

long StartRoot(CXPLStructureRoot* root) { return root->StartParse(); }

void DestroyRoot(CXPLStructureRoot* root) { delete root; }

IXEKStructureDoc* PublicOf(CXPLStructureRoot* root) { return root; }

// Its outcome shows in the root itself; a part that fails to read must not stop a save.
void FinishRoot(CXPLStructureRoot* root) { root->ParseToEnd(); }

void ParagraphsChanged(CXPLStructureRoot* root) { root->ReloadParagraphs(); }

void StructureLocs(CXPLStructureRoot* root, std::vector<CUnicodeString>& locs) {
  root->GetReferendedLocs(locs);
}

long Start(const wchar_t*) {
  XPLStructureRootHooks hooks;
  hooks.create = CreateRoot;
  hooks.start = StartRoot;
  hooks.destroy = DestroyRoot;
  hooks.publicOf = PublicOf;
  hooks.finish = FinishRoot;
  hooks.referendedLocs = StructureLocs;
  XPLSetStructureRootHooks(&hooks);
  CXPLParserContext::SetParagraphChangedHook(ParagraphsChanged);
  return 0;
}

void Stop() {
  XPLSetStructureRootHooks(nullptr);
  CXPLParserContext::SetParagraphChangedHook(nullptr);
}

}  // namespace

XEK_START_HOOK XPLStructureStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  hook.stop = Stop;
  return hook;
}
