// The enumerated value types of the document model's members, stored as plain ints (the value
// writers' keyword tables give their values), and the colour record with its optional value.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKColor.h"

#include <memory>

// Page content.
typedef int DK_READ_DIRECT;  // 0, 90, 180 or 270 degrees
typedef int DK_LINECAP_TYPE;
typedef int DK_LINEJOIN_TYPE;
typedef int DK_FILLRULE_TYPE;
typedef int DK_SHADINGMAP_TYPE;
typedef int DK_SHADINGEXTEND_TYPE;
typedef int DK_REFLECTMETHOD_TYPE;
typedef int DK_COLORSPACE_TYPE;
typedef int DK_PAGESECTION_NUMBERSTYLE_TYPE;
typedef int XEK_TEMPLATEPAGEZORDER_TYPE;
typedef int XEK_PAGEBLOCKLAYOUT_TYPE;
typedef int XEK_PAGEBLOCKFLAG_TYPE;
/// A layer's kind.
typedef int XEK_LAYER_TYPE;
enum : int {
  XEK_LAYER_ANNOTATION = 0,
  XEK_LAYER_FORM = 1,
  XEK_LAYER_FOREGROUND = 2,
  XEK_LAYER_CUSTOM = 3,  // named by its own text
  XEK_LAYER_BODY = 4,
  XEK_LAYER_BACKGROUND = 5,
};
// Documents, fonts and signatures.
typedef int DK_FONT_ENCODING_TYPE;
typedef int XEK_READINGMODE_TYPE;
typedef int XEK_SCREENSIZE;
typedef int XEK_BINARYSIGNDATA_TYPE;
typedef int XEK_ALGORITHM_TYPE;
typedef int XEK_SIGNATURE_TYPE;
// Flow structure.
typedef int XEK_PIECESTYLE_FONTWEIGHT;
typedef int XEK_PIECESTYLE_FONTSTYLE;
typedef int XEK_PIECESTYLE_TEXTALIGN;
typedef int XEK_PIECE_TYPE;
typedef int XEK_SECTION_TYPE;
typedef int XEK_RUBYGROUP_POSITION;
typedef int XEK_RUBYGROUP_ALIGN;
typedef int XEK_MARKER_TYPE;
typedef int XEK_PIECEALIGN_TYPE;
typedef int XEK_PIECEWRAP_TYPE;
// Interactive content.
typedef int DK_ANNOT_TYPE;
typedef int XPL_RICHEDITCONTENTTYPE;
typedef int DK_RADIO_MARK_TYPE;
typedef int DK_RADIO_SHAPE_TYPE;
typedef int DK_CHECKBOX_MARK_TYPE;
typedef int DK_CHECKBOX_SHAPE_TYPE;
typedef int DK_BUTTON_HIGHLIGHTING_TYPE;
typedef int DK_FORM_TEXTVALIGN_TYPE;
typedef int DK_FORM_TEXTHALIGN_TYPE;
typedef int DK_DASHSTYLE_TYPE;
typedef int DK_FORMBORDER_APPEARANCE_TYPE;
typedef int DK_ANIMACCUM_TYPE;
typedef int DK_ANIMADDITIVE_TYPE;
typedef int DK_ANIMFILL_TYPE;
typedef int DK_ANIMTRIGGER_TYPE;
typedef int DK_MOTIONANIMROTATE_TYPE;
typedef int XEK_SCRIPTLANGUAGE_TYPE;
typedef int DK_AUDIOICON_TYPE;
typedef int DK_ACTIONS_HIGHLIGHTMODE_TYPE;
typedef int DK_ACTION_MOVIE_OPTYPE;
typedef int DK_ACTION_LAUNCH_OSTYPE;
typedef int DK_ACTION_EVENT_TYPE;
typedef int DK_ACTION_DEST_TYPE;

/// A colour as a document gives it: an index into its colour space's palette, or a value.
struct __DK_COLORDATA {
  int m_nIndex = -1;              // "Index"; -1 without one
  std::unique_ptr<__DK_COLOR> m_pValue;  // "Value"; null without one
};

/// A tag placed on content: the id of what it marks.
struct __XPL_TAGPOINT {
  long m_nRefID = 0;
};

/// The boxes of a page or of the document's default page.
struct __XPL_PAGEAREA {
  std::unique_ptr<__DK_BOX> m_pPhysicalBox;
  std::unique_ptr<__DK_BOX> m_pApplicationBox;
  std::unique_ptr<__DK_BOX> m_pContentBox;
  std::unique_ptr<__DK_BOX> m_pBleedBox;
};
