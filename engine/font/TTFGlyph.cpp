// Glyph records of a subset. Composite glyphs are walked component by component inside their
// own data; a component's source id gets one new id the first time it is met, which both
// numbers the components and ends any loop of glyphs that use each other.
#include "engine/font/TTFGlyph.h"

#include "engine/font/TTFCmap.h"

namespace {

enum : uint16_t {
  kArgsAreWords = 0x0001,
  kHaveScale = 0x0008,
  kMoreComponents = 0x0020,
  kHaveXYScale = 0x0040,
  kHaveTwoByTwo = 0x0080,
};

/// Walks the components of a composite glyph's data, calling visit(position of glyphIndex,
/// glyphIndex) for each. false when a component runs past the data.
template <typename Visit>
bool WalkComponents(CTTFSpan data, Visit visit) {
  uint64_t at = 10;
  for (;;) {
    uint16_t flags = data.U16(at);
    uint16_t glyph = data.U16(at + 2);
    if (!data.ok()) return false;
    visit(at + 2, glyph);
    at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHaveScale)
      at += 2;
    else if (flags & kHaveXYScale)
      at += 4;
    else if (flags & kHaveTwoByTwo)
      at += 8;
    if (at > data.size()) return false;
    if (!(flags & kMoreComponents)) return true;
  }
}

}  // namespace

long CTT_GlyphObj::GetOneGlyphBB(_BBox& box) {
  CTTFSpan d = data();
  if (!d.Has(0, 10)) return DKR_FAILED;
  m_numberOfContours = d.S16(0);
  m_box.xMin = d.S16(2);
  m_box.yMin = d.S16(4);
  m_box.xMax = d.S16(6);
  m_box.yMax = d.S16(8);
  box = m_box;
  return DKR_OK;
}

long CTT_GlyphObj::TTFSerializeAGlyph(std::vector<unsigned char>& out, const CTT_Glyph* owner,
                                      unsigned padUnit) {
  size_t begin = out.size();
  CTTFSpan d = data();
  if (!d.ok()) return DKR_FAILED;
  out.insert(out.end(), d.data(), d.data() + d.size());
  if (HasData() && m_numberOfContours < 0) {
    unsigned char* copy = out.data() + begin;
    bool ok = WalkComponents(d, [&](uint64_t pos, uint16_t glyph) {
      uint16_t id;
      if (owner->NewIdOf(glyph, id)) PutU16(copy + pos, id);
    });
    if (!ok) return DKR_FAILED;
  }
  while ((out.size() - begin) % padUnit) out.push_back(0);
  m_outLength = out.size() - begin;
  return DKR_OK;
}

long CTT_Glyph::GetOneGlyphObjThrOffset(unsigned long start, unsigned long end) {
  if (start > end || !m_glyf.Has(start, end - start)) return DKR_FAILED;
  m_records.push_back(std::make_unique<CTT_GlyphObj>(m_glyf, start, end));
  return DKR_OK;
}

void CTT_Glyph::AddEmptyGlyph() { m_records.push_back(std::make_unique<CTT_GlyphObj>(m_glyf, 0, 0)); }

void CTT_Glyph::ResetOutput() {
  m_records.clear();
  m_components.clear();
  m_box.xMin = m_box.yMin = 32767;
  m_box.xMax = m_box.yMax = 0;
  m_total = 0;
  m_closed = false;
  ReleaseOutputString();
}

long CTT_Glyph::AddSourceGlyph(unsigned long glyph) {
  __TT_LONGHORMETRIC2 metric;
  if (!m_hmtx || m_hmtx->GetAdvancedWidth(glyph, metric) != DKR_OK) metric = __TT_LONGHORMETRIC2();
  if (m_hmtx) m_hmtx->SetEmbeddingMatrix(metric);
  unsigned long start = 0, end = 0;
  if (!m_loca || !m_loca->GetOneGlyfDataOffsetThrGlyfIndex(start, end, glyph)) {
    AddEmptyGlyph();
    return DKR_OK;
  }
  return GetOneGlyphObjThrOffset(start, end);
}

long CTT_Glyph::ParseOneGlyph(CTT_GlyphObj& glyph) {
  if (!glyph.HasData()) return 0;
  _BBox box;
  if (glyph.GetOneGlyphBB(box)) return -1;
  if (glyph.m_numberOfContours >= 0) return 0;
  std::vector<uint16_t> found;
  if (!WalkComponents(glyph.data(), [&](uint64_t, uint16_t id) { found.push_back(id); }))
    return -1;
  for (uint16_t id : found) {
    if (m_components.count(id)) continue;
    size_t next = 3 + m_records.size();
    if (next > 0xFFFF) return -1;
    m_components[id] = static_cast<uint16_t>(next);
    if (AddSourceGlyph(id)) return -1;
  }
  return 1;  // a composite (a kind, not a result code)
}

long CTT_Glyph::CloseOverComponents() {
  // One forward scan examines the records appended for components after the ones before
  // them, which is the order pass after pass would give.
  for (size_t i = 0; i < m_records.size(); ++i) {
    CTT_GlyphObj& g = *m_records[i];
    if (!g.m_toExamine) continue;
    long r = ParseOneGlyph(g);
    if (r < 0) return DKR_FAILED;
    g.m_toExamine = false;
  }
  if (HasComponentLoop()) return DKR_FAILED;
  m_closed = true;
  return DKR_OK;
}

bool CTT_Glyph::HasComponentLoop() const {
  // Renumbered references form a graph over the records; a source whose glyphs use each
  // other in a ring would make the subset's composites do so too.
  size_t n = m_records.size();
  std::vector<std::vector<size_t>> next(n);
  for (size_t i = 0; i < n; ++i) {
    const CTT_GlyphObj& g = *m_records[i];
    if (!g.HasData() || g.m_numberOfContours >= 0) continue;
    WalkComponents(g.data(), [&](uint64_t, uint16_t glyph) {
      uint16_t id;
      if (NewIdOf(glyph, id) && id >= 3 && size_t(id - 3) < n) next[i].push_back(id - 3);
    });
  }
  std::vector<char> state(n, 0);  // 0 unseen, 1 on the path, 2 done
  std::vector<std::pair<size_t, size_t>> stack;
  for (size_t root = 0; root < n; ++root) {
    if (state[root]) continue;
    stack.emplace_back(root, 0);
    state[root] = 1;
    while (!stack.empty()) {
      auto& [node, k] = stack.back();
      if (k < next[node].size()) {
        size_t to = next[node][k++];
        if (state[to] == 1) return true;
        if (state[to] == 0) {
          state[to] = 1;
          stack.emplace_back(to, 0);
        }
      } else {
        state[node] = 2;
        stack.pop_back();
      }
    }
  }
  return false;
}

bool CTT_Glyph::NewIdOf(uint16_t source, uint16_t& id) const {
  auto it = m_components.find(source);
  if (it == m_components.end()) return false;
  id = it->second;
  return true;
}

long CTT_Glyph::CreateOutputString() {
  if (!m_closed && CloseOverComponents()) return DKR_FAILED;
  m_output.clear();
  m_box.xMin = m_box.yMin = 32767;
  m_box.xMax = m_box.yMax = 0;
  for (auto& r : m_records) {
    if (r->HasData()) {
      _BBox b;
      if (r->GetOneGlyphBB(b)) return DKR_FAILED;
      if (b.xMin < m_box.xMin) m_box.xMin = b.xMin;
      if (b.yMin < m_box.yMin) m_box.yMin = b.yMin;
      if (b.xMax > m_box.xMax) m_box.xMax = b.xMax;
      if (b.yMax > m_box.yMax) m_box.yMax = b.yMax;
    }
    r->m_outOffset = m_output.size();
    if (r->TTFSerializeAGlyph(m_output, this, m_padUnit)) return DKR_FAILED;
  }
  m_total = m_output.size();
  return DKR_OK;
}
