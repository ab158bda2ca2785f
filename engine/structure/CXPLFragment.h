// Fragments of a paragraph and what they hold: pieces with the units they refer to,
// markers and ruby groups.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

/// The units a piece refers to, and the block they sit in.
struct XPL_PIECEREFOBJ {
  long m_nStyle = 0;
  std::vector<long> m_refIDs;
  long m_nBlockID = 0;
};

/// A list of references to units.
class CXPLReferenceObjList : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_REFERENCEOBJLIST; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKReferenceObjList,
                        XEK_IID_IXEKReferenceObjListEditor)

  std::vector<std::unique_ptr<XPL_PIECEREFOBJ>> m_pRefs;
};

/// Horizontal text inside vertical lines.
struct XPL_PIECEHORZINVERT {
  bool m_bInvert = false;
};

/// Lines combined into one.
struct XPL_PIECECOMBINELINES {
  unsigned int m_nLines = 0;
};

/// A piece's wrapping and its vertical-text settings.
struct XPL_PIECEADVATTR {
  int m_nFlags = 0;
  int m_nAscent = 0;
  XEK_PIECEWRAP_TYPE m_nWrap = 0;
  std::unique_ptr<XPL_PIECEHORZINVERT> m_pHorzInvert;
  std::unique_ptr<XPL_PIECECOMBINELINES> m_pCombineLines;
};

/// The page blocks a piece refers to, by id.
struct XPL_PIECEREFBLOCKLIST {
  std::vector<long> m_blockIDs;
};

/// What the parts of a fragment are.
class CXPLFragmentComponent : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FRAGMENTCOMPONENT; }
  void* QueryInterface(XEK_IID id) override {
    return id == XEK_IID_IXEKFragmentComponent ? static_cast<CXPLObject*>(this)
                                               : CXPLObject::QueryInterface(id);
  }
};

/// A piece of a fragment: units placed in the flow.
class CXPLPiece : public CXPLFragmentComponent {
 public:
  XPL_ANSWER_INTERFACES(CXPLFragmentComponent, XEK_IID_IXEKPiece, XEK_IID_IXEKPieceEditor)
  long PostParse() { return DKR_OK; }

  XEK_PIECE_TYPE m_nType = 0;
  XEK_PIECEALIGN_TYPE m_nAlign = 0;
  bool m_bInline = false;
  bool m_bVisible = true;
  long m_nStyle = 0;
  long m_nAlternative = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  XPL_PIECEREFBLOCKLIST m_blocks;
  std::unique_ptr<CUnicodeString> m_pAlternativeText;
  std::unique_ptr<CXPLReferenceObjList> m_pRefs;
  std::unique_ptr<XPL_PIECEADVATTR> m_pAdvAttr;
};

/// A marker in a fragment.
class CXPLMarker : public CXPLFragmentComponent {
 public:
  XPL_ANSWER_INTERFACES(CXPLFragmentComponent, XEK_IID_IXEKMarker, XEK_IID_IXEKMarkerEditor)
  long PostParse() { return DKR_OK; }

  XEK_MARKER_TYPE m_nType = 0;
  int m_nLevel = 0;
};

/// A ruby: base text and its guide text.
class XPL_RUBY : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_RUBY; }

  CXPLReferenceObjList m_base;
  CXPLReferenceObjList m_guideText;
};

/// Rubies set together.
class CXPLRubyGroup : public CXPLFragmentComponent {
 public:
  XPL_ANSWER_INTERFACES(CXPLFragmentComponent, XEK_IID_IXEKRubyGroup, XEK_IID_IXEKRubyGroupEditor)

  XEK_RUBYGROUP_POSITION m_nPosition = 0;
  XEK_RUBYGROUP_ALIGN m_nAlign = 0;
  std::vector<std::unique_ptr<XPL_RUBY>> m_pRubies;
};

/// A fragment of a paragraph.
class CXPLFragment : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FRAGMENT; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKFragment, XEK_IID_IXEKFragmentEditor)

  long m_nStyle = 0;
  long m_nPageID = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  // Pieces, markers and ruby groups in document order.
  std::vector<std::unique_ptr<CXPLFragmentComponent>> m_pComponents;
};
