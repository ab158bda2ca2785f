// A font knows its document's engine only through its parser context; the engine holds the
// font borrowed, so the font unregisters itself before it goes.
#include "engine/model/font/CXPLFont.h"

#include "engine/base/DKResult.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cstring>
#include <new>

// Links a font to its data and its engine after parsing, then serves descriptors, single-character
// bitmaps and embedded font data. The location in the embedded record decides the source: with
// one, the bytes are extracted through the parser context and kept in the record for later calls;
// without one, they come from a numbered font of a cluster that PostParse looks up. A font is
// registered with the engine only once its links and name have passed. Drawing runs under the
// engine's write lock, and the buffers that GetCharBitmap and GetEmbeddedFontData hand out are the
// caller's to release through the matching Free method.
long __XPL_EMBEDDEDFONTINFO::GetFontData(CXPLParserContext* context, unsigned char*& data,
                                         unsigned long& size) {
  if (m_pData && m_nDataSize) {
    data = m_pData.get();
    size = m_nDataSize;
    return 0;
  }
  if (!context) return DKR_INVALIDARG;
  unsigned char* buffer = nullptr;
  long long length = 0;
  long rc = context->ExtractFileToMemory(m_strFontFile, buffer, length, false);
  if (rc != 0) return DKSiteCode(rc, XPLR_FONT_EFCDATA);
  // An empty file counts as a failure, as does one whose size does not fit the 32-bit m_nDataSize.
  // The buffer has no other owner yet, so it is freed here.
  if (!buffer || length <= 0 || length > 0xFFFFFFFFLL) {
    delete[] buffer;
    return XPLR_FONT_EFCDATA;
  }
  m_pData.reset(buffer);
  m_nDataSize = static_cast<unsigned>(length);
  data = m_pData.get();
  size = m_nDataSize;
  return 0;
}

long __XPL_EMBEDDEDFONTINFO::SetFontData(CXPLParserContext* context, const __DKFILEINFO& file) {
  if (!context || !file.data || file.length < 1) return DKR_INVALIDARG;
  // The held bytes go before the copy is made, so file.data must not be the pointer GetFontData
  // gave out. If memory runs out, the record holds no bytes and the next GetFontData goes back to
  // the file.
  m_pData.reset();
  m_nDataSize = 0;
  m_bDataSet = false;
  unsigned char* copy = new (std::nothrow) unsigned char[file.length];
  if (!copy) return DKR_OUTOFMEMORY;
  std::memcpy(copy, file.data, static_cast<size_t>(file.length));
  m_pData.reset(copy);
  m_nDataSize = static_cast<unsigned>(file.length);
  // An existing location is kept and only its bytes change. A new one is built from the font's ID,
  // the file's name and the resource's base location, so it needs the owner link that PostParse
  // sets.
  if (m_strFontFile.IsEmpty() && m_pFont && m_pFont->m_pResBaseLoc && context->RoadMap()) {
    CUnicodeString id;
    id.Format(L"%ld", m_pFont->GetID());
    CUnicodeString location;
    if (context->RoadMap()->GenerateNewFontResFileLoc(*m_pFont->m_pResBaseLoc,
                                                      CUnicodeString(file.name), id,
                                                      location) == 0)
      m_strFontFile = location;
  }
  m_bDataSet = true;
  return 0;
}

CXPLFont::~CXPLFont() {
  if (CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(GetParserContext()))
    engine->UnRegisterFont(this);
}

void* CXPLFont::QueryInterface(XEK_IID id) {
  switch (id) {
    // The cast matters: with two base classes the IXEKFont part sits at its own address, and the
    // void* result can no longer be adjusted by the caller.
    case XEK_IID_IXEKFont: return static_cast<IXEKFont*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKFontEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

CXPLEditorObject* CXPLFont::GetEditorObj() { return EditorOnce<CXPLFontEditor>(); }

void CXPLFont::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  // A cluster font has no location of its own; its file is reported by the cluster unit.
  if (m_pEmbeddedFont && !m_pEmbeddedFont->m_strFontFile.IsEmpty())
    locs.push_back(m_pEmbeddedFont->m_strFontFile);
}

void CXPLFont::GetDKFont(__DK_FONT& font) const {
  font.m_nID = static_cast<int32_t>(m_nID);
  font.m_bEmbedded = m_pEmbeddedFont != nullptr;
  font.m_bEmbeddedAsFile = m_pEmbeddedFont && !m_pEmbeddedFont->m_strFontFile.IsEmpty();
  int style = 0;
  // The slant is in degrees: -1 gives the default 12, and an explicit angle is wrapped, so 375
  // becomes 15.
  if (m_nItalic == -1) {
    style = DK_FONT_STYLE_ITALIC;
    font.m_nSlant = 12;
  } else if (m_nItalic >= 1) {
    style = DK_FONT_STYLE_EXPLICIT;
    font.m_nSlant = m_nItalic % 360;
  } else {
    font.m_nSlant = 0;
  }
  if (m_nWeight == -2) {
    style |= DK_FONT_STYLE_HEAVY;
    font.m_nWeight = 900;
  } else if (m_nWeight == -1) {
    style |= DK_FONT_STYLE_BOLD;
    font.m_nWeight = 700;
  } else if (m_nWeight >= 1) {
    style |= DK_FONT_STYLE_EXPLICIT;
    // Rounds down to a full hundred and then clamps to 100-900: 650 gives 600, 50 gives 100 and
    // 1200 gives 900.
    font.m_nWeight = std::min(900, std::max(100, m_nWeight / 100 * 100));
  } else {
    font.m_nWeight = 400;
  }
  // One explicit value makes the whole style explicit, dropping the italic, bold and heavy flags.
  // Nothing is lost, as the numbers are already filled in: italic -1 with weight 600 leaves slant
  // 12 and weight 600.
  if (style & DK_FONT_STYLE_EXPLICIT) style = DK_FONT_STYLE_EXPLICIT;
  font.m_nStyle = style;
  // These pointers borrow the font's own strings, so the descriptor must not outlive the font or a
  // change to its names.
  font.m_pFaceName = m_strFontName.GetBufferOrNull();
  font.m_pFamilyName = m_strFamilyName.GetBufferOrNull();
  font.m_nEncoding = m_nEncoding;
}

long CXPLFont::PostParse(CXPLBaseUnitCollection* collection) {
  auto* resource = collection ? dynamic_cast<CXPLSingleResource*>(collection->GetResource())
                              : nullptr;
  if (!resource) return XPLR_FONT_NORESOURCE;
  CXPLParserLogger* logger = GetLogger();
  if (m_pEmbeddedFont) {
    // Without a location the record must name a cluster; a reference of 0 means none and ends in
    // the same error as one that is not found.
    if (m_pEmbeddedFont->m_strFontFile.IsEmpty()) {
      CXPLEmbeddedFontCluster* cluster =
          m_pEmbeddedFont->m_fileEx.m_nBaseRef != 0
              ? resource->LookUpEmbeddedFontCluster(m_pEmbeddedFont->m_fileEx.m_nBaseRef)
              : nullptr;
      if (!cluster) {
        if (logger) logger->AddError(XPL_LOG_FONTCLUSTER, static_cast<unsigned long>(m_nID));
        return XPL_LOG_FONTCLUSTER;
      }
      m_pEmbeddedFont->m_pCluster = cluster;
      m_pEmbeddedFont->m_pFont = this;
    } else {
      RelToAbsLoc(m_pEmbeddedFont->m_strFontFile, resource->GetResBaseLoc());
      m_pEmbeddedFont->m_pFont = this;
    }
  }
  if (m_strFontName.IsEmpty()) {
    if (logger) logger->AddError(XPL_LOG_FONTNAME, static_cast<unsigned long>(m_nID));
    return XPL_LOG_FONTNAME;
  }
  // Comes after the checks above, so a font without a name or its cluster never reaches the
  // engine.
  if (CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(GetParserContext()))
    engine->RegisterFont(this);
  return DKSiteCode(CXPLBaseUnit::PostParse(collection), XPLR_FONT_POSTPARSE);
}

long CXPLFont::GetCharBitmap(double size, const __DK_RGBCOLOR& text,
                             const __DK_RGBCOLOR& background, unsigned long code, bool antialias,
                             unsigned char*& info, unsigned char*& bits) {
  info = nullptr;
  bits = nullptr;
  // Written as a negation so that NaN is refused too.
  if (!(size > 0)) return DKR_INVALIDARG;
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(GetParserContext());
  if (!engine) return XPLR_FONT_NOENGINE;
  __DK_FONT font;
  font.m_dSize = size;
  GetDKFont(font);
  // Loading the font and drawing with it must not be split by another thread's use of the engine,
  // so one write lock covers both. It is held until the return, which also covers each
  // ReleaseBitmap.
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  __DK_BITMAPGRAY8 bitmap;
  int left = 0, top = 0;
  long rc = engine->LoadFont(font);
  if (rc == 0)
    rc = engine->GetCharBitmap(font, code, __DK_MATRIX(), antialias, false, 0, bitmap, left, top);
  if (rc != 0) {
    engine->ReleaseBitmap(bitmap);
    return DKSiteCode(rc, XPLR_FONT_BITMAP);
  }
  const int width = bitmap.width, height = bitmap.height;
  if (width < 1 || height < 1 || !bitmap.buffer) {
    engine->ReleaseBitmap(bitmap);
    return XPLR_FONT_EMPTYBITMAP;
  }
  // Three bytes per pixel, rounded up to a multiple of 4: a width of 5 needs 15 bytes and gets a
  // row of 16.
  const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  // Both blocks start zeroed, so the header fields not set below stay 0, including the compression
  // field, where 0 means uncompressed, and the row padding is 0 as well.
  info = new (std::nothrow) unsigned char[48]();
  bits = new (std::nothrow) unsigned char[row * static_cast<size_t>(height)]();
  if (!info || !bits) {
    FreeCharBitmap(info, bits);
    info = bits = nullptr;
    engine->ReleaseBitmap(bitmap);
    return DKR_OUTOFMEMORY;
  }
  // Stores the value low byte first, as the header needs, whatever the machine's byte order.
  auto put32 = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; ++k) info[at + k] = static_cast<unsigned char>(v >> (8 * k));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  info[12] = 1;   // planes
  info[14] = 24;  // bits per pixel
  // Coverage 0 gives the background and 255 the text colour. Black on white at coverage 64 gives
  // (0 * 64 + 255 * 191) / 255 = 191.
  auto blend = [](int fg, int bg, int coverage) {
    int v = (fg * coverage + bg * (255 - coverage)) / 255;
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  for (int y = 0; y < height; ++y) {
    // A positive height in the header means the bottom row comes first, so the rows are flipped:
    // with height 10, output row 0 reads source row 9. Pixels are stored blue, green, red.
    const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(height - 1 - y) * bitmap.pitch;
    unsigned char* dst = bits + row * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      const int c = src[x];
      dst[3 * x] = blend(text.blue, background.blue, c);
      dst[3 * x + 1] = blend(text.green, background.green, c);
      dst[3 * x + 2] = blend(text.red, background.red, c);
    }
  }
  engine->ReleaseBitmap(bitmap);
  return 0;
}

long CXPLFont::GetCharBitmap(double size, const __DK_RGBCOLOR& text, unsigned long code,
                             bool antialias, unsigned char*& info, unsigned char*& bits) {
  __DK_RGBCOLOR white;
  white.red = white.green = white.blue = 255;
  return GetCharBitmap(size, text, white, code, antialias, info, bits);
}

void CXPLFont::FreeCharBitmap(unsigned char* info, unsigned char* bits) {
  delete[] info;
  delete[] bits;
}

long CXPLFont::GetCharCode(unsigned long* codes, unsigned& count) {
  // Guarantees that the record and its cluster pointer are both set. The pointer is filled in by
  // PostParse, so a font not yet linked is refused here too.
  if (!IsEmbeddedFontCluster()) return XPLR_FONT_NOTCLUSTER;
  return DKSiteCode(m_pEmbeddedFont->m_pCluster->GetCharCode(m_pEmbeddedFont->m_fileEx.m_nIndex, codes,
                                                       count),
              XPLR_FONT_CLUSTERCODES);
}

long CXPLFont::GetEmbeddedFontData(__DKFILEINFO& data) {
  if (!m_pEmbeddedFont) return XPLR_FONT_NOTEMBEDDED;
  if (m_pEmbeddedFont->m_strFontFile.IsEmpty()) {
    // The cluster builds a new font file on each call and its buffer passes straight to the
    // caller, so no further copy is needed.
    CXPLEFCFont* font = m_pEmbeddedFont->m_pCluster
                            ? m_pEmbeddedFont->m_pCluster->GetFont(m_pEmbeddedFont->m_fileEx.m_nIndex)
                            : nullptr;
    if (!font) return XPLR_FONT_NOCLUSTERFONT;
    return DKSiteCode(font->GetTTFData(data), XPLR_FONT_CLUSTERDATA);
  }
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  long rc = m_pEmbeddedFont->GetFontData(GetParserContext(), bytes, size);
  if (rc != 0) return DKSiteCode(rc, XPLR_FONT_FILEDATA);
  // data.length is a signed 32-bit number, while the record can hold up to 4 GB.
  if (size > 0x7FFFFFFFul) return XPLR_FONT_FILEDATA;
  // The record keeps its bytes; the caller gets its own copy to free.
  unsigned char* copy = new (std::nothrow) unsigned char[size];
  if (!copy) return DKR_OUTOFMEMORY;
  std::memcpy(copy, bytes, size);
  data.data = copy;
  data.length = static_cast<int32_t>(size);
  std::wcsncpy(data.name, L"ttf", sizeof data.name / sizeof data.name[0] - 1);
  return 0;
}

long CXPLFont::FreeEmbeddedFontData(__DKFILEINFO& data) {
  // Clearing the fields after the delete makes a second call on the same record harmless, since
  // delete[] on null does nothing.
  delete[] data.data;
  data.data = nullptr;
  data.length = 0;
  data.name[0] = 0;
  return 0;
}
