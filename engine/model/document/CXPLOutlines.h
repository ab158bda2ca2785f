// The outline tree of a document: entries with a title, a colour and style, actions and
// child entries in document order.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"

#include <vector>

class CXPLActions;

class CXPLOutlineElem : public CXPLObject {
 public:
  CXPLOutlineElem();
  ~CXPLOutlineElem() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_OUTLINEELEM; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKOutlineElem, XEK_IID_IXEKOutlineElemEditor)
  /// Post-parse hook: turns the parsed colour and style text into the entry's colour and
  /// style and frees them. A style that is not hexadecimal up to 0xFF is refused (1).
  long PostParse();

  CUnicodeString m_strTitle;
  __DK_COLORDATA* m_pColorData = nullptr;  // owned; "TextColor", only while parsing
  __DK_COLOR m_textColor;
  unsigned char m_nTextStyle = 0;
  CXPLActions* m_pActions = nullptr;  // owned
  bool m_bExpanded = true;
  std::vector<CXPLOutlineElem*>* m_pChildren = nullptr;  // owned with its entries
  CUnicodeString* m_pStyleText = nullptr;                // owned; "TextStyle", while parsing
};

/// The outline root: its children are the top-level entries.
class CXPLOutlines : public CXPLOutlineElem {
 public:
  XPL_ANSWER_INTERFACES(CXPLOutlineElem, XEK_IID_IXEKOutlines, XEK_IID_IXEKOutlinesEditor)
};
