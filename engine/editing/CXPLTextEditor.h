// CXPLTextEditor: the editor of a text unit (editor id 154): its font, size, stroke and fill,
// horizontal scale, directions and runs, the characters its subset fonts need, and the inside
// of its "Text" element.
//
// Batches: between BeginUpdate and EndUpdate, adding, inserting, setting and removing runs and
// setting the font or size skip laying the runs out; EndUpdate lays every run out once and
// measures the unit. A converter that fills a unit character by character thus pays for each
// run once. Directions, scale and glyph transforms behave alike in and out of a batch.
#pragma once
#include "engine/editing/CXPLGraphicUnitEditor.h"
#include "engine/page/text/IXEKText.h"

#include <memory>

class IXEKFont;
class CXPLFontDownloader;
class CXPLText;
struct XPLTextRun;

// Refusals and site codes of the text editor (module 2158).
enum : long {
  XPLR_TXED_NOFONT = 1030,  // no font, or a font without an id: nothing can draw the text
  XPLR_TXED_NOSIZE = 1032,  // a size not above 0
  XPLR_TXED_NORUNS = 21580110,
  XPLR_TXED_COMMON_ATTRS = 21580112,
  XPLR_TXED_FONT = 21580116,
  XPLR_TXED_SIZE = 21580119,
  XPLR_TXED_STROKE = 21580122,
  XPLR_TXED_FILL = 21580125,
  XPLR_TXED_HSCALE = 21580128,
  XPLR_TXED_READDIR = 21580131,
  XPLR_TXED_CHARDIR = 21580134,
  XPLR_TXED_COMMON_ELEMS = 21580136,
  XPLR_TXED_CGT_START = 21580149,
  XPLR_TXED_CGT_CODEPOS = 21580152,
  XPLR_TXED_CGT_CODECOUNT = 21580156,
  XPLR_TXED_CGT_GLYPHCOUNT = 21580160,
  XPLR_TXED_CGT_GLYPHS = 21580164,
  XPLR_TXED_CGT_ADVANCE = 21580170,
  XPLR_TXED_CGT_END = 21580172,
  XPLR_TXED_TC_START = 21580176,
  XPLR_TXED_TC_FIRSTX = 21580179,
  XPLR_TXED_TC_FIRSTY = 21580181,
  XPLR_TXED_TC_X = 21580189,
  XPLR_TXED_TC_Y = 21580195,
  XPLR_TXED_TC_CHARDIST = 21580201,
  XPLR_TXED_TC_CHARSPACE = 21580204,
  XPLR_TXED_TC_WORDSPACE = 21580207,
  XPLR_TXED_TC_UNDERLINE = 21580210,
  XPLR_TXED_TC_DELETELINE = 21580213,
  XPLR_TXED_TC_TEXTCUT = 21580228,
  XPLR_TXED_TC_KERNING = 21580232,
  XPLR_TXED_TC_TEXTTAIL = 21580241,
  XPLR_TXED_TC_TEXT = 21580244,
  XPLR_TXED_TC_END = 21580246,
};

class IXEKTextEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTextEditor() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual long SetFont(IXEKFont* font) = 0;
  virtual void SetFontSize(double size) = 0;
  virtual void SetStroke(bool stroke) = 0;
  virtual void SetFill(bool fill) = 0;
  virtual void SetReadDir(DK_READ_DIRECT dir) = 0;
  virtual void SetCharDir(DK_CHAR_DIRECT dir) = 0;
  virtual void SetHScale(double scale) = 0;
  virtual long SetTextCodeByIndex(unsigned index, const XEK_TEXTCODE& code) = 0;
  virtual long SetCGTransformByIndex(unsigned index, const XEK_TRANSFORM* transforms,
                                     unsigned count) = 0;
  virtual long AddTextCode(const XEK_TEXTCODE& code) = 0;
  virtual long InsertTextCode(unsigned index, const XEK_TEXTCODE& code) = 0;
  virtual long RemoveTextCodeByIndex(unsigned index) = 0;
};

/// The text as a write of its part and a read of that text would give it back, before the
/// read's post-parse step (left to the caller, who places it in its list first); null when
/// only that round trip can tell: actions, an annotation or custom objects, an id or value
/// the writer refuses or escapes, a direction or array text the read would change. rc is
/// DKR_OUTOFMEMORY when memory ran out, else 0.
std::unique_ptr<CXPLText> XPLTextAsReadBack(const CXPLText& text, KTVF_SUBSET subset,
                                            KTVF_VERSION version, long& rc);

class CXPLTextEditor : public CXPLGraphicUnitEditor, public IXEKTextEditor {
 public:
  explicit CXPLTextEditor(CXPLObject* text) : CXPLGraphicUnitEditor(text) {}

  /// 77 the unit's IXEKText (null without a unit), 154 this interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  /// The font id through the target's table, the size in the target's units, the font bound
  /// again, then the base's move.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// 0; 21580110 without runs, 1030 without a font, 1032 without a positive size; writer
  /// failures as the site codes above. What was written before a failure stays.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void BeginUpdate() override { m_bUpdating = true; }
  void EndUpdate() override;
  bool IsUpdating() const { return m_bUpdating; }
  /// 5 for null. The font is borrowed from the document's resources.
  long SetFont(IXEKFont* font) override;
  void SetFontSize(double size) override;
  void SetStroke(bool stroke) override;
  void SetFill(bool fill) override;
  /// Anything but 90, 180 or 270 is 0.
  void SetReadDir(DK_READ_DIRECT dir) override;
  void SetCharDir(DK_CHAR_DIRECT dir) override;
  void SetHScale(double scale) override;
  /// 5 without a run at the index. The run's transforms and kernings stay.
  long SetTextCodeByIndex(unsigned index, const XEK_TEXTCODE& code) override;
  /// Replaces the run's transforms: 5 without a run at the index, for a null list with a
  /// count, or when a record does not fit the run (code position and count outside its text,
  /// glyph count below 1 or without glyphs, advances for glyphs the record does not have).
  /// Every record is checked before any is read for glyphs, and before anything changes.
  long SetCGTransformByIndex(unsigned index, const XEK_TRANSFORM* transforms,
                             unsigned count) override;
  long AddTextCode(const XEK_TEXTCODE& code) override;
  /// An index at or past the count appends. 8 without memory.
  long InsertTextCode(unsigned index, const XEK_TEXTCODE& code) override;
  /// Takes the run (5 for null); otherwise as above.
  long InsertTextCode(unsigned index, std::unique_ptr<XPLTextRun> run);
  long RemoveTextCodeByIndex(unsigned index) override;

  /// Every unit equal to oldCode in every run becomes newCode: 1 when any did (the change is
  /// reported), 0 when none did, newCode is 0 or there are no runs.
  long ReplaceChar(unsigned long oldCode, unsigned long newCode);
  /// Records with the downloader the characters (glyphs, where the run maps them) the text
  /// uses of its font. A lead surrogate that ends a run stands for no character and is
  /// skipped; the collection goes on with the next unit.
  void DownloadCharacters(CXPLFontDownloader* downloader);

 private:
  CXPLText* Text() const;
  /// Lays the runs out again and measures the unit, unless a batch is open.
  void Relayout();

  bool m_bUpdating = false;
};
