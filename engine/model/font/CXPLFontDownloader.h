// CXPLFontDownloader: during one save, collects the fonts a document uses but does not carry,
// the characters its texts use of each, and writes them as subsets into new embedded font
// clusters of the package. One save, one thread; registration takes the font engine's lock
// while it loads a font.
//
// A font that a default face serves (its own face could not be found) is not embedded: its
// glyphs would be another face's under its name.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLResult.h"
#include "engine/storage/CXSLEmbeddedFontCluster.h"

#include <map>
#include <set>
#include <vector>

class CXPLEmbeddedFontCluster;
class CXPLFont;
class CXPLParserContext;
class CXPLSingleResource;

class CXPLFontDownloader : public CXPLObject {
 public:
  struct EFCFontInfo {
    long clusterId = 0;
    int index = 0;  // from 1, the font's place in its cluster
    CUnicodeString fontFile;
    int faceIndex = 0;
    std::set<unsigned long> chars;
    std::set<unsigned long> glyphs;  // collected; the subset is made from the characters
  };
  struct EFCInfo {
    explicit EFCInfo(CXPLEmbeddedFontCluster* c = nullptr) : cluster(c) {}
    static bool EFCInfoComp(const EFCInfo* a, const EFCInfo* b) { return a->clusterId < b->clusterId; }
    CXPLEmbeddedFontCluster* cluster;  // the resource owns it; null once taken back
    CXPLSingleResource* part = nullptr;  // the part it was made in
    long clusterId = 0;
    CUnicodeString location;
    std::vector<EFCFontInfo*> fonts;  // position k holds index k + 1
  };

  explicit CXPLFontDownloader(CXPLParserContext* context);
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FONTDOWNLOADER; }

  /// A new cluster unit in the resource's font list; its unit id, or 0.
  long CreateNewEFC(CXPLSingleResource* resource);
  /// Nothing for a null font, an unknown cluster, a font already registered, or one the
  /// engine cannot load from a system file of its own.
  void RegisterFont(long clusterId, CXPLFont* font);
  bool HasFont(long fontId) const { return m_fonts.count(fontId) != 0; }
  void DownloadChar(long fontId, unsigned long code);
  void DownloadGlyph(long fontId, unsigned long glyph);
  /// For a save into another package, once part is written: what the download did to part
  /// and to the parts of composite units below it is taken back (the clusters made there
  /// leave them, their fonts are as they were read), so the source names no cluster that only
  /// the copy holds. FlushData still writes the clusters' files.
  void TakeBack(CXPLSingleResource* part);
  /// Writes every cluster (ascending id); the first error stops it.
  long FlushData();
  long FlushEFC(EFCInfo* info);
  /// The subset of the font's characters, glyphs from 3 in code order; data new[] or null
  /// when the font has no characters.
  long GenerateFontData(const EFCFontInfo* info, unsigned char*& data, long long& size);

  /// Set: every font not embedded is taken, and whole: the face as its file holds it (one face
  /// of a collection made a file of its own) with its whole cmap as the cluster's map.
  /// Clear: only fonts marked for embedding, as subsets of the characters used.
  bool m_bEmbedAll = true;

 private:
  long GenerateWholeFontData(const EFCFontInfo* info, unsigned char*& data, long long& size,
                             std::vector<DK_EFCGLYPHPAIR>& pairs);

  /// A registered font as it was before registration changed it.
  struct TakenFont {
    CXPLFont* font;  // borrowed from its part
    long clusterId;
    CUnicodeString name;
    int weight;
    int italic;
  };
  static void Restore(const TakenFont& taken);

  CXPLParserContext* m_pContext;  // borrowed
  std::map<long, EFCInfo> m_clusters;
  std::map<long, EFCFontInfo> m_fonts;
  std::vector<TakenFont> m_taken;
};
