// The outline tree of a document: entries with a title, a colour and style, actions and
// child entries in document order.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLInteractiveHooks.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>


enum : long { XPL_LOG_OUTLINENOTITLE = 1250 };

class CXPLOutlineElem : public CXPLObject {
 public:
  CXPLOutlineElem();
  ~CXPLOutlineElem() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_OUTLINEELEM; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKOutlineElem, XEK_IID_IXEKOutlineElemEditor)
  /// Post-parse hook: an entry without a title is refused (XPL_LOG_OUTLINENOTITLE), so it and
  /// its children are dropped; turns the parsed colour and style text into the entry's colour
  /// and style and frees them. A style that is not hexadecimal up to 0xFF is refused
  /// (DKR_FAILED).
  long PostParse();

  const wchar_t* GetTitle() const { return m_strTitle.GetBufferOrNull(); }
  bool GetExpand() const { return m_bExpanded; }
  unsigned char GetTextStyle() const { return m_nTextStyle; }
  unsigned GetChildCount() const { return static_cast<unsigned>(m_pChildren.size()); }
  /// Null past the last child.
  CXPLOutlineElem* GetChildByIndex(unsigned i) const {
    return i < GetChildCount() ? m_pChildren[i].get() : nullptr;
  }
  CXPLActions* GetActions() const { return m_pActions.get(); }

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
class CXPLOutlines : public CXPLOutlineElem {
 public:
  XPL_ANSWER_INTERFACES(CXPLOutlineElem, XEK_IID_IXEKOutlines, XEK_IID_IXEKOutlinesEditor)
};
