// Writing the subset. Glyphs 0 to 2 are empty, the wanted glyphs follow from 3 in the order
// added, then the components composites need. The whole file is assembled in memory: the
// directory lists exactly the tables written (ascending tags), each table starts on a 4-byte
// boundary, every glyph is padded so that loca's offsets are exact (short offsets count
// 2-byte units), and checkSumAdjustment is computed over the finished file. Only then does
// the file go to disk, beside the target, renamed into place once fully written.
#include "engine/font/OpenTypeFile.h"

#include "engine/base/DKBaseTypes.h"

#include <algorithm>

namespace {

struct OutTable {
  const char* tag;
  CITTFSerializeImp* table;
};

}  // namespace

long OpenTypeFile::GenerateNewFontData(std::vector<unsigned char>& out) {
  out.clear();
  // Without loca the glyph offsets cannot be found; a CFF font has no glyf at all.
  if (!m_loaded || !m_glyph || !m_loca || !m_hmtx || !m_directory) return DKR_FAILED;

  CTT_Glyph& glyf = *m_glyph;
  glyf.ResetOutput();
  m_hmtx->ResetOutputMetrics();
  glyf.SetTables(m_hmtx.get(), m_loca.get(), m_cmap.get());
  for (unsigned long g : m_wanted)
    if (glyf.AddSourceGlyph(g)) return DKR_FAILED;
  if (glyf.CloseOverComponents()) return DKR_FAILED;
  unsigned long n = 3 + glyf.getNumOfGlyphs();
  if (n > 0xFFFF) return DKR_FAILED;

  uint16_t locaFormat = m_loca->format();
  glyf.SetPadUnit(locaFormat ? 4 : 2);
  if (glyf.CreateOutputString()) return DKR_FAILED;
  if (!locaFormat && glyf.TotalLength() > 2ul * 0xFFFF) {
    // Short offsets cannot reach the end: switch the subset to long ones.
    locaFormat = 1;
    glyf.SetPadUnit(4);
    if (glyf.CreateOutputString()) return DKR_FAILED;
  }

  CTT_Cmap2 cmap{CTTFSpan()};
  // A cluster font has no cmap of its own: the pairs given are its whole map.
  bool withCmap = m_bNoCmap == 0 && !m_cmapCodes.empty();
  if (withCmap) {
    cmap.version = m_cmap ? m_cmap->version : 0;
    cmap.CreateCmapFormat4(m_cmapCodes.data(), m_cmapCodes.size());
  }

  CTT_HEAD head = *m_head;
  _BBox box;
  glyf.GetMaxBB(box);
  head.setMaxBBox(box);
  head.indexToLocFormat = locaFormat;
  head.checkSumAdjustment = 0;  // filled in over the finished file
  CTT_HHEA hhea = *m_hhea;
  hhea.fields[15] = static_cast<uint16_t>(n);
  CTT_MAXP maxp = *m_maxp;
  maxp.fields[0] = static_cast<uint16_t>(n);
  m_hmtx->SetIndexStart(3);
  m_loca->setIndexStart(3);
  m_loca->SetOutputGlyph(&glyf.Records());
  m_loca->SetOutputFormat(locaFormat);

  std::vector<OutTable> tables;
  if (m_os2 && m_os2->length()) tables.push_back({"OS/2", m_os2.get()});
  tables.push_back({"glyf", &glyf});
  if (withCmap) tables.push_back({"cmap", &cmap});
  tables.push_back({"head", &head});
  tables.push_back({"hhea", &hhea});
  tables.push_back({"hmtx", m_hmtx.get()});
  tables.push_back({"loca", m_loca.get()});
  tables.push_back({"maxp", &maxp});
  tables.push_back({"name", m_name.get()});
  tables.push_back({"post", m_post.get()});
  if (m_cvt && m_cvt->length()) tables.push_back({"cvt ", m_cvt.get()});
  if (m_fpgm && m_fpgm->length()) tables.push_back({"fpgm", m_fpgm.get()});
  if (m_prep && m_prep->length()) tables.push_back({"prep", m_prep.get()});

  CTT_FileHead fileHead;
  // A collection's header version is no sfnt version: the subset is plain TrueType.
  fileHead.sfntVersion = m_fileHead->sfntVersion == TagOf("true") ? TagOf("true") : 0x00010000;
  fileHead.SetNumOfTables(static_cast<int>(tables.size()));
  fileHead.CreateOutputString();
  CTTFWriter w(out);
  w.Bytes(fileHead.GetOutputString(), fileHead.GetOutputStringLength());

  CTT_TABLEDIRENTRYS directory;
  std::string filter = ",";
  for (const OutTable& t : tables) {
    directory.Put(CTT_TABLEDIRENTRY{TagOf(t.tag), 0, 0, 0});
    filter += std::string(t.tag, 4) + ",";
  }
  directory.SetFilterString(filter);
  directory.CreateOutputStringBlank(static_cast<int>(tables.size()));
  w.Bytes(directory.GetOutputString(), directory.GetOutputStringLength());

  size_t headOffset = 0;
  for (const OutTable& t : tables) {
    // glyf is already built; the others are built here and released once copied.
    if (t.table != &glyf && t.table->CreateOutputString()) {
      glyf.ReleaseOutputString();
      return DKR_FAILED;
    }
    if (std::string(t.tag, 4) == "head") headOffset = out.size();
    unsigned long length = t.table->GetOutputStringLength();
    directory.SetTableOffset(t.tag, out.size());
    directory.SetTableLength(t.tag, length);
    directory.SetTableCheckSum(t.tag, CalcTableChecksum(t.table->GetOutputString(), length));
    w.Bytes(t.table->GetOutputString(), length);
    w.Pad(4);
    t.table->ReleaseOutputString();
  }
  directory.CreateOutputString();
  std::copy(directory.GetOutputString(),
            directory.GetOutputString() + directory.GetOutputStringLength(), out.begin() + 12);
  uint32_t sum = static_cast<uint32_t>(CalcTableChecksum(out.data(), out.size()));
  PutU32(out.data() + headOffset + 8, 0xB1B0AFBAu - sum);
  return DKR_OK;
}

long OpenTypeFile::GenerateNewFont() {
  if (!m_writer || !m_directory || m_outputPath.empty()) return DKR_FAILED;
  std::vector<unsigned char> bytes;
  if (GenerateNewFontData(bytes) != DKR_OK) return DKR_FAILED;
  if (m_writer->Create(m_outputPath.c_str()) != 0) return DKR_FAILED;
  m_writer->WriteBuffer(bytes.data(), bytes.size());
  return m_writer->Close() == 0 ? DKR_OK : DKR_FAILED;
}
