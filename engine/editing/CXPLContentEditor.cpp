// The content, layer and page block editors. Every list they change is one the draw walk and
// the lookups read: a change drops the caches built over it (the layer's id index, the page's
// id map, temporary results and the time line's bound references) rather than patching them.
#include "engine/editing/CXPLContentEditor.h"

#include "engine/base/DKGeometry.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Null for a null object, for an object that yields no editor, and for an editor that is not an E.
// A caller cannot tell these apart, and many of them answer DKR_OUTOFMEMORY for the lot.
template <typename E>
E* EditorOf(CXPLObject* object) {
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

// Answers 0, the value for "no id", when the owner is null or has no parser context.
// CXPLPageBlockEditor::DoChangeForMove later gives such a block a fresh id from the target
// context.
long NewUnitID(CXPLObject* owner) {
  CXPLParserContext* context = owner ? owner->GetParserContext() : nullptr;
  return context ? context->AssignUnitID() : 0;
}

// References are numbered through a call of their own, apart from AssignUnitID, so a reference and
// a page block must not be told apart by id alone.
long NewGraphicRefID(CXPLObject* owner) {
  CXPLParserContext* context = owner ? owner->GetParserContext() : nullptr;
  return context ? context->AssignGraphicRefID() : 0;
}

// One attribute: 0, or the writer's failure.
template <typename V>
long WriteAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value) {
  // Each step runs only when the one before it answered 0, so rc holds the first failure and an
  // attribute that failed to open is not given a value.
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc;
}

long WriteTextAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const wchar_t* text) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(text, -1, false);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc;
}

// The layer's id index lists nested blocks too: a block coming or going anywhere below it
// must drop the index, or it would hand out a freed block.
void ClearHoldingLayerIndex(CXPLObject* from) {
  // The walk starts at the object itself and stops at the first layer it meets. A block that hangs
  // under no layer yet, such as a copy being built, simply falls off the end with nothing to
  // clear.
  for (CXPLObject* at = from; at; at = at->GetParent()) {
    if (at->GetObjType() == XPL_OBJ_LAYER) {
      static_cast<CXPLLayer*>(at)->ClearSortedBlocks();
      return;
    }
  }
}

// Null answers false, so an entry taken straight from a child list can be passed without a test.
bool IsPageBlock(const CXPLBaseUnit* unit) {
  return unit && unit->GetUnitType() == XEK_UNIT_PAGEBLOCK;
}

// Each corner is compared with 0, not with the opposite corner: (0, 0, 0.00005, 0) counts as zero,
// while the empty box (5, 5, 5, 5) does not and is still written.
bool IsZeroBox(const __DK_BOX& box) {
  return std::fabs(box.x0) <= 0.0001 && std::fabs(box.y0) <= 0.0001 &&
         std::fabs(box.x1) <= 0.0001 && std::fabs(box.y1) <= 0.0001;
}

// The layout keyword and its site, null for the default layout 2 (and unknown values).
const wchar_t* LayoutName(int layout, long canvas, long horizon, long wrap, long& site) {
  // site is set together with a name and stays untouched when null is answered, so a caller may
  // read it only after testing the name.
  switch (layout) {
    case 0: site = canvas; return L"CanvasLayout";
    case 1: site = horizon; return L"HorizonLayout";
    case 3: site = wrap; return L"WrapLayout";
    default: return nullptr;
  }
}

}  // namespace

// ---- Content

CXPLContent* CXPLContentEditor::Content() const { return static_cast<CXPLContent*>(GetTarget()); }

// An id that is not the editor's own goes on to the edited object, so a holder of the editor can
// reach the content's interfaces through it.
void* CXPLContentEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKContentEditor) return static_cast<IXEKContentEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// The page's lookups by id, its temporary results and the time line's bound references all
// name references of the old tree.
void CXPLContentEditor::ClearPageCaches() {
  CXPLObject* parent = Content()->GetParent();
  // A content can also belong to something other than a page, a composite unit for instance. Those
  // caches live on the page, so there is nothing to drop then, and the cast below would be wrong.
  if (!parent || parent->GetObjType() != XPL_OBJ_PAGE) return;
  auto* page = static_cast<CXPLPage*>(parent);
  page->ClearCachedGRefIDMap();
  page->FreeAllTempData();
  if (CXPLTimeLine* timeLine = page->GetTimeLine()) timeLine->SetDirty();
}

void CXPLContentEditor::OnChange(XPL_MODIFY_TYPE kind) {
  // The caches go before the notice is passed on, so whatever the notice sets off cannot look up a
  // reference through a map of the old tree.
  ClearPageCaches();
  CXPLEditorObject::OnChange(kind);
}

void CXPLContentEditor::OnChildChange(CXPLObject* child, XPL_MODIFY_TYPE kind) {
  // The references sit in lists below the content, so a change reported from a child makes the
  // page's caches just as stale as a change to the layer list itself.
  ClearPageCaches();
  CXPLEditorObject::OnChildChange(child, kind);
}

// Does nothing once a layer exists, which lets the insertion methods call it first without a test.
// The new layer joins the list as the last step, after its block is in place, so a failure on the
// way leaves the content without layers as before.
long CXPLContentEditor::InitEmptyContent() {
  CXPLContent* content = Content();
  if (!content->m_pLayers.empty()) return 0;
  std::unique_ptr<CXPLLayer> layer(new (std::nothrow) CXPLLayer());
  if (!layer) return DKR_OUTOFMEMORY;
  if (layer->SetParent(content) != 0) return XPLR_CED_INIT_LAYER;
  auto* editor = EditorOf<CXPLLayerEditor>(layer.get());
  if (!editor) return DKR_OUTOFMEMORY;
  // Set straight in the field: SetLayerType would send a change notice for a layer the content
  // does not hold yet.
  layer->m_type.kind = XEK_LAYER_BODY;
  long rc = editor->InitEmptyLayer();
  if (rc != 0) return DKSiteCode(rc, XPLR_CED_INIT_EMPTYLAYER);
  content->m_pLayers.push_back(std::move(layer));
  OnChange();
  return 0;
}

long CXPLContentEditor::AddLayer(IXEKLayer*& out) {
  return InsertLayer(static_cast<unsigned int>(Content()->m_pLayers.size()), out);
}

// The new layer is a body layer with layout 2 and no block; a caller that needs a block runs the
// layer editor's InitEmptyLayer on it. A content without layers gets its initial body layer first,
// so one call there leaves two layers.
long CXPLContentEditor::InsertLayer(unsigned int index, IXEKLayer*& out) {
  out = nullptr;
  long rc = InitEmptyContent();
  if (rc != 0) return DKSiteCode(rc, XPLR_CED_INSERTLAYER_INIT);
  CXPLContent* content = Content();
  std::unique_ptr<CXPLLayer> layer(new (std::nothrow) CXPLLayer());
  if (!layer) return DKR_OUTOFMEMORY;
  layer->SetParent(content);
  layer->m_type.kind = XEK_LAYER_BODY;
  layer->m_nLayout = 2;
  // An index past the end means the end: with 2 layers, 7 becomes 2. Without the clamp the
  // iterator passed to insert would lie outside the vector.
  index = std::min(index, static_cast<unsigned int>(content->m_pLayers.size()));
  // Taken before the move into the list, which leaves the local pointer null. The content owns the
  // layer, so out is borrowed and dies with it.
  out = layer.get();
  content->m_pLayers.insert(content->m_pLayers.begin() + index, std::move(layer));
  OnChange();
  return 0;
}

long CXPLContentEditor::RemoveLayerByZOrder(unsigned int index) {
  CXPLContent* content = Content();
  if (index >= content->m_pLayers.size()) return DKR_INVALIDARG;
  // Erasing the owning pointer destroys the layer together with its blocks, so pointers into that
  // layer must not be used afterwards.
  content->m_pLayers.erase(content->m_pLayers.begin() + index);
  OnChange();
  return 0;
}

long CXPLContentEditor::MoveLayer(unsigned int from, unsigned int to) {
  CXPLContent* content = Content();
  // Moved as borrowed pointers, so MoveVectorItem's copies never own anything.
  std::vector<CXPLLayer*> order;
  for (const auto& layer : content->m_pLayers) order.push_back(layer.get());
  // The reordering is tried on the borrowed list first, so a refused move returns before any
  // owning pointer has been touched.
  long rc = MoveVectorItem(&order, from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_CED_MOVELAYER);
  // All slots let go before any is refilled. If A, B is to become B, A and slot 0 still owned A,
  // resetting it to B would free A, which slot 1 is about to receive.
  for (auto& layer : content->m_pLayers) layer.release();
  for (size_t i = 0; i < order.size(); ++i) content->m_pLayers[i].reset(order[i]);
  OnChange();
  return 0;
}

long CXPLContentEditor::AppendGraphicRefToLayer(XEK_LAYER_TYPE kind, CXPLGraphicRef* ref) {
  return InsertGraphicRefToLayer(kind, ref, nullptr);
}

// The reference goes into the first layer of the wanted kind; later layers of the same kind are
// not looked at, even when one of them holds before. On 0 a block of that layer holds the
// reference, so the caller must no longer free it.
long CXPLContentEditor::InsertGraphicRefToLayer(XEK_LAYER_TYPE kind, CXPLGraphicRef* ref,
                                                CXPLGraphicRef* before) {
  long rc = InitEmptyContent();
  if (rc != 0) return DKSiteCode(rc, XPLR_CED_INSREF_INIT);
  for (const auto& layer : Content()->m_pLayers) {
    if (layer->GetLayerType() != kind) continue;
    auto* editor = EditorOf<CXPLLayerEditor>(layer.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = editor->InsertGraphicRef(ref, before)) != 0)
      return DKSiteCode(rc, XPLR_CED_INSREF_LAYER);
    OnChange();
    return 0;
  }
  // No layer of this kind exists, so one is added at this point. Asking an empty content for a
  // body layer does not come this far, because InitEmptyContent has just made one; asking for an
  // annotation layer there ends with a body and an annotation layer.
  IXEKLayer* layer = nullptr;
  if ((rc = AddLayer(layer)) != 0) return DKSiteCode(rc, XPLR_CED_INSREF_ADDLAYER);
  auto* editor = EditorOf<CXPLLayerEditor>(static_cast<CXPLLayer*>(layer));
  if (!editor) return DKR_OUTOFMEMORY;
  // AddLayer hands out a body layer, so the wanted kind has to be set here or the next call for
  // this kind would not find the layer and would add another.
  editor->SetLayerType(kind);
  if ((rc = editor->InitEmptyLayer()) != 0) return DKSiteCode(rc, XPLR_CED_INSREF_NEWLAYERINIT);
  if ((rc = editor->InsertGraphicRef(ref, before)) != 0)
    return DKSiteCode(rc, XPLR_CED_INSREF_NEWLAYER);
  OnChange();
  return 0;
}

// Works in two ways. An index of an existing layer needs a block with blockID in that layer. An
// index past the last layer adds a new one and ignores blockID: with 2 layers, both 2 and 9 lead
// to a third layer whose first block takes the reference.
long CXPLContentEditor::InsertGraphicRefToLayerPageBlock(unsigned int layerIndex, long blockID,
                                                         CXPLGraphicRef* ref,
                                                         CXPLGraphicRef* before) {
  if (!ref) return DKR_INVALIDARG;
  long rc = InitEmptyContent();
  if (rc != 0) return DKSiteCode(rc, XPLR_CED_BLOCKREF_INIT);
  CXPLContent* content = Content();
  if (layerIndex < content->m_pLayers.size()) {
    // The lookup goes through the layer's id index, which also lists nested blocks, so blockID may
    // name a block at a deeper level than the layer's own list.
    CXPLPageBlock* block = content->m_pLayers[layerIndex]->GetPageBlockByID(blockID);
    // The reference is not placed: the caller keeps it rather than hand out one no block holds.
    if (!block) return DKR_INVALIDARG;
    auto* editor = EditorOf<CXPLPageBlockEditor>(block);
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = editor->InsertGraphicRef(ref, before)) != 0) return rc;
    OnChange();
    return 0;
  }
  IXEKLayer* layer = nullptr;
  if ((rc = AddLayer(layer)) != 0) return DKSiteCode(rc, XPLR_CED_BLOCKREF_ADDLAYER);
  auto* editor = EditorOf<CXPLLayerEditor>(static_cast<CXPLLayer*>(layer));
  if (!editor) return DKR_OUTOFMEMORY;
  if ((rc = editor->InitEmptyLayer()) != 0) return DKSiteCode(rc, XPLR_CED_BLOCKREF_LAYERINIT);
  if ((rc = editor->InsertGraphicRef(ref, before)) != 0)
    return DKSiteCode(rc, XPLR_CED_BLOCKREF_LAYER);
  OnChange();
  return 0;
}

// Visits the layers one after another without stopping at a hit. A layer answers 0 for an id it
// does not hold, so 0 here does not tell that something was removed. The change notice comes from
// the block that loses the child, not from this method.
long CXPLContentEditor::RemoveGraphicRef(long id, bool destroy) {
  for (const auto& layer : Content()->m_pLayers) {
    auto* editor = EditorOf<CXPLLayerEditor>(layer.get());
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->RemoveGraphicRef(id, destroy);
    if (rc != 0) return DKSiteCode(rc, XPLR_CED_REMOVEREF);
  }
  return 0;
}

long CXPLContentEditor::Transform(const __DK_MATRIX& m) {
  for (const auto& layer : Content()->m_pLayers) {
    auto* editor = EditorOf<CXPLLayerEditor>(layer.get());
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->Transform(m);
    if (rc != 0) return DKSiteCode(rc, XPLR_CED_TRANSFORM);
  }
  OnChange();
  return 0;
}

long CXPLContentEditor::Copy(CXPLContent* source, const __XPLPAGEMOVEPARAM& param,
                             const __XPLPAGEMOVEVAR& var, int combine, const __DK_MATRIX* m) {
  if (!source || source->m_pLayers.empty()) return 0;
  // Every copy is made and remapped before one joins: a failure leaves this content as it
  // was, and copying a content into itself never walks what it adds.
  std::vector<std::unique_ptr<CXPLLayer>> copies;
  for (const auto& layer : source->m_pLayers) {
    if (!layer) continue;
    auto* editor = EditorOf<CXPLLayerEditor>(layer.get());
    if (!editor) return DKR_OUTOFMEMORY;
    std::unique_ptr<CXPLLayer> copy = editor->Copy();
    if (!copy) return DKR_OUTOFMEMORY;
    copies.push_back(std::move(copy));
  }
  // The copies still stand outside this content, so renumbering and transforming them touches
  // neither its layers nor its caches, and an early return just frees them.
  for (auto& copy : copies) {
    auto* editor = EditorOf<CXPLLayerEditor>(copy.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->DoChangeForMove(param, var)) return rc;
    if (m) {
      if (long rc = editor->Transform(*m)) return DKSiteCode(rc, XPLR_CED_TRANSFORM);
    }
  }
  CXPLContent* content = Content();
  try {
    // Room is made before the first copy joins, so the inserts below need no new memory and cannot
    // stop with half of the copies in the list.
    ReserveMore(content->m_pLayers, copies.size());
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // combine 1 puts the copies in front of the present layers, any other value behind them. Adding
  // i keeps their source order: copies X, Y and a present layer A give X, Y, A for 1 and A, X, Y
  // otherwise.
  const size_t at = combine == 1 ? 0 : content->m_pLayers.size();
  for (size_t i = 0; i < copies.size(); ++i) {
    // The copies were built without a parent; from here on their changes and lookups climb to this
    // content.
    copies[i]->SetParent(content);
    content->m_pLayers.insert(content->m_pLayers.begin() + at + i, std::move(copies[i]));
  }
  // The layers this content had keep their ids: only the copies are renumbered.
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLContentEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                        const __XPLPAGEMOVEVAR& var) {
  // A missing editor is passed over here, while Write treats it as a failure. The first layer that
  // fails ends the move, and the base step does not run.
  for (const auto& layer : Content()->m_pLayers) {
    CXPLEditorObject* editor = layer ? layer->GetEditorObj() : nullptr;
    if (!editor) continue;
    if (long rc = editor->DoChangeForMove(param, var)) return rc;
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLContentEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                              KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  // Layers are written in list order, which is their z-order, so the order in the file carries it.
  // A content without layers writes nothing and answers 0.
  for (const auto& layer : Content()->m_pLayers) {
    auto* editor = EditorOf<CXPLLayerEditor>(layer.get());
    if (!editor) return DKR_OUTOFMEMORY;
    // The element is opened here because the layer's editor begins by writing attributes, which
    // need an open start tag; the editor writes the inside and leaves closing the element to this
    // loop.
    long rc = writer->WriteStartElement(C5XML_PAGE_LAYER);
    if (rc != 0) return DKSiteCode(rc, XPLR_CED_WRITE_START);
    if ((rc = editor->Write(writer, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_CED_WRITE_LAYER);
    if ((rc = writer->WriteEndElement(C5XML_PAGE_LAYER)) != 0)
      return DKSiteCode(rc, XPLR_CED_WRITE_END);
  }
  return 0;
}

// Lets an owner write its content without handling the editor. A null content comes back as
// DKR_OUTOFMEMORY, so an owner whose content may be absent has to test for that first.
long CXPLContentEditor::WriteContent(CXPLContent* content, IEosXMLSAXWriter* writer,
                                     KTVF_SUBSET subset, KTVF_VERSION version) {
  auto* editor = EditorOf<CXPLContentEditor>(content);
  return editor ? editor->Write(writer, subset, version) : DKR_OUTOFMEMORY;
}

// ---- Layer

CXPLLayer* CXPLLayerEditor::Layer() const { return static_cast<CXPLLayer*>(GetTarget()); }

void* CXPLLayerEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKLayerEditor) return static_cast<IXEKLayerEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// The custom name is dropped with any change of kind, since it belongs to the former type. A layer
// set to XEK_LAYER_CUSTOM here has no name, and Write then puts out no type for it.
long CXPLLayerEditor::SetLayerType(XEK_LAYER_TYPE kind) {
  CXPLLayer* layer = Layer();
  layer->m_type.customName.reset();
  layer->m_type.kind = kind;
  OnChange();
  return 0;
}

// Gives a layer without blocks its first one and leaves other layers alone. It sends no change
// notice of its own; that is left to the insertion or initialisation that called it.
long CXPLLayerEditor::InitEmptyLayer() {
  CXPLLayer* layer = Layer();
  if (!layer->m_pBlocks.empty()) return 0;
  std::unique_ptr<CXPLPageBlock> block(new (std::nothrow) CXPLPageBlock());
  if (!block) return DKR_OUTOFMEMORY;
  if (block->SetParent(layer) != 0) return XPLR_LED_INIT_BLOCK;
  // The id comes from the layer's parser context; without a context the block starts with 0,
  // meaning no id.
  block->SetID(NewUnitID(layer));
  auto* editor = EditorOf<CXPLPageBlockEditor>(block.get());
  if (!editor) return DKR_OUTOFMEMORY;
  long rc = editor->InitEmptyPageBlock();
  if (rc != 0) return DKSiteCode(rc, XPLR_LED_INIT_EMPTYBLOCK);
  // The block joins after it has its id and its child list, so a failure above leaves the layer's
  // list empty and the call can be repeated.
  layer->m_pBlocks.push_back(std::move(block));
  layer->ClearSortedBlocks();
  return 0;
}

long CXPLLayerEditor::AddPageBlock(IXEKPageBlock*& out) {
  return InsertPageBlock(Layer()->GetPageBlockCount(), out);
}

long CXPLLayerEditor::InsertPageBlock(unsigned int index, IXEKPageBlock*& out) {
  out = nullptr;
  CXPLLayer* layer = Layer();
  std::unique_ptr<CXPLPageBlock> block(new (std::nothrow) CXPLPageBlock());
  if (!block) return DKR_OUTOFMEMORY;
  block->SetParent(layer);
  block->SetID(NewUnitID(layer));
  // Clamped like a layer index: any position past the last block appends.
  index = std::min(index, layer->GetPageBlockCount());
  out = block.get();
  layer->m_pBlocks.insert(layer->m_pBlocks.begin() + index, std::move(block));
  OnChange();
  layer->ClearSortedBlocks();
  return 0;
}

long CXPLLayerEditor::RemovePageBlockByIndex(unsigned int index) {
  CXPLLayer* layer = Layer();
  // A null slot is refused like an index out of range, so the list stays as it was in both cases.
  if (index >= layer->m_pBlocks.size() || !layer->m_pBlocks[index]) return DKR_INVALIDARG;
  // The index goes first: it borrows the block about to be freed.
  layer->ClearSortedBlocks();
  layer->m_pBlocks.erase(layer->m_pBlocks.begin() + index);
  OnChange();
  return 0;
}

long CXPLLayerEditor::MovePageBlock(unsigned int from, unsigned int to) {
  CXPLLayer* layer = Layer();
  std::vector<CXPLPageBlock*> order;
  for (const auto& block : layer->m_pBlocks) order.push_back(block.get());
  long rc = MoveVectorItem(&order, from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_LED_MOVEBLOCK);
  // Every slot releases before the refill, for the reason given by MoveLayer's pattern: a slot
  // still owning its block would free it on reset while another slot is due to get it.
  for (auto& block : layer->m_pBlocks) block.release();
  for (size_t i = 0; i < order.size(); ++i) layer->m_pBlocks[i].reset(order[i]);
  OnChange();
  layer->ClearSortedBlocks();
  return 0;
}

// Frees the layer's blocks, nested ones included, but not their graphic references. The caller
// must already hold those references and give them a new parent, because their parent pointers
// still name the freed blocks.
long CXPLLayerEditor::ClearPageBlocksOnly() {
  CXPLLayer* layer = Layer();
  layer->ClearSortedBlocks();
  for (auto& block : layer->m_pBlocks) {
    if (!block) continue;
    // Takes the children out of the block before clear() below destroys it; a block destroyed with
    // its list in place would take the references along.
    if (auto* editor = EditorOf<CXPLPageBlockEditor>(block.get())) editor->ClearChildList();
  }
  layer->m_pBlocks.clear();
  OnChange();
  return 0;
}

// With before found in a block of this layer, the reference goes right in front of it in that
// block. With before null or not found here, it goes to the end of the last block, which is made
// first when the layer has none.
long CXPLLayerEditor::InsertGraphicRef(CXPLGraphicRef* ref, CXPLGraphicRef* before) {
  if (!ref) return DKR_INVALIDARG;
  CXPLLayer* layer = Layer();
  if (before) {
    if (CXPLPageBlock* holder = layer->FindPageBlockByGRef(before)) {
      auto* editor = EditorOf<CXPLPageBlockEditor>(holder);
      return editor ? editor->InsertGraphicRef(ref, before) : DKR_OUTOFMEMORY;
    }
  }
  long rc = InitEmptyLayer();
  if (rc != 0) return DKSiteCode(rc, XPLR_LED_INSREF_INIT);
  if (layer->m_pBlocks.empty() || !layer->m_pBlocks.back()) return DKR_INVALIDARG;
  auto* editor = EditorOf<CXPLPageBlockEditor>(layer->m_pBlocks.back().get());
  return editor ? editor->AppendGraphicRef(ref) : DKR_OUTOFMEMORY;
}

long CXPLLayerEditor::RemoveGraphicRef(long id, bool destroy) {
  for (const auto& block : Layer()->m_pBlocks) {
    auto* editor = EditorOf<CXPLPageBlockEditor>(block.get());
    if (!editor) return DKR_OUTOFMEMORY;
    // The answer is ignored on purpose: a block answers DKR_FAILED when it does not hold the id,
    // which is the normal case for all blocks but one.
    editor->RemoveGraphicRef(id, destroy);
  }
  return 0;
}

long CXPLLayerEditor::Transform(const __DK_MATRIX& m) {
  for (const auto& block : Layer()->m_pBlocks) {
    auto* editor = EditorOf<CXPLPageBlockEditor>(block.get());
    if (!editor) continue;
    long rc = editor->Transform(m);
    if (rc != 0) return DKSiteCode(rc, XPLR_LED_TRANSFORM);
  }
  OnChange();
  return 0;
}

// The copy has no parent and still carries the source's ids; DoChangeForMove on the copy renumbers
// them later. Any failure answers null and frees the part copied so far, so there is no partial
// copy.
std::unique_ptr<CXPLLayer> CXPLLayerEditor::Copy() const {
  const CXPLLayer* layer = Layer();
  std::unique_ptr<CXPLLayer> copy(new (std::nothrow) CXPLLayer());
  if (!copy) return nullptr;
  // The context is copied over because the new layer has no parent from which it could be reached.
  copy->CopyParserContext(layer);
  copy->m_type.kind = layer->m_type.kind;
  if (layer->m_type.customName) {
    copy->m_type.customName.reset(new (std::nothrow) CUnicodeString(*layer->m_type.customName));
    if (!copy->m_type.customName) return nullptr;
  }
  copy->m_nLayout = layer->m_nLayout;
  copy->m_nDrawParam = layer->m_nDrawParam;
  for (const auto& block : layer->m_pBlocks) {
    if (!block) continue;
    auto* editor = EditorOf<CXPLPageBlockEditor>(block.get());
    std::unique_ptr<CXPLPageBlock> blockCopy = editor ? editor->Copy() : nullptr;
    if (!blockCopy) return nullptr;
    blockCopy->SetParent(copy.get());
    copy->m_pBlocks.push_back(std::move(blockCopy));
  }
  return copy;
}

long CXPLLayerEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                      const __XPLPAGEMOVEVAR& var) {
  CXPLLayer* layer = Layer();
  // The stored value is an id in the source document; GetNewID turns it into the id its copy has
  // in the target. 0 means no draw parameter and stays 0.
  if (layer->m_nDrawParam > 0) layer->m_nDrawParam = param.GetNewID(layer->m_nDrawParam);
  for (const auto& block : layer->m_pBlocks) {
    CXPLEditorObject* editor = block ? block->GetEditorObj() : nullptr;
    if (!editor) continue;
    if (long rc = editor->DoChangeForMove(param, var)) return rc;
  }
  // The id index is keyed by the ids just renumbered.
  layer->ClearSortedBlocks();
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLLayerEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLLayer* layer = Layer();
  long rc = 0;
  // A body layer falls into the default branch and writes no type, so a layer without the
  // attribute is a body layer. The same form is used for a form layer outside subset 16 and for a
  // custom layer without a name.
  switch (layer->m_type.kind) {
    case XEK_LAYER_ANNOTATION:
      if ((rc = WriteTextAttribute(writer, C5XML_PAGE_LAYERTYPE, L"Annotation")) != 0)
        return DKSiteCode(rc, XPLR_LED_WRITE_ANNOT);
      break;
    case XEK_LAYER_FORM:
      if (subset == 16 && (rc = WriteTextAttribute(writer, C5XML_PAGE_LAYERTYPE, L"Form")) != 0)
        return DKSiteCode(rc, XPLR_LED_WRITE_FORM);
      break;
    case XEK_LAYER_FOREGROUND:
      if ((rc = WriteTextAttribute(writer, C5XML_PAGE_LAYERTYPE, L"Foreground")) != 0)
        return DKSiteCode(rc, XPLR_LED_WRITE_FOREGROUND);
      break;
    case XEK_LAYER_CUSTOM:
      if (layer->m_type.customName && !layer->m_type.customName->IsEmpty() &&
          (rc = WriteTextAttribute(writer, C5XML_PAGE_LAYERTYPE,
                                   layer->m_type.customName->GetBuffer())) != 0)
        return DKSiteCode(rc, XPLR_LED_WRITE_CUSTOM);
      break;
    case XEK_LAYER_BACKGROUND:
      if ((rc = WriteTextAttribute(writer, C5XML_PAGE_LAYERTYPE, L"Background")) != 0)
        return DKSiteCode(rc, XPLR_LED_WRITE_BACKGROUND);
      break;
    default: break;
  }
  if (layer->m_nDrawParam != 0 &&
      (rc = WriteAttribute(writer, C5XML_DRAWPARAM, layer->m_nDrawParam)) != 0)
    return DKSiteCode(rc, XPLR_LED_WRITE_DRAWPARAM);
  // Subset 1 has no layout keyword. In the others layout 2 is the default and LayoutName answers
  // null for it, so nothing is written.
  if (subset != 1) {
    long site = 0;
    if (const wchar_t* name = LayoutName(layer->m_nLayout, XPLR_LED_WRITE_CANVAS,
                                         XPLR_LED_WRITE_HORIZON, XPLR_LED_WRITE_WRAP, site)) {
      if ((rc = WriteTextAttribute(writer, C5XML_PAGE_LAYOUT, name)) != 0)
        return DKSiteCode(rc, site);
    }
  }
  // The blocks come after all attributes, since XML takes no attribute for an element once its
  // first child has been started.
  for (const auto& block : layer->m_pBlocks) {
    auto* editor = EditorOf<CXPLPageBlockEditor>(block.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = writer->WriteStartElement(C5XML_PAGE_PAGEBLOCK)) != 0)
      return DKSiteCode(rc, XPLR_LED_WRITE_BLOCKSTART);
    if ((rc = editor->Write(writer, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_LED_WRITE_BLOCK);
    if ((rc = writer->WriteEndElement(C5XML_PAGE_PAGEBLOCK)) != 0)
      return DKSiteCode(rc, XPLR_LED_WRITE_BLOCKEND);
  }
  return 0;
}

// ---- Page block

CXPLPageBlock* CXPLPageBlockEditor::Block() const {
  return static_cast<CXPLPageBlock*>(GetTarget());
}

void* CXPLPageBlockEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKPageBlockEditor) return static_cast<IXEKPageBlockEditor*>(this);
  if (id == XEK_IID_IXEKBaseUnitEditor) return static_cast<IXEKBaseUnitEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

long CXPLPageBlockEditor::WriteBaseUnitAttributes(IEosXMLSAXWriter* writer) {
  if (!writer) return DKR_INVALIDARG;
  long id = Block()->GetID();
  const bool temporary = id < 0;
  if (temporary) {
    CXPLParserContext* context = Block()->GetParserContext();
    // A negative id is temporary and is written as the highest assigned id plus its absolute
    // value: with a maximum of 100, -3 becomes 100 - (-3) = 103. Different temporary ids thus stay
    // different and lie above the assigned ones. The block itself keeps -3 in memory.
    id = (context ? context->GetMaxUnitID() : 0) - id;
  }
  // The writer's own code is not passed on; the answer only tells whether a temporary or a regular
  // id failed to be written.
  if (WriteAttribute(writer, C5XML_ID, id) == 0) return 0;
  if (temporary) return XPLR_UED_WRITE_TEMPID;
  return XPLR_UED_WRITE_ID;
}

long CXPLPageBlockEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLPageBlock* block = Block();
  long rc = WriteBaseUnitAttributes(writer);
  if (rc != 0) return DKSiteCode(rc, XPLR_BED_WRITE_UNIT);
  // Version 0x100 gets the boundary in every case; later versions leave out an all-zero box.
  if ((version == 0x100 || !IsZeroBox(block->m_boundary)) &&
      (rc = WriteAttribute(writer, C5XML_PAGE_BOUNDARY, block->m_boundary)) != 0)
    return DKSiteCode(rc, XPLR_BED_WRITE_BOUNDARY);
  if (subset != 1) {
    const wchar_t* flag = nullptr;
    long site = 0;
    if (block->m_nFlag == 2) {
      flag = L"NotReflow";
      site = XPLR_BED_WRITE_NOTREFLOW;
    } else if (block->m_nFlag == 1) {
      flag = L"ReflowAsBlock";
      site = XPLR_BED_WRITE_REFLOWASBLOCK;
    }
    if (flag && (rc = WriteTextAttribute(writer, C5XML_PAGE_FLAG, flag)) != 0)
      return DKSiteCode(rc, site);
    // site is shared with the flag above. That is fine because the flag has been written and
    // checked by now, and LayoutName sets it anew along with the name.
    if (const wchar_t* name = LayoutName(block->m_nLayout, XPLR_BED_WRITE_CANVAS,
                                         XPLR_BED_WRITE_HORIZON, XPLR_BED_WRITE_WRAP, site)) {
      if ((rc = WriteTextAttribute(writer, C5XML_PAGE_LAYOUT, name)) != 0)
        return DKSiteCode(rc, site);
    }
    if (version >= 0x101 && block->m_pAnchorName && !block->m_pAnchorName->IsEmpty() &&
        (rc = WriteTextAttribute(writer, C5XML_ANCHORNAME, block->m_pAnchorName->GetBuffer())) !=
            0)
      return DKSiteCode(rc, XPLR_BED_WRITE_ANCHOR);
  }
  // A null list stands for a block without children, so its element ends after the attributes.
  if (!block->m_pUnits) return 0;
  for (CXPLBaseUnit* child : *block->m_pUnits) {
    if (!child) continue;
    if (child->GetUnitType() == XEK_UNIT_PAGEBLOCK) {
      auto* editor = EditorOf<CXPLPageBlockEditor>(child);
      if (!editor) return DKR_OUTOFMEMORY;
      if ((rc = writer->WriteStartElement(C5XML_PAGE_PAGEBLOCK)) != 0)
        return DKSiteCode(rc, XPLR_BED_WRITE_BLOCKSTART);
      if ((rc = editor->Write(writer, subset, version)) != 0)
        return DKSiteCode(rc, XPLR_BED_WRITE_BLOCK);
      if ((rc = writer->WriteEndElement(C5XML_PAGE_PAGEBLOCK)) != 0)
        return DKSiteCode(rc, XPLR_BED_WRITE_BLOCKEND);
    } else if (child->GetUnitType() == XEK_UNIT_GRAPHICREF) {
      auto* editor = EditorOf<IXPLGraphicRefContent>(child);
      if (!editor) return DKR_OUTOFMEMORY;
      // Asked before the start element is written, so a reference that this subset or version
      // cannot hold leaves no empty element behind.
      if (!editor->IsValidToWrite(subset, version)) continue;
      if ((rc = writer->WriteStartElement(C5XML_PAGE_PAGEOBJECT)) != 0)
        return DKSiteCode(rc, XPLR_BED_WRITE_REFSTART);
      if ((rc = editor->Write(writer, subset, version)) != 0)
        return DKSiteCode(rc, XPLR_BED_WRITE_REF);
      if ((rc = writer->WriteEndElement(C5XML_PAGE_PAGEOBJECT)) != 0)
        return DKSiteCode(rc, XPLR_BED_WRITE_REFEND);
    }
  }
  return 0;
}

long CXPLPageBlockEditor::SetBoundary(const __DK_BOX& box) {
  Block()->m_boundary = box;
  OnChange();
  return 0;
}

long CXPLPageBlockEditor::SetFlag(XEK_PAGEBLOCKFLAG_TYPE flag) {
  Block()->m_nFlag = flag;
  OnChange();
  return 0;
}

long CXPLPageBlockEditor::SetLayout(XEK_PAGEBLOCKLAYOUT_TYPE layout) {
  Block()->m_nLayout = layout;
  OnChange();
  return 0;
}

long CXPLPageBlockEditor::SetAnchorName(const wchar_t* name) {
  CXPLPageBlock* block = Block();
  if (!name || !*name) {
    block->m_pAnchorName.reset();
  } else {
    // The new text is made before the old one is replaced, so running out of memory leaves the
    // former anchor name in place.
    std::unique_ptr<CUnicodeString> text(new (std::nothrow) CUnicodeString(name));
    if (!text) return DKR_OUTOFMEMORY;
    block->m_pAnchorName = std::move(text);
  }
  OnChange();
  return 0;
}

// The child list is a raw pointer that stays null until the first child is needed. Calling this
// again keeps the existing list, so every insertion may start with it.
long CXPLPageBlockEditor::InitEmptyPageBlock() {
  CXPLPageBlock* block = Block();
  if (!block->m_pUnits) block->m_pUnits = new (std::nothrow) std::vector<CXPLBaseUnit*>();
  if (block->m_pUnits) return 0;
  return DKR_OUTOFMEMORY;
}

long CXPLPageBlockEditor::AddPageBlock(IXEKPageBlock*& out) {
  CXPLPageBlock* block = Block();
  // Nested blocks and references share one list, so the end position counts both kinds.
  return InsertPageBlock(block->m_pUnits ? static_cast<unsigned>(block->m_pUnits->size()) : 0,
                         out);
}

long CXPLPageBlockEditor::AddGraphicRef(IXEKGraphicRef*& out) {
  CXPLPageBlock* block = Block();
  return InsertGraphicRef(block->m_pUnits ? static_cast<unsigned>(block->m_pUnits->size()) : 0,
                          out);
}

long CXPLPageBlockEditor::InsertPageBlock(unsigned int index, IXEKPageBlock*& out) {
  out = nullptr;
  std::unique_ptr<CXPLPageBlock> child(new (std::nothrow) CXPLPageBlock());
  if (!child) return DKR_OUTOFMEMORY;
  // InternalInsertChild sets neither parent nor id, so both are given here, before the change
  // notice it sends.
  child->SetParent(Block());
  child->SetID(NewUnitID(Block()));
  long rc = InternalInsertChild(index, child.get());
  if (rc != 0) return DKSiteCode(rc, XPLR_BED_INSERTBLOCK);
  // The list holds a plain pointer and has taken the child over, so the local owner lets go. Had
  // the insertion failed, the early return above would have freed the block instead.
  out = child.release();
  return 0;
}

// Works like InsertPageBlock, with an id from the reference numbering. The block's boundary is
// left alone, unlike in AppendGraphicRef, which widens it to the reference it receives.
long CXPLPageBlockEditor::InsertGraphicRef(unsigned int index, IXEKGraphicRef*& out) {
  out = nullptr;
  std::unique_ptr<CXPLGraphicRef> ref(new (std::nothrow) CXPLGraphicRef());
  if (!ref) return DKR_OUTOFMEMORY;
  ref->SetParent(Block());
  ref->SetID(NewGraphicRefID(Block()));
  long rc = InternalInsertChild(index, ref.get());
  if (rc != 0) return DKSiteCode(rc, XPLR_BED_INSERTREF);
  out = ref.release();
  return 0;
}

// Puts the child into the list and nothing more: the parent is the caller's business, and so is
// freeing the child when the answer is not 0.
long CXPLPageBlockEditor::InternalInsertChild(unsigned int index, CXPLBaseUnit* child) {
  CXPLPageBlock* block = Block();
  if (InitEmptyPageBlock() != 0) return DKR_OUTOFMEMORY;
  index = std::min(index, static_cast<unsigned int>(block->m_pUnits->size()));
  block->m_pUnits->insert(block->m_pUnits->begin() + index, child);
  // The layer's index lists blocks, so a graphic reference coming in does not make it stale.
  if (IsPageBlock(child)) ClearHoldingLayerIndex(block);
  OnChange();
  return 0;
}

// With destroy false the child is merely taken out of the list, and whoever asked must own it from
// then on; MoveChild uses this after the child has found its new block.
long CXPLPageBlockEditor::RemoveChildByIndex(unsigned int index, bool destroy) {
  CXPLPageBlock* block = Block();
  if (!block->m_pUnits || index >= block->m_pUnits->size()) return DKR_INVALIDARG;
  CXPLBaseUnit* child = (*block->m_pUnits)[index];
  block->m_pUnits->erase(block->m_pUnits->begin() + index);
  // The index has to go before the delete below, because it may still point at this child.
  if (IsPageBlock(child)) ClearHoldingLayerIndex(block);
  if (destroy) delete child;
  OnChange();
  return 0;
}

long CXPLPageBlockEditor::MoveChild(unsigned int from, unsigned int to) {
  long rc = MoveVectorItem(Block()->m_pUnits, from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_BED_MOVECHILD);
  // The layer's id index is kept: the same blocks are still there, and a change of position among
  // them does not alter which id leads to which block.
  OnChange();
  return 0;
}

long CXPLPageBlockEditor::MoveChild(unsigned int index, IXEKPageBlock* sourceFace,
                                   unsigned int sourceIndex) {
  if (!sourceFace) return DKR_INVALIDARG;
  auto* source = static_cast<CXPLPageBlock*>(sourceFace);
  if (!Block()->IsOnSamePage(source)) return XPLR_BED_MOVE_OTHERPAGE;
  if (!source->m_pUnits || sourceIndex >= source->m_pUnits->size()) return DKR_INVALIDARG;
  auto* sourceEditor = EditorOf<CXPLPageBlockEditor>(source);
  if (!sourceEditor) return DKR_OUTOFMEMORY;
  CXPLBaseUnit* child = (*source->m_pUnits)[sourceIndex];
  // Moving within one block shifts the source index when the child lands before it.
  const bool sameBlock = source == Block();
  // The child enters its new place before it leaves the old one, so a failed insertion leaves it
  // where it was. In between it stands in two places, which makes the removal at the end
  // necessary.
  long rc = InternalInsertChild(index, child);
  if (rc != 0) return DKSiteCode(rc, XPLR_BED_MOVE_INSERT);
  // Repeats the clamp InternalInsertChild made; within one block the list has since grown by one,
  // hence the minus 1. Moving C to 0 in A, B, C gives C, A, B, C: landed is 0, so the old C now
  // sits at 3 instead of 2. Moving A to 3 gives A, B, C, A: landed 3 lies behind, and 0 is still
  // right.
  const unsigned int landed = std::min(index, static_cast<unsigned>(source->m_pUnits->size() - 1));
  if (sameBlock && landed <= sourceIndex) ++sourceIndex;
  child->SetParent(Block());
  // Taken out without being destroyed, since the child now belongs to this block's list.
  return sourceEditor->RemoveChildByIndex(sourceIndex, false);
}

void CXPLPageBlockEditor::WidenBoundary(CXPLGraphicRef* ref) {
  // The boundary grows to take in the reference's box and does not shrink again when a child is
  // removed. A reference without a box leaves it as it is.
  if (const __DK_BOX* box = ref->GetBoundary()) Block()->UpdateBoundaryByBox(*box);
}

// Takes over a reference made elsewhere: on 0 the list holds it and its parent is this block; on
// any other answer it was not added and stays with the caller.
long CXPLPageBlockEditor::AppendGraphicRef(CXPLGraphicRef* ref) {
  if (!ref) return DKR_INVALIDARG;
  CXPLPageBlock* block = Block();
  if (InitEmptyPageBlock() != 0) return DKR_OUTOFMEMORY;
  block->m_pUnits->push_back(ref);
  ref->SetParent(block);
  OnChange();
  WidenBoundary(ref);
  return 0;
}

long CXPLPageBlockEditor::InsertGraphicRef(CXPLGraphicRef* ref, CXPLGraphicRef* before) {
  if (!ref) return DKR_INVALIDARG;
  if (!before) return DKSiteCode(AppendGraphicRef(ref), XPLR_BED_INSREF_APPEND);
  CXPLPageBlock* block = Block();
  if (InitEmptyPageBlock() != 0) return DKR_OUTOFMEMORY;
  // Looks among the block's direct children, not inside nested blocks. When before is not there,
  // find answers the end and the insertion becomes an append.
  auto at = std::find(block->m_pUnits->begin(), block->m_pUnits->end(), before);
  block->m_pUnits->insert(at, ref);
  ref->SetParent(block);
  OnChange();
  WidenBoundary(ref);
  return 0;
}

// Searches depth first in list order and stops at the first match. 0 means the reference was found
// and taken out, DKR_FAILED that no block of this nest holds it.
long CXPLPageBlockEditor::RemoveGraphicRef(long id, bool destroy) {
  CXPLPageBlock* block = Block();
  if (!block->m_pUnits) return DKR_FAILED;
  for (size_t i = 0; i < block->m_pUnits->size(); ++i) {
    CXPLBaseUnit* child = (*block->m_pUnits)[i];
    if (!child) continue;
    if (child->GetUnitType() == XEK_UNIT_PAGEBLOCK) {
      auto* editor = EditorOf<CXPLPageBlockEditor>(child);
      if (editor && editor->RemoveGraphicRef(id, destroy) == 0) return 0;
    } else if (child->GetUnitType() == XEK_UNIT_GRAPHICREF && child->GetID() == id) {
      // The kind is tested along with the id, as a nested block may carry the same number.
      // Returning at once also matters because the removal has shifted the list the loop is
      // walking.
      return RemoveChildByIndex(static_cast<unsigned int>(i), destroy);
    }
  }
  return DKR_FAILED;
}

void CXPLPageBlockEditor::ClearChildList() {
  CXPLPageBlock* block = Block();
  if (!block->m_pUnits) return;
  ClearHoldingLayerIndex(block);
  // Nested blocks are emptied first so freeing them frees none of their references.
  for (CXPLBaseUnit* child : *block->m_pUnits) {
    if (!child || child->GetUnitType() != XEK_UNIT_PAGEBLOCK) continue;
    if (auto* editor = EditorOf<CXPLPageBlockEditor>(child)) editor->ClearChildList();
    // The nested block has just been emptied, so this frees the block alone. The references stay
    // alive without a list to hold them, and the caller has to know them already.
    delete child;
  }
  delete block->m_pUnits;
  // Back to null, the state of a block without children; a later insertion makes a new list
  // through InitEmptyPageBlock.
  block->m_pUnits = nullptr;
  OnChange();
}

long CXPLPageBlockEditor::Transform(const __DK_MATRIX& m) {
  CXPLPageBlock* block = Block();
  // The result is the upright box around the transformed one, so a rotation can enlarge it: a 10
  // by 10 box turned by 45 degrees becomes about 14.14 by 14.14. It is not rebuilt from the
  // children.
  block->m_boundary = TransformBox2Bounding(m, block->m_boundary);
  if (block->m_pUnits) {
    for (CXPLBaseUnit* child : *block->m_pUnits) {
      if (!child) continue;
      long rc = 0;
      if (child->GetUnitType() == XEK_UNIT_PAGEBLOCK) {
        if (auto* editor = EditorOf<CXPLPageBlockEditor>(child)) rc = editor->Transform(m);
      } else if (auto* editor = EditorOf<IXPLGraphicRefContent>(child)) {
        rc = editor->Transform(m);
      }
      // The first failing child ends the walk, before the change notice is sent.
      if (rc != 0) return rc;
    }
  }
  OnChange();
  return 0;
}

namespace {

// A nest deeper than the draw walk goes is copied no further: nothing below it shows.
std::unique_ptr<CXPLPageBlock> CopyBlock(const CXPLPageBlock* block, int depth) {
  std::unique_ptr<CXPLPageBlock> copy(new (std::nothrow) CXPLPageBlock());
  if (!copy) return nullptr;
  copy->CopyParserContext(block);
  // The old id is kept for now, so that DoChangeForMove can hand it to CollectID and have the pair
  // of old and new id on record.
  copy->SetID(block->GetID());
  copy->m_nLayout = block->m_nLayout;
  copy->m_nFlag = block->m_nFlag;
  copy->m_nInheritedDrawParam = block->m_nInheritedDrawParam;
  copy->m_boundary = block->m_boundary;
  if (block->m_pAnchorName) {
    copy->m_pAnchorName.reset(new (std::nothrow) CUnicodeString(*block->m_pAnchorName));
    if (!copy->m_pAnchorName) return nullptr;
  }
  if (!block->m_pUnits) return copy;
  copy->m_pUnits = new (std::nothrow) std::vector<CXPLBaseUnit*>();
  if (!copy->m_pUnits) return nullptr;
  // The outermost block has depth 0. A block at the limit is still copied with its own attributes,
  // but its child list stays empty.
  if (depth >= kXPLMaxBlockDepth) return copy;
  for (CXPLBaseUnit* child : *block->m_pUnits) {
    if (!child) continue;
    std::unique_ptr<CXPLBaseUnit> childCopy;
    if (child->GetUnitType() == XEK_UNIT_PAGEBLOCK) {
      childCopy = CopyBlock(static_cast<CXPLPageBlock*>(child), depth + 1);
    } else if (child->GetUnitType() == XEK_UNIT_GRAPHICREF) {
      auto* editor = EditorOf<CXPLGraphicRefEditor>(child);
      std::unique_ptr<CXPLGraphicRef> ref = editor ? editor->Clone() : nullptr;
      // The copy keeps the id so that its renumbering is recorded for what refers to it.
      if (ref) ref->SetID(child->GetID());
      childCopy = std::move(ref);
    } else {
      continue;  // no other kind is drawn or written
    }
    // One child that cannot be copied fails the whole nest, so a copy does not silently lack part
    // of its source.
    if (!childCopy) return nullptr;
    childCopy->SetParent(copy.get());
    try {
      // The pointer is added while childCopy still owns the child: if the list cannot grow, the
      // child is freed on return. Only after the push has worked does the list take over.
      copy->m_pUnits->push_back(childCopy.get());
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    childCopy.release();
  }
  return copy;
}

}  // namespace

std::unique_ptr<CXPLPageBlock> CXPLPageBlockEditor::Copy() const { return CopyBlock(Block(), 0); }

long CXPLPageBlockEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                          const __XPLPAGEMOVEVAR& var) {
  CXPLPageBlock* block = Block();
  // An inherited draw parameter is an id too and is mapped to the target's numbering; 0 stands for
  // none and must stay 0.
  if (block->m_nInheritedDrawParam != 0)
    block->m_nInheritedDrawParam = param.GetNewID(block->m_nInheritedDrawParam);
  if (block->m_pUnits) {
    // The children are renumbered before the block's own id changes, and a child that fails ends
    // the move with the block's id still the old one.
    for (CXPLBaseUnit* child : *block->m_pUnits) {
      CXPLEditorObject* editor = child ? child->GetEditorObj() : nullptr;
      if (!editor) continue;
      if (long rc = editor->DoChangeForMove(param, var)) return rc;
    }
  }
  // An id of 0 is no id: collected, it would turn every "none" of the copy into this block.
  if (block->GetID() > 0)
    block->SetID(param.CollectID(block->GetID()));
  else if (param.m_pTargetContext)
    block->SetID(param.m_pTargetContext->AssignUnitID());
  // The layer's id index is not touched here, although ids have changed; the layer's
  // DoChangeForMove drops it once all of its blocks are done.
  return CXPLEditorObject::DoChangeForMove(param, var);
}
