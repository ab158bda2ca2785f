/*
 * Turns Unicode characters into the codes of QV faces and back to GBK through a table of code
 * pairs. IsQVFont tells by name whether a face belongs to the family and needs no table.
 * Initialize only stores the folder; the first conversion calls Load, which fills the parallel
 * vectors m_from (QV) and m_to (GBK). CovertToQV searches m_to and ConvertCode searches m_from, so
 * index r must mean the same record in both.
 */
#include "engine/model/font/CXPLQVCodeCovert.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

namespace {
// The QV-coded face family: song, hei, kai, fangsong, yuan and xiaobiao styles.
const wchar_t* const kQVSuffixes[] = {L"st", L"ht", L"kt", L"fs", L"yy", L"xb"};
constexpr long kMaxTableBytes = 16L << 20;  // far above the real table; refuses a wrong file
}  // namespace

bool CXPLCodeCovert::ReadCodeRecords(const CUnicodeString& path) {
  // Cleared before the open, so that a missing file leaves an empty table and not the previous
  // one.
  m_from.clear();
  m_to.clear();
  FILE* file = DKOpenFile(path.GetBuffer(), DK_OPENMODE_READ, true);
  if (!file) return false;
  std::vector<char> bytes;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(file) : -1;
  if (size < 0 || size > kMaxTableBytes || std::fseek(file, 0, SEEK_SET) != 0) ok = false;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    // An empty file counts as read and gives zero records; a short read is a failure.
    ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  if (!ok) return false;
  const size_t count = bytes.size() / 12;
  m_from.resize(count);
  m_to.resize(count);
  for (size_t r = 0; r < count; ++r) {
    // The fifth byte stays zero and ends the string for strtoul; digits that do not parse give 0.
    char first[5] = {0}, second[5] = {0};
    for (int k = 0; k < 4; ++k) {
      first[k] = bytes[12 * r + k];
      second[k] = bytes[12 * r + 5 + k];
    }
    m_from[r] = static_cast<uint32_t>(std::strtoul(first, nullptr, 16));
    m_to[r] = static_cast<uint32_t>(std::strtoul(second, nullptr, 16));
  }
  return true;
}

bool CXPLQVCodeCovert::Initialize(const wchar_t* folder) {
  if (!folder || !*folder) return false;
  m_strFolder = folder;
  if (m_strFolder.GetAt(m_strFolder.Length() - 1) != L'/') m_strFolder += DK_SYS_PATH_SEPARATOR;
  return true;
}

void CXPLQVCodeCovert::Load() {
  if (m_bLoaded) return;
  // Set before the attempt, so a failed read is not repeated; Initialize therefore has to come
  // before the first conversion.
  m_bLoaded = true;
  if (m_strFolder.IsEmpty()) return;
  CUnicodeString path = m_strFolder;
  path += L"Resource/CodeConvert/QVtoGBK.dat";
  if (!ReadCodeRecords(path)) {
    m_from.clear();
    m_to.clear();
  }
}

unsigned short CXPLQVCodeCovert::CovertToQV(unsigned short code) {
  Load();
  if (m_from.empty()) return 0;
  wchar_t wide = code;
  char bytes[4] = {0};
  // The converter answers iconv's count, not the bytes written: GBK bytes are never 0.
  if (DKUnicodeToAnsi(&wide, 1, bytes, sizeof bytes - 1, DK_MULTIBYTE_GBK) < 0) return 0;
  const size_t n = std::strlen(bytes);
  uint32_t gbk = 0;
  if (n >= 2) {
    gbk = (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
  } else if (n == 1) {
    const unsigned char b = static_cast<unsigned char>(bytes[0]);
    switch (b) {
      case 0x20: gbk = 0xA1A1; break;
      case 0x24: gbk = 0xA1E7; break;
      case 0x7E: gbk = 0xA1AB; break;
      case 0x2D: gbk = 0xAAB2; break;
      case 0x2E: gbk = 0xAAB1; break;
      // Printable ASCII moves to its full-width GBK code: "A" is 0x41 and gives 0xA380 + 0x41 =
      // 0xA3C1. The cases above are exceptions to that sum.
      default: gbk = (b >= 0x21 && b <= 0x7D) ? 0xA380u + b : b;
    }
  } else {
    return 0;
  }
  uint32_t qv = 0;
  // A linear scan, as the table is ordered by m_from; the first record with this GBK code wins.
  // With the record B0A1/A3C1, "A" yields the QV code 0xB0A1, whose two bytes are then decoded as
  // GBK.
  for (size_t r = 0; r < m_to.size(); ++r) {
    if (m_to[r] == gbk) {
      qv = m_from[r];
      break;
    }
  }
  if (qv == 0) return 0;
  const char pair[2] = {static_cast<char>(qv >> 8), static_cast<char>(qv & 0xFF)};
  wchar_t out[2] = {0, 0};
  if (DKAnsiToUnicode(pair, 2, out, 2, DK_MULTIBYTE_GBK) < 0) return 0;
  return static_cast<unsigned short>(out[0] > 0xFFFF ? 0 : out[0]);
}

unsigned short CXPLQVCodeCovert::ConvertCode(unsigned short qv) {
  Load();
  // The binary search relies on the file listing its QV codes in ascending order.
  size_t lo = 0, hi = m_from.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (m_from[mid] < qv) lo = mid + 1;
    else hi = mid;
  }
  return lo < m_from.size() && m_from[lo] == qv ? static_cast<unsigned short>(m_to[lo]) : 0;
}

bool CXPLQVCodeCovert::IsQVFont(const wchar_t* face) {
  if (!face) return false;
  // The tests run left to right and stop at the first mismatch, so a name shorter than three
  // characters is not read past its terminator.
  if (std::towlower(face[0]) != L'q' || std::towlower(face[1]) != L'v' || face[2] != L'-')
    return false;
  const wchar_t* rest = face + 3;
  for (const wchar_t* suffix : kQVSuffixes) {
    if (rest[0] && rest[1] && !rest[2] &&
        std::towlower(rest[0]) == static_cast<wint_t>(suffix[0]) &&
        std::towlower(rest[1]) == static_cast<wint_t>(suffix[1]))
      return true;
  }
  return false;
}
