// CEKLayoutRecorder: a book callback that keeps what a chapter layout delivers (page
// announcements, data nodes, structure pieces and, as a converter, the borders and fills handed
// over at a chapter's end) instead of building pages, for tools, tests and fuzzing. Its block
// processors measure with the layout library's FreeType engine over the system's DejaVu,
// WenQuanYi and IPAGothic faces; image sizes come from the image files' headers.
#pragma once
#include "engine/epub/CE2XBookCallBack.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CEKBaseBook;
class CMPFontEngine;
struct __EKSTRUCTUREPIECE;

class CEKLayoutRecorder : public CE2XBookCallBack {
 public:
  /// book (borrowed, may be null) gives image files; dpi the processors' pixels per inch.
  CEKLayoutRecorder(CEKBaseBook* book, unsigned dpi);
  ~CEKLayoutRecorder() override;

  /// Records as a converter (application type 1) instead of the reader (2): it keeps no
  /// chapter collections, so the layout draws in its own and hands them over at the end.
  void SetConverter(bool converter) { m_appType = converter ? 1 : 2; }

  long GetAppType() override { return m_appType; }  // a kind, not a code
  /// Keeps the borrowed record (Structures).
  long AddStructurePiece(void* structure) override;
  /// The chapter's borders and fills, kept until Clear; null as a converter.
  __EKCROSSPAGEGRAPHS* GetCrossPageGraphs(long chapter) override;
  void CachOutDst(const __EKHTMLHREFINFO* link, std::unique_ptr<__EKOUTLINEDEST> dest,
                  long chapter) override;
  long AddToPage(long page, long chapter) override;
  long AddNodeToPage(long page, long chapter, EKDataNodePtr node) override;
  long AddImage(long, const wchar_t*, long) override { return 0; }
  IHTMLBlockProcessor* CreateMercProcessor(const __DK_BOX& box, void* owner,
                                           MPReadContentProc read) override;
  void DestroyMercProcessor(IHTMLBlockProcessor* processor) override;
  long SetMPFontFromFontInfo(__MP_FONT& font, const __EKCSSSTYLE* style, int charset,
                             bool useBookFonts) override;
  long GetImagePixel(long imageId, long& width, long& height) override;
  /// Keeps a copy of the collections handed over (HandedGraphs).
  void AddGraphs(void* borders, void* backgrounds, long chapter, int layer) override;
  long AddGraphNodesToPage(long page, long chapter, __EKGRAPHCONTENT* graph,
                           const __DK_BOX& target, std::vector<long>* ids) override;

  struct Node {
    long page = 0;
    long chapter = 0;
    EKDataNodePtr node;
  };
  /// Nodes in delivery order; text nodes keep growing while the layout continues them.
  const std::vector<Node>& Nodes() const { return m_nodes; }
  /// Every AddToPage in order, as (chapter, page).
  const std::vector<std::pair<long, long>>& Announcements() const { return m_announced; }
  /// Graphs placed, as (page, target box in pixels).
  const std::vector<std::pair<long, __DK_BOX>>& Graphs() const { return m_graphs; }
  /// What the layout drew of a chapter's borders and fills; null before it drew any.
  const __EKCROSSPAGEGRAPHS* CrossPageGraphs(long chapter) const;
  /// Structure pieces in announcement order, borrowed from the layout: valid until the
  /// chapter is released with all.
  const std::vector<const __EKSTRUCTUREPIECE*>& Structures() const { return m_structures; }
  struct Handed {
    long chapter = 0;
    int layer = 0;
    // The layer's part of a chapter collection: its borders[0] and fills[0] hold the copies.
    std::unique_ptr<__EKCROSSPAGEGRAPHS> graphs;
  };
  /// Every AddGraphs in order.
  const std::vector<Handed>& HandedGraphs() const { return m_handed; }
  /// The highest page a chapter has records for.
  long PageCount(long chapter) const;
  /// Forgets the pages and nodes of every chapter.
  void Clear();

  /// Pixel size of a PNG, JPEG or GIF from its first bytes; false when unrecognised.
  static bool ImageSizeFromHeader(const unsigned char* data, size_t length, long& width,
                                  long& height);

 private:
  CEKBaseBook* m_pBook;  // borrowed
  unsigned m_dpi;
  long m_appType = 2;
  std::unique_ptr<CMPFontEngine> m_pFonts;
  std::vector<Node> m_nodes;
  std::vector<std::pair<long, long>> m_announced;
  std::vector<std::pair<long, __DK_BOX>> m_graphs;
  std::map<long, long> m_pages;  // chapter -> highest page
  std::map<long, std::pair<long, long>> m_imageSizes;
  std::vector<std::unique_ptr<__EKOUTLINEDEST>> m_dests;
  std::map<long, std::unique_ptr<__EKCROSSPAGEGRAPHS>> m_graphsByChapter;
  std::vector<const __EKSTRUCTUREPIECE*> m_structures;  // the layout's
  std::vector<Handed> m_handed;
};
