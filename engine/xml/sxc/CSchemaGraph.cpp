// Schema loading. A schema is parsed into a table of its own and only then, when it is a
// resource schema, offered to the shared cache under a lock: a damaged file never leaves a
// half-built table behind. A package's schema never enters the cache by its digest (an MD5,
// which a forger can collide): it is kept under a key taken from a SHA-256 of its bytes, which
// the parser context hands back to reuse it for the next part of the same document.
#include "engine/xml/sxc/CSchemaGraph.h"

#include "engine/base/DKFile.h"
#include "engine/storage/DKZPRUtil.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <sstream>

namespace {

// Resource schemas by digest; package schemas by their strong key, each with its digest and
// when it was last asked for. Books mostly carry a copy of a resource schema, so package
// entries are few; past kMaxPackageSchemas the one unused longest goes.
struct PackageSchema {
  MD5_VALUE digest;
  std::shared_ptr<const CSchemaNodeTable> table;
  uint64_t used;
};
constexpr size_t kMaxPackageSchemas = 256;
// A resource schema file as last loaded: a part written or read opens the schema again, and a
// stat that finds the same file unchanged saves opening and reading it.
struct LoadedFile {
  DKFileIdentity identity;
  MD5_VALUE digest;
};
constexpr size_t kMaxLoadedFiles = 64;
struct Cache {
  std::mutex lock;
  std::map<MD5_VALUE, std::shared_ptr<const CSchemaNodeTable>> tables;
  std::map<MD5_VALUE, PackageSchema> packages;
  std::map<std::string, LoadedFile> files;  // by path, resource schemas only
  uint64_t clock = 0;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // lives to process exit; graphs may outlive statics
  return *cache;
}

class Reader {
 public:
  Reader(const unsigned char* p, size_t n) : m_p(p), m_end(p + n) {}
  bool U8(int& v) {
    if (m_end - m_p < 1) return false;
    v = *m_p++;
    return true;
  }
  bool I32(int32_t& v) {
    if (m_end - m_p < 4) return false;
    uint32_t u = static_cast<uint32_t>(m_p[0]) | static_cast<uint32_t>(m_p[1]) << 8 |
                 static_cast<uint32_t>(m_p[2]) << 16 | static_cast<uint32_t>(m_p[3]) << 24;
    v = static_cast<int32_t>(u);
    m_p += 4;
    return true;
  }
  // A count of items of at least itemBytes each that must fit in what is left.
  bool Count(int32_t& n, size_t itemBytes) {
    if (!I32(n) || n < 0) return false;
    return static_cast<size_t>(n) <= Left() / itemBytes;
  }
  bool Bytes(size_t n, const unsigned char*& out) {
    if (Left() < n) return false;
    out = m_p;
    m_p += n;
    return true;
  }
  size_t Left() const { return static_cast<size_t>(m_end - m_p); }

 private:
  const unsigned char* m_p;
  const unsigned char* m_end;
};

bool Fail(std::string& error, const char* why, int node = -1) {
  std::ostringstream s;
  s << why;
  if (node >= 0) s << " (node " << node << ")";
  error = s.str();
  return false;
}

}  // namespace

const CSchemaNode* CSchemaNodeTable::GetDocumentRootNode(const wchar_t* name) const {
  if (!name) return nullptr;
  for (const CSchemaNode* n : m_elements)
    if (n->name == name) return n;
  return nullptr;
}

int CSchemaNodeTable::GetDocumentRootIndex(const CSchemaNode* node) const {
  for (size_t i = 0; i < m_elements.size(); ++i)
    if (m_elements[i] == node) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<CSchemaNodeTable> CSchemaNodeTable::Parse(const unsigned char* data, size_t size,
                                                          std::string& error) {
  if (!data || size < CSchemaGraph::kBodyOffset) {
    Fail(error, "schema shorter than its header");
    return nullptr;
  }
  Reader r(data + CSchemaGraph::kBodyOffset, size - CSchemaGraph::kBodyOffset);
  std::unique_ptr<CSchemaNodeTable> table(new CSchemaNodeTable);
  int32_t count;
  if (!r.Count(count, 9)) {  // the smallest record: an attribute with a one-unit name
    Fail(error, "node count past the end");
    return nullptr;
  }
  table->m_nodes.resize(static_cast<size_t>(count));
  std::vector<std::vector<int32_t>> attrs(static_cast<size_t>(count)), kids(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    CSchemaNode& n = table->m_nodes[static_cast<size_t>(i)];
    n.index = i;
    if (!r.U8(n.kind) || n.kind < SXC_ATTRIBUTE || n.kind > SXC_ALL) {
      Fail(error, "bad node kind", i);
      return nullptr;
    }
    if (n.kind == SXC_ATTRIBUTE || n.kind == SXC_ELEMENT) {
      int32_t len;
      const unsigned char* bytes;
      if (!r.Count(len, 2) || len == 0 || !r.Bytes(static_cast<size_t>(len) * 2, bytes)) {
        Fail(error, "bad name", i);
        return nullptr;
      }
      std::vector<uint16_t> units(static_cast<size_t>(len));
      for (int32_t k = 0; k < len; ++k)
        units[static_cast<size_t>(k)] = static_cast<uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
      if (std::find(units.begin(), units.end(), 0) != units.end()) {
        Fail(error, "name holds a 0 unit", i);
        return nullptr;
      }
      n.name = CUTF16ToWCharT(units.data(), static_cast<unsigned>(len)).GetWString();
      if (!r.U8(n.dataType)) {
        Fail(error, "data type past the end", i);
        return nullptr;
      }
    }
    if (n.kind == SXC_ATTRIBUTE) {
      int req;
      if (!r.U8(req)) {
        Fail(error, "required flag past the end", i);
        return nullptr;
      }
      n.minOccurs = req ? 1 : 0;
      n.maxOccurs = 1;
      continue;
    }
    int32_t mn, mx;
    if (!r.I32(mn) || !r.I32(mx) || mx < -1) {
      Fail(error, "bad occurrence limits", i);
      return nullptr;
    }
    n.minOccurs = mn;
    n.maxOccurs = mx;
    if (n.kind == SXC_ELEMENT) {
      int mixed;
      int32_t a;
      if (!r.U8(mixed) || !r.Count(a, 4)) {
        Fail(error, "attribute list past the end", i);
        return nullptr;
      }
      n.mixed = mixed != 0;
      attrs[static_cast<size_t>(i)].resize(static_cast<size_t>(a));
      for (int32_t& v : attrs[static_cast<size_t>(i)]) r.I32(v);
    }
    int32_t c;
    if (!r.Count(c, 4)) {
      Fail(error, "child list past the end", i);
      return nullptr;
    }
    kids[static_cast<size_t>(i)].resize(static_cast<size_t>(c));
    for (int32_t& v : kids[static_cast<size_t>(i)]) r.I32(v);
  }
  int32_t roots;
  if (!r.Count(roots, 4)) {
    Fail(error, "element table past the end");
    return nullptr;
  }
  std::vector<int32_t> rootIdx(static_cast<size_t>(roots));
  for (int32_t& v : rootIdx) r.I32(v);
  if (r.Left() != 0) {
    Fail(error, "bytes after the element table");
    return nullptr;
  }
  // Join by index, checking what each reference may name.
  for (int32_t i = 0; i < count; ++i) {
    CSchemaNode& n = table->m_nodes[static_cast<size_t>(i)];
    for (int32_t a : attrs[static_cast<size_t>(i)]) {
      const CSchemaNode* t = table->GetSchemaNode(a);
      if (!t || t->kind != SXC_ATTRIBUTE) {
        Fail(error, "attribute reference names no attribute", i);
        return nullptr;
      }
      n.attributes.push_back(t);
      if (t->minOccurs <= 0) ++n.optAttrCount;
    }
    for (int32_t k : kids[static_cast<size_t>(i)]) {
      const CSchemaNode* t = table->GetSchemaNode(k);
      if (!t || t->kind == SXC_ATTRIBUTE) {
        Fail(error, "child reference names no element or group", i);
        return nullptr;
      }
      n.children.push_back(t);
      if (t->minOccurs <= 0) ++n.optChildCount;
    }
  }
  for (int32_t k : rootIdx) {
    const CSchemaNode* t = table->GetSchemaNode(k);
    if (!t || t->kind != SXC_ELEMENT) {
      Fail(error, "element table entry names no element");
      return nullptr;
    }
    table->m_elements.push_back(t);
  }
  // A group that contains itself through groups alone would let a walk go round for ever
  // without reading a byte or meeting a tag.
  std::vector<int> state(static_cast<size_t>(count), 0);  // 0 new, 1 on the path, 2 done
  for (int32_t start = 0; start < count; ++start) {
    if (!table->m_nodes[static_cast<size_t>(start)].IsGroup() || state[static_cast<size_t>(start)]) continue;
    std::vector<std::pair<const CSchemaNode*, size_t>> stack{{&table->m_nodes[static_cast<size_t>(start)], 0}};
    state[static_cast<size_t>(start)] = 1;
    while (!stack.empty()) {
      auto& top = stack.back();
      if (top.second == top.first->children.size()) {
        state[static_cast<size_t>(top.first->index)] = 2;
        stack.pop_back();
        continue;
      }
      const CSchemaNode* next = top.first->children[top.second++];
      if (!next->IsGroup()) continue;
      int& s = state[static_cast<size_t>(next->index)];
      if (s == 1) {
        Fail(error, "group contains itself", next->index);
        return nullptr;
      }
      if (s == 0) {
        s = 1;
        stack.push_back({next, 0});
      }
    }
  }
  std::stable_sort(table->m_elements.begin(), table->m_elements.end(),
                   [](const CSchemaNode* a, const CSchemaNode* b) {
                     return std::wcscmp(a->name.c_str(), b->name.c_str()) < 0;
                   });
  error.clear();
  return table;
}

// ---------------------------------------------------------------------------------------------

long CSchemaGraph::OpenBinarySchema(const wchar_t* path, bool shared) {
  if (!path) return 0;
  const std::string name = shared ? XCPathToChar(path) : std::string();
  DKFileIdentity identity;
  const bool known = shared && DKGetFileIdentity(name.c_str(), identity);
  if (known) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    auto file = cache.files.find(name);
    if (file != cache.files.end() && file->second.identity == identity) {
      auto found = cache.tables.find(file->second.digest);
      if (found != cache.tables.end()) {
        m_digest = m_key = file->second.digest;
        m_table = found->second;
        m_error.clear();
        return 1;  // a table is there (a flag, not a result code)
      }
    }
  }
  CFileStream stream(path, true);
  const long rc = OpenBinarySchema(&stream, shared);
  if (rc == 1 && known && DKFileIdentitySettled(identity)) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.files.size() >= kMaxLoadedFiles && !cache.files.count(name)) cache.files.clear();
    cache.files[name] = LoadedFile{identity, m_digest};
  }
  return rc;
}

long CSchemaGraph::OpenBinarySchema(CSXCLibStream* stream, bool shared) {
  m_table.reset();
  m_digest.fill(0);
  m_key.fill(0);
  if (!stream) {
    m_error = "no schema stream";
    return 0;
  }
  std::vector<unsigned char> bytes(kBodyOffset);
  long got = 0;
  if (stream->SetPos(0, SXCLIB_SEEK_BEGIN) != 0 ||
      stream->GetData(bytes.data(), static_cast<long>(kBodyOffset), got) != 0) {
    m_error = "schema shorter than its header";
    return 0;
  }
  std::memcpy(m_digest.data(), bytes.data() + kDigestOffset, 16);
  m_key = m_digest;
  if (shared) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    auto found = cache.tables.find(m_digest);
    if (found != cache.tables.end()) {
      m_table = found->second;
      m_error.clear();
      return 1;  // a table is there (a flag, not a result code)
    }
  }
  unsigned char chunk[16384];
  for (;;) {
    long n = 0;
    long rc = stream->GetData(chunk, sizeof chunk, n);
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > kMaxSchemaBytes) {
      m_error = "schema too large";
      return 0;
    }
    if (rc != 0 || n == 0) break;
  }
  unsigned char digest[16];
  DKMD5(bytes.data() + kBodyOffset, bytes.size() - kBodyOffset, digest);
  if (std::memcmp(digest, m_digest.data(), 16) != 0) {
    m_error = "schema digest does not match its content";
    return 0;
  }
  std::unique_ptr<CSchemaNodeTable> table = CSchemaNodeTable::Parse(bytes.data(), bytes.size(), m_error);
  if (!table) return 0;
  std::shared_ptr<const CSchemaNodeTable> built(table.release());
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  if (shared) {
    auto inserted = cache.tables.emplace(m_digest, built);
    built = inserted.first->second;  // a racing loader of the same digest may have won
  } else {
    unsigned char strong[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), strong);
    std::memcpy(m_key.data(), strong, 16);
    auto found = cache.packages.find(m_key);
    if (found == cache.packages.end()) {
      if (cache.packages.size() >= kMaxPackageSchemas) {
        auto oldest = cache.packages.begin();
        for (auto it = cache.packages.begin(); it != cache.packages.end(); ++it)
          if (it->second.used < oldest->second.used) oldest = it;
        cache.packages.erase(oldest);
      }
      found = cache.packages.emplace(m_key, PackageSchema{m_digest, built, 0}).first;
    }
    found->second.used = ++cache.clock;
    built = found->second.table;  // the same bytes: the same table
  }
  m_table = built;
  return 1;  // a table is there (a flag, not a result code)
}

bool CSchemaGraph::OpenBinarySchemaFromChecksum(const unsigned char* digest) {
  m_table.reset();
  m_digest.fill(0);
  if (!digest) return false;
  std::memcpy(m_digest.data(), digest, 16);
  m_key = m_digest;
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  auto package = cache.packages.find(m_key);
  if (package != cache.packages.end()) {
    package->second.used = ++cache.clock;
    m_digest = package->second.digest;
    m_table = package->second.table;
    return true;
  }
  auto found = cache.tables.find(m_digest);
  if (found == cache.tables.end()) {
    m_error = "schema digest not loaded";
    return false;
  }
  m_table = found->second;
  return true;
}

size_t CSchemaGraph::CachedTableCount() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  return cache.tables.size();
}

bool CSchemaGraph::IsCached(const unsigned char* digest) {
  if (!digest) return false;
  MD5_VALUE key;
  std::memcpy(key.data(), digest, 16);
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  return cache.tables.count(key) != 0;
}
