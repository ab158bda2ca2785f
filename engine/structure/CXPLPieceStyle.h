// Piece styles and the style table of the flow structure.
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
