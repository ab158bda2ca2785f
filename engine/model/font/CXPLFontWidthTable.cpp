// Width tables keep the runs the text gives ("c1 c2 w" stays one range, "c [w...]" one list)
// instead of one entry per code, so a range over the whole code space costs one entry and
// parses in no time. Codes past U+10FFFF are dropped. Writing regroups codes into runs.
#include "engine/model/font/CXPLFont.h"

#include "engine/model/base/XPLResult.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <memory>
#include <string>
#include <vector>

template <typename V>
const V* CXPLFontWidthTable::Runs<V>::Find(unsigned long code) const {
  auto it = byFirst.upper_bound(code);
  if (it == byFirst.begin()) return nullptr;
  --it;
  const Run& run = it->second;
  if (code > run.last) return nullptr;
  return run.values.size() == 1 ? &run.values[0] : &run.values[code - run.first];
}

template <typename V>
void CXPLFontWidthTable::Runs<V>::Insert(unsigned long first, unsigned long last,
                                         const std::vector<V>& values) {
  if (first > kMaxCode || last < first || values.empty()) return;
  const bool range = values.size() == 1 && last != first;
  if (last > kMaxCode) last = kMaxCode;
  // Codes already present keep theirs: insert only the gaps between existing runs.
  unsigned long code = first;
  auto it = byFirst.upper_bound(code);
  if (it != byFirst.begin()) {
    auto prev = std::prev(it);
    if (prev->second.last >= code) {
      if (prev->second.last >= last) return;
      code = prev->second.last + 1;
    }
  }
  while (code <= last) {
    it = byFirst.lower_bound(code);
    unsigned long end = last;
    if (it != byFirst.end() && it->first <= last) end = it->first - 1;
    if (end >= code) {
      Run run;
      run.first = code;
      run.last = end;
      if (range) {
        run.values.push_back(values[0]);
      } else {
        run.values.assign(values.begin() + (code - first), values.begin() + (end - first) + 1);
        if (run.values.size() == 1 && run.first != run.last) run.values.resize(1);
      }
      byFirst.emplace(code, std::move(run));
    }
    if (it == byFirst.end() || it->first > last) break;
    if (it->second.last >= last) break;
    code = it->second.last + 1;
  }
}

template <typename V>
bool CXPLFontWidthTable::Runs<V>::Remove(unsigned long code, V& value) {
  auto it = byFirst.upper_bound(code);
  if (it == byFirst.begin()) return false;
  --it;
  Run run = it->second;
  if (code > run.last) return false;
  value = run.values.size() == 1 ? run.values[0] : run.values[code - run.first];
  byFirst.erase(it);
  auto part = [&](unsigned long a, unsigned long b) {
    if (a > b || b > run.last || a < run.first) return;
    Run piece;
    piece.first = a;
    piece.last = b;
    if (run.values.size() == 1)
      piece.values.push_back(run.values[0]);
    else
      piece.values.assign(run.values.begin() + (a - run.first), run.values.begin() + (b - run.first) + 1);
    byFirst.emplace(a, std::move(piece));
  };
  if (code > run.first) part(run.first, code - 1);
  if (code < run.last) part(code + 1, run.last);
  return true;
}

template <typename V>
size_t CXPLFontWidthTable::Runs<V>::CodeCount() const {
  size_t n = 0;
  for (const auto& entry : byFirst) n += entry.second.last - entry.second.first + 1;
  return n;
}

template struct CXPLFontWidthTable::Runs<int>;
template struct CXPLFontWidthTable::Runs<CXPLFontWidthTable::CharWidthV>;

namespace {

bool IsNumber(const DK_ARRAY& a) { return a.Kind() == 0; }
// An empty list and an element past the end both have kind 2: only the index tells them apart.
bool IsList(const DK_ARRAY& list, int i) { return i < list.Size() && list[i].Kind() != 0; }
long long Num(const DK_ARRAY& a) { return Str2Int(static_cast<const wchar_t*>(a)); }

bool AllNumbers(const DK_ARRAY& list, int from, int n) {
  for (int k = from; k < from + n; ++k)
    if (!IsNumber(list[k])) return false;
  return true;
}

// A width array: "c [v ...]" gives codes c, c + 1, ... a value each, "c1 c2 v" one value for the
// whole range; a value is N numbers. Null for a malformed array.
template <typename V, int N, typename Make>
CXPLFontWidthTable::Runs<V>* ParseRuns(const DK_ARRAY& list, bool skipBadInner, Make make) {
  auto runs = std::make_unique<CXPLFontWidthTable::Runs<V>>();
  for (int i = 0; i < list.Size();) {
    if (!IsNumber(list[i])) return nullptr;
    if (IsList(list, i + 1)) {
      const long long c = Num(list[i]);
      const DK_ARRAY& inner = list[i + 1];
      if (c < 0) return nullptr;
      for (int k = 0; N * k + N - 1 < inner.Size(); ++k) {
        if (!AllNumbers(inner, N * k, N)) {
          if (skipBadInner) continue;
          return nullptr;
        }
        if (c + k <= static_cast<long long>(CXPLFontWidthTable::kMaxCode))
          runs->Insert(static_cast<unsigned long>(c + k), static_cast<unsigned long>(c + k), {make(inner, N * k)});
      }
      i += 2;
    } else if (i + 1 < list.Size() && IsNumber(list[i + 1])) {
      if (i + 1 + N >= list.Size() || !AllNumbers(list, i + 2, N)) return nullptr;
      const long long c1 = Num(list[i]), c2 = Num(list[i + 1]);
      if (c1 < 0 || c2 < 0 || c2 < c1) return nullptr;
      runs->Insert(static_cast<unsigned long>(c1), static_cast<unsigned long>(c2), {make(list, i + 2)});
      i += 2 + N;
    } else {
      i += 1;
    }
  }
  return runs.release();
}

}  // namespace

CXPLFontWidthTable::~CXPLFontWidthTable() = default;

long CXPLFontWidthTable::PostParse() {
  if (m_nDefaultWidth < 1) return XPL_LOG_FONTSIZE;
  if (m_pDefaultVMetrics) {
    const DK_ARRAY& a = *m_pDefaultVMetrics;
    if (a.Size() >= 2 && IsNumber(a[0]) && IsNumber(a[1])) {
      m_nDefaultVOriginY = static_cast<int>(Num(a[0]));
      m_nDefaultVOriginX = m_nDefaultWidth / 2;
      m_nDefaultVAdvance = static_cast<int>(Num(a[1]));
      if (m_nDefaultVAdvance < 1) return XPL_LOG_FONTSIZE;
    }
    m_pDefaultVMetrics.reset();
  }
  const CXPLParserContext* context = GetParserContext();
  const bool now = context && context->IsVerify();
  if (!m_pWidthsText) m_bHorzParsed = true;
  else if (now) InitCharWidthMapH();
  if (!m_pVMetricsText) m_bVertParsed = true;
  else if (now) InitCharWidthMapV();
  return 0;
}

// Takes the array text once: later calls find it gone and keep what was read.
static bool TakeArray(std::unique_ptr<CUnicodeString>& text, DK_ARRAY& list) {
  if (!text) return false;
  list.Parse(0, text->GetBuffer() ? text->GetBuffer() : L"");
  text.reset();
  return list.Size() > 0;
}

void CXPLFontWidthTable::InitCharWidthMapH() {
  if (m_bHorzParsed) return;
  m_bHorzParsed = true;
  DK_ARRAY list;
  if (!TakeArray(m_pWidthsText, list)) return;
  // A non-number inside "c [...]" is skipped for widths; vertical metrics refuse the table.
  m_pWidths.reset(ParseRuns<int, 1>(list, true, [](const DK_ARRAY& a, int at) {
    return static_cast<int>(Num(a[at]));
  }));
}

void CXPLFontWidthTable::InitCharWidthMapV() {
  if (m_bVertParsed) return;
  m_bVertParsed = true;
  DK_ARRAY list;
  if (!TakeArray(m_pVMetricsText, list)) return;
  m_pVMetrics.reset(ParseRuns<CharWidthV, 3>(list, false, [](const DK_ARRAY& a, int at) {
    CharWidthV v;
    v.advance = static_cast<int>(Num(a[at]));
    v.originX = static_cast<int>(Num(a[at + 1]));
    v.originY = static_cast<int>(Num(a[at + 2]));
    return v;
  }));
}

double CXPLFontWidthTable::GetCharWidthH(unsigned long code, double size) {
  InitCharWidthMapH();
  const int* w = m_pWidths ? m_pWidths->Find(code) : nullptr;
  return (w ? *w : m_nDefaultWidth) * size * 0.001;
}

void CXPLFontWidthTable::GetCharWidthV(unsigned long code, double size, double& advance,
                                       double& originX, double& originY) {
  InitCharWidthMapV();
  const CharWidthV* v = m_pVMetrics ? m_pVMetrics->Find(code) : nullptr;
  CharWidthV d;
  d.advance = m_nDefaultVAdvance;
  d.originX = m_nDefaultVOriginX;
  d.originY = m_nDefaultVOriginY;
  if (!v) v = &d;
  advance = v->advance * size * 0.001;
  originX = v->originX * size * 0.001;
  originY = v->originY * size * 0.001;
}

bool CXPLFontWidthTable::ReplaceCharCode(unsigned long oldCode, unsigned long newCode) {
  InitCharWidthMapH();
  InitCharWidthMapV();
  bool any = false;
  int w = 0;
  if (m_pWidths && m_pWidths->Remove(oldCode, w)) {
    m_pWidths->Insert(newCode, newCode, {w});
    any = true;
  }
  CharWidthV v;
  if (m_pVMetrics && m_pVMetrics->Remove(oldCode, v)) {
    m_pVMetrics->Insert(newCode, newCode, {v});
    any = true;
  }
  return any;
}

namespace {

void Append(std::wstring& out, const int& w) { out += std::to_wstring(static_cast<unsigned>(w)); }
void Append(std::wstring& out, const CXPLFontWidthTable::CharWidthV& v) {
  out += std::to_wstring(v.advance) + L" " + std::to_wstring(v.originX) + L" " +
         std::to_wstring(v.originY);
}

// Entries in code order, as the runs give them; a range is walked without expanding past
// what it holds by emitting it whole.
template <typename V>
std::wstring RunsText(const CXPLFontWidthTable::Runs<V>& runs) {
  std::wstring out = L"[";
  // Entries: (first, last, value) with values listed per code for list runs.
  struct Entry {
    unsigned long first, last;
    V value;
  };
  std::vector<Entry> entries;
  for (const auto& item : runs.byFirst) {
    const auto& run = item.second;
    if (run.values.size() == 1) {
      entries.push_back({run.first, run.last, run.values[0]});
    } else {
      for (unsigned long c = run.first; c <= run.last; ++c)
        entries.push_back({c, c, run.values[c - run.first]});
    }
  }
  // Merge neighbouring equal entries into ranges; a range is kind 3.
  std::vector<Entry> merged;
  for (const Entry& e : entries) {
    if (!merged.empty() && merged.back().last + 1 == e.first && merged.back().value == e.value)
      merged.back().last = e.last;
    else
      merged.push_back(e);
  }
  const size_t n = merged.size();
  size_t i = 0;
  while (i < n) {
    const Entry& e = merged[i];
    if (e.last > e.first) {
      out += std::to_wstring(e.first) + L" " + std::to_wstring(e.last) + L" ";
      Append(out, e.value);
      out += L" ";
      ++i;
      continue;
    }
    // A list run: consecutive single codes with differing values.
    size_t j = i + 1;
    while (j < n && merged[j].last == merged[j].first && merged[j].first == merged[j - 1].last + 1)
      ++j;
    out += std::to_wstring(e.first) + L" [";
    for (size_t k = i; k < j; ++k) {
      if (k > i) out += L" ";
      Append(out, merged[k].value);
    }
    out += L"] ";
    i = j;
  }
  out += L"]";
  return out;
}

}  // namespace

long CXPLFontWidthTable::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  auto attr = [&](const wchar_t* name, const std::wstring& value, long site) -> long {
    if (writer->WriteStartAttribute(name) != 0 ||
        writer->WriteValue(value.c_str(), static_cast<int>(value.size()), false) != 0 ||
        writer->WriteEndAttribute() != 0)
      return site;
    return 0;
  };
  if (m_nDefaultWidth != 1000 && m_nDefaultWidth >= 1) {
    long rc = attr(C5XML_FONT_DEFAULTWIDTH, std::to_wstring(m_nDefaultWidth), XPLR_FWT_DEFAULTWIDTH);
    if (rc) return rc;
  }
  // Written whenever the default vertical metrics differ from the built-in ones, so a table
  // read from a file keeps them through a save.
  const bool customV = m_nDefaultVAdvance != 1000 || m_nDefaultVOriginY != -880;
  if (m_pDefaultVMetrics || (customV && m_nDefaultVAdvance >= 1)) {
    CUnicodeString y, a;
    Double2Str(m_nDefaultVOriginY, y, 3);
    Double2Str(m_nDefaultVAdvance, a, 3);
    std::wstring text = L"[";
    text += y.GetBuffer() ? y.GetBuffer() : L"0";
    text += L" ";
    text += a.GetBuffer() ? a.GetBuffer() : L"0";
    text += L"]";
    long rc = attr(C5XML_FONT_DEFAULTVMETRICS, text, XPLR_FWT_DEFAULTVMETRICS);
    if (rc) return rc;
  }
  auto element = [&](const wchar_t* name, const std::wstring& text, long site) -> long {
    if (writer->WriteStartElement(name) != 0) return site;
    if (!text.empty() && writer->WriteValue(text.c_str(), static_cast<int>(text.size()), false) != 0)
      return site;
    return writer->WriteEndElement(name) != 0 ? site : 0;
  };
  InitCharWidthMapH();
  if (m_pWidths) {
    long rc = element(C5XML_FONT_WIDTHS, m_pWidths->Empty() ? L"" : RunsText(*m_pWidths),
                      XPLR_FWT_WIDTHS);
    if (rc) return rc;
  }
  InitCharWidthMapV();
  if (m_pVMetrics) {
    long rc = element(C5XML_FONT_VMETRICS, m_pVMetrics->Empty() ? L"" : RunsText(*m_pVMetrics),
                      XPLR_FWT_VMETRICS);
    if (rc) return rc;
  }
  return 0;
}
