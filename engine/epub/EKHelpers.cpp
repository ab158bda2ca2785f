// Package paths, white space, language tags and the resource folder.
#include "engine/epub/EKHelpers.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/epub/EKVocabulary.h"

#include <climits>
#include <cwchar>
#include <string>
#include <unistd.h>
#include <vector>

unsigned long EKLanguageFlag(const wchar_t* tag) {
  // The subtags, lower case: language first, then script and region in any order.
  std::vector<std::wstring> parts(1);
  // Only ASCII letters are lowered, and both "-" and "_" split, so "zh_TW" becomes "zh" and "tw".
  // A null or empty tag leaves one empty part, which matches no language and gives 0.
  for (const wchar_t* c = tag; c && *c; ++c) {
    if (*c == L'-' || *c == L'_') {
      parts.emplace_back();
    } else {
      parts.back() += (*c >= L'A' && *c <= L'Z') ? static_cast<wchar_t>(*c + 32) : *c;
    }
  }
  const std::wstring& language = parts.front();
  if (language == L"ja" || language == L"jpn") return EK_PIECEFLAG_JAPANESE;
  if (language == L"ko" || language == L"kor") return EK_PIECEFLAG_KOREAN;
  if (language != L"zh" && language != L"zho" && language != L"chi" && language != L"cmn" &&
      language != L"yue") {
    return 0;
  }
  bool traditional = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    // Hans wins over any region wherever it stands: "zh-Hans-HK" and "zh-HK-Hans" both give 0,
    // while "zh-HK" alone gives the traditional bit.
    if (parts[i] == L"hans") return 0;
    traditional = traditional || parts[i] == L"hant" || parts[i] == L"tw" ||
                  parts[i] == L"hk" || parts[i] == L"mo";
  }
  return traditional ? static_cast<unsigned long>(EK_PIECEFLAG_TRADITIONAL) : 0UL;
}

long GetPackagePath(CUnicodeString& result, const CUnicodeString& href,
                    const CUnicodeString& base) {
  const wchar_t* h = href.GetBuffer();
  if (!href.IsEmpty()) {
    const wchar_t* scheme = std::wcsstr(h, EK_URLHEAD_SEPARATOR);
    // The separator must have at least one character before it to count as a scheme; 7 is the
    // length of "mailto:".
    if ((scheme && scheme > h) || std::wcsncmp(h, EK_URLHEAD_MAILTO, 7) == 0 || h[0] == L'#') {
      result = href;
      return 0;
    }
  }
  if (h[0] == L'/') {
    result = href;
    return 1;  // a package path (a flag, not a result code)
  }
  std::wstring folder;
  const int lastSep = base.ReverseFind(L'/');
  if (lastSep > 0) folder.assign(base.GetBuffer(), static_cast<size_t>(lastSep));
  std::wstring rest(h);
  // With base "OEBPS/text/a.xhtml" and href "../img/b.png", the folder "OEBPS/text" is cut to
  // "OEBPS" and the result is "OEBPS/img/b.png". The loop stops at the first ordinary segment, so
  // a ".." after one stays in the path.
  for (;;) {
    const size_t sep = rest.find(L'/');
    const std::wstring seg = rest.substr(0, sep);
    if (seg != EK_PATH_PARENT && seg != EK_PATH_CURRENT) break;
    rest.erase(0, sep == std::wstring::npos ? rest.size() : sep + 1);
    if (seg == EK_PATH_PARENT) {
      const size_t cut = folder.rfind(L'/');
      // A folder of one segment becomes empty, and further ".." segments leave it empty.
      folder.erase(cut == std::wstring::npos || cut == 0 ? 0 : cut);
    }
  }
  if (!folder.empty()) rest = folder + EK_PATH_SEPARATOR + rest;
  result = rest.c_str();
  return 1;  // a package path
}

long TrimTextWhiteSpace(wchar_t* text, long, EK_WHITESPACE_TYPE mode, bool* previousEndsInText) {
  if (!text) return 0;
  const bool keepBreaks = mode == EK_WHITESPACE_PRELINE;
  wchar_t* out = text;
  bool inRun = false;
  // Each character read writes at most one, so out never passes in and the text can be rewritten
  // in its own buffer.
  for (const wchar_t* in = text; *in; ++in) {
    const wchar_t c = *in;
    const bool white = c >= 0x01 && c <= 0x20 && !(keepBreaks && (c == L'\n' || c == L'\r'));
    if (white) {
      if (!inRun) {
        inRun = true;
        const bool atStart = in == text;
        if (!atStart || (previousEndsInText && *previousEndsInText)) *out++ = L' ';
      }
      continue;
    }
    inRun = false;
    if (c == 0x00AD) continue;
    *out++ = c;
  }
  *out = 0;
  const long n = static_cast<long>(out - text);
  // An empty result leaves the flag alone, so the next text still sees how the last non-empty one
  // ended. A kept line break counts as white here, since it is not above 0x20.
  if (previousEndsInText && n > 0) *previousEndsInText = text[n - 1] > 0x20;
  return n;
}

bool EKGenerateResPath(wchar_t*& result, const wchar_t* folder, const void*) {
  // The old buffer goes first, so result must be null or from new[] on entry, and folder must not
  // point into it. On failure result stays null.
  delete[] result;
  result = nullptr;
  if (folder && *folder) {
    result = DKCreateStringCopy(folder, -1);
    return result != nullptr;
  }
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return false;
  std::string path(cwd);
  if (path.empty() || path.back() != '/') path += '/';
  result = dk::CharToWChar(path.c_str(), 0);
  return result != nullptr;
}
