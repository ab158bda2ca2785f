// Case and punctuation go through one C.UTF-8 locale object made on first use: the process
// locale is "C" in the program, where towlower leaves every non-ASCII letter alone.
#include "engine/page/text/StringHelper.h"

#include "engine/page/text/CTextUnit.h"

#include <locale.h>
#include <wctype.h>

namespace {

locale_t Utf8Locale() {
  // The static is initialised once even when several threads make the first call together, and the
  // locale is kept for the rest of the process.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // With the "C" fallback, mappings cover ASCII alone. If this fails too, the result is null,
    // which both callers test before they use it.
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return loc;
}

}  // namespace

bool StringHelper::IsAlphaOrNumW(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool StringHelper::IsPunctW(wchar_t c) {
  const locale_t loc = Utf8Locale();
  return loc && iswpunct_l(static_cast<wint_t>(c), loc) != 0;
}

bool StringHelper::IsSurrogatePair(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

unsigned StringHelper::MergeSurrogatePair(wchar_t lead, wchar_t trail) {
  // Both halves are checked first, since the subtraction below is meaningless outside their
  // ranges. Example: D83D and DE00 give 0x3D * 1024 + 0x200 + 0x10000 = 0x1F600.
  if (!(lead >= 0xD800 && lead <= 0xDBFF) || !(trail >= 0xDC00 && trail <= 0xDFFF)) return 0;
  return (static_cast<unsigned>(lead) - 0xD800) * 1024 + (static_cast<unsigned>(trail) - 0xDC00) +
         0x10000;
}

void StringHelper::StringToLowerW(std::wstring& s) {
  const locale_t loc = Utf8Locale();
  if (!loc) return;
  // Each character is replaced by exactly one other, so the length and the character indices of
  // the text do not change.
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc));
}

// Line breaks vanish without a space in their place: "ab\r\ncd" becomes "abcd".
void StringHelper::RemoveNewLine(std::wstring& s) {
  std::wstring out;
  out.reserve(s.size());
  for (wchar_t c : s)
    if (c != L'\n' && c != L'\r') out += c;
  s.swap(out);
}

void StringHelper::ReplaceLigatures(std::wstring& s) {
  static const struct {
    wchar_t code;
    const wchar_t* text;
  } kLigatures[] = {{0xFB00, L"ff"}, {0xFB01, L"fi"},  {0xFB02, L"fl"}, {0xFB03, L"ffi"},
                    {0xFB04, L"ffl"}, {0xFB05, L"st"}, {0xFB06, L"st"}};
  for (const auto& l : kLigatures) {
    for (size_t p = s.find(l.code); p != std::wstring::npos; p = s.find(l.code, p)) {
      s.replace(p, 1, l.text);
      // The search resumes behind the inserted letters. In "a", U+FB01, "b" the ligature at 1
      // becomes "fi" and the search goes on at 3, the "b".
      p += std::char_traits<wchar_t>::length(l.text);
    }
  }
}

void StringHelper::SplitString(const std::wstring& s, std::vector<std::wstring>& list) {
  list.clear();
  size_t begin = 0;
  while (begin <= s.size()) {
    size_t end = s.find(L' ', begin);
    if (end == std::wstring::npos) end = s.size();
    if (end > begin) list.push_back(s.substr(begin, end - begin));
    // At the end of the text, end equals s.size(), so begin becomes one more than that and the
    // loop stops. " a  b" gives "a" and "b".
    begin = end + 1;
  }
}

long StringHelper::FindFirstMatchInString(const std::wstring& s,
                                          const std::vector<std::wstring>& patterns, long start,
                                          const std::wstring** matched) {
  if (matched) *matched = nullptr;
  if (s.empty() || start < 0 || static_cast<size_t>(start) >= s.size()) return -1;
  long best = -1;
  size_t limit = s.size();  // searches stop at the end of the best occurrence so far
  for (const std::wstring& p : patterns) {
    if (p.empty() || p.size() > limit) continue;
    const std::wstring_view window(s.data(), limit);
    const size_t at = window.find(p, static_cast<size_t>(start));
    if (at == std::wstring_view::npos) continue;
    if (best < 0 || static_cast<long>(at) < best) {
      best = static_cast<long>(at);
      limit = at + p.size();
      // The result points into the caller's vector, so it is valid while that vector is left
      // unchanged.
      if (matched) *matched = &p;
    }
  }
  return best;
}

void StringHelper::CHTString2CHS(std::wstring&) {}

// The strict comparison is what the standard sorts require. Units with equal left edges count as
// equivalent, so their order is settled by the sort used. Neither pointer may be null.
bool StringHelper::TextUnitXCmp(const CTextUnit* a, const CTextUnit* b) {
  return a->GetBox().x0 < b->GetBox().x0;
}

bool StringHelper::TextUnitYCmp(const CTextUnit* a, const CTextUnit* b) {
  return a->GetBox().y0 < b->GetBox().y0;
}

// Sorts in descending order: a row of 12 characters comes before one of 5.
bool StringHelper::TextRowInfoCharCountCmp(const CTextRowInfo& a, const CTextRowInfo& b) {
  return a.m_nCharCount > b.m_nCharCount;
}
