// CXPLPieceStyleEditor: the editor of a piece style of the style table. It sets the name and
// the type (the style's display copy follows both), marks the style changed for the read
// class's formatting setters, and writes one "PieceStyle" element with every value equal to
// its default left out.
#pragma once
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/model/base/XPLModelTypes.h"

class CXPLPieceStyle;

// Site codes of the piece style writer (module 2117).
enum : long {
  XPLR_PSED_XML_ID = 21170082,
  XPLR_PSED_XML_NAME = 21170086,
  XPLR_PSED_XML_BASE = 21170142,
  XPLR_PSED_XML_TEXT_START = 21170147,
  XPLR_PSED_XML_COLOR = 21170153,
  XPLR_PSED_XML_ALIGN_RIGHT = 21170160,
  XPLR_PSED_XML_ALIGN_CENTER = 21170164,
  XPLR_PSED_XML_ALIGN_JUSTIFY = 21170168,
  XPLR_PSED_XML_INDENT = 21170181,
  XPLR_PSED_XML_LINEGAP = 21170184,
  XPLR_PSED_XML_PARASPACING = 21170187,
  XPLR_PSED_XML_TEXT_END = 21170189,
  XPLR_PSED_XML_FONT_START = 21170206,
  XPLR_PSED_XML_FONT_NAME = 21170209,
  XPLR_PSED_XML_FONT_SIZE = 21170211,
  XPLR_PSED_XML_FONT_ENCODING_OLD = 21170217,
  XPLR_PSED_XML_FONT_ENCODING = 21170222,
  XPLR_PSED_XML_FONT_STYLE = 21170231,
  XPLR_PSED_XML_FONT_WEIGHT = 21170243,
  XPLR_PSED_XML_FONT_END = 21170249,
  XPLR_PSED_XML_BG_START = 21170256,
  XPLR_PSED_XML_BGCOLOR = 21170261,
  XPLR_PSED_XML_BGIMAGE = 21170268,
  XPLR_PSED_XML_BG_END = 21170271,
  XPLR_PSED_XML_MARGIN_START = 21170277,
  XPLR_PSED_XML_MARGIN_LEFT = 21170281,
  XPLR_PSED_XML_MARGIN_RIGHT = 21170285,
  XPLR_PSED_XML_MARGIN_TOP = 21170289,
  XPLR_PSED_XML_MARGIN_BOTTOM = 21170293,
  XPLR_PSED_XML_MARGIN_END = 21170295,
};

class IXEKPieceStyleEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPieceStyleEditor() = default;
  /// Null or empty removes the name.
  virtual long SetName(const wchar_t* name) = 0;
  virtual long SetType(XEK_PIECE_TYPE type) = 0;
};

class CXPLPieceStyleEditor : public CXPLBaseUnitEditor, public IXEKPieceStyleEditor {
 public:
  explicit CXPLPieceStyleEditor(CXPLObject* style) : CXPLBaseUnitEditor(style) {}
  using CXPLEditorObject::OnChange;

  /// 136 this editor, 58 the style's IXEKPieceStyle, 102 the unit editor; the rest as the
  /// unit editor answers them.
  void* QueryInterface(XEK_IID id) override;
  long SetName(const wchar_t* name) override;
  long SetType(XEK_PIECE_TYPE type) override;
  /// The style's formatting changed: a notice, unless the style is a display copy.
  void SetModified();
  /// The attributes and children of the "PieceStyle" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLPieceStyle* Style() const;
  /// The display copy's editor when the style has a copy; null otherwise.
  CXPLPieceStyleEditor* DisplayEditor() const;
};
