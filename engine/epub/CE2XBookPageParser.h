// CE2XBookPageParser: one XHTML document of the package (a chapter, or a page a frame loads)
// into the page's flat list of styled pieces. Registers the document's CSS with the book,
// records anchors, title, images and links, and cuts text into pieces; the element-specific
// work is done by the tag actions.
#pragma once
#include "engine/epub/CE2XPageParserKey.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKXMLParser.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/epub/EKResult.h"

#include <string>
#include <vector>

/// How SavePieceAndAddClass cuts text.
enum EK_XHTML_SAVEPICE_TYPE : long {
  EK_SAVEPIECE_IFSTYLED = 0,
  EK_SAVEPIECE_NEVER = 1,
  EK_SAVEPIECE_ALWAYS = 2,
};

class CEKXMLTagActionBase;

class CE2XBookPageParser : public CEKXMLParser, public IEKPageParser {
 public:
  /// Open elements deeper than this are skipped with their attributes (their text is kept),
  /// and the document counts as read in part.
  static constexpr long kMaxDepth = 256;

  CE2XBookPageParser() = default;
  ~CE2XBookPageParser() override;

  long Parse(COCFContainer* container, const CUnicodeString& path, CEKBaseBook* book,
             __EKHTMLPAGE* page) override;

  long OnStartElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attrs) override;
  long OnEndElement(const EK_XMLCHAR* name) override;
  long OnCharacter(const EK_XMLCHAR* text, int length) override;
  bool IgnoreTagCase() const override { return true; }

  void SaveAndCreatePiece(bool isEnd, bool inlineEnd, bool keepPiece);
  const __EKCSSSTYLE* SavePieceAndAddClass(EK_XHTMLTAG_TYPE tag, EK_XHTML_SAVEPICE_TYPE kind,
                                           const EK_XMLCHAR** attrs, bool isEnd);
  /// Appends a control piece; content the kind of record the piece type carries (dropped for
  /// types that carry none).
  void AddCtrlPiece(EK_HTMLPIECE_TYPE type, EK_XHTMLTAG_TYPE tag, EKPieceContent content = {});
  void ParseTagCSSInfo(const EK_XMLCHAR** attrs, EK_XHTMLTAG_TYPE tag);
  void HrefSrcToPacLoc(CUnicodeString& href) const;
  const __EKEPUBMANIFEST* GetImageManiFest(const CUnicodeString& path, long& imageId);
  void ParseLinkedCSS(const EK_XMLCHAR** attrs);
  std::unique_ptr<__EKHTMLFRAMESETINFO> ParseFrameSetAttrs(const EK_XMLCHAR** attrs);
  std::unique_ptr<__EKHTMLFRAMEINFO> ParseFrameItemAttrs(const EK_XMLCHAR** attrs);
  void ClearParseVars();

  /// Whether the last Parse kept only part of the document (a syntax error after the body
  /// began, or nesting beyond kMaxDepth).
  bool LastReadInPart() const { return m_lastReadInPart; }

  // State the tag actions read and change.
  const CUnicodeString* chapterPath = nullptr;
  CEKBaseBook* book = nullptr;
  __EKHTMLPAGE* page = nullptr;
  long parseState = 0;
  std::vector<long> captureStack;
  EK_XHTMLTAG_TYPE currentTag = 0;  // 0: the element last met is not registered
  CEKXMLTagActionBase* currentAction = nullptr;
  bool lastTextEndedWord = false;
  bool bodyBegun = false;
  bool headSeen = false;
  long inlineStyleCount = 0;
  std::vector<long> styleSheetIds;
  std::vector<long> styleIdStack;
  // The open elements, innermost last: owned by openTagOwners and lent, in the same order,
  // as openTags (the style lookup reads a list of pointers). The two grow and shrink
  // together: an element's start, its end, and ClearParseVars.
  std::vector<__EKPAGEPARSERTAGINFO*> openTags;
  std::vector<std::unique_ptr<__EKPAGEPARSERTAGINFO>> openTagOwners;
  std::vector<std::unique_ptr<__EKHTMLHREFINFO>> linkStack;  // null for a link without href
  std::unique_ptr<__EKGRAPHCONTENT> currentGraph;
  std::unique_ptr<__EKHTMLPIECE> currentPiece;
  std::wstring textCache;  // code points as the reader gave them
  CUnicodeString baseHref;
  long paragraphIndex = 0;

 private:
  long PiecesCount() const;
  void AppendPiece(std::unique_ptr<__EKHTMLPIECE> piece);
  void RegisterCSS(const std::wstring& css);
  void PointPendingAnchors(long index);

  long m_depth = 0;       // every open element, known or not
  long m_skipFrom = 0;    // depth at which skipping began; 0 when not skipping
  long m_hiddenFrom = 0;  // depth of the open script or style element; 0 when none
  unsigned long m_rootLanguage = 0;  // the document element's language bits
  bool m_readInPart = false;
  bool m_lastReadInPart = false;
  // Anchors met since the last saved piece: they name the next piece saved.
  std::vector<CUnicodeString> m_pendingAnchors;
};
