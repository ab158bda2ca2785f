// The flow structure as its parts give it: stories, sections, paragraphs, fragments and their
// pieces, markers and rubies, and the piece styles they use.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLModelTypes.h"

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
  CXPLPieceStyle() = default;
  ~CXPLPieceStyle() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PIECESTYLE; }
  void* QueryInterface(XEK_IID id) override;
  long PostParse() { return 0; }

  long m_nParent = 0;
  XEK_PIECE_TYPE m_nPieceType = 0;
  CUnicodeString* m_pName = nullptr;                       // owned
  __XPL_PIECESTYLEMARGIN* m_pMargin = nullptr;             // owned
  __XPL_PIECESTYLEBACKGROUND* m_pBackground = nullptr;     // owned
  __XPL_PIECESTYLETEXT* m_pText = nullptr;                 // owned
  std::vector<__XPL_PIECESTYLEFONT*>* m_pFonts = nullptr;  // owned with its items
};

/// The piece styles of a structure.
class CXPLStyleTable : public CXPLObject {
 public:
  CXPLStyleTable() = default;
  ~CXPLStyleTable() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STYLETABLE; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKStyleTable, XEK_IID_IXEKStyleTableEditor)

  std::vector<CXPLPieceStyle*>* m_pStyles = nullptr;  // owned with its items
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
  CXPLReferenceObjList() = default;
  ~CXPLReferenceObjList() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_REFERENCEOBJLIST; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKReferenceObjList,
                        XEK_IID_IXEKReferenceObjListEditor)

  std::vector<XPL_PIECEREFOBJ*>* m_pRefs = nullptr;  // owned with its items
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
  XPL_PIECEADVATTR() = default;
  ~XPL_PIECEADVATTR();
  XPL_PIECEADVATTR(const XPL_PIECEADVATTR&) = delete;
  XPL_PIECEADVATTR& operator=(const XPL_PIECEADVATTR&) = delete;

  int m_nFlags = 0;
  int m_nAscent = 0;
  XEK_PIECEWRAP_TYPE m_nWrap = 0;
  XPL_PIECEHORZINVERT* m_pHorzInvert = nullptr;      // owned
  XPL_PIECECOMBINELINES* m_pCombineLines = nullptr;  // owned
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
  CXPLPiece() = default;
  ~CXPLPiece() override;
  XPL_ANSWER_INTERFACES(CXPLFragmentComponent, XEK_IID_IXEKPiece, XEK_IID_IXEKPieceEditor)
  long PostParse() { return 0; }

  XEK_PIECE_TYPE m_nType = 0;
  XEK_PIECEALIGN_TYPE m_nAlign = 0;
  bool m_bInline = false;
  bool m_bVisible = true;
  long m_nStyle = 0;
  long m_nAlternative = 0;
  CUnicodeString* m_pName = nullptr;             // owned
  XPL_PIECEREFBLOCKLIST m_blocks;
  CUnicodeString* m_pAlternativeText = nullptr;  // owned
  CXPLReferenceObjList* m_pRefs = nullptr;       // owned
  XPL_PIECEADVATTR* m_pAdvAttr = nullptr;        // owned
};

/// A marker in a fragment.
class CXPLMarker : public CXPLFragmentComponent {
 public:
  XPL_ANSWER_INTERFACES(CXPLFragmentComponent, XEK_IID_IXEKMarker, XEK_IID_IXEKMarkerEditor)
  long PostParse() { return 0; }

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
  CXPLRubyGroup() = default;
  ~CXPLRubyGroup() override;
  XPL_ANSWER_INTERFACES(CXPLFragmentComponent, XEK_IID_IXEKRubyGroup, XEK_IID_IXEKRubyGroupEditor)

  XEK_RUBYGROUP_POSITION m_nPosition = 0;
  XEK_RUBYGROUP_ALIGN m_nAlign = 0;
  std::vector<XPL_RUBY*>* m_pRubies = nullptr;  // owned with its items
};

/// A fragment of a paragraph.
class CXPLFragment : public CXPLObject {
 public:
  CXPLFragment() = default;
  ~CXPLFragment() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FRAGMENT; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKFragment, XEK_IID_IXEKFragmentEditor)

  long m_nStyle = 0;
  long m_nPageID = 0;
  CUnicodeString* m_pName = nullptr;  // owned
  // Owned with its items; pieces, markers and ruby groups in document order
  std::vector<CXPLFragmentComponent*>* m_pComponents = nullptr;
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
  CXPLParagraph() = default;
  ~CXPLParagraph() override;
  XPL_ANSWER_INTERFACES(CXPLSectionComponent, XEK_IID_IXEKParagraph, XEK_IID_IXEKParagraphEditor)
  long PostParse() { return 0; }

  long m_nStyle = 0;
  CUnicodeString* m_pName = nullptr;                   // owned
  std::vector<CXPLFragment*>* m_pFragments = nullptr;  // owned with its items
};

/// A section of a story: paragraphs and nested sections.
class CXPLSection : public CXPLSectionComponent {
 public:
  CXPLSection() = default;
  ~CXPLSection() override;
  XPL_ANSWER_INTERFACES(CXPLSectionComponent, XEK_IID_IXEKSection, XEK_IID_IXEKSectionEditor)

  XEK_SECTION_TYPE m_nType = 0;
  CUnicodeString m_strTitle;
  // Owned with its items; document order
  std::vector<CXPLSectionComponent*>* m_pComponents = nullptr;
};

/// A story of the flow structure.
class CXPLStory : public CXPLObject {
 public:
  CXPLStory() = default;
  ~CXPLStory() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STORY; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKStory, XEK_IID_IXEKStoryEditor)

  CUnicodeString m_strName;
  std::vector<CXPLSection*>* m_pSections = nullptr;  // owned with its items
};

/// The flow structure of a document as its part gives it. Reading it in the background and
/// building it from the pages come with the structure layer.
class CXPLStructureRoot : public CXPLObject {
 public:
  CXPLStructureRoot() = default;
  ~CXPLStructureRoot() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STRUCTUREROOT; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKStructureRoot, XEK_IID_IXEKStructureRootEditor)

  CUnicodeString m_strStyleTableLoc;
  std::vector<CXPLStory*>* m_pStories = nullptr;  // owned with its items
};
