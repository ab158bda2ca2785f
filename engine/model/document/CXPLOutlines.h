// The outline tree of a document: entries with a title, a colour and style, actions and
// child entries in document order. Clients read it through the root's IXEKOutlineElem.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLInteractiveHooks.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

class IXEKActions;

enum : long { XPL_LOG_OUTLINENOTITLE = 1250 };

/// One entry as a client reads it (id 51).
class IXEKOutlineElem {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKOutlineElem() = default;
  /// Null when the title is empty.
  virtual const wchar_t* GetTitle() const = 0;
  virtual bool GetExpand() const = 0;
  virtual unsigned char GetTextStyle() const = 0;
  /// The text colour as ARGB: DKColor2ARGB's result.
  virtual long GetTextColor(__DK_ARGBCOLOR& color) const = 0;
  /// Null without actions.
  virtual IXEKActions* GetActions() = 0;
  virtual unsigned GetChildCount() const = 0;
  /// Null for an index not below the count.
  virtual IXEKOutlineElem* GetChildByIndex(unsigned index) const = 0;
};

/// The outline root (id 50); its tree is read through its IXEKOutlineElem.
class IXEKOutlines {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKOutlines() = default;
};

class CXPLOutlineElem : public CXPLObject, public IXEKOutlineElem {
 public:
  CXPLOutlineElem();
  ~CXPLOutlineElem() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_OUTLINEELEM; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// 0 the entry, 51 its IXEKOutlineElem, 129 its editor's interface; nothing else.
  void* QueryInterface(XEK_IID id) override;
  /// Post-parse hook: an entry without a title is refused (XPL_LOG_OUTLINENOTITLE), so it and
  /// its children are dropped; turns the parsed colour and style text into the entry's colour
  /// and style and frees them. A style keeps the low 8 bits of its hexadecimal value (read up
  /// to the first other character); an empty one leaves 0.
  long PostParse();

  const wchar_t* GetTitle() const override { return m_strTitle.GetBufferOrNull(); }
  bool GetExpand() const override { return m_bExpanded; }
  unsigned char GetTextStyle() const override { return m_nTextStyle; }
  long GetTextColor(__DK_ARGBCOLOR& color) const override;
  /// The actions' interface, through the interactive layer that makes them.
  IXEKActions* GetActions() override;
  unsigned GetChildCount() const override { return static_cast<unsigned>(m_pChildren.size()); }
  /// Null past the last child.
  CXPLOutlineElem* GetChildByIndex(unsigned i) const override {
    return i < GetChildCount() ? m_pChildren[i].get() : nullptr;
  }
  /// The actions themselves (borrowed), for the engine's own users.
  CXPLActions* GetXPLActions() const { return m_pActions.get(); }

  CUnicodeString m_strTitle;
  std::unique_ptr<__DK_COLORDATA> m_pColorData;  // "TextColor", only while parsing
  __DK_COLOR m_textColor;
  unsigned char m_nTextStyle = 0;
  std::unique_ptr<CXPLActions, XPLActionsDeleter> m_pActions;
  bool m_bExpanded = true;
  std::vector<std::unique_ptr<CXPLOutlineElem>> m_pChildren;
  std::unique_ptr<CUnicodeString> m_pStyleText;  // "TextStyle", while parsing
};

/// The outline root: its children are the top-level entries.
class CXPLOutlines : public CXPLOutlineElem, public IXEKOutlines {
 public:
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// 50 its IXEKOutlines, 128 its editor's interface; the rest as an entry.
  void* QueryInterface(XEK_IID id) override;
};
