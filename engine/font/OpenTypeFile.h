// OpenTypeFile: the TrueType subsetter. Loads a font file (or one font of a collection) into
// memory, finds glyphs by character (cmap, then FreeType; vertical forms through GSUB when
// asked), and writes a new TrueType file holding only the wanted glyphs, renumbered from 3,
// with their composite components. Used by one thread from construction to destruction.
#pragma once
#include "engine/font/COTFontManager.h"
#include "engine/font/COT_GSUB.h"
#include "engine/font/CTTFBuffer.h"
#include "engine/font/TTFCmap.h"
#include "engine/font/TTFGlyph.h"
#include "engine/font/TTFTables.h"

#include <memory>
#include <string>
#include <vector>

// What the loaded font is.
enum : int {
  OTF_KIND_TRUETYPE = 0,
  OTF_KIND_COLLECTION = 1,  // one font taken from a TrueType collection
  OTF_KIND_CFF = 2,         // "OTTO": tables are read, outlines are not; cannot be subset
};

class OpenTypeFile {
 public:
  /// vertical nonzero: glyphs found by character are replaced by their vertical forms.
  explicit OpenTypeFile(long vertical = 0);
  ~OpenTypeFile();
  OpenTypeFile(const OpenTypeFile&) = delete;
  OpenTypeFile& operator=(const OpenTypeFile&) = delete;

  /// Drops every table object, the output writer, the image and the wanted glyphs; DKR_OK.
  long Destroy();
  /// The font to use inside a collection; effective only before loading.
  void SetTTCSubFontID(unsigned int id) { m_subFontId = id; }

  /// DKR_OK, or DKR_FAILED when the file cannot be read, the requested collection font does
  /// not exist, or any table's offsets, lengths or counts reach outside the file or the table
  /// (the object then cannot generate). A table the font lacks is no failure.
  long LoadOpenTypeFile(const wchar_t* path);
  /// The same over bytes in memory (copied); the FreeType fallback reads the copy.
  long LoadOpenTypeMemory(const unsigned char* data, size_t size);

  /// The file GenerateNewFont writes; a null path is ignored.
  void SetNewFontFilePath(const wchar_t* path);
  /// Appends one wanted glyph per code: the i-th code's glyph becomes glyph 3 + i (glyph 0 of
  /// the source when nothing finds the character). Does nothing without a cmap table.
  void AddDownloadUnicodes(const unsigned long* codes, unsigned long count);
  /// Appends the glyphs as they are; the codes become the subset's cmap unless m_bNoCmap.
  void AddDownloadCmap(const unsigned long* codes, const unsigned long* glyphs,
                       unsigned long count);
  /// Writes the subset beside the target and renames it into place. DKR_OK, or DKR_FAILED
  /// with nothing written when there is no output path, the font is not loaded, has no glyf or
  /// loca, a glyph is malformed, the subset would pass 65,535 glyphs, or a write fails.
  long GenerateNewFont();
  /// The subset's bytes, as GenerateNewFont would write them.
  long GenerateNewFontData(std::vector<unsigned char>& out);

  /// The glyph a character maps to (cmap, then FreeType), without vertical forms; 0 for none.
  unsigned long FindGlyphIndex(unsigned long code);

  int FontKind() const { return m_kind; }
  bool Loaded() const { return m_loaded; }
  bool HasFallbackFace() const { return m_fontManager && m_fontManager->HasFace(); }
  const CTT_FileHead& FileHead() const { return *m_fileHead; }
  const CTT_TABLEDIRENTRYS& Directory() const { return *m_directory; }
  const CTT_HEAD& Head() const { return *m_head; }
  const CTT_MAXP& Maxp() const { return *m_maxp; }
  const CTT_HHEA& Hhea() const { return *m_hhea; }
  const CTT_POST& Post() const { return *m_post; }
  const CTT_NAMETABLE& Name() const { return *m_name; }
  CTT_Cmap2* Cmap() const { return m_cmap.get(); }
  const CTT_HMTX* Hmtx() const { return m_hmtx.get(); }
  const CTT_LOCA* Loca() const { return m_loca.get(); }
  COT_GSUB& GSUB() { return *m_gsub; }
  const std::vector<unsigned long>& WantedGlyphs() const { return m_wanted; }

  /// 1 after construction: the subset gets no cmap. Cleared to have the pairs' cmap written.
  long m_bNoCmap = 1;

 private:
  long Interprete();
  long InterpreteFileHeader();
  long InterpreteHead();
  long InterpreteMaxp();
  long InterpreteCmap();
  long InterpreteLoca();
  long InterpreteGlyph();
  long InterpreteCVT();
  long InterpreteFPGM();
  long InterpretePREP();
  long InterpreteCFF();
  long InterpreteHhea();
  long InterpreteHmtx();
  long InterpreteName();
  long InterpretePost();
  long InterpreteOS2();
  long InterpreteGSUB();
  /// The table's bytes; false when absent. Directory entries are checked against the image
  /// when the directory is read.
  bool TableSpan(const char* tag, CTTFSpan& span) const;
  void ResetTables();

  long m_vertical;
  unsigned int m_subFontId = 0;
  int m_kind = OTF_KIND_TRUETYPE;
  bool m_loaded = false;
  std::vector<unsigned char> m_image;

  std::unique_ptr<CTT_FileHead> m_fileHead;
  std::unique_ptr<CTT_TABLEDIRENTRYS> m_directory;
  std::unique_ptr<CTT_HEAD> m_head;
  std::unique_ptr<CTT_MAXP> m_maxp;
  std::unique_ptr<CTT_HHEA> m_hhea;
  std::unique_ptr<CTT_POST> m_post;
  std::unique_ptr<CTT_NAMETABLE> m_name;
  std::unique_ptr<COT_GSUB> m_gsub;
  std::unique_ptr<CTTFBuffer> m_writer;
  std::unique_ptr<COTFontManager> m_fontManager;
  std::unique_ptr<CTT_Cmap2> m_cmap;
  std::unique_ptr<CTT_LOCA> m_loca;
  std::unique_ptr<CTT_Glyph> m_glyph;
  std::unique_ptr<CTT_HMTX> m_hmtx;
  std::unique_ptr<CTT_OS2> m_os2;
  std::unique_ptr<CTT_CVT> m_cvt;
  std::unique_ptr<CTT_fpgm> m_fpgm;
  std::unique_ptr<CTT_prep> m_prep;

  std::vector<unsigned long> m_wanted;
  std::vector<unsigned long> m_cmapCodes;
  std::wstring m_outputPath;
};
