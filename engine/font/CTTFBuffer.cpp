// The subset's output file, written beside the target and renamed into place.
#include "engine/font/CTTFBuffer.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Builds the output under a temporary name and gives it the final one in a single rename. Create
// opens the file, WriteBuffer and Seek record failures in m_failed, and Close renames only while
// that flag is clear. Names are narrowed for std::remove and std::rename; a failed conversion
// gives an empty string, which Create refuses.
std::string NarrowText(const wchar_t* text) {
  std::unique_ptr<char[]> s(dk::WCharToChar(text, DK_MULTIBYTE_SYSTEM));
  return s ? std::string(s.get()) : std::string();
}

}  // namespace

CTTFBuffer::~CTTFBuffer() { Discard(); }

long CTTFBuffer::Create(const wchar_t* path) {
  Discard();
  m_failed = false;
  if (!path || !*path) return DKR_FAILED;
  std::wstring target(path);
  size_t slash = target.find_last_of(L'/');
  // Using the target's own folder keeps the rename within one directory: "/a/b.ttf" gives "/a",
  // "/b.ttf" gives "/", and a bare name gives ".".
  std::wstring folder = slash == std::wstring::npos ? L"." : slash == 0 ? L"/" : target.substr(0, slash);
  wchar_t name[4096];
  if (DKGetTempFileName(4096, name, folder.c_str(), L".~TTF") <= 0) return DKR_FAILED;
  m_temp = NarrowText(name);
  m_target = NarrowText(path);
  m_file = DKOpenFile(name, DK_OPENMODE_RECREATE, true);
  if (!m_file || m_temp.empty() || m_target.empty()) {
    Discard();
    if (!m_temp.empty()) std::remove(m_temp.c_str());
    return DKR_FAILED;
  }
  return DKR_OK;
}

long CTTFBuffer::WriteBuffer(const unsigned char* data, unsigned long length) {
  if (!m_file || m_failed) return DKR_FAILED;
  if (!data || length == 0) return DKR_OK;
  if (std::fwrite(data, 1, length, m_file) != length) m_failed = true;
  return m_failed ? DKR_FAILED : DKR_OK;
}

long CTTFBuffer::Seek(long offset, unsigned int origin) {
  if (!m_file || std::fseek(m_file, offset, static_cast<int>(origin)) != 0) {
    // A failed seek also blocks the commit, since later bytes would land in the wrong place.
    m_failed = true;
    return DKR_FAILED;
  }
  return DKR_OK;
}

unsigned long CTTFBuffer::GetCurrentFileOffset() const {
  if (!m_file) return 0;
  long at = std::ftell(m_file);
  return at < 0 ? 0 : static_cast<unsigned long>(at);
}

long CTTFBuffer::Close() {
  if (!m_file) return DKR_FAILED;
  // fflush must come before fsync, which sees only what has left the stdio buffer; both precede
  // the rename.
  bool ok = !m_failed && std::fflush(m_file) == 0 && !std::ferror(m_file) &&
            fsync(fileno(m_file)) == 0;
  if (std::fclose(m_file) != 0) ok = false;
  m_file = nullptr;
  if (ok && std::rename(m_temp.c_str(), m_target.c_str()) == 0) {
    // With the name cleared, a later Discard has nothing to remove.
    m_temp.clear();
    return DKR_OK;
  }
  Discard();
  return DKR_FAILED;
}

void CTTFBuffer::Discard() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  if (!m_temp.empty()) std::remove(m_temp.c_str());
  m_temp.clear();
}
