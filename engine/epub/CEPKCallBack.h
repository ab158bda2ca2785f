// CEPKCallBack: the reader's side of the chapter layout's callbacks. Page announcements, nodes
// and graphs go to the book's chapters, images and fonts to the book's shared tables, block
// processors come from the book's EPUB helper. Every call runs inside a book or chapter
// operation that holds the book's lock; none takes it.
#pragma once
#include "engine/epub/CE2XBookCallBack.h"

class CEPKBook;

class CEPKCallBack : public CE2XBookCallBack {
 public:
  /// The book is borrowed; it owns this object.
  explicit CEPKCallBack(CEPKBook* book) : m_pBook(book) {}

  long GetAppType() override { return 2; }  // the reader
  __EKCROSSPAGEGRAPHS* GetCrossPageGraphs(long chapter) override;
  /// A chapter's destinations (1..count) or the book's own for other numbers.
  void CachOutDst(const __EKHTMLHREFINFO* link, std::unique_ptr<__EKOUTLINEDEST> dest,
                  long chapter) override;
  long AddToPage(long page, long chapter) override;
  long AddNodeToPage(long page, long chapter, EKDataNodePtr node) override;
  long AddImage(long chapter, const wchar_t* path, long imageId) override;
  IHTMLBlockProcessor* CreateMercProcessor(const __DK_BOX& box, void* owner,
                                           MPReadContentProc read) override;
  void DestroyMercProcessor(IHTMLBlockProcessor* processor) override;
  /// Cache, then the reader's custom fonts, then the style's families (book fonts only when
  /// useBookFonts) with generic families replaced, then the face alone.
  long SetMPFontFromFontInfo(__MP_FONT& font, const __EKCSSSTYLE* style, int charset,
                             bool useBookFonts) override;
  /// The language's face from the layout parameters stands for generic families and for
  /// styles that name no installed face; without one the text is fonted as Chinese.
  long SetMPFontForLanguage(__MP_FONT& font, const __EKCSSSTYLE* style, int charset,
                            bool useBookFonts) override;
  /// Measured once per image until the book closes.
  long GetImagePixel(long imageId, long& width, long& height) override;
  void AddGraphs(void*, void*, long, int) override {}
  long AddGraphNodesToPage(long page, long chapter, __EKGRAPHCONTENT* graph,
                           const __DK_BOX& target, std::vector<long>* ids) override;

 private:
  /// Whether face is the one the book's document falls back to for the charset.
  bool IsDocumentDefault(const wchar_t* face, int charset) const;

  CEPKBook* m_pBook;  // borrowed
};
