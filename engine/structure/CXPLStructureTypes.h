// The flow structure as its parts give it: stories, sections, paragraphs, fragments and their
// pieces, markers and rubies, and the piece styles they use.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

/// The margins of a piece style.
struct __XPL_PIECESTYLEMARGIN {
  double m_dLeft = 0;
  double m_dRight = 0;
  double m_dTop = 0;
  double m_dBottom = 0;
};

/// The background of a piece style: a colour or an image file.
struct __XPL_PIECESTYLEBACKGROUND {
  __DK_COLOR m_color;
  CXPLContainerFile m_image;
};

/// A font of a piece style.
struct __XPL_PIECESTYLEFONT {
  CUnicodeString m_strFamily;  // "Name"
  CUnicodeString m_strEncoding;
  double m_dSize = 0;
  XEK_PIECESTYLE_FONTWEIGHT m_nWeight = 0;
  XEK_PIECESTYLE_FONTSTYLE m_nStyle = 0;
};

/// The text settings of a piece style.
struct __XPL_PIECESTYLETEXT {
  double m_dIndent = 0;
  double m_dLineGap = 0;
  double m_dParaSpacing = 0;
  XEK_PIECESTYLE_TEXTALIGN m_nAlign = 0;
  __DK_COLOR m_color;
};

/// A style that pieces of the flow structure refer to.
class CXPLPieceStyle : public CXPLBaseUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PIECESTYLE; }
  void* QueryInterface(XEK_IID id) override;
  long PostParse() { return DKR_OK; }

  long m_nParent = 0;
  XEK_PIECE_TYPE m_nPieceType = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  std::unique_ptr<__XPL_PIECESTYLEMARGIN> m_pMargin;
  std::unique_ptr<__XPL_PIECESTYLEBACKGROUND> m_pBackground;
  std::unique_ptr<__XPL_PIECESTYLETEXT> m_pText;
  std::vector<std::unique_ptr<__XPL_PIECESTYLEFONT>> m_pFonts;
};

/// The piece styles of a structure.
class CXPLStyleTable : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STYLETABLE; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKStyleTable, XEK_IID_IXEKStyleTableEditor)

  std::vector<std::unique_ptr<CXPLPieceStyle>> m_pStyles;
};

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

/// What the parts of a section are.
class CXPLSectionComponent : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_SECTIONCOMPONENT; }
  void* QueryInterface(XEK_IID id) override {
    return id == XEK_IID_IXEKSectionComponent ? static_cast<CXPLObject*>(this)
                                              : CXPLObject::QueryInterface(id);
  }
};

/// A paragraph of a section.
class CXPLParagraph : public CXPLSectionComponent {
 public:
  XPL_ANSWER_INTERFACES(CXPLSectionComponent, XEK_IID_IXEKParagraph, XEK_IID_IXEKParagraphEditor)
  long PostParse() { return DKR_OK; }

  long m_nStyle = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  std::vector<std::unique_ptr<CXPLFragment>> m_pFragments;
};

/// A section of a story: paragraphs and nested sections.
class CXPLSection : public CXPLSectionComponent {
 public:
  XPL_ANSWER_INTERFACES(CXPLSectionComponent, XEK_IID_IXEKSection, XEK_IID_IXEKSectionEditor)

  XEK_SECTION_TYPE m_nType = 0;
  CUnicodeString m_strTitle;
  std::vector<std::unique_ptr<CXPLSectionComponent>> m_pComponents;  // document order
};

/// A story of the flow structure.
class CXPLStory : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STORY; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKStory, XEK_IID_IXEKStoryEditor)

  CUnicodeString m_strName;
  std::vector<std::unique_ptr<CXPLSection>> m_pSections;
};

/// The flow structure of a document as its part gives it. Reading it in the background and
/// building it from the pages come with the structure layer.
class CXPLStructureRoot : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STRUCTUREROOT; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKStructureRoot, XEK_IID_IXEKStructureRootEditor)

  CUnicodeString m_strStyleTableLoc;
  std::vector<std::unique_ptr<CXPLStory>> m_pStories;
};
