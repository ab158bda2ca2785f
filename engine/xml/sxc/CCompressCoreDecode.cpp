// CCompressCore, expanding side. Design note: an SXC file is outside input, so nothing in it
// is taken on trust. Section lengths are bounded before anything is allocated, inflation is
// capped by an absolute size and a ratio to the stored bytes, and every inflate error is a
// refusal. The data index must describe part 1 exactly; each value is read within its own
// node's bytes. The walk is bounded in depth and in the number of events it may make, since
// a schema can fix structure that costs no bytes at all (a required child repeated a fixed
// number of times), and it must end having used every structure byte and every value: a file
// that decodes to anything else than what was written is refused rather than half read.
#include "engine/xml/sxc/CByteCoder.h"
#include "engine/xml/sxc/CCompressCore.h"
#include "engine/xml/sxc/CXMLWriter.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

// Binary values of one schema node, stored one after another in document order. OutputNodeData
// moves pos past each value it takes, and Decompress accepts the document only if pos has reached
// the end of data in every entry.
struct Entry {
  std::vector<unsigned char> data;
  size_t pos = 0;
};

uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The 4096 spare bytes leave room for tiny blocks, where a pure ratio would be tight: 10 stored
// bytes may inflate to 15096. From roughly 488 KB stored, the absolute cap takes over.
size_t InflateLimit(size_t stored) {
  size_t byRatio = stored * CCompressCore::kInflateRatio + 4096;
  return byRatio < CCompressCore::kMaxInflated ? byRatio : CCompressCore::kMaxInflated;
}

// Loops because GetData may hand over fewer bytes than asked. The vector grows with what really
// arrives, so a large length in a short file costs no more memory than the file has bytes. A
// length of 0 succeeds with an empty result.
bool ReadExact(CSXCLibStream* s, size_t n, std::vector<unsigned char>& out) {
  out.clear();
  if (n > CCompressCore::kMaxSection) return false;
  unsigned char chunk[65536];
  while (out.size() < n) {
    long want = static_cast<long>(n - out.size() < sizeof chunk ? n - out.size() : sizeof chunk);
    long got = 0;
    s->GetData(chunk, want, got);
    if (got <= 0) return false;
    out.insert(out.end(), chunk, chunk + got);
  }
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool DecodeUTF8(const unsigned char* p, size_t n, std::wstring& out) {
  out.clear();
  const unsigned char* end = p + n;
  while (p < end) {
    unsigned c = *p++;
    if (c < 0x80) {
      out += static_cast<wchar_t>(c);
      continue;
    }
    int extra;
    uint32_t code, min;
    // The lead byte fixes how many bytes follow, and min is the smallest code point that needs
    // that length. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9, which is at least 0x80 and passes; C0
    // AF gives 0x2F, below 0x80, and is refused as overlong.
    if ((c & 0xE0) == 0xC0) extra = 1, code = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) extra = 2, code = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) extra = 3, code = c & 0x07, min = 0x10000;
    else return false;
    if (end - p < extra) return false;
    for (int i = 0; i < extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    p += extra;
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    // One code point becomes one wchar_t, so this relies on a wchar_t that can hold 0x10FFFF.
    out += static_cast<wchar_t>(code);
  }
  return true;
}

// Walks the schema tree, steered by the structure bytes between m_p and m_end: they tell which
// optional parts are present, how often a part repeats and which branch is taken. The values come
// from m_tables by node index. A false from any step ends the walk through all its callers, and
// the writer keeps the calls already made.
class Decoder {
 public:
  Decoder(CXMLWriter* w, const unsigned char* s, size_t n, std::map<int, Entry>& tables,
          unsigned long long maxEvents)
      : m_w(w), m_p(s), m_end(s + n), m_tables(tables), m_maxEvents(maxEvents) {}

  bool Varint(uint32_t& v) {
    size_t used;
    if (!CByteCoder::Decode(m_p, m_end, v, used)) return false;
    m_p += used;
    return true;
  }
  bool AtEnd() const { return m_p == m_end; }

  bool OutputNode(const CSchemaNode* e, const CSchemaNode* enclosing, int depth) {
    if (!e || e->kind != SXC_ELEMENT || depth > CCompressCore::kMaxDepth || !Event()) return false;
    const unsigned char* bits;
    // One bit field serves both the optional attributes and the optional children, attributes
    // first. That is why b runs on from the attribute loop into Children instead of starting again
    // at 0.
    if (!Presence(e->GetOptAttrCount() + e->GetOptChildCount(), bits)) return false;
    size_t b = 0;
    m_w->WriteStartElement(e->name.c_str());
    for (const CSchemaNode* a : e->attributes) {
      if (!a->IsReuired() && !Bit(bits, b++)) continue;
      m_w->WriteStartAttribute(a->name.c_str());
      if (!OutputNodeData(a)) return false;
      m_w->WriteEndAttribute();
    }
    if (e->CanHaveText() && !OutputNodeData(e)) return false;
    if (!Children(e, bits, b, e, depth)) return false;
    m_w->WriteEndElement(e->name.c_str());
    // In a mixed parent, a piece of the parent's own text follows each child element. It is taken
    // from the parent's entry after the child is closed, so the order of these two steps decides
    // where the text lands.
    return !(enclosing && enclosing->mixed) || OutputNodeData(enclosing);
  }

 private:
  // An element below the root counts twice, once in the repeat loop that reaches it and once in
  // OutputNode; a group counts once per repeat. Counting repeats matters because a group may
  // consume no bytes, so a huge count would otherwise loop almost without end.
  bool Event() { return ++m_events <= m_maxEvents; }
  static bool Bit(const unsigned char* bits, size_t i) { return (bits[i / 8] & (0x80 >> (i % 8))) != 0; }

  // Bits are rounded up to whole bytes, so 9 optional parts take 2 bytes, and with none the field
  // takes no byte at all. Bit reads them from the highest bit down.
  bool Presence(int k, const unsigned char*& bits) {
    size_t bytes = (static_cast<size_t>(k) + 7) / 8;
    if (static_cast<size_t>(m_end - m_p) < bytes) return false;
    bits = m_p;
    m_p += bytes;
    return true;
  }

  // Tells how many times c is to be emitted. For SXC_ALL this is the number of members present,
  // each emitted by its own OutputParticleNode call: with 5 children, 2 of them optional and a
  // stored 1, n is 5 - 2 + 1 = 4. Other nodes store a count only when NeedCount says so; otherwise
  // maxOccurs is the count, and a negative one gives 0.
  bool GetPresentTimes(const CSchemaNode* c, uint32_t& n) {
    if (c->kind == SXC_ALL) {
      uint32_t total = static_cast<uint32_t>(c->children.size());
      uint32_t opt = static_cast<uint32_t>(c->GetOptChildCount());
      if (opt == 0) {
        n = total;
        return true;
      }
      uint32_t m;
      if (!Varint(m) || m > opt) return false;
      n = total - opt + m;
      return true;
    }
    if (c->NeedCount()) return Varint(n);
    n = c->maxOccurs < 0 ? 0 : static_cast<uint32_t>(c->maxOccurs);
    return true;
  }

  bool Emit(const CSchemaNode* c, const CSchemaNode* enclosing, int depth) {
    return c->kind == SXC_ELEMENT ? OutputNode(c, enclosing, depth + 1)
                                  : OutputParticleNode(c, enclosing, depth + 1);
  }

  // enclosing is the nearest element, not the direct parent: groups pass it down unchanged, so
  // that an element inside nested groups still finds the mixed text of the element around them.
  bool Children(const CSchemaNode* parent, const unsigned char* bits, size_t b,
                const CSchemaNode* enclosing, int depth) {
    for (const CSchemaNode* c : parent->children) {
      if (!c->IsReuired() && !Bit(bits, b++)) continue;
      uint32_t n;
      if (!GetPresentTimes(c, n)) return false;
      for (uint32_t i = 0; i < n; ++i)
        if (!Event() || !Emit(c, enclosing, depth)) return false;
    }
    return true;
  }

  bool OutputParticleNode(const CSchemaNode* g, const CSchemaNode* enclosing, int depth) {
    if (depth > CCompressCore::kMaxDepth) return false;
    switch (g->kind) {
      case SXC_SEQUENCE: {
        const unsigned char* bits;
        if (!Presence(g->GetOptChildCount(), bits)) return false;
        return Children(g, bits, 0, enclosing, depth);
      }
      case SXC_CHOICE:
      case SXC_ALL: {
        uint32_t j;
        // Positions are stored from 1, so j = 2 picks children[1]. A 0 means that no branch was
        // taken, which a choice may say but an SXC_ALL may not, since its repeat count already
        // covers just the members present.
        if (!Varint(j) || j > g->children.size()) return false;
        if (j == 0) return g->kind == SXC_CHOICE;
        const CSchemaNode* c = g->children[j - 1];
        uint32_t n;
        if (!GetPresentTimes(c, n)) return false;
        for (uint32_t i = 0; i < n; ++i)
          if (!Event() || !Emit(c, enclosing, depth)) return false;
        return true;
      }
      default: return false;
    }
  }

  bool OutputNodeData(const CSchemaNode* node) {
    int type = node->dataType;
    if (type < 0 || type > 6) return true;  // a type that stores nothing
    // A node with a storing type must have an entry, even when its value is an empty text, because
    // that still occupies its terminating zero byte.
    auto found = m_tables.find(node->index);
    if (found == m_tables.end()) return false;
    Entry& e = found->second;
    size_t left = e.data.size() - e.pos;
    const unsigned char* p = e.data.data() + e.pos;
    switch (type) {
      case SXC_BOOL:
        if (left < 1) return false;
        m_w->WriteValue(*p != 0);
        e.pos += 1;
        return true;
      case SXC_INT:
        if (left < 4) return false;
        m_w->WriteValue(static_cast<int>(static_cast<int32_t>(GetU32(p))));
        e.pos += 4;
        return true;
      case SXC_DOUBLE:
      case SXC_DOUBLE2: {
        if (left < 8) return false;
        // The value is put together from single bytes, lowest first, so the result doesn't depend
        // on the byte order of the machine. memcpy then reinterprets the bits without breaking
        // aliasing rules.
        uint64_t bits = static_cast<uint64_t>(GetU32(p)) | static_cast<uint64_t>(GetU32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &bits, 8);
        m_w->WriteValue(d);
        e.pos += 8;
        return true;
      }
      default: {
        // Text runs to its zero byte, which is consumed too: "ab" moves pos by 3. Without a zero
        // inside this node's remaining bytes the entry is damaged. The test of left keeps memchr
        // away from the possibly null data pointer of an empty vector.
        const void* zero = left ? std::memchr(p, 0, left) : nullptr;
        if (!zero) return false;
        size_t n = static_cast<size_t>(static_cast<const unsigned char*>(zero) - p);
        if (!DecodeUTF8(p, n, m_text)) return false;
        m_w->WriteValue(m_text.c_str(), static_cast<int>(m_text.size()));
        e.pos += n + 1;
        return true;
      }
    }
  }

  CXMLWriter* m_w;
  const unsigned char* m_p;
  const unsigned char* m_end;
  std::map<int, Entry>& m_tables;
  unsigned long long m_maxEvents;
  unsigned long long m_events = 0;
  std::wstring m_text;
};

bool Inflate(const std::vector<unsigned char>& in, size_t offset, size_t length,
             std::vector<unsigned char>& out) {
  return CZipFileStream::UnZipData(in.data() + offset, length, InflateLimit(length), out);
}

// The value tables from the index and part 1; the index must account for every byte.
bool GetDataTables(const std::vector<unsigned char>& index, const std::vector<unsigned char>& part1,
                   std::map<int, Entry>& tables, size_t& inflated) {
  // The index holds two counts, then 8 bytes (node, deflated length) per large node, then per
  // group 8 bytes (members, deflated length) followed by 8 bytes (node, plain length) per member.
  // One large node and one group of two make 8 + 8 + 8 + 16 = 40 bytes. Part 1 stores no offsets,
  // so used must advance in exactly this order.
  size_t n = index.size();
  if (n < 8) return false;
  uint32_t large = GetU32(index.data()), groups = GetU32(index.data() + 4);
  size_t at = 8, used = 0;
  // Dividing the space left, rather than multiplying the count, keeps a huge count from wrapping
  // round and passing the test.
  if (large > (n - at) / 8) return false;
  for (uint32_t i = 0; i < large; ++i, at += 8) {
    int node = static_cast<int>(GetU32(index.data() + at));
    uint32_t clen = GetU32(index.data() + at + 4);
    if (clen == 0 || clen > part1.size() - used) return false;
    Entry e;
    if (!Inflate(part1, used, clen, e.data)) return false;
    used += clen;
    inflated += e.data.size();
    // A node listed twice, whether among the large ones or in a group, is refused here or at the
    // emplace below.
    if (!tables.emplace(node, std::move(e)).second) return false;
  }
  for (uint32_t g = 0; g < groups; ++g) {
    if (n - at < 8) return false;
    uint32_t members = GetU32(index.data() + at), clen = GetU32(index.data() + at + 4);
    at += 8;
    if (members > (n - at) / 8 || clen == 0 || clen > part1.size() - used) return false;
    std::vector<unsigned char> block;
    if (!Inflate(part1, used, clen, block)) return false;
    used += clen;
    inflated += block.size();
    size_t off = 0;
    for (uint32_t m = 0; m < members; ++m, at += 8) {
      int node = static_cast<int>(GetU32(index.data() + at));
      uint32_t dlen = GetU32(index.data() + at + 4);
      if (dlen > block.size() - off) return false;
      Entry e;
      e.data.assign(block.begin() + static_cast<long>(off), block.begin() + static_cast<long>(off + dlen));
      off += dlen;
      if (!tables.emplace(node, std::move(e)).second) return false;
    }
    // The members must share out the whole inflated block; bytes that belong to no node are a
    // refusal.
    if (off != block.size()) return false;
  }
  return at == n && used == part1.size();
}

}  // namespace

long CCompressCore::Decompress(const wchar_t* sxcPath, CXMLWriter* writer) {
  if (!m_pSchema || !writer || !sxcPath) {
    m_strError = "no schema, writer or path";
    return 0;
  }
  // The stream is opened outside the other overload's try block, so an exception from opening it
  // goes to the caller instead of turning into a 0.
  CFileStream stream(sxcPath, true);
  return Decompress(&stream, writer);
}

long CCompressCore::Decompress(CSXCLibStream* stream, CXMLWriter* writer) {
  m_strError.clear();
  m_bNoMemory = false;
  if (!m_pSchema || !stream || !writer) {
    m_strError = "no schema, stream or writer";
    return 0;
  }
  auto refuse = [this](const char* why) {
    m_strError = why;
    return 0L;
  };
  try {
    std::vector<unsigned char> head;
    if (!ReadExact(stream, 27, head)) return refuse("header cut short");
    // Fields used from the 27 header bytes: the version at 5, the 16 checksum bytes at 9 and the
    // section flags at 26.
    if (static_cast<int32_t>(GetU32(head.data() + 5)) > 1) return refuse("unknown format version");
    if (std::memcmp(head.data() + 9, m_pSchema->GetMD5Checksum(), 16) != 0)
      return refuse("made for another schema");
    if (!m_pSchema->HasTable()) return refuse("schema not loaded");
    unsigned flags = head[26];
    if (flags & ~0x0Fu) return refuse("unknown section flags");
    // Each flag adds its fields of 4 bytes to the table: flags 3 give 2 + 4 = 6 fields, or 24
    // bytes. The entries of bits 8 and 4 come first and are stepped over through at. With flags 3
    // the structure length is then read at 4 and the two data lengths at 12 and 20.
    size_t fields = ((flags & 8) ? 2 : 0) + ((flags & 4) ? 2 : 0) + ((flags & 2) ? 2 : 0) + ((flags & 1) ? 4 : 0);
    std::vector<unsigned char> table;
    if (!ReadExact(stream, fields * 4, table)) return refuse("section table cut short");
    size_t at = ((flags & 8) ? 8 : 0) + ((flags & 4) ? 8 : 0);
    std::vector<unsigned char> structure, raw;
    size_t inflated = 0;
    if (flags & 2) {
      uint32_t len = GetU32(table.data() + at + 4);
      at += 8;
      if (len > 0) {
        if (!ReadExact(stream, len, raw)) return refuse("structure section cut short");
        if (!CZipFileStream::UnZipData(raw.data(), raw.size(), InflateLimit(raw.size()), structure))
          return refuse("structure section damaged");
        inflated += structure.size();
      }
    }
    std::map<int, Entry> tables;
    if (flags & 1) {
      uint32_t len1 = GetU32(table.data() + at + 4), len2 = GetU32(table.data() + at + 12);
      if (len1 > 0) {
        std::vector<unsigned char> part1, part2, index;
        if (!ReadExact(stream, len1, part1)) return refuse("data section cut short");
        // Part 2 starts with two plain bytes, the second telling whether the index after them is
        // deflated. At least 3 bytes are needed so that some index follows.
        if (len2 < 3 || !ReadExact(stream, len2, part2)) return refuse("data index cut short");
        if (part2[1] != 0) {
          if (!CZipFileStream::UnZipData(part2.data() + 2, part2.size() - 2,
                                         InflateLimit(part2.size() - 2), index))
            return refuse("data index damaged");
        } else {
          index.assign(part2.begin() + 2, part2.end());
        }
        inflated += index.size();
        if (!GetDataTables(index, part1, tables, inflated)) return refuse("data index damaged");
      }
    }
    // The budget grows with the inflated size of structure, index and values together: 1000 bytes
    // allow 262144 + 64000 = 326144 events.
    unsigned long long maxEvents = kMaxEventsBase + kEventsPerByte * inflated;
    Decoder decoder(writer, structure.data(), structure.size(), tables, maxEvents);
    writer->WriteStartDocument();
    uint32_t rootIndex = 0;
    // The root's position is stored only when the schema has two or more elements to choose from;
    // otherwise it is 0 and no byte is read.
    if (m_pSchema->GetElementTableLength() >= 2 && !decoder.Varint(rootIndex))
      return refuse("root position missing");
    const CSchemaNode* root = m_pSchema->GetRootNodeByIndex(static_cast<int>(rootIndex));
    if (!root) return refuse("root position names no element");
    if (!decoder.OutputNode(root, nullptr, 0)) return refuse("structure or values damaged");
    if (!decoder.AtEnd()) return refuse("structure bytes left over");
    for (const auto& kv : tables)
      if (kv.second.pos != kv.second.data.size()) return refuse("values left over");
    writer->WriteEndDocument();
    return 1;  // done (the codec's success flag, not a result code)
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stay first, or m_bNoMemory
    // would not be set.
    m_bNoMemory = true;
    m_strError = "out of memory";  // short enough to need no allocation
    return 0;
  } catch (const std::exception& e) {
    m_strError = e.what();
    return 0;
  } catch (...) {
    m_strError = "decoding stopped";
    return 0;
  }
}
