// CEKContentBlockProvider: feeds one block of styled pieces to the layout engine's HTML block
// processor, one content piece per read (text runs split by script, line breaks, image and
// graph boxes, ruby groups, a reserved float area), and numbers every atom it hands out so the
// layout can map laid-out atoms back to their piece, font, colour and link.
#pragma once
#include "engine/epub/CE2XBookCallBack.h"
#include "engine/epub/EKLayoutParam.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/layout/complex/MPComplexDefine.h"

#include <list>
#include <memory>
#include <vector>

/// What one run of atoms came from: one per text run, ruby section or box.
struct __EKMERCATOMINFO {
  long pieceId = 0;  // the source piece's element index
  const __EKHTMLPIECE* piece = nullptr;
  int charset = EK_CHARSET_WESTERN;
  long fontId = 0;
  double fontSize = 0;  // px; the reduced size for sub- and superscript
  __EKCOLORINFO color;
  __EKOUTLINEDEST* linkTarget = nullptr;  // the book's
  const wchar_t* linkUrl = nullptr;       // the piece's
  /// The whole text the run lies in (the transformed copy when there is one), so that atom
  /// number n is text[n - firstAtom]; null for boxes.
  const wchar_t* text = nullptr;
  long textLength = 0;
  const __EKHTMLPIECEIMAGEINFO* image = nullptr;  // image boxes
  int firstAtom = 0;    // the number character 0 of the text would have; a box's own number
  unsigned atomCount = 0;  // 0 for boxes
  bool rubyText = false;   // a ruby group's reading, set over its base
};

/// One ruby group's pieces, by role.
struct __EK_RUBYINFOITEM {
  std::vector<const __EKHTMLPIECE*> basePieces;
  std::vector<const __EKHTMLPIECE*> rubyTextPieces;
};

/// A ruby group as delivered: its item and the engine records made for it, which the engine
/// borrows until the block ends.
struct __EK_RUBYINFO {
  int position = 0;  // ruby-position keyword
  int align = 0;     // ruby-align keyword
  std::vector<std::unique_ptr<__EK_RUBYINFOITEM>> items;
  std::vector<std::unique_ptr<__MP_RUBYGROUP>> rubyPieces;
  std::vector<std::unique_ptr<__MP_BASICATOM[]>> atoms;  // the groups' base and ruby atoms
  size_t nextItem = 0;
  int atomsUsed = 0;
};

/// What the provider needs of the layout that owns it (the chapter layout processor).
class IEKBlockProviderOwner {
 public:
  virtual CE2XBookCallBack* GetBookCallBack() = 0;
  virtual const __EKLAYOUTPARAM& GetCurLayoutParam() = 0;
  /// The reader's paragraph style; its flag word 0 when none is set.
  virtual const __EKPARAGRAPHSTYLE& GetParagraphStyle() = 0;
  /// The style's font size in px (the book default without a style).
  virtual double GetCurFontSize(const __EKCSSSTYLE* style) = 0;
  /// Absolute lengths in px; false for relative units.
  virtual bool CSSValue2PiexlBasic(const __EKCSSDVALUE& value, double& px) = 0;
  /// Any length in px: em and ex against the style's font size, % against base.
  virtual double CSSValue2Piexl(const __EKCSSDVALUE& value, double base,
                                const __EKCSSSTYLE* style) = 0;
  virtual void AdjustImageSize(const __EKHTMLPIECEIMAGEINFO* image, const __EKCSSSTYLE* style,
                               long& width, long& height, long availWidth, long availHeight) = 0;
  virtual void AdjustGraphSize(const __EKGRAPHCONTENT* graph, long& width, long& height,
                               long availWidth, long availHeight,
                               const __EKCSSSTYLE* style) = 0;
  /// Sets the record's link target and address from a piece's link.
  virtual void SetHrefInfo(const __EKHTMLHREFINFO* link, __EKMERCATOMINFO& record) = 0;
  /// While measuring, no atom records are made.
  virtual bool IsMeasureOnly() = 0;
  /// Characters after which capitalize starts a word.
  virtual bool IsWordSeparator(wchar_t ch) = 0;

 protected:
  ~IEKBlockProviderOwner() = default;
};

/// Text transforms (the CSS keyword numbers).
enum EK_TEXTTRANSFORM_TYPE : int {
  EK_TEXTTRANSFORM_NONE = 1,
  EK_TEXTTRANSFORM_CAPITALIZE = 2,
  EK_TEXTTRANSFORM_UPPERCASE = 3,
  EK_TEXTTRANSFORM_LOWERCASE = 4,
};

class CEKContentBlockProvider {
 public:
  explicit CEKContentBlockProvider(IEKBlockProviderOwner* owner);
  ~CEKContentBlockProvider();
  CEKContentBlockProvider(const CEKContentBlockProvider&) = delete;
  CEKContentBlockProvider& operator=(const CEKContentBlockProvider&) = delete;

  /// Forgets the block and frees its atom records and ruby groups; the cached font stays.
  void Reset();
  /// Starts a block: atom numbers restart at 1 and the previous block's records are freed.
  /// Pieces and the float are borrowed until the next call. box: pixels. A marker block holds
  /// a list item's outside marker: set flush right, without indent.
  void SetBlockPieces(const std::vector<const __EKHTMLPIECE*>* pieces, const __DK_BOX& box,
                      bool useBookFonts, const __EKFLOATDATA* pendingFloat,
                      bool markerBlock = false);
  /// The processor's read callback, `user` the provider: true with `out` filled, false when
  /// the block has no further piece. Texts in `out` live until the next SetBlockPieces.
  static bool ReadContentStream(void* user, __MP_CONTENTPIECE& out);
  /// The record of an atom number; null for numbers without one (float areas, out of range).
  /// Valid until the next SetBlockPieces or Reset.
  const __EKMERCATOMINFO* FindIndexByAtom(long atom) const;

  /// Transforms up to count characters in place, stopping at a NUL.
  void TextTransForm(wchar_t* text, long count, EK_TEXTTRANSFORM_TYPE type, bool atWordStart);
  /// 0, every offset where a new run starts, and the text length; empty for an empty text.
  void GetPieceSections(const __EKHTMLPIECE* piece, std::vector<unsigned>& bounds);

 private:
  bool ReadNext(__MP_CONTENTPIECE& out);
  bool ProcessFloatBox(__MP_CONTENTPIECE& out);
  void PrepareIfRubyExists();
  __MP_RUBYGROUP* ProcessRuby(__MP_CONTENTPIECE& out);
  /// baseSize: the size of the base the atoms annotate, 0 for base atoms.
  __MP_BASICATOM* CreateMPBasicAtemArr(const __MP_CONTENTPIECE& out,
                                       const std::vector<const __EKHTMLPIECE*>& pieces,
                                       int& count, double baseSize);
  void InitBasicAtomFromPiece(const __MP_CONTENTPIECE& out, __MP_BASICATOM& atom,
                              const __EKHTMLPIECE* piece, unsigned start, unsigned end,
                              double baseSize);
  void SetTextSharedProperty(__MP_CONTENTPIECE& out, const __EKHTMLPIECE* piece);
  void ProcessBox(__MP_CONTENTPIECE& out, const __EKHTMLPIECE* piece);
  void ProcessText(__MP_CONTENTPIECE& out, const __EKHTMLPIECE* piece, const wchar_t* text,
                   long length, bool lineBreak);
  /// The run's text: the piece's own, or its transformed copy made (once) here.
  const wchar_t* PrepareText(const __EKHTMLPIECE* piece, long& length);
  /// A copy of text under a text-transform keyword; null when it changes nothing.
  std::unique_ptr<CUnicodeString> Transformed(const CUnicodeString& text, int type);
  /// The case small capitals read: the text as its transform left it.
  static const wchar_t* CaseOf(const __EKHTMLCONTENT& content);
  void DefaultFont(__MP_FONT& font);
  /// The font of a run of the piece in a charset; East Asian text by the piece's language.
  long FontFor(CE2XBookCallBack& callback, __MP_FONT& font, const __EKHTMLPIECE* piece,
               int charset);
  __EKMERCATOMINFO* AddRecord(const __EKHTMLPIECE* piece, int firstIndexed, long count);
  bool ParagraphStyleApplies(const __EKHTMLPIECE* piece);
  /// The engine's alignment of a piece: the reader's, the book's, or flush right for a marker.
  int AlignOf(const __EKHTMLPIECE* piece);

  static constexpr size_t kIndexGrowth = 256;  // atom index entries added at a time

  IEKBlockProviderOwner* m_pOwner;  // borrowed
  __DK_BOX m_blockBox;
  const std::vector<const __EKHTMLPIECE*>* m_pPieces = nullptr;
  bool m_bUseBookFonts = true;
  bool m_bMarkerBlock = false;
  const __EKFLOATDATA* m_pPendingFloat = nullptr;
  __EK_RUBYINFO* m_pCurrentRuby = nullptr;  // one of m_rubyGroups
  std::list<std::unique_ptr<__EK_RUBYINFO>> m_rubyGroups;
  size_t m_nPieceIndex = 0;
  long m_nTextResume = 0;
  int m_nNextAtom = 1;
  __MP_FONT m_lastFont;  // null face: nothing cached
  std::vector<const __EKMERCATOMINFO*> m_atomIndex;
  std::list<std::unique_ptr<__EKMERCATOMINFO>> m_atomInfos;
};
