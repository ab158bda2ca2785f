// Helpers of the SXC tests: schemas from text into files, documents through the codec, and
// an independent reading of an SXC file's sections with zlib alone.
#pragma once

#include "engine/xml/sxc/CSXCLib.h"
#include "engine/xml/sxc/CSchemaGraph.h"
#include "tests/support/testenv.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace sxctest {

inline std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

/// Compiles a text schema into dir/name; "" when the text is refused.
inline std::string WriteSchema(const qx::test::TempDir& dir, const std::string& name,
                               const std::string& text) {
  CBinarySchemaWriter writer;
  std::string error;
  if (!CBinarySchemaWriter::FromText(text, writer, error)) {
    ADD_FAILURE() << error;
    return std::string();
  }
  std::string path = dir / name;
  qx::test::WriteFile(path, writer.Write());
  return path;
}

/// Compresses xml through lib; the SXC bytes, or "" when refused.
inline std::string Compress(CSXCLib& lib, const qx::test::TempDir& dir, const std::string& xml,
                            long* rc = nullptr) {
  std::string in = dir / "in.xml", out = dir / "out.sxc";
  qx::test::WriteFile(in, xml);
  std::remove(out.c_str());
  long r = lib.Compress(W(in).c_str(), W(out).c_str());
  if (rc) *rc = r;
  return r == 1 ? qx::test::ReadFile(out) : std::string();
}

/// Expands SXC bytes into XML text; "" when refused.
inline std::string Expand(CSXCLib& lib, const qx::test::TempDir& dir, const std::string& sxc) {
  std::string in = dir / "x.sxc", out = dir / "x.xml";
  qx::test::WriteFile(in, sxc);
  return lib.Decompress(W(in).c_str(), W(out).c_str()) == 1 ? qx::test::ReadFile(out) : std::string();
}

inline uint32_t LE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

inline std::string Inflate(const std::string& in) {
  std::string out;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  char buf[4096];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&zs);
  return out;
}

/// An SXC file taken apart by its section table.
struct Sections {
  bool ok = false;
  int flags = 0;
  std::string digest;
  std::string structure;  // inflated
  std::string part1;      // as stored
  std::string index;      // inflated
  struct Member { uint32_t node; std::string data; };
  std::vector<Member> large;
  std::vector<std::vector<Member>> groups;
};

inline Sections Split(const std::string& f) {
  Sections s;
  if (f.size() < 27 || f.compare(0, 5, "??SXC") != 0) return s;
  s.flags = static_cast<unsigned char>(f[26]);
  s.digest = f.substr(9, 16);
  size_t at = 27;
  if (s.flags & 2) {
    s.structure = Inflate(f.substr(LE32(f, at), LE32(f, at + 4)));
    at += 8;
  }
  if (s.flags & 1) {
    uint32_t off1 = LE32(f, at), len1 = LE32(f, at + 4), off2 = LE32(f, at + 8), len2 = LE32(f, at + 12);
    s.part1 = f.substr(off1, len1);
    std::string p2 = f.substr(off2, len2);
    s.index = Inflate(p2.substr(2));
    uint32_t L = LE32(s.index, 0), G = LE32(s.index, 4);
    size_t i = 8, used = 0;
    for (uint32_t k = 0; k < L; ++k, i += 8) {
      uint32_t clen = LE32(s.index, i + 4);
      s.large.push_back({LE32(s.index, i), Inflate(s.part1.substr(used, clen))});
      used += clen;
    }
    for (uint32_t g = 0; g < G; ++g) {
      uint32_t n = LE32(s.index, i), clen = LE32(s.index, i + 4);
      i += 8;
      std::string block = Inflate(s.part1.substr(used, clen));
      used += clen;
      std::vector<Sections::Member> members;
      size_t off = 0;
      for (uint32_t m = 0; m < n; ++m, i += 8) {
        uint32_t dlen = LE32(s.index, i + 4);
        members.push_back({LE32(s.index, i), block.substr(off, dlen)});
        off += dlen;
      }
      s.groups.push_back(members);
    }
  }
  s.ok = true;
  return s;
}

inline std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace sxctest
