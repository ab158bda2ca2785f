// QXLogger: the process's one diagnostic log (console or the file "a.txt" in the home folder),
// whole lines under one lock from any thread; and QXLogger::MaskSecrets, which every call site
// that logs URLs, requests or replies passes its text through.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "libs/tools/qxmutex.h"

class QXFile;

enum _LOG_LVL : int { LOG_LVL_C = 0, LOG_LVL_E = 1, LOG_LVL_W = 2, LOG_LVL_I = 3, LOG_LVL_D = 4, LOG_LVL_T = 5 };
enum _LOG_TYPE : int { LOG_TYPE_FILE = 0, LOG_TYPE_CONSOLE = 1 };  // any value but 0 is the console
/// Module bits of the 16-bit mask.
enum { LOG_MODULE_BUSINESS = 1, LOG_MODULE_NETWORK = 8 };

/// Logs one line when the logger lets level and module through; the arguments are not
/// evaluated otherwise. Example: QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "GET %s", masked.c_str());
#define QXLOG(module, level, ...)                                                       \
  do {                                                                                  \
    QXLogger* qx_logger_ = QXLogger::GetLogger();                                       \
    if (qx_logger_->IsEnabled((level), (module)))                                       \
      qx_logger_->Log((level), __LINE__, __FILE__, __VA_ARGS__);                        \
  } while (0)

/// Line: "L" + level letter + ":" + "TM:%u FN:%s FL:%d :::" (Unix seconds by qx::Clock, file,
/// line) + message, cut to 1,018 characters behind the first three (never inside a UTF-8
/// character), then a newline: at most 1,022 bytes.
/// Threads: Log, Output and the setters may be called from any thread; each line is written
/// whole under the logger's lock. Nothing is reported: a log file that cannot be opened drops
/// the lines. Lines of level E and C are flushed at once, so a crash keeps them.
class QXLogger {
 public:
  /// The process-wide logger, created on first use and never destroyed.
  static QXLogger* GetLogger();

  void SetType(_LOG_TYPE type) { m_type.store(type, std::memory_order_relaxed); }
  void SetLevel(_LOG_LVL level) { m_level.store(level, std::memory_order_relaxed); }
  void SetModuleMask(unsigned short mask) { m_mask.store(mask, std::memory_order_relaxed); }
  _LOG_TYPE GetType() const { return static_cast<_LOG_TYPE>(m_type.load(std::memory_order_relaxed)); }
  _LOG_LVL GetLevel() const { return static_cast<_LOG_LVL>(m_level.load(std::memory_order_relaxed)); }
  unsigned short GetModuleMask() const { return static_cast<unsigned short>(m_mask.load(std::memory_order_relaxed)); }
  /// The call-site rule: level at most the logger's level and the module's bit in the mask.
  bool IsEnabled(int level, unsigned module) const {
    return level <= m_level.load(std::memory_order_relaxed) &&
           (module & m_mask.load(std::memory_order_relaxed)) != 0;
  }

  void Log(_LOG_LVL level, unsigned int line, const char* file, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  /// Writes a finished line: console when the type is not 0, else the log file, which the
  /// first file line of a run creates anew (mode 0600).
  void Output(const char* text);

  /// Closes the log file; the next file line starts it anew (a new run, and tests).
  void CloseFile();
  /// Where console lines go (a file descriptor; standard error by default).
  // Waits for a line being written: once it returns, the old descriptor may be closed.
  void SetConsoleFd(int fd) {
    QXAutoLock hold(m_lock);
    m_consoleFd.store(fd, std::memory_order_relaxed);
  }
  int ConsoleFd() const { return m_consoleFd.load(std::memory_order_relaxed); }

  /// The text with the values of the fields "sid", "cer", "sms", "token", "enc" (the e-book
  /// platform's token and sign-on digest) and of every field whose name
  /// ends in "pwd", "pass" or "password" ("pwd", "xmpppwd", "oldpwd", ...) replaced by "***",
  /// in every form the layer meets: query (pwd=v&), XML attribute (pwd="v", pwd='v'), XML
  /// element (<pwd>v</pwd>) and JSON ("pwd":"v"). Names are compared case-insensitively as
  /// whole names: "usid=" or "sidx=" stay. An unterminated value is masked to the end. Null
  /// gives "".
  static std::string MaskSecrets(const char* text);

 private:
  QXLogger();
  ~QXLogger();

  QXMutex m_lock;                 // serialises the writing of lines
  std::atomic<int> m_level{LOG_LVL_E};
  std::atomic<int> m_type{LOG_TYPE_FILE};
  std::atomic<unsigned> m_mask{0xFFFF};
  std::atomic<int> m_consoleFd{2};
  std::unique_ptr<QXFile> m_file;  // made at the first file line; guarded by m_lock
};

/// Writes a line to the console, coloured by level (XcodeColors escapes) when the environment
/// variable "XcodeColors" is "YES"; it is set to "YES" on first use unless it has a value.
/// A level above 5 writes nothing in colour mode.
void IPHLogColor(const char* text, _LOG_LVL level);
/// Writes printf-style text to the console.
void IPHLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
