// Wide-string helpers of the page text pipeline: case and punctuation under one fixed UTF-8
// locale (the program never sets the process locale), surrogates, ligatures, splitting,
// multi-word matching, and the sort orders of text rows.
#pragma once
#include <string>
#include <vector>

class CTextUnit;
class CTextRowInfo;

class StringHelper {
 public:
  /// An ASCII letter or digit only.
  static bool IsAlphaOrNumW(wchar_t c);
  /// Punctuation as the C.UTF-8 locale classifies it, whatever the process locale is.
  static bool IsPunctW(wchar_t c);
  /// A lead surrogate (U+D800 to U+DBFF).
  static bool IsSurrogatePair(wchar_t c);
  /// The code point of a lead and trail surrogate, or 0 when they are not such a pair.
  static unsigned MergeSurrogatePair(wchar_t lead, wchar_t trail);
  /// Lower case through the C.UTF-8 locale; characters without a mapping stay.
  static void StringToLowerW(std::wstring& s);
  static void RemoveNewLine(std::wstring& s);
  static void ReplaceLigatures(std::wstring& s);
  /// Pieces between spaces, empty pieces skipped; list is cleared first.
  static void SplitString(const std::wstring& s, std::vector<std::wstring>& list);
  /// Earliest occurrence at or after start of any pattern (the earlier pattern on a tie), or
  /// -1 with matched null.
  static long FindFirstMatchInString(const std::wstring& s,
                                     const std::vector<std::wstring>& patterns, long start,
                                     const std::wstring** matched);
  /// Traditional-to-simplified folding; no table is carried, so the text stays as it is.
  static void CHTString2CHS(std::wstring& s);

  static bool TextUnitXCmp(const CTextUnit* a, const CTextUnit* b);
  static bool TextUnitYCmp(const CTextUnit* a, const CTextUnit* b);
  static bool TextRowInfoCharCountCmp(const CTextRowInfo& a, const CTextRowInfo& b);
};
