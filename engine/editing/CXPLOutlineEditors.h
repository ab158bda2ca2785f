// The outline editors: an entry's title, flags, colour, actions and children, moves of
// children between entries, the "OutlineElem" XML, and the go-to upkeep of the whole tree.
// The root is an entry whose children are the top entries; only they are written.
#pragma once
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserTrees.h"

class CXPLActions;
class CXPLOutlineElem;
class CXPLOutlines;
class IEosXMLSAXWriter;

// The outline editors (module 2093).
enum : long {
  XPLR_OED_MOVECHILD = 20930126,
  XPLR_OED_MOVEFROM_INSERT = 20930141,
  XPLR_OED_REFRESH_ACTIONS = 20930151,
  XPLR_OED_REFRESH_CHILD = 20930159,
  XPLR_OED_REMOVE_ACTIONS = 20930169,
  XPLR_OED_REMOVE_CHILD = 20930177,
  XPLR_OED_TITLE = 20930190,
  XPLR_OED_EXPANDED = 20930197,
  XPLR_OED_COLOR_START = 20930201,
  XPLR_OED_COLOR_VALUE = 20930205,
  XPLR_OED_COLOR_END = 20930207,
  XPLR_OED_STYLE = 20930209,
  XPLR_OED_ACTIONS_START = 20930215,
  XPLR_OED_ACTIONS_WRITE = 20930216,
  XPLR_OED_ACTIONS_END = 20930217,
  XPLR_OED_CHILD_START = 20930228,
  XPLR_OED_CHILD_WRITE = 20930229,
  XPLR_OED_CHILD_END = 20930230,
  XPLR_OED_ROOT_REFRESH = 20930255,
  XPLR_OED_ROOT_REMOVE = 20930270,
  XPLR_OED_ROOT_START = 20930296,
  XPLR_OED_ROOT_WRITE = 20930297,
  XPLR_OED_ROOT_END = 20930298,
};

/// An entry without a title cannot be written (the reader drops such entries).
enum : long { XPLR_OED_NOTITLE = 1250 };

class IXEKOutlineElemEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKOutlineElemEditor() = default;
  virtual void SetTitle(const wchar_t* title) = 0;
  virtual void SetExpanded(bool expanded) = 0;
  virtual void SetTextColor(const __DK_RGBCOLOR& color) = 0;
  virtual void SetTextStyle(unsigned char style) = 0;
  virtual CXPLActions* CreateActions() = 0;
  virtual long RemoveActions() = 0;
  virtual long InsertChild(unsigned index, CXPLOutlineElem*& out) = 0;
  virtual long AddChild(CXPLOutlineElem*& out) = 0;
  virtual long RemoveChildByIndex(unsigned index) = 0;
  virtual long RemoveAllChildren() = 0;
  virtual long MoveChild(unsigned from, unsigned to) = 0;
  virtual long MoveChild(unsigned to, CXPLOutlineElem* source, unsigned from) = 0;
};

class CXPLOutlineElemEditor : public CXPLEditorObject, public IXEKOutlineElemEditor {
 public:
  explicit CXPLOutlineElemEditor(CXPLObject* elem) : CXPLEditorObject(elem) {}
  using CXPLEditorObject::OnChange;

  /// 129 this interface, 51 the entry (null without one), the rest as the entry answers.
  void* QueryInterface(XEK_IID id) override;
  void SetTitle(const wchar_t* title) override;
  void SetExpanded(bool expanded) override;
  void SetTextColor(const __DK_RGBCOLOR& color) override;
  void SetTextStyle(unsigned char style) override;
  /// The entry's actions, made empty on first call; null without memory.
  CXPLActions* CreateActions() override;
  long RemoveActions() override;
  /// A new empty entry before child index (appended past the end): 0 or 8.
  long InsertChild(unsigned index, CXPLOutlineElem*& out) override;
  long AddChild(CXPLOutlineElem*& out) override;
  long RemoveChildByIndex(unsigned index) override { return RemoveChildByIndex(index, true); }
  /// Drops the child list; 0 without notice when there was none.
  long RemoveAllChildren() override;
  /// Within this entry: 0, XPLR_OED_MOVECHILD without children, 5 for a bad or equal index.
  long MoveChild(unsigned from, unsigned to) override;
  /// Child from of source becomes this entry's child at to: 0, 5 for no such child (or source
  /// being this entry: moves inside one entry go through the two-index form), 8 for a source
  /// without editor.
  long MoveChild(unsigned to, CXPLOutlineElem* source, unsigned from) override;
  /// Go-tos of the entry and its descendants follow a page shift.
  virtual long RefreshGotoActions(unsigned first, int delta);

  /// Takes ownership of entry; an index past the end appends. 5 for null.
  long InternalInsertChild(unsigned index, CXPLOutlineElem* entry);
  /// 5 without such a child; destroy false hands the child to the caller.
  long RemoveChildByIndex(unsigned index, bool destroy);
  long RemoveGotoActions(unsigned first, unsigned end);
  /// The open "OutlineElem" element's inside: 0, 5, XPLR_OED_NOTITLE, or a site code.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 protected:
  CXPLOutlineElem* Elem() const;
};

/// The root's own face: the entries are edited through IXEKOutlineElemEditor (129).
class IXEKOutlinesEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKOutlinesEditor() = default;
};

class CXPLOutlinesEditor : public CXPLOutlineElemEditor, public IXEKOutlinesEditor {
 public:
  using CXPLOutlineElemEditor::CXPLOutlineElemEditor;
  /// 50 the root, 128 this interface, 129 the entry editor's, 51 the root as an entry.
  void* QueryInterface(XEK_IID id) override;
  /// The top entries only: the root has no actions of its own.
  long RefreshGotoActions(unsigned first, int delta) override;
  long RemoveGotoActions(unsigned first, unsigned end);
  /// Whether there is a top entry (the document then writes "Outlines").
  bool IsNotEmpty(KTVF_SUBSET subset, KTVF_VERSION version) const;
  /// The open "Outlines" element's inside: one "OutlineElem" per top entry.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
};

/// The start hook's maker: the root and its entries share one object type.
CXPLEditorObject* XPLMakeOutlineEditor(CXPLObject* target);
