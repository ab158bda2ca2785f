// Values in binary form and the data section. Numbers are read with from_chars and written
// with to_chars: exact, shortest, and the same under every locale.
#include "engine/xml/sxc/CDataManager.h"

#include "engine/xml/sxc/SXCLibStream.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace {

// Blank text comes back empty, which the three parsers below then refuse.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Lowest byte first, as GetU32 on the expanding side reads it: 300 at width 4 becomes 2C 01 00 00.
void PutLE(std::string& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool SXCParseBool(const std::string& text, bool& out) {
  std::string t = Trim(text);
  for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (t == "true" || t == "1") out = true;
  else if (t == "false" || t == "0") out = false;
  else return false;
  return true;
}

bool SXCParseInt(const std::string& text, int32_t& out) {
  std::string t = Trim(text);
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars takes a minus but no plus sign, so one leading plus is dropped first.
  if (b < e && *b == '+') ++b;
  if (b == e || *b == '+' || (*b == '-' && (b + 1 == e || b[1] == '+'))) return false;
  auto r = std::from_chars(b, e, out);
  // Both tests are needed: ec refuses 2147483648 as out of range, and ptr refuses "12x", where
  // only a prefix is a number.
  return r.ec == std::errc() && r.ptr == e;
}

bool SXCParseDouble(const std::string& text, double& out) {
  std::string t = Trim(text);
  const char* b = t.data();
  const char* e = b + t.size();
  if (b < e && *b == '+') ++b;
  if (b == e || *b == '+') return false;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

std::string SXCFormatDouble(double v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, far
  // less than 64 characters, so it can't run out of room.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool CDataManager::AddValue(const CSchemaNode* node, const std::string& text) {
  if (!node) return false;
  // The entry is made before the text is parsed, and also for a type that stores nothing. Both
  // maps must receive the same keys, because WriteAllDataToFileStream looks up each node's type
  // with at(), which throws on a missing one.
  std::string& out = m_data[node->index];
  m_types[node->index] = node->dataType;
  switch (node->dataType) {
    case SXC_BOOL: {
      bool b;
      if (!SXCParseBool(text, b)) return false;
      out += static_cast<char>(b ? 1 : 0);
      return true;
    }
    case SXC_INT: {
      int32_t n;
      if (!SXCParseInt(text, n)) return false;
      PutLE(out, static_cast<uint32_t>(n), 4);
      return true;
    }
    case SXC_DOUBLE:
    case SXC_DOUBLE2: {
      double d;
      if (!SXCParseDouble(text, d)) return false;
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      PutLE(out, bits, 8);
      return true;
    }
    case 4:
    case 5:
    case 6:
      // The zero byte ends a text, so one inside it would split the value in two when it is read
      // back.
      if (text.find('\0') != std::string::npos) return false;
      out += text;
      out += '\0';
      return true;
    default: return true;  // a type that stores nothing
  }
}

const std::string* CDataManager::Find(int nodeIndex) const {
  auto found = m_data.find(nodeIndex);
  return found == m_data.end() ? nullptr : &found->second;
}

bool CDataManager::WriteAllDataToFileStream(CZipFileStream* out, long& part1Length,
                                            long& part2Offset, long& part2Length) const {
  if (!out) return false;
  long start = out->GetPosition();
  std::string index;
  uint32_t large = 0, groups = 0;
  std::string largeIndex;
  long mark = start;
  // Large nodes go first, then the groups, because the reader finds each block only by adding up
  // the lengths in index order. An entry of exactly 16384 bytes is written alone, one of 16383
  // joins a group.
  for (const auto& kv : m_data) {
    if (kv.second.size() < kLargeEntry) continue;
    out->BeginZipWrite();
    out->WriteData(reinterpret_cast<const unsigned char*>(kv.second.data()), static_cast<long>(kv.second.size()));
    out->EndZipWrite();
    long now = out->GetPosition();
    PutLE(largeIndex, static_cast<uint32_t>(kv.first), 4);
    PutLE(largeIndex, static_cast<uint32_t>(now - mark), 4);
    mark = now;
    ++large;
  }
  // Groups in the order text types, doubles, bools and integers.
  auto classOf = [](int type) { return type == 2 || type == 3 ? 1 : type == 0 || type == 1 ? 2 : 0; };
  std::string groupIndex;
  for (int cls = 0; cls < 3; ++cls) {
    // Collected apart because the group's count and deflated length stand before its members in
    // the index but are known only after EndZipWrite. Members are listed in the order their bytes
    // are written, which lets the reader cut the block by lengths alone.
    std::string members;
    uint32_t count = 0;
    bool begun = false;
    for (const auto& kv : m_data) {
      if (kv.second.size() >= kLargeEntry) continue;
      if (classOf(m_types.at(kv.first)) != cls) continue;
      if (!begun) {
        out->BeginZipWrite();
        begun = true;
      }
      out->WriteData(reinterpret_cast<const unsigned char*>(kv.second.data()), static_cast<long>(kv.second.size()));
      PutLE(members, static_cast<uint32_t>(kv.first), 4);
      PutLE(members, static_cast<uint32_t>(kv.second.size()), 4);
      ++count;
    }
    if (!begun) continue;
    out->EndZipWrite();
    long now = out->GetPosition();
    PutLE(groupIndex, count, 4);
    // mark is where the previous block ended, so the difference is this block's deflated size.
    PutLE(groupIndex, static_cast<uint32_t>(now - mark), 4);
    groupIndex += members;
    mark = now;
    ++groups;
  }
  part1Length = mark - start;
  part2Offset = mark;
  PutLE(index, large, 4);
  PutLE(index, groups, 4);
  index += largeIndex;
  index += groupIndex;
  // Written outside the zip block, so these two bytes stay plain; the 1 tells the reader that the
  // index after them is deflated.
  const unsigned char head[2] = {0, 1};
  out->WriteData(head, 2);
  out->BeginZipWrite();
  out->WriteData(reinterpret_cast<const unsigned char*>(index.data()), static_cast<long>(index.size()));
  out->EndZipWrite();
  part2Length = out->GetPosition() - part2Offset;
  // Write errors are not tested step by step; the lengths handed back count only when this is
  // true.
  return !out->Failed();
}
