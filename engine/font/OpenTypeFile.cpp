// Loading a font for subsetting. The file is read whole; the directory is checked entry by
// entry against the image, and each table object is given a view of exactly its table, so no
// later read can leave it. Characters are found through the Windows cmap subtables, with the
// object's own FreeType face (the same font of a collection) as the fallback.
#include "engine/font/OpenTypeFile.h"

#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/font/OTResult.h"

#include <cstdio>
#include <memory>
#include <new>

// The table objects are made first, so the accessors that return references work before any font
// is loaded. The writer is made here and nowhere else in this file.
OpenTypeFile::OpenTypeFile(long vertical) : m_vertical(vertical) {
  ResetTables();
  m_writer = std::make_unique<CTTFBuffer>();
  m_fontManager = std::make_unique<COTFontManager>();
  m_fontManager->InitFreeTypeLib();
}

// FreeType is shut down while m_image is still alive, because a face opened from memory reads
// those bytes. With the manager gone, Destroy skips its own CloseFace and only frees the rest.
OpenTypeFile::~OpenTypeFile() {
  if (m_fontManager) m_fontManager->DoneFreeType();
  m_fontManager.reset();
  Destroy();
}

// Two groups of members with different rules. The first eight are replaced by fresh default
// objects, so they can be dereferenced even when the font lacks the table. The others become null,
// and null then means "not read": FindGlyphIndex and the generator test for it. The image and the
// wanted glyphs are left alone.
void OpenTypeFile::ResetTables() {
  m_fileHead = std::make_unique<CTT_FileHead>();
  m_directory = std::make_unique<CTT_TABLEDIRENTRYS>();
  m_head = std::make_unique<CTT_HEAD>();
  m_maxp = std::make_unique<CTT_MAXP>();
  m_hhea = std::make_unique<CTT_HHEA>();
  m_post = std::make_unique<CTT_POST>();
  m_name = std::make_unique<CTT_NAMETABLE>();
  m_gsub = std::make_unique<COT_GSUB>();
  m_cmap.reset();
  m_loca.reset();
  m_glyph.reset();
  m_hmtx.reset();
  m_os2.reset();
  m_cvt.reset();
  m_fpgm.reset();
  m_prep.reset();
  m_kind = OTF_KIND_TRUETYPE;
  m_loaded = false;
}

// The font manager survives, so another load is possible afterwards. The writer is not made again
// by a load, so GenerateNewFont returns DKR_FAILED from here on, while GenerateNewFontData does
// not need it.
long OpenTypeFile::Destroy() {
  if (m_fontManager) m_fontManager->CloseFace();  // a memory face reads the image
  ResetTables();
  m_writer.reset();
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity of the
  // whole font.
  std::vector<unsigned char>().swap(m_image);
  m_wanted.clear();
  m_cmapCodes.clear();
  return DKR_OK;
}

// The path is used twice: narrowed to the system code page for FreeType, and in its wide form for
// the bytes that the table objects read.
long OpenTypeFile::LoadOpenTypeFile(const wchar_t* path) {
  if (!path || !m_fontManager) return DKR_FAILED;
  std::unique_ptr<char[]> narrow(dk::WCharToChar(path, DK_MULTIBYTE_SYSTEM));
  // Without a face the fallback finds nothing; the font's own tables still serve.
  m_fontManager->LoadFileFont(narrow.get(), static_cast<long>(m_subFontId));
  int64_t size = DKGetFileSize(path);
  // Offsets and lengths in the directory are 32-bit, so a larger file could not be addressed in
  // full. An empty file is refused here too.
  if (size <= 0 || size > int64_t(0xFFFFFFFF)) return DKR_FAILED;
  FILE* file = DKOpenFile(path, DK_OPENMODE_READ, true);
  if (!file) return DKR_FAILED;
  // The old table objects hold views into m_image, so they must go before the buffer is
  // reallocated. This also clears m_loaded, so any failure below leaves the object unloaded.
  ResetTables();
  try {
    m_image.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    DKCloseFile(file, true);
    return DKR_FAILED;
  }
  size_t got = std::fread(m_image.data(), 1, m_image.size(), file);
  DKCloseFile(file, true);
  // A short read would leave zeros at the end of the image that could pass for table data.
  if (got != m_image.size()) return DKR_FAILED;
  return Interprete();
}

long OpenTypeFile::LoadOpenTypeMemory(const unsigned char* data, size_t size) {
  if (!data || size == 0 || size > 0xFFFFFFFFu || !m_fontManager) return DKR_FAILED;
  // An earlier memory face reads m_image, so it is closed before the assignment below can move or
  // overwrite those bytes.
  m_fontManager->CloseFace();
  ResetTables();
  try {
    m_image.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return DKR_FAILED;
  }
  // The face is opened on the copy, not on the caller's buffer, which may be freed once this
  // returns.
  m_fontManager->LoadMemoryFont(m_image.data(), m_image.size(), static_cast<long>(m_subFontId));
  return Interprete();
}

// The order matters. The header fills the directory that every TableSpan call searches; loca needs
// head's offset format and maxp's glyph count; hmtx needs hhea's metric count and maxp again. The
// && chains stop at the first unreadable table.
long OpenTypeFile::Interprete() {
  if (InterpreteFileHeader() != DKR_OK) return DKR_FAILED;
  // A table that is present but cannot be read whole fails the load; a missing one does not.
  bool ok = InterpreteHead() != DKR_FAILED && InterpreteMaxp() != DKR_FAILED && InterpreteCmap() != DKR_FAILED;
  // A collection keeps OTF_KIND_COLLECTION and takes the TrueType branch below. Only an "OTTO"
  // font skips loca and glyf, which leaves m_glyph and m_loca null.
  if (ok && m_kind == OTF_KIND_CFF) {
    InterpreteCFF();
  } else if (ok) {
    ok = InterpreteLoca() != DKR_FAILED && InterpreteGlyph() != DKR_FAILED;
    InterpreteCVT();
    InterpreteFPGM();
    InterpretePREP();
  }
  ok = ok && InterpreteHhea() != DKR_FAILED && InterpreteHmtx() != DKR_FAILED && InterpreteName() != DKR_FAILED &&
       InterpretePost() != DKR_FAILED;
  if (!ok) return DKR_FAILED;
  InterpreteOS2();
  InterpreteGSUB();
  // Set last, so it means that no table failed. It does not mean that every table exists: the
  // generator still checks glyf and loca for itself.
  m_loaded = true;
  return DKR_OK;
}

// When the tag is absent, span keeps the value the caller gave it. The Sub call fits because
// InterpreteFileHeader refused any entry reaching outside the image.
bool OpenTypeFile::TableSpan(const char* tag, CTTFSpan& span) const {
  const CTT_TABLEDIRENTRY* e = m_directory->Find(tag);
  if (!e) return false;
  span = CTTFSpan(m_image.data(), m_image.size()).Sub(e->offset, e->length);
  return true;
}

// Finds where the chosen font's table directory starts, then copies its entries. Reads past the
// end yield 0 and mark the view bad, so an image too short for the magic number is caught by the
// later ok() test.
long OpenTypeFile::InterpreteFileHeader() {
  CTTFSpan image(m_image.data(), m_image.size());
  uint32_t magic = image.U32(0);
  uint64_t at = 0;
  if (magic == TagOf("OTTO")) {
    m_kind = OTF_KIND_CFF;
  } else if (magic == TagOf("ttcf")) {
    m_fileHead->sfntVersion = image.U32(4);
    uint32_t numFonts = image.U32(8);
    // The index is checked before it is used to locate an offset. With numFonts 2, the usable ids
    // are 0 and 1.
    if (!image.ok() || m_subFontId >= numFonts) return DKR_FAILED;
    m_kind = OTF_KIND_COLLECTION;
    // The offsets follow the 12-byte collection header, four bytes each: for font 2 the offset is
    // read at 12 + 8 = 20. For other files the directory starts at 0.
    at = image.U32(12 + 4ull * m_subFontId);
  } else {
    m_kind = OTF_KIND_TRUETYPE;
    m_fileHead->sfntVersion = magic;
  }
  m_fileHead->numTables = image.U16(at + 4);
  m_fileHead->searchRange = image.U16(at + 6);
  m_fileHead->entrySelector = image.U16(at + 8);
  m_fileHead->rangeShift = image.U16(at + 10);
  // The whole directory must fit before the loop reads it. With 10 tables at offset 0, that is 160
  // bytes from byte 12.
  if (!image.ok() || !image.Has(at + 12, 16ull * m_fileHead->numTables)) return DKR_FAILED;
  for (uint32_t i = 0; i < m_fileHead->numTables; ++i) {
    uint64_t r = at + 12 + 16ull * i;
    CTT_TABLEDIRENTRY e;
    e.tag = image.U32(r);
    e.checkSum = image.U32(r + 4);
    e.offset = image.U32(r + 8);
    e.length = image.U32(r + 12);
    // Offsets count from the file's start, also inside a collection.
    if (!image.Has(e.offset, e.length)) return DKR_FAILED;
    m_directory->Put(e);
  }
  return image.ok() ? DKR_OK : DKR_FAILED;
}

// The interpreters return DKR_OK, OTF_TABLE_MISSING, or DKR_FAILED for a table that cannot be read.
long OpenTypeFile::InterpreteHead() {
  CTTFSpan t;
  if (!TableSpan("head", t)) return OTF_TABLE_MISSING;
  return m_head->Read(t) ? DKR_OK : DKR_FAILED;
}

long OpenTypeFile::InterpreteMaxp() {
  CTTFSpan t;
  if (!TableSpan("maxp", t)) return OTF_TABLE_MISSING;
  return m_maxp->Read(t) ? DKR_OK : DKR_FAILED;
}

long OpenTypeFile::InterpreteCmap() {
  CTTFSpan t;
  if (!TableSpan("cmap", t)) return OTF_TABLE_MISSING;
  // A new object for each load matters, because SetCmap appends to its lists and does not clear
  // them.
  m_cmap = std::make_unique<CTT_Cmap2>(t);
  return m_cmap->SetCmap() ? DKR_OK : DKR_FAILED;
}

long OpenTypeFile::InterpreteLoca() {
  CTTFSpan t;
  if (!TableSpan("loca", t)) return OTF_TABLE_MISSING;
  m_loca = std::make_unique<CTT_LOCA>(m_head->indexToLocFormat, m_maxp->numGlyphs(), t);
  return m_loca->Valid() ? DKR_OK : DKR_FAILED;
}

// Only the view is stored. Glyph outlines are not parsed at load time, so a malformed glyph shows
// up when a subset is generated.
long OpenTypeFile::InterpreteGlyph() {
  CTTFSpan t;
  if (!TableSpan("glyf", t)) return OTF_TABLE_MISSING;
  m_glyph = std::make_unique<CTT_Glyph>(t);
  return DKR_OK;
}

long OpenTypeFile::InterpreteCVT() {
  CTTFSpan t;
  // Tags have exactly four characters, so the trailing space is part of the name.
  if (!TableSpan("cvt ", t)) return OTF_TABLE_MISSING;
  m_cvt = std::make_unique<CTT_CVT>(t);
  return DKR_OK;
}

long OpenTypeFile::InterpreteFPGM() {
  CTTFSpan t;
  if (!TableSpan("fpgm", t)) return OTF_TABLE_MISSING;
  m_fpgm = std::make_unique<CTT_fpgm>(t);
  return DKR_OK;
}

long OpenTypeFile::InterpretePREP() {
  CTTFSpan t;
  if (!TableSpan("prep", t)) return OTF_TABLE_MISSING;
  m_prep = std::make_unique<CTT_prep>(t);
  return DKR_OK;
}

// Only looks whether the table is there; nothing is kept, and Interprete ignores the result.
long OpenTypeFile::InterpreteCFF() {
  CTTFSpan t;
  if (TableSpan("CFF ", t)) return DKR_OK;
  return OTF_TABLE_MISSING;
}

long OpenTypeFile::InterpreteHhea() {
  CTTFSpan t;
  if (!TableSpan("hhea", t)) return OTF_TABLE_MISSING;
  return m_hhea->Read(t) ? DKR_OK : DKR_FAILED;
}

long OpenTypeFile::InterpreteHmtx() {
  // Built before the lookup, so a font without hmtx still has an object here. The generator
  // refuses to run when m_hmtx is null.
  m_hmtx = std::make_unique<CTT_HMTX>(m_hhea->numberOfHMetrics(), m_maxp->numGlyphs());
  CTTFSpan t;
  if (!TableSpan("hmtx", t)) return OTF_TABLE_MISSING;
  return m_hmtx->Read(t) ? DKR_OK : DKR_FAILED;
}

long OpenTypeFile::InterpreteName() {
  CTTFSpan t;
  if (!TableSpan("name", t)) return OTF_TABLE_MISSING;
  return m_name->Read(t) ? DKR_OK : DKR_FAILED;
}

long OpenTypeFile::InterpretePost() {
  CTTFSpan t;
  if (!TableSpan("post", t)) return OTF_TABLE_MISSING;
  return m_post->Read(t) ? DKR_OK : DKR_FAILED;
}

long OpenTypeFile::InterpreteOS2() {
  CTTFSpan t;
  bool found = TableSpan("OS/2", t);
  // A missing table gets an object over an empty view instead of null. The generator writes OS/2
  // only when its length is not zero.
  m_os2 = std::make_unique<CTT_OS2>(found ? t : CTTFSpan());
  if (found) return DKR_OK;
  return OTF_TABLE_MISSING;
}

long OpenTypeFile::InterpreteGSUB() {
  CTTFSpan t;
  if (!TableSpan("GSUB", t)) return OTF_TABLE_MISSING;
  m_gsub->Set(t);
  return DKR_OK;
}

void OpenTypeFile::SetNewFontFilePath(const wchar_t* path) {
  if (path) m_outputPath = path;
}

// Glyph 0 counts as "not found" at both steps, so a character that the cmap maps to 0 is also
// tried through FreeType.
unsigned long OpenTypeFile::FindGlyphIndex(unsigned long code) {
  unsigned long glyph = m_cmap ? m_cmap->GetOneGlyphIndex(code) : 0;
  if (!glyph && m_fontManager)
    glyph = m_fontManager->CalcGlyphIndex(static_cast<unsigned>(code), static_cast<unsigned>(code));
  return glyph;
}

void OpenTypeFile::AddDownloadUnicodes(const unsigned long* codes, unsigned long count) {
  if (!codes || count == 0 || !m_cmap) return;
  for (unsigned long i = 0; i < count; ++i) {
    unsigned long glyph = m_cmap->GetOneGlyphIndex(codes[i]);
    if (glyph) {
      // Input and output are the same variable. Glyphs from the FreeType fallback do not pass
      // through this substitution.
      if (m_vertical) m_gsub->GetOneSubtitutionGlyphIndex(glyph, glyph);
    } else if (m_fontManager) {
      glyph = m_fontManager->CalcGlyphIndex(static_cast<unsigned>(codes[i]),
                                            static_cast<unsigned>(codes[i]));
    }
    // Pushed even when it is 0. Skipping a missing character would shift the new number of every
    // glyph after it.
    m_wanted.push_back(glyph);
  }
}

// The subset's cmap pairs the i-th code with the i-th wanted glyph by position. That holds only if
// the two lists grow together, so AddDownloadUnicodes, which adds glyphs without codes, must not
// be mixed in when a cmap is to be written.
void OpenTypeFile::AddDownloadCmap(const unsigned long* codes, const unsigned long* glyphs,
                                   unsigned long count) {
  if (!codes || !glyphs || count == 0) return;
  for (unsigned long i = 0; i < count; ++i) {
    m_cmapCodes.push_back(codes[i]);
    m_wanted.push_back(glyphs[i]);
  }
}
