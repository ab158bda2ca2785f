// FailStream and the storage hooks that count their steps with it.
#include "tests/engine/support/failstream.h"

#include "engine/storage/DKStorageFileHooks.h"

#include <cstdio>
#include <new>
#include <unistd.h>

namespace {

// These are separate from the allocation counters of FailAlloc, so arming one kind of failure does
// not arm the other.
thread_local bool t_armed = false;
thread_local long t_count = 0;
thread_local long t_failAt = 0;
thread_local bool t_hit = false;

IEosStream* Wrap(IEosStream* made) { return new qx::test::FailStream(made); }
// The step is counted before the real call, so a failing fsync or rename leaves the disk
// untouched.
int Sync(int fd) { return qx::test::FailIO::Step() ? -1 : ::fsync(fd); }
int Rename(const char* from, const char* to) {
  return qx::test::FailIO::Step() ? -1 : std::rename(from, to);
}
// Static storage keeps the table valid for as long as g_storageFileHooks points at it.
DKStorageFileHooks g_hooks{&Wrap, &Sync, &Rename};

}  // namespace

namespace qx::test {

void FailIO::Arm(long n) {
  t_count = 0;
  t_failAt = n;
  t_hit = false;
  t_armed = true;
}

long FailIO::Disarm() {
  t_armed = false;
  return t_count;
}

bool FailIO::Hit() { return t_hit; }

// An unarmed thread counts nothing, so decorated streams and installed hooks pass straight
// through. Armed with 2, the second step fails and the third works again.
bool FailIO::Step() {
  if (!t_armed) return false;
  if (++t_count != t_failAt) return false;
  t_hit = true;
  return true;
}

void FailIO::InstallStorageHooks() { g_storageFileHooks = &g_hooks; }
void FailIO::UninstallStorageHooks() { g_storageFileHooks = nullptr; }

// A failed close still lets go of the file, as close(2) does; only writers count it, since
// only they have buffered bytes to lose.
long FailStream::Close() {
  // Asked before closing, while the stream can still tell whether it is an open writer.
  const bool writer = m_inner->IsOpen() && m_inner->GetQualification() != DK_QUALIFY_READONLY;
  if (writer && FailIO::Step()) {
    m_inner->Close();
    return DKR_FAILED;
  }
  return m_inner->Close();
}

// Clearing m_inner keeps the destructor from deleting the inner stream, which is to be released
// through its own Destroy. After delete this only the local pointer may be used.
void FailStream::Destroy() {
  IEosStream* inner = m_inner;
  m_inner = nullptr;
  delete this;
  inner->Destroy();
}

long FailStream::GetChar(int& ch) { return FailIO::Step() ? DKR_FAILED : m_inner->GetChar(ch); }
long FailStream::PeekChar(int& ch) { return FailIO::Step() ? DKR_FAILED : m_inner->PeekChar(ch); }
long FailStream::SkipChar() { return FailIO::Step() ? DKR_FAILED : m_inner->SkipChar(); }

long FailStream::GetData(unsigned char* buffer, long long size, long long& read) {
  if (FailIO::Step()) {
    // A failed read reports zero bytes, so the caller is not left with an old count.
    read = 0;
    return DKR_FAILED;
  }
  return m_inner->GetData(buffer, size, read);
}

long FailStream::WriteChar(unsigned char ch) {
  return FailIO::Step() ? DKR_FAILED : m_inner->WriteChar(ch);
}
long FailStream::WriteData(const unsigned char* data, long long count) {
  return FailIO::Step() ? DKR_FAILED : m_inner->WriteData(data, count);
}
long FailStream::Flush() { return FailIO::Step() ? DKR_FAILED : m_inner->Flush(); }

// The copy is decorated as well, so its I/O goes on in the same per-thread count; a null from the
// inner stream is passed on.
IEosStream* FailStream::CreateCopy() {
  IEosStream* copy = m_inner->CreateCopy();
  return copy ? new (std::nothrow) FailStream(copy) : nullptr;
}

}  // namespace qx::test
