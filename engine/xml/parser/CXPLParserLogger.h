// CXPLParserLogger: the warnings, errors and fatal errors of one parser context, each with its
// code, part, argument and element path, read out as readable verification records. While
// logging is off (the default) every adder does nothing, so ordinary opening pays nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

typedef int XEK_VERIFYLEVEL_TYPE;
enum : int {
  XEK_VERIFYLEVEL_WARNING = 1,
  XEK_VERIFYLEVEL_ERROR = 2,
  XEK_VERIFYLEVEL_FATAL = 3,
};

/// One entry as a verification hands it out. The two texts are new[] copies the caller owns.
struct __XEK_VERIFYRESULT {
  XEK_VERIFYLEVEL_TYPE level = XEK_VERIFYLEVEL_ERROR;
  long code = 0;
  wchar_t* partName = nullptr;
  wchar_t* message = nullptr;
};

// Message codes of the XML layer (1001 to 1024); the model's own checks use 1030 and up.
enum : long {
  XPL_LOG_PARSEFAILED = 1001,
  XPL_LOG_UNEXPECTEDATTR = 1002,
  XPL_LOG_UNEXPECTEDELEM = 1003,
  XPL_LOG_UNEXPECTEDTEXT = 1004,
  XPL_LOG_DEPRECATEDATTR = 1005,
  XPL_LOG_DEPRECATEDELEM = 1006,
  XPL_LOG_DUPLICATEDATTR = 1007,
  XPL_LOG_DUPLICATEDELEM = 1008,
  XPL_LOG_MISSINGATTR = 1009,
  XPL_LOG_MISSINGELEM = 1010,
  XPL_LOG_MISSINGTEXT = 1011,
  XPL_LOG_NOTWELLFORMED = 1012,
  XPL_LOG_INVALIDROOT = 1021,
  XPL_LOG_BADATTR = 1022,
  XPL_LOG_BADELEM = 1023,
  XPL_LOG_BADTEXT = 1024,
};

/// Not locked: one parse adds at a time; entries are read after the parses end.
/// A damaged part may give an entry for every few bytes, each at a path hundreds of elements
/// deep: the log keeps the first kMaxEntries entries of each level (so warnings never crowd out
/// the errors a check is judged by), and a path longer than kMaxPathChars keeps its root element
/// and as many of the innermost ones as fit after "/...", so what a verification holds and hands
/// out stays bounded.
class CXPLParserLogger {
 public:
  static constexpr unsigned kMaxEntries = 10000;
  static constexpr size_t kMaxPathChars = 256;

  struct LogItem {
    XEK_VERIFYLEVEL_TYPE level = XEK_VERIFYLEVEL_ERROR;
    long code = 0;
    std::wstring partName;
    std::wstring path;
    std::wstring text;
    std::wstring message;  // built on first read-out
    unsigned long number = 0;

    void CreateErrorInfo();
  };

  /// The enabled flag; the verification switches it on once, nothing switches it off.
  bool m_bEnabled = false;

  void SetEnabled(bool enabled) { m_bEnabled = enabled; }
  bool IsEnabled() const { return m_bEnabled; }

  void SetCurrentFilename(const wchar_t* location);
  void AddWarning(long code, const wchar_t* text, const wchar_t* partName = nullptr);
  void AddWarning(long code, unsigned long number);
  void AddError(long code, const wchar_t* text, const wchar_t* partName = nullptr);
  void AddError(long code, unsigned long number);
  void AddFatal(long code, const wchar_t* text, const wchar_t* partName = nullptr);
  /// Appends regardless of the enabled flag; a null or empty part name means the current one.
  void AddLog(XEK_VERIFYLEVEL_TYPE level, long code, const wchar_t* text,
              const wchar_t* partName, unsigned long number);
  /// Gives the last entry its element path when it has none yet.
  void SetPreviousXPath(const wchar_t* path);
  /// The same from the open elements' names, root first (a null name adds an empty element):
  /// only what the kept path shows is read, however deep the elements go.
  void SetPreviousXPath(const wchar_t* const* names, size_t count);
  /// Whether SetPreviousXPath would keep a path now (so a caller builds one only then).
  bool NeedsPreviousXPath() const { return !m_vItems.empty() && m_bLastWantsPath; }

  unsigned GetLogCount() const { return static_cast<unsigned>(m_vItems.size()); }
  /// Level 2, code 0 and null texts for an index out of range.
  void GetLog(unsigned index, __XEK_VERIFYRESULT& result);
  /// Frees the texts of a record GetLog filled.
  static void FreeResult(__XEK_VERIFYRESULT& result);

  /// The table text of a code, or null.
  static const wchar_t* MessageText(long code);

 private:
  std::vector<LogItem> m_vItems;
  std::wstring m_strCurrentFile;
  bool m_bLastWantsPath = false;  // the last entry kept has no path yet
  unsigned m_kept[4] = {0, 0, 0, 0};  // entries kept per level (warning, error, fatal; others)
};
