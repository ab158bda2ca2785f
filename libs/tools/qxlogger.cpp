// QXLogger: line formatting, the console and file sinks, and the secret masking helper.
#include "libs/tools/qxlogger.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "libs/tools/qxdatetime.h"
#include "libs/tools/qxfile.h"
#include "libs/tools/qxpath.h"

namespace {
// Builds log lines, sends them to a console descriptor or to one file, and hides secret values in
// text. Log assembles a complete line in a stack buffer, then takes m_lock and passes the line to
// IPHLogColor or Output, depending on the type. Console text ends up in IPHLog, which writes
// straight to the descriptor; file text goes through m_file, which Output creates when it first
// needs it. MaskSecrets stands apart from that path: it keeps no state and works on text before it
// is logged.
constexpr int kBufSize = 1024;
constexpr int kBodyLimit = 1019;  // header and message behind "L?:", terminator included

// write may take only part of the buffer, so the loop goes on from where it stopped. An error
// other than EINTR, or a zero result, drops the rest silently.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Length of s[0..n) without a trailing UTF-8 sequence that the cut left incomplete.
size_t Utf8Boundary(const char* s, size_t n) {
  size_t i = n;
  int back = 0;
  // Continuation bytes have the form 10xxxxxx; stepping back over them finds the lead byte, which
  // tells how long the sequence should be.
  while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i == 0) return n;
  unsigned char lead = static_cast<unsigned char>(s[i - 1]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (need == 1) return n;  // ASCII or stray continuation bytes: nothing to trim
  // Example: n = 10 and the last two bytes are E2 82. The lead is at 8 and needs 3 bytes but has
  // 2, so the answer is 8.
  return (n - (i - 1)) < need ? i - 1 : n;
}

// ---- secret masking ----

// Exact names, plus any name ending in one of the suffixes: the password change sends
// "oldpwd"/"newpwd", the chat account "xmpppwd", forms "password".
const char* const kSecretNames[] = {"sid", "cer", "sms", "token", "devicetoken", "enc"};
const char* const kSecretSuffixes[] = {"pwd", "pass", "password"};

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Only the text's name is lower-cased for the comparison, so entries in both tables must be
// written in lower case.
bool IsSecretName(const char* name, size_t len) {
  auto equalsNoCase = [](const char* a, size_t n, const char* b) {
    if (strlen(b) != n) return false;
    for (size_t k = 0; k < n; ++k) {
      if (Lower(a[k]) != b[k]) return false;
    }
    return true;
  };
  for (const char* n : kSecretNames) {
    if (equalsNoCase(name, len, n)) return true;
  }
  for (const char* suffix : kSecretSuffixes) {
    size_t l = strlen(suffix);
    // For "oldpwd" and the suffix "pwd" the comparison starts at offset 3.
    if (len >= l && equalsNoCase(name + len - l, l, suffix)) return true;
  }
  return false;
}

size_t SkipSpaces(const char* s, size_t i) {
  while (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') ++i;
  return i;
}

// End of an unquoted query value.
size_t QueryValueEnd(const char* s, size_t i) {
  // The comma and the closing brace are there for bare JSON values: in {"sid":12} the value ends
  // before the brace.
  while (s[i] && s[i] != '&' && s[i] != '"' && s[i] != '\'' && s[i] != '<' && s[i] != '>' &&
         s[i] != '#' && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n' && s[i] != ',' &&
         s[i] != '}')
    ++i;
  return i;
}

// Position of the closing quote q from i (or the end).
size_t QuotedEnd(const char* s, size_t i, char q) {
  while (s[i] && s[i] != q) {
    // Steps over the escaped character, so \" does not end the value. The test of s[i + 1] keeps a
    // final backslash from carrying i past the terminator.
    if (q == '"' && s[i] == '\\' && s[i + 1]) ++i;  // JSON escapes
    ++i;
  }
  return i;
}

bool SameNameNoCase(const char* a, const char* b, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    if (!a[k] || Lower(a[k]) != Lower(b[k])) return false;
  }
  // The name must end here too, so "</pwd2>" does not close "pwd".
  return !IsNameChar(a[n]);
}

// Finds "</name>" (any case) from i; answers its position or npos.
size_t FindClose(const char* s, size_t i, const char* name, size_t nameLen) {
  for (; s[i]; ++i) {
    if (s[i] == '<' && s[i + 1] == '/' && SameNameNoCase(s + i + 2, name, nameLen)) {
      size_t j = SkipSpaces(s, i + 2 + nameLen);
      if (s[j] == '>') return i;
    }
  }
  return std::string::npos;
}
}  // namespace

QXLogger::QXLogger() = default;
QXLogger::~QXLogger() = default;

QXLogger* QXLogger::GetLogger() {
  static QXLogger* logger = new QXLogger();  // never destroyed: threads may log at exit
  return logger;
}

void QXLogger::Log(_LOG_LVL level, unsigned int line, const char* file, const char* format, ...) {
  static const char kLetters[] = "CEWIDT";
  char buf[kBufSize];
  buf[0] = 'L';
  buf[1] = (level >= 0 && level <= 5) ? kLetters[level] : '?';
  buf[2] = ':';
  char* body = buf + 3;
  int h = snprintf(body, kBodyLimit, "TM:%u FN:%s FL:%d :::", static_cast<unsigned>(QXDateTime().getTime()),
                   file ? file : "", static_cast<int>(line));
  // snprintf answers the length it wanted, not what fitted. A header longer than 1,018 bytes is
  // clamped, which leaves no room and skips the message.
  size_t used = h < 0 ? 0 : static_cast<size_t>(h) > kBodyLimit - 1 ? kBodyLimit - 1 : static_cast<size_t>(h);
  if (format && used < kBodyLimit - 1) {
    va_list ap;
    va_start(ap, format);
    int m = vsnprintf(body + used, kBodyLimit - used, format, ap);
    va_end(ap);
    if (m > 0) {
      size_t room = kBodyLimit - 1 - used;
      // The message was cut: with used = 60, room is 958, and a 2,000-byte message leaves 958
      // bytes to be trimmed to a whole character.
      if (static_cast<size_t>(m) > room) used += Utf8Boundary(body + used, room);
      else used += static_cast<size_t>(m);
    }
  }
  // used is at most 1018, so the terminator lands at body[1019], which is buf[1022], still inside
  // the buffer.
  body[used] = '\n';
  body[used + 1] = 0;

  // Output locks m_lock again on the file path, so this relies on a mutex that one thread may lock
  // twice.
  QXAutoLock hold(m_lock);
  if (GetType() != LOG_TYPE_FILE) {
    IPHLogColor(buf, level);
  } else {
    Output(buf);
    // Output reads the type again; if it was switched to the console in between, m_file may still
    // be null.
    if (level <= LOG_LVL_E && m_file) m_file->Flush();
  }
}

void QXLogger::Output(const char* text) {
  if (!text) return;
  if (GetType() != LOG_TYPE_FILE) {
    IPHLog("%s", text);
    return;
  }
  QXAutoLock hold(m_lock);
  if (!m_file) {
    m_file = std::make_unique<QXFile>();
    QXString path = QXPath(QXPath::PATH_HOME).String() + L"a.txt";
    if (!m_file->Open(path, QXFile::MODE_WRITE)) return;
    m_file->Seek(0, QXFile::SEEK_FROM_END);
  }
  m_file->Write(text, static_cast<int>(strlen(text)));
}

void QXLogger::CloseFile() {
  QXAutoLock hold(m_lock);
  // With m_file empty, the next file line goes through the opening branch of Output again.
  m_file.reset();
}

void IPHLogColor(const char* text, _LOG_LVL level) {
  if (!text) return;
  static std::once_flag once;
  std::call_once(once, [] { setenv("XcodeColors", "YES", 0); });
  const char* colors = getenv("XcodeColors");
  if (!colors || strcmp(colors, "YES") != 0) {
    IPHLog("%s", text);
    return;
  }
  const char* fg;
  // An unknown level returns before the terminal check, so its line is dropped for a redirected
  // console as well.
  switch (level) {
    case LOG_LVL_C:
    case LOG_LVL_E: fg = "255,51,0"; break;
    case LOG_LVL_W: fg = "255,255,102"; break;
    case LOG_LVL_I: fg = "51,204,51"; break;
    case LOG_LVL_D: fg = "25,25,255"; break;
    case LOG_LVL_T: fg = "181,181,181"; break;
    default: return;
  }
  // The codes are for a console a person watches; a console sent to a file (a run's log)
  // keeps plain text.
  if (!isatty(QXLogger::GetLogger()->ConsoleFd())) {
    IPHLog("%s", text);
    return;
  }
  IPHLog("\033[fg%s;%s\033[;", fg, text);
}

void IPHLog(const char* format, ...) {
  if (!format) return;
  va_list ap;
  va_start(ap, format);
  // Holds the longest line from Log with its colour codes, 1,022 + 19 = 1,041 bytes, so those
  // never need the heap.
  char small[1200];
  va_list copy;
  // The first vsnprintf uses up its argument list; the copy keeps ap fresh for the second pass
  // into big.
  va_copy(copy, ap);
  int n = vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  int fd = QXLogger::GetLogger()->ConsoleFd();
  if (n >= 0 && static_cast<size_t>(n) < sizeof(small)) {
    WriteAll(fd, small, static_cast<size_t>(n));  // one write keeps the line whole
  } else if (n >= 0) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&big[0], big.size(), format, ap);
    WriteAll(fd, big.data(), static_cast<size_t>(n));
  }
  va_end(ap);
}

// Scans once, copying the text between values and putting "***" in place of each value, whatever
// its length, even an empty one. Example: in "uid=7&pwd=ab&x=1" the name at 6 has its value at 10
// to 12, so "uid=7&pwd=" and "***" are appended and the scan resumes at 12, giving
// "uid=7&pwd=***&x=1".
std::string QXLogger::MaskSecrets(const char* text) {
  if (!text) return std::string();
  std::string out;
  const char* s = text;
  size_t i = 0;
  size_t copied = 0;  // s[copied..i) is still to be copied
  while (s[i]) {
    // Names are tested only from their first character, so the tail of "usid" is not taken for
    // "sid".
    if (i > 0 && IsNameChar(s[i - 1])) {
      ++i;
      continue;
    }
    size_t len = 0;
    while (IsNameChar(s[i + len])) ++len;
    if (len == 0 || !IsSecretName(s + i, len)) {
      i += len ? len : 1;
      continue;
    }
    const char* name = s + i;
    size_t after = i + len;
    size_t valueBegin = 0, valueEnd = 0;
    bool found = false;
    // Only a tag name directly follows '<'; an attribute has a space before it and takes the other
    // branch.
    if (i > 0 && s[i - 1] == '<') {
      // Element form: <pwd>v</pwd>, <pwd attr="x">v</pwd>; <pwd/> holds nothing.
      size_t j = after;
      while (s[j] && s[j] != '>') ++j;
      if (s[j] == '>' && !(j > after && s[j - 1] == '/')) {
        valueBegin = j + 1;
        size_t close = FindClose(s, valueBegin, name, len);
        valueEnd = close == std::string::npos ? strlen(s) : close;
        found = true;
      }
    } else {
      size_t j = after;
      if (i > 0 && s[i - 1] == '"' && s[j] == '"') j = j + 1;  // JSON key "pwd"
      j = SkipSpaces(s, j);
      // A colon counts only after a quoted key, so plain text such as "pass: 3" stays as it is.
      if (s[j] == '=' || (s[j] == ':' && i > 0 && s[i - 1] == '"')) {
        j = SkipSpaces(s, j + 1);
        if (s[j] == '"' || s[j] == '\'') {
          valueBegin = j + 1;
          valueEnd = QuotedEnd(s, valueBegin, s[j]);
        } else {
          valueBegin = j;
          valueEnd = QueryValueEnd(s, j);
        }
        found = true;
      }
    }
    if (!found) {
      i = after;
      continue;
    }
    out.append(s + copied, valueBegin - copied);
    out.append("***");
    // The value is not scanned again, and its closing quote or tag is copied with the next stretch
    // of text.
    copied = i = valueEnd;
  }
  out.append(s + copied, i - copied);
  return out;
}
