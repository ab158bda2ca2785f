// FailIO: one count of the I/O steps a test thread makes through FailStream decorators and the
// storage area's file hooks (reads, writes, flushes, fsync, rename), whose nth step fails.
#pragma once
#include "engine/base/IEosStream.h"

namespace qx::test {

class FailIO {
 public:
  /// Arms the calling thread: its nth I/O step from now fails (n <= 0 only counts).
  static void Arm(long n);
  static long Disarm();
  static bool Hit();
  /// Counts one step of this thread; true when it is the one to fail.
  static bool Step();
  /// Installs the storage area's file hooks: every file stream it opens is decorated, and its
  /// fsync and rename count as steps. Removed again by Uninstall.
  static void InstallStorageHooks();
  static void UninstallStorageHooks();
};

/// A pass-through over an inner stream (owned) whose reads, writes and flushes are steps of
/// FailIO: the failing one does nothing and answers DKR_FAILED.
class FailStream : public IEosStream {
 public:
  explicit FailStream(IEosStream* inner) : m_inner(inner) {}
  ~FailStream() override { delete m_inner; }
  FailStream(const FailStream&) = delete;
  FailStream& operator=(const FailStream&) = delete;

  long Open(DK_STREAM_OPENMODE_TYPE mode) override { return m_inner->Open(mode); }
  long Close() override;
  bool IsOpen() const override { return m_inner->IsOpen(); }
  long Clear() override { return m_inner->Clear(); }
  long Reset() override { return m_inner->Reset(); }
  void Destroy() override;
  long long GetLength() override { return m_inner->GetLength(); }
  bool CheckReachedEOF() const override { return m_inner->CheckReachedEOF(); }
  DK_STREAM_TYPE GetStreamType() const override { return m_inner->GetStreamType(); }
  long GetChar(int& ch) override;
  long PeekChar(int& ch) override;
  long GetData(unsigned char* buffer, long long size, long long& read) override;
  long WriteChar(unsigned char ch) override;
  long WriteData(const unsigned char* data, long long count) override;
  long Flush() override;
  long long GetPos() const override { return m_inner->GetPos(); }
  long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) override {
    return m_inner->SetPos(offset, origin);
  }
  long SetLength(long long length) override { return m_inner->SetLength(length); }
  bool AllowDirectSeek() const override { return m_inner->AllowDirectSeek(); }
  long SkipChar() override;
  IEosStream* CreateCopy() override;
  DK_STREAM_QUALIFYMODE_TYPE GetQualification() const override {
    return m_inner->GetQualification();
  }
  long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) override {
    return m_inner->SetQualification(mode);
  }
  bool IsValidQualifyMode(DK_STREAM_QUALIFYMODE_TYPE mode) const override {
    return m_inner->IsValidQualifyMode(mode);
  }

 private:
  IEosStream* m_inner;
};

}  // namespace qx::test
