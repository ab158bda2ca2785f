// QXFile: one file opened in a mode (write, read, append, append-and-read) with static helpers
// to test, delete, rename, copy and name files; and the plain file helpers on UTF-8 paths.
#pragma once
#include <cstdint>
#include <cstdio>

#include "libs/tools/qxstring.h"

/// A file handle of one thread. New files are created with mode 0600 (the data root is the
/// user's alone). Failures answer false or -1; nothing says why.
class QXFile {
 public:
  enum {
    MODE_WRITE = 1,       // an existing file is deleted first, then created empty
    MODE_READ = 2,
    MODE_APPEND = 3,
    MODE_READWRITE = 4,   // an existing file, read and written in place
    MODE_APPENDREAD = 7,
  };
  enum { SEEK_FROM_BEGIN = 0, SEEK_FROM_END = 1, SEEK_FROM_CURRENT = 2 };

  QXFile();
  ~QXFile();
  QXFile(const QXFile&) = delete;
  QXFile& operator=(const QXFile&) = delete;

  /// Closes a file already open first. Modes 5, 6 and above 7 fail, as does an empty path or
  /// one whose UTF-8 form needs 260 bytes or more. share has no effect.
  bool Open(const QXString& path, unsigned char mode, unsigned char share = 0);
  /// Always answers false (the file is closed afterwards).
  bool Close();
  /// Bytes read or written, or -1 for a null buffer, len <= 0 or a closed file.
  int Read(char* buf, int len);
  int Write(const char* buf, int len);
  /// Pushes buffered writes to the operating system; false when not open or on error.
  bool Flush();
  /// 64-bit offsets: course videos pass 2 GiB.
  bool Seek(int64_t offset, unsigned char origin);
  /// The length recorded at Open (not updated by writes), or -1 when closed; 64-bit, since a
  /// partial download's length is where it resumes.
  int64_t GetLength() const;
  bool IsOpen() const { return m_bOpen; }

  /// True when the file can be opened for reading.
  static bool FileExist(const QXString& path);
  /// The bytes the file holds on disk (links not followed), or -1 when there is none.
  static int64_t GetFileSize(const QXString& path);
  /// Removes the file, or the folder with everything in it (links are removed, not followed).
  static bool DeleteFile(const QXString& path);
  /// Empties a folder, keeping its entries "books", "cover", "dmsession" and "dmtmp".
  static bool DeleteFileList(const QXString& path);
  /// Fails when either path is empty or when the target already exists.
  static bool ChangeFileName(const QXString& from, const QXString& to);
  static bool CopyFile(const QXString& from, const QXString& to);
  /// The characters behind the last '.', when fewer than 5; else the empty string.
  static QXString GetFileExt(const QXString& path);
  /// 32 upper-case hexadecimal digits of the MD5 of the key's UTF-32LE characters, then "."
  /// and ext when ext is not empty.
  static QXString GetTempFileName(const QXString& key, const QXString& ext);

 private:
  bool m_bOpen;
  FILE* m_pFile;
  int64_t m_nLength;
};

/// Plain helpers on UTF-8 paths; true on success. Symbolic links are never followed out of
/// the folder being changed.
bool DeleteFile(const char* path);
/// Fails when to already exists.
bool RenameFile(const char* from, const char* to);
/// Copies a file or a folder tree; fails when to already exists.
bool CopyFile(const char* from, const char* to);
/// Removes every entry of the folder but the reserved ones; always true.
bool DeleteFileList(const char* path);
