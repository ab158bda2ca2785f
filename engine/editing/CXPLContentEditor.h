// The editors of a content's tree: CXPLContentEditor (the layers of a page's, template
// page's, pattern cell's or composite unit's content), CXPLLayerEditor (a layer's page blocks)
// and CXPLPageBlockEditor (a block's children: nested blocks and graphic references). They
// place, move and remove the tree's items, transform it and write it back as the inside of a
// "Content" element.
//
// Ownership: a content owns its layers, a layer its blocks, a block its children. An item an
// editor makes is destroyed again when its insertion fails. A reference handed to an insert
// operation belongs to the tree only when the operation answers 0; on any other answer the
// caller still owns it (the page editor then destroys it). ClearPageBlocksOnly and
// ClearChildList detach the blocks' references without destroying them: the caller collected
// them before and owns them from then on.
//
// Caches: every change of a layer's block list clears its sorted-block index
// (CXPLLayer::ClearSortedBlocks); a change of a page's content clears the page's
// reference-id map (CXPLPage::ClearCachedGRefIDMap).
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/editing/IXEKBaseUnitEditor.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/storage/IEosContainer.h"

#include <memory>

class CXPLBaseUnit;
class CXPLContent;
class CXPLGraphicRef;
class CXPLLayer;
class CXPLPageBlock;
class IEosXMLSAXWriter;
class IXEKGraphicRef;
class IXEKLayer;
class IXEKPageBlock;

/// What a page block asks of the editor of a graphic reference it holds; an editor without it
/// cannot be written (8) and is left as it is by a transform.
class IXPLGraphicRefContent {
 public:
  virtual ~IXPLGraphicRefContent() = default;
  virtual bool IsValidToWrite(KTVF_SUBSET subset, KTVF_VERSION version) = 0;
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) = 0;
  virtual long Transform(const __DK_MATRIX& m) = 0;
};

class IXEKContentEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKContentEditor() = default;
  virtual long InsertLayer(unsigned int index, IXEKLayer*& out) = 0;
  virtual long AddLayer(IXEKLayer*& out) = 0;
  virtual long RemoveLayerByZOrder(unsigned int index) = 0;
  virtual long MoveLayer(unsigned int from, unsigned int to) = 0;
};

class IXEKLayerEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKLayerEditor() = default;
  virtual long SetLayerType(XEK_LAYER_TYPE kind) = 0;
  virtual long InsertPageBlock(unsigned int index, IXEKPageBlock*& out) = 0;
  virtual long AddPageBlock(IXEKPageBlock*& out) = 0;
  virtual long RemovePageBlockByIndex(unsigned int index) = 0;
  virtual long MovePageBlock(unsigned int from, unsigned int to) = 0;
};

class IXEKPageBlockEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPageBlockEditor() = default;
  virtual long SetBoundary(const __DK_BOX& box) = 0;
  virtual long SetFlag(XEK_PAGEBLOCKFLAG_TYPE flag) = 0;
  virtual long SetLayout(XEK_PAGEBLOCKLAYOUT_TYPE layout) = 0;
  virtual long SetAnchorName(const wchar_t* name) = 0;
  virtual long InsertPageBlock(unsigned int index, IXEKPageBlock*& out) = 0;
  virtual long InsertGraphicRef(unsigned int index, IXEKGraphicRef*& out) = 0;
  virtual long AddPageBlock(IXEKPageBlock*& out) = 0;
  virtual long AddGraphicRef(IXEKGraphicRef*& out) = 0;
  virtual long RemoveChildByIndex(unsigned int index) = 0;
  virtual long MoveChild(unsigned int from, unsigned int to) = 0;
  /// Moves the source block's child at sourceIndex to index here.
  virtual long MoveChild(unsigned int index, IXEKPageBlock* source, unsigned int sourceIndex) = 0;
};

class CXPLContentEditor : public CXPLEditorObject, public IXEKContentEditor {
 public:
  explicit CXPLContentEditor(CXPLObject* content) : CXPLEditorObject(content) {}
  using CXPLEditorObject::OnChange;

  /// A page's content first drops the page's reference-id map.
  void OnChange(XPL_MODIFY_TYPE kind) override;
  void OnChildChange(CXPLObject* child, XPL_MODIFY_TYPE kind) override;
  /// 109 this editor's interface, the rest the content's.
  void* QueryInterface(XEK_IID id) override;

  /// Without a layer list: the list with one body layer holding one empty page block.
  long InitEmptyContent();
  /// A body layer with the default layout at index (the end when past it).
  long InsertLayer(unsigned int index, IXEKLayer*& out) override;
  long AddLayer(IXEKLayer*& out) override;
  long RemoveLayerByZOrder(unsigned int index) override;
  long MoveLayer(unsigned int from, unsigned int to) override;

  long AppendGraphicRefToLayer(XEK_LAYER_TYPE kind, CXPLGraphicRef* ref);
  /// Into the first layer of the kind (a new one when none has it), before `before` when a
  /// block of that layer holds it.
  long InsertGraphicRefToLayer(XEK_LAYER_TYPE kind, CXPLGraphicRef* ref, CXPLGraphicRef* before);
  /// Into the block with the id of the layer at layerIndex; a layer index past the list adds
  /// a layer. 5 when the layer has no block with that id.
  long InsertGraphicRefToLayerPageBlock(unsigned int layerIndex, long blockID,
                                        CXPLGraphicRef* ref, CXPLGraphicRef* before);
  /// 0 also when no layer holds the id.
  long RemoveGraphicRef(long id, bool destroy);
  long Transform(const __DK_MATRIX& m);
  /// Copies of the source's layers, remapped through param and turned by m when given, join
  /// this content (combine 1: before its own layers, else after them, in their own order).
  /// The source and this content's own layers stay as they were; nothing is added when a
  /// copy cannot be made. 0 for a null or empty source.
  long Copy(CXPLContent* source, const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var,
            int combine, const __DK_MATRIX* m = nullptr);
  /// Every layer, then the content takes the target's context.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// The layers into the "Content" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// Write for the table cells' content-writer hook.
  static long WriteContent(CXPLContent* content, IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                           KTVF_VERSION version);

 private:
  CXPLContent* Content() const;
  void ClearPageCaches();
};

class CXPLLayerEditor : public CXPLEditorObject, public IXEKLayerEditor {
 public:
  explicit CXPLLayerEditor(CXPLObject* layer) : CXPLEditorObject(layer) {}
  using CXPLEditorObject::OnChange;

  /// 125 this editor's interface, the rest the layer's.
  void* QueryInterface(XEK_IID id) override;

  long SetLayerType(XEK_LAYER_TYPE kind) override;
  /// Without a block list: the list with one empty page block.
  long InitEmptyLayer();
  long InsertPageBlock(unsigned int index, IXEKPageBlock*& out) override;
  long AddPageBlock(IXEKPageBlock*& out) override;
  long RemovePageBlockByIndex(unsigned int index) override;
  long MovePageBlock(unsigned int from, unsigned int to) override;
  /// Destroys every block and drops the list; the blocks' references are detached.
  long ClearPageBlocksOnly();
  /// Before `before` in the block holding it, else appended to the last block; 5 when the
  /// layer has a block list without blocks.
  long InsertGraphicRef(CXPLGraphicRef* ref, CXPLGraphicRef* before);
  long RemoveGraphicRef(long id, bool destroy);
  long Transform(const __DK_MATRIX& m);
  /// A parentless copy of the layer with copies of its blocks (ids kept, for the copy's
  /// DoChangeForMove to remap); null when something cannot be copied.
  std::unique_ptr<CXPLLayer> Copy() const;
  /// The draw parameter id through the target's id table, then every block, then the base.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLLayer* Layer() const;
};

class CXPLPageBlockEditor : public CXPLEditorObject,
                            public IXEKPageBlockEditor,
                            public IXEKBaseUnitEditor {
 public:
  explicit CXPLPageBlockEditor(CXPLObject* block) : CXPLEditorObject(block) {}
  using CXPLEditorObject::OnChange;

  /// 130 this editor's interface, 102 the unit editor's, the rest the block's.
  void* QueryInterface(XEK_IID id) override;

  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// "ID", a temporary id written above the context's maximum unit id.
  long WriteBaseUnitAttributes(IEosXMLSAXWriter* writer);

  long SetBoundary(const __DK_BOX& box) override;
  long SetFlag(XEK_PAGEBLOCKFLAG_TYPE flag) override;
  long SetLayout(XEK_PAGEBLOCKLAYOUT_TYPE layout) override;
  /// Null or empty removes the name.
  long SetAnchorName(const wchar_t* name) override;
  long InitEmptyPageBlock();
  long InsertPageBlock(unsigned int index, IXEKPageBlock*& out) override;
  long InsertGraphicRef(unsigned int index, IXEKGraphicRef*& out) override;
  long AddPageBlock(IXEKPageBlock*& out) override;
  long AddGraphicRef(IXEKGraphicRef*& out) override;
  long RemoveChildByIndex(unsigned int index) override { return RemoveChildByIndex(index, true); }
  /// destroy false hands the child to the caller.
  long RemoveChildByIndex(unsigned int index, bool destroy);
  long MoveChild(unsigned int from, unsigned int to) override;
  long MoveChild(unsigned int index, IXEKPageBlock* source, unsigned int sourceIndex) override;

  long AppendGraphicRef(CXPLGraphicRef* ref);
  /// Before `before` when it is a child, else appended.
  long InsertGraphicRef(CXPLGraphicRef* ref, CXPLGraphicRef* before);
  /// Depth first; 1 when no reference has the id.
  long RemoveGraphicRef(long id, bool destroy);
  /// Nested blocks are emptied and destroyed, references detached; the list is dropped.
  void ClearChildList();
  long Transform(const __DK_MATRIX& m);
  /// A parentless copy of the block: nested blocks copied, references cloned (sharing their
  /// units until remapped), ids kept; null when something cannot be copied.
  std::unique_ptr<CXPLPageBlock> Copy() const;
  /// The block's id collected into the target, its handed-down draw parameter id remapped,
  /// then every child, then the base.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

 private:
  CXPLPageBlock* Block() const;
  long InternalInsertChild(unsigned int index, CXPLBaseUnit* child);
  void WidenBoundary(CXPLGraphicRef* ref);
};
