// Subsets are made in memory from the system font files the engine loaded: no temporary
// file is written. A cluster's map states glyph 3 + k for its k-th character in code order,
// which is how the subsetter numbers the glyphs it keeps. With embed-all the face goes in
// whole (taken out of its collection) and the map is the face's own cmap, so any character
// the face has can be drawn from the package later.
#include "engine/model/font/CXPLFontDownloader.h"

#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/font/OpenTypeFile.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLResourceEditor.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// Font files store numbers with the high byte first whatever the host's order, so the bytes are
// pushed from the top down: 0x00010000 goes out as 00 01 00 00.
void FdPutU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void FdPutU16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

// Fails on an empty file, a file over 0xFFFFFFFF bytes (font directories address tables with
// 32-bit offsets) and a short read. After a short read, bytes keeps its full size with only part
// of it filled, so its content counts only when true is returned.
bool FdReadFile(const CUnicodeString& path, std::vector<unsigned char>& bytes) {
  const int64_t size = DKGetFileSize(path.GetBuffer());
  if (size <= 0 || size > int64_t(0xFFFFFFFF)) return false;
  FILE* file = DKOpenFile(path.GetBuffer(), DK_OPENMODE_READ, true);
  if (!file) return false;
  bytes.resize(static_cast<size_t>(size));
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  DKCloseFile(file, true);
  return got == bytes.size();
}

// One face as a font file of its own: the loaded face's directory (offsets from the start of
// the source file, also inside a collection) with every table copied on a 4-byte boundary.
bool FdStandaloneFace(const OpenTypeFile& face, const std::vector<unsigned char>& source,
                      std::vector<unsigned char>& out) {
  // A file with a single face is already what the cluster needs and is copied byte for byte. Only
  // a collection has its directory rebuilt below.
  if (face.FontKind() != OTF_KIND_COLLECTION) {
    out = source;
    return true;
  }
  const auto& entries = face.Directory().Entries();
  // The table count is written as a 16-bit field, so a larger directory could not be stated in the
  // header.
  if (entries.empty() || entries.size() > 0xFFFF) return false;
  CTT_FileHead head;
  head.sfntVersion = face.FileHead().sfntVersion;
  head.SetNumOfTables(static_cast<int>(entries.size()));
  out.clear();
  FdPutU32(out, head.sfntVersion);
  FdPutU16(out, head.numTables);
  FdPutU16(out, head.searchRange);
  FdPutU16(out, head.entrySelector);
  FdPutU16(out, head.rangeShift);
  // Table data starts after the 12-byte header and one 16-byte record per table: with 10 tables
  // the first one lies at 172.
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(entries.size());
  for (const auto& entry : entries) {
    const CTT_TABLEDIRENTRY& e = entry.second;
    // The offset is tested first so that the subtraction cannot wrap. Writing the test as offset +
    // length could overflow 32 bits and let a bad record through to the copy below.
    if (e.offset > source.size() || e.length > source.size() - e.offset) return false;
    FdPutU32(out, e.tag);
    FdPutU32(out, e.checkSum);
    FdPutU32(out, offset);
    FdPutU32(out, e.length);
    // Rounds the length up to a multiple of 4, so a 13-byte table moves the next one on by 16. The
    // copy loop pads in the same way, and the two must stay in step or the offsets already written
    // point to the wrong bytes.
    offset += (e.length + 3) & ~3u;
  }
  // Must visit the entries in the same order as the loop above, since each record's offset was
  // worked out from the tables before it.
  for (const auto& entry : entries) {
    const CTT_TABLEDIRENTRY& e = entry.second;
    out.insert(out.end(), source.begin() + e.offset, source.begin() + e.offset + e.length);
    out.resize((out.size() + 3) & ~size_t(3), 0);
  }
  return true;
}

}  // namespace

CXPLFontDownloader::CXPLFontDownloader(CXPLParserContext* context) : m_pContext(context) {
  SetParserContext(context);
}

// Makes the unit in the order its parts depend on each other: the id names the file location, and
// the unit needs both before it joins the resource. The cluster is entered in m_clusters only
// after the editor accepts it, so a failed call leaves no record for the flush.
long CXPLFontDownloader::CreateNewEFC(CXPLSingleResource* resource) {
  if (!resource || !m_pContext || !m_pContext->RoadMap()) return 0;
  auto* editor = dynamic_cast<CXPLSingleResourceEditor*>(resource->GetEditorObj());
  if (!editor) return 0;
  const long id = m_pContext->AssignUnitID();
  if (id == 0) return 0;
  CUnicodeString text, location;
  text.Format(L"%ld", id);
  if (m_pContext->RoadMap()->GenerateNewEFCResFileLoc(resource->GetResBaseLoc(), text, location) != 0)
    return 0;
  auto* cluster = new (std::nothrow) CXPLEmbeddedFontCluster();
  if (!cluster) return 0;
  cluster->SetID(id);
  cluster->SetParserContext(m_pContext);
  cluster->m_strBaseLoc = location;
  cluster->m_bRead = true;  // its file does not exist until the flush
  if (editor->AddBaseUnit(cluster, 0, nullptr) != 0) return 0;  // the editor freed it
  // Map nodes do not move, so this reference and the pointers FlushData collects stay good while
  // more clusters are added.
  EFCInfo& info = m_clusters.emplace(id, EFCInfo(cluster)).first->second;
  info.part = resource;
  info.clusterId = id;
  info.location = location;
  return id;
}

// Ties a font to a cluster and makes it look embedded. A refused font is left unregistered without
// an error, and DownloadChar then ignores its characters. The font is not changed until its file
// is known and its old state is saved.
void CXPLFontDownloader::RegisterFont(long clusterId, CXPLFont* font) {
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(m_pContext);
  auto cluster = m_clusters.find(clusterId);
  if (!font || !engine || HasFont(font->GetID()) || cluster == m_clusters.end()) return;
  if (!m_bEmbedAll && !font->NeedForceEmbedded()) return;
  if (font->IsEmbedded()) return;

  EFCFontInfo record;
  record.clusterId = clusterId;
  record.index = static_cast<int>(cluster->second.fonts.size()) + 1;
  __DK_FONT dk;
  dk.m_dSize = 10;
  font->GetDKFont(dk);
  // LoadFont may change the style in dk. The style asked for is kept here to tell afterwards which
  // parts the face took over.
  const int before = dk.m_nStyle;
  {
    // The write lock covers the load, the missing check and the path query together, so they speak
    // of the same face. It is released before the font object is changed.
    CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
    if (lock.Failed() || engine->LoadFont(dk) != 0) return;
    if (engine->IsMissing(font->GetID())) return;  // a default face's glyphs are not its own
    if (engine->GetFontFilePath(dk, record.fontFile, record.faceIndex) != 0) return;
  }
  try {
    // The old name, weight and slant are saved before the renaming below, because Restore has no
    // other source for them. If there is no memory for the record, the font is still untouched.
    m_taken.push_back({font, clusterId, font->m_strFontName, font->m_nWeight, font->m_nItalic});
  } catch (const std::bad_alloc&) {
    return;
  }
  // The face file provides part of the style itself: the font is renamed after it.
  const int changed = before ^ dk.m_nStyle;
  // The XOR leaves just the bits that differ. If bold was asked for and the loaded style no longer
  // has it, a font named "Sans" becomes "Sans Bold" with weight 0; if italic changed too, it
  // becomes "Sans Bold Italic".
  if (changed & (DK_FONT_STYLE_BOLD | DK_FONT_STYLE_HEAVY | DK_FONT_STYLE_ITALIC)) {
    if (changed & (DK_FONT_STYLE_BOLD | DK_FONT_STYLE_HEAVY)) {
      font->m_nWeight = 0;
      font->m_strFontName += L" Bold";
    }
    if (changed & DK_FONT_STYLE_ITALIC) {
      font->m_nItalic = 0;
      font->m_strFontName += L" Italic";
    }
  }
  // If this allocation fails, the renaming is undone and the saved state dropped, so the font ends
  // as it was.
  std::unique_ptr<__XPL_EMBEDDEDFONTINFO> info(new (std::nothrow) __XPL_EMBEDDEDFONTINFO());
  if (!info) {
    Restore(m_taken.back());
    m_taken.pop_back();
    return;
  }
  // The cluster keeps the address of the map's own record, not of the local one. Characters added
  // later through m_fonts are therefore seen by FlushEFC.
  EFCFontInfo& stored = m_fonts.emplace(font->GetID(), record).first->second;
  cluster->second.fonts.push_back(&stored);
  info->m_base.m_strFontName = font->m_strFontName;
  info->m_base.m_strFamilyName = font->m_strFamilyName;
  info->m_base.m_nItalic = font->m_nItalic;
  info->m_base.m_nWeight = font->m_nWeight;
  info->m_fileEx.m_nBaseRef = clusterId;
  info->m_fileEx.m_nIndex = record.index;
  info->m_pCluster = cluster->second.cluster;
  info->m_pFont = font;
  font->m_pEmbeddedFont = std::move(info);
  // The engine keeps the system face under this id until the document closes; the cluster
  // font takes over when the document is opened again.
}

void CXPLFontDownloader::Restore(const TakenFont& taken) {
  taken.font->m_strFontName = taken.name;
  taken.font->m_nWeight = taken.weight;
  taken.font->m_nItalic = taken.italic;
  taken.font->m_pEmbeddedFont.reset();
}

// Only the document side is undone. The records in m_clusters and m_fonts stay, with location,
// font files and characters, because FlushEFC works from those and does not need the cluster
// object.
void CXPLFontDownloader::TakeBack(CXPLSingleResource* part) {
  if (!part) return;
  auto below = [part](const CXPLObject* at) {
    // A composite unit's own part hangs below the unit, and the unit below its part.
    for (int depth = 0; at && depth < 256; at = at->GetParent(), ++depth)
      if (at == part) return true;
    return false;
  };
  for (auto& entry : m_clusters) {
    EFCInfo& info = entry.second;
    if (!info.cluster || !below(info.part)) continue;
    // The fonts are restored before the cluster is removed, since their embedded info holds a
    // pointer to it. The iterator moves on by itself only when nothing was erased.
    for (auto it = m_taken.begin(); it != m_taken.end();) {
      if (it->clusterId != info.clusterId) {
        ++it;
        continue;
      }
      Restore(*it);
      it = m_taken.erase(it);
    }
    if (auto* editor = dynamic_cast<CXPLSingleResourceEditor*>(info.part->GetEditorObj()))
      editor->RemoveBaseUnit(info.cluster);
    // Marks the cluster as taken back, so a later call for a part higher up skips it instead of
    // removing it twice.
    info.cluster = nullptr;
  }
}

// The set drops repeated characters and keeps the codes in ascending order, which the glyph
// numbers given in FlushEFC rely on.
void CXPLFontDownloader::DownloadChar(long fontId, unsigned long code) {
  auto it = m_fonts.find(fontId);
  if (it != m_fonts.end()) it->second.chars.insert(code);
}

void CXPLFontDownloader::DownloadGlyph(long fontId, unsigned long glyph) {
  auto it = m_fonts.find(fontId);
  if (it != m_fonts.end()) it->second.glyphs.insert(glyph);
}

// Returns 0 at once when there is no cluster or no registered font.
long CXPLFontDownloader::FlushData() {
  if (m_clusters.empty() || m_fonts.empty()) return 0;
  std::vector<EFCInfo*> order;
  for (auto& entry : m_clusters) order.push_back(&entry.second);
  std::sort(order.begin(), order.end(), EFCInfo::EFCInfoComp);
  for (EFCInfo* info : order) {
    long rc = FlushEFC(info);
    if (rc != 0) return rc;
  }
  return 0;
}

// Each font gives a character map and a data block, and AddFont joins the two by their indexes.
// The file is replaced only after every font has been added and the writer has saved, so an
// earlier error leaves the destination file alone.
long CXPLFontDownloader::FlushEFC(EFCInfo* info) {
  if (!info) return DKR_INVALIDARG;
  if (info->location.IsEmpty()) return XPLR_FD_NOLOCATION;
  if (!m_pContext) return DKR_INVALIDARG;
  // A cluster that got no font has its file deleted from the destination, and this counts as
  // success.
  if (info->fonts.empty()) {
    if (IEosContainer* dest = m_pContext->DestContainer()) dest->DeleteFile(info->location.GetBuffer());
    return 0;
  }
  CXSLEmbeddedFontCluster writer;
  for (EFCFontInfo* font : info->fonts) {
    std::vector<DK_EFCGLYPHPAIR> pairs;
    unsigned char* data = nullptr;
    long long size = 0;
    long rc = 0;
    if (m_bEmbedAll) {
      rc = GenerateWholeFontData(font, data, size, pairs);
    } else {
      // With 'A' (0x41) and 'C' (0x43) used, the pairs are 0x41 to glyph 3 and 0x43 to glyph 4.
      // The order must match the codes GenerateFontData hands to the subsetter, or the text shows
      // the wrong glyphs.
      uint32_t k = 0;
      for (unsigned long code : font->chars) {
        DK_EFCGLYPHPAIR p;
        p.code = static_cast<uint32_t>(code);
        p.glyph = 3 + k++;
        pairs.push_back(p);
      }
      rc = GenerateFontData(font, data, size);
    }
    if (rc != 0) return DKSiteCode(rc, XPLR_FD_GENERATE);
    // Takes over the array before the first writer call, so an early return still frees it.
    std::unique_ptr<unsigned char[]> owned(data);
    DK_EFCCMAP map;
    map.pairs = pairs.data();
    map.count = static_cast<uint32_t>(pairs.size());
    map.kind = 1;
    map.width = 4;
    uint32_t mapIndex = 0, dataIndex = 0, number = 0;
    rc = writer.AddCMap(map, mapIndex);
    if (rc != 0) return DKSiteCode(rc, XPLR_FD_ADDCMAP);
    DK_EFCFONTDATA block;
    block.data = data;
    block.length = static_cast<uint32_t>(size);
    rc = writer.AddFontData(block, dataIndex);
    // Freed before the result is tested, so success and failure both release it. Nothing below may
    // use data or block.data.
    owned.reset();
    if (rc != 0) return DKSiteCode(rc, XPLR_FD_ADDDATA);
    rc = writer.AddFont(dataIndex, mapIndex, number);
    if (rc != 0) return DKSiteCode(rc, XPLR_FD_ADDFONT);
  }
  CEosDynamicMemoryStream* stream = new (std::nothrow) CEosDynamicMemoryStream();
  if (!stream) return XPLR_FD_STREAM;
  long rc = writer.Save(stream);
  if (rc != 0) {
    stream->Destroy();
    return DKSiteCode(rc, XPLR_FD_SAVE);
  }
  rc = m_pContext->ReplaceFile(info->location, stream, 2);
  stream->Destroy();
  return DKSiteCode(rc, XPLR_FD_STORE);
}

// The caller frees data with delete[]. It stays null on every error return, so a failed call
// leaves nothing to free.
long CXPLFontDownloader::GenerateFontData(const EFCFontInfo* info, unsigned char*& data,
                                          long long& size) {
  data = nullptr;
  size = 0;
  if (!info) return DKR_INVALIDARG;
  if (info->chars.empty()) return 0;
  std::vector<unsigned long> codes(info->chars.begin(), info->chars.end());
  OpenTypeFile subsetter;
  subsetter.SetTTCSubFontID(static_cast<unsigned>(info->faceIndex));
  subsetter.m_bNoCmap = 1;  // the cluster's map replaces it
  if (subsetter.LoadOpenTypeFile(info->fontFile.GetBuffer()) != 0) return XPLR_FD_LOADFONT;
  subsetter.AddDownloadUnicodes(codes.data(), static_cast<unsigned long>(codes.size()));
  std::vector<unsigned char> out;
  if (subsetter.GenerateNewFontData(out) != 0 || out.empty()) return XPLR_FD_SUBSET;
  data = new (std::nothrow) unsigned char[out.size()];
  if (!data) return DKR_OUTOFMEMORY;
  std::copy(out.begin(), out.end(), data);
  size = static_cast<long long>(out.size());
  return 0;
}

// Gives the face's own glyph numbers in the pairs, unlike the subset's 3 + k, because the data
// keeps all glyphs in place.
long CXPLFontDownloader::GenerateWholeFontData(const EFCFontInfo* info, unsigned char*& data,
                                               long long& size,
                                               std::vector<DK_EFCGLYPHPAIR>& pairs) {
  data = nullptr;
  size = 0;
  pairs.clear();
  if (!info) return DKR_INVALIDARG;
  OpenTypeFile face;
  face.SetTTCSubFontID(static_cast<unsigned>(info->faceIndex));
  if (face.LoadOpenTypeFile(info->fontFile.GetBuffer()) != 0 || !face.Cmap())
    return XPLR_FD_LOADFONT;
  std::vector<unsigned char> source, out;
  if (!FdReadFile(info->fontFile, source) || !FdStandaloneFace(face, source, out) || out.empty())
    return XPLR_FD_LOADFONT;
  // The face's Unicode subtables, the full-repertoire one first, as readers choose.
  std::vector<CMapSubtableFomat*> unicode;
  for (uint16_t wanted : {uint16_t(10), uint16_t(1)}) {
    const CTT_Cmap2& cmap = *face.Cmap();
    for (size_t i = 0; i < cmap.heads.size() && i < cmap.subtables.size(); ++i)
      if (cmap.heads[i].encodingID == wanted && cmap.subtables[i])
        unicode.push_back(cmap.subtables[i].get());
  }
  // Asks for each code up to the end of Unicode, so pairs come out in ascending order. The first
  // subtable with a glyph other than 0 decides, and codes that no subtable knows get no pair.
  for (unsigned long code = 0; code <= 0x10FFFF; ++code) {
    unsigned long glyph = 0;
    for (size_t i = 0; i < unicode.size() && glyph == 0; ++i)
      glyph = unicode[i]->GetOneGlyphIndex(code, 1);
    if (glyph == 0) continue;
    DK_EFCGLYPHPAIR p;
    p.code = static_cast<uint32_t>(code);
    p.glyph = static_cast<uint32_t>(glyph);
    pairs.push_back(p);
  }
  data = new (std::nothrow) unsigned char[out.size()];
  if (!data) return DKR_OUTOFMEMORY;
  std::copy(out.begin(), out.end(), data);
  size = static_cast<long long>(out.size());
  return 0;
}
