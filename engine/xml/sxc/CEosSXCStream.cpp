#include "engine/xml/sxc/CEosSXCStream.h"

#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Removes a temporary file when it goes out of scope.
struct TempFile {
  std::wstring path;
  ~TempFile() {
    if (path.empty()) return;
    std::string p = XCPathToChar(path.c_str());
    if (!p.empty()) std::remove(p.c_str());
  }
};

bool IsUnder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
    return false;
  return folder.back() == L'/' || path[folder.size()] == L'/';
}

}  // namespace

CEosSXCStream::CEosSXCStream(IEosStream*& inner, const wchar_t* schemaPath, const wchar_t* tempFolder)
    : CEosStreamDecorator(inner) {
  if (!schemaPath || !tempFolder)
    throw std::runtime_error("CEosSXCStream -- Cannot Decorate Stream - Arguments Error!");
  m_strSchema = schemaPath;
  m_strTempFolder = tempFolder;
  if (m_strTempFolder.empty()) {
    wchar_t buffer[260];
    if (DKGetTempFilePath(260, buffer) > 0) m_strTempFolder = buffer;
  }
  if (m_strTempFolder.empty() || m_strSchema.empty())
    throw std::runtime_error("CEosSXCStream -- Cannot Decorate Stream - Argument path is empty!");
  m_pLib.reset(new CSXCLib(m_strSchema.c_str(), !IsUnder(m_strSchema, m_strTempFolder)));
}

CEosSXCStream::~CEosSXCStream() { Close(); }

IEosStream* CEosSXCStream::Make(IEosStream*& inner, const wchar_t* schemaPath,
                                const wchar_t* tempFolder) {
  return new CEosSXCStream(inner, schemaPath, tempFolder);
}

IEosStream* CEosSXCStream::CreateCopy() {
  IEosStream* copy = m_pInner ? m_pInner->CreateCopy() : nullptr;
  if (!copy) return nullptr;
  try {
    return new CEosSXCStream(copy, m_strSchema.c_str(), m_strTempFolder.c_str());
  } catch (...) {
    return nullptr;  // the base already freed the copy
  }
}

void CEosSXCStream::ClearBuffer() {
  m_content.clear();
  m_content.shrink_to_fit();
  CEosStreamDecorator::ClearBuffer();
}

bool CEosSXCStream::MakeTempName(std::wstring& out) {
  wchar_t name[4096];
  if (DKGetTempFileName(4096, name, m_strTempFolder.c_str(), L"~~SXC") <= 0) return false;
  out = name;
  return true;
}

long CEosSXCStream::FillBuffer() {
  if (!m_bEnded) {
    TempFile src, des;
    long rc = 0;
    m_bEnded = m_bFirstFillComplete = true;
    if (!MakeTempName(src.path) || !MakeTempName(des.path)) return DKR_STREAM_EXPANDFAILED;
    FILE* f = XCOpenFile(src.path.c_str(), XC_WB);
    if (!f) return DKR_STREAM_EXPANDFAILED;
    unsigned char chunk[65536];
    long long copied = 0;
    for (;;) {
      long long got = 0;
      rc = m_pInner->GetData(chunk, sizeof chunk, got);
      if (rc != 0 || got <= 0) break;
      if (std::fwrite(chunk, 1, static_cast<size_t>(got), f) != static_cast<size_t>(got)) rc = DKR_FAILED;
      copied += got;
      if (rc != 0) break;
    }
    if (std::fclose(f) != 0 && rc == 0) rc = DKR_FAILED;
    if (rc != 0) return DKR_STREAM_EXPANDFAILED;
    if (copied > 0) {
      try {
        if (m_pLib->Decompress(src.path.c_str(), des.path.c_str()) != 1) return DKR_STREAM_EXPANDFAILED;
      } catch (...) {
        return DKR_STREAM_EXPANDFAILED;
      }
      FILE* in = XCOpenFile(des.path.c_str(), XC_RB);
      if (!in) return DKR_STREAM_EXPANDFAILED;
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) m_content.insert(m_content.end(), chunk, chunk + n);
      bool bad = std::ferror(in) != 0;
      std::fclose(in);
      if (bad || m_content.empty()) {
        m_content.clear();
        return DKR_STREAM_EXPANDFAILED;
      }
    }
    m_pStart = m_content.empty() ? nullptr : m_content.data();
    m_nCursor = 0;
    m_nDataEnd = m_nCapacity = static_cast<long long>(m_content.size());
    m_nPos = 0;
    m_nTotal = m_nDataEnd;
  }
  return 0;
}

long CEosSXCStream::FlushBuffer(bool) {
  if (!m_bUnflushed) return 0;
  if (m_nTotal == 0 || m_vBlocks.empty()) {
    if (m_pInner->Clear() != 0 || m_pInner->Flush() != 0) return DKR_STREAM_COMPRESSFAILED;
    m_bUnflushed = false;
    return 0;
  }
  TempFile src, des;
  if (!MakeTempName(src.path) || !MakeTempName(des.path)) return DKR_STREAM_COMPRESSFAILED;
  FILE* f = XCOpenFile(src.path.c_str(), XC_WB);
  if (!f) return DKR_STREAM_COMPRESSFAILED;
  bool ok = static_cast<size_t>((m_nTotal - 1) / kBlockSize + 1) == m_vBlocks.size();
  long long left = m_nTotal;
  for (size_t i = 0; ok && i < m_vBlocks.size(); ++i) {
    size_t n = static_cast<size_t>(left < kBlockSize ? left : kBlockSize);
    ok = std::fwrite(m_vBlocks[i], 1, n, f) == n;
    left -= static_cast<long long>(n);
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) return DKR_STREAM_COMPRESSFAILED;
  try {
    if (m_pLib->Compress(src.path.c_str(), des.path.c_str()) != 1) return DKR_STREAM_COMPRESSFAILED;
  } catch (...) {
    return DKR_STREAM_COMPRESSFAILED;
  }
  FILE* in = XCOpenFile(des.path.c_str(), XC_RB);
  if (!in) return DKR_STREAM_COMPRESSFAILED;
  ok = m_pInner->Clear() == 0;
  unsigned char chunk[65536];
  size_t n;
  while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    ok = m_pInner->WriteData(chunk, static_cast<long long>(n)) == 0;
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (!ok) return DKR_STREAM_COMPRESSFAILED;
  // The blocks stay: text written after this flush joins them, and the next flush encodes
  // the whole again.
  m_bUnflushed = false;
  return 0;
}

void SXCRegisterStreamMaker() { IEosStream::RegisterSXCStreamMaker(&CEosSXCStream::Make); }
