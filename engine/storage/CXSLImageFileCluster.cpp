// Image file cluster. Every position, count and length read from the buffer is checked against
// the buffer before it is used: section records, image tables and image data never reach
// outside it (DKR_IFC_BEYOND beyond, DKR_IFC_BEFORE before, DKR_IFC_IMAGE_PASTBLOCK an image
// past its block).
#include "engine/storage/CXSLImageFileCluster.h"

#include <cstring>
#include <new>

#include "engine/base/DKBaseTypes.h"
#include "engine/storage/DKStorageResult.h"
#include "engine/storage/DKZPRUtil.h"

namespace {
constexpr size_t kInflateLimit = 256u * 1024 * 1024;
// Signed on purpose: a value with its top bit set comes out negative (0xFFFFFFFF as -1), which the
// callers report as DKR_IFC_BEFORE.
int32_t S32(const unsigned char* p) { return static_cast<int32_t>(DKGetLE(p, 4)); }
}  // namespace

void CXSLImageFileCluster::UnLoadInit() {
  std::lock_guard<std::mutex> hold(m_mutex);
  DoUnload();
}

int CXSLImageFileCluster::GetVersion() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_version;
}

long CXSLImageFileCluster::LastError() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_lastError;
}

// The caller holds m_mutex; locking here would deadlock Load, which calls this under its own lock.
// Every record and data pointer At has given out ends here. m_lastError is kept.
void CXSLImageFileCluster::DoUnload() {
  m_buffer = nullptr;
  m_length = 0;
  m_version = m_queryVersion = 2;
  m_index = 0;
  m_sectionCount = 0;
  m_perSection = 0;
  m_scope = m_method = 0;
  m_querySize = 0;
  m_images.clear();
  m_sections.clear();
  m_failedImages.clear();
  m_inflated.clear();
  m_inflatedInput = 0;
}

// Checks only the header and the head of the index; sections are read when an image is first asked
// for. A null or too short buffer is refused before anything changes, so a cluster loaded earlier
// stays, while any later failure unloads it. The least length, 21, is a 10-byte header, 7 bytes of
// index head and the 4-byte trailer.
long CXSLImageFileCluster::Load(const unsigned char* buffer, long long length) {
  if (!buffer) return DKR_INVALIDARG;
  if (length < 21) return DKR_IFC_LOAD_TOOSHORT;
  std::lock_guard<std::mutex> hold(m_mutex);
  DoUnload();
  auto fail = [this](long code) {
    DoUnload();
    return code;
  };
  if (std::memcmp(buffer, "!IFC", 4) != 0) return fail(DKR_IFC_LOAD_MAGIC);
  int32_t version = S32(buffer + 4);
  if (version < 0) return fail(DKR_IFC_BEFORE);
  if (version > 2) return fail(DKR_IFC_BEYOND);
  if (version == 0) return fail(DKR_IFC_LOAD_VERSIONZERO);
  uint8_t scope = buffer[8], method = buffer[9];
  if (scope > 2) return fail(DKR_IFC_LOAD_SCOPE);
  if (method > 1) return fail(DKR_IFC_LOAD_METHOD);
  // Without compression the scope has no meaning; zero keeps the later scope tests from matching.
  if (method == 0) scope = 0;
  // The last 4 bytes hold the index position. It must leave room for the 7-byte index head and
  // this trailer: at length 21 the highest index is 10.
  int32_t index = S32(buffer + length - 4);
  if (index < 0) return fail(DKR_IFC_BEFORE);
  if (index > length - 11) return fail(DKR_IFC_BEYOND);
  int32_t sections = S32(buffer + index);
  if (sections < 0) return fail(DKR_IFC_BEFORE);
  // With both the section count and the images per section at most 65535, an image number reaches
  // at most 4294836225 and fits in 32 bits.
  if (sections >= 65536) return fail(DKR_IFC_BEYOND);
  m_buffer = buffer;
  m_length = length;
  m_version = m_queryVersion = version;
  m_scope = scope;
  m_method = method;
  m_index = index;
  m_sectionCount = static_cast<uint32_t>(sections);
  m_perSection = static_cast<uint16_t>(DKGetLE(buffer + index + 4, 2));
  return 0;
}

long CXSLImageFileCluster::BuildSection(uint32_t s) {
  const int recordSize = m_version == 1 ? 6 : 12;
  // Records follow the 7-byte index head: in version 1, with the index at 100, section 3 lies at
  // 100 + 7 + 18 = 125. A record must end before the trailer.
  long long at = m_index + 7 + static_cast<long long>(recordSize) * s;
  if (at + recordSize > m_length - 4) return DKR_IFC_BEYOND;
  const unsigned char* rec = m_buffer + at;
  int32_t pos = S32(rec);
  uint32_t attr1 = 256, attr2 = 256;
  uint16_t count;
  if (m_version == 1) {
    count = static_cast<uint16_t>(DKGetLE(rec + 4, 2));
  } else {
    int32_t second = S32(rec + 4);
    if (second < 0) return DKR_IFC_BEFORE;
    if (second > m_length - 4) return DKR_IFC_BEYOND;
    attr1 = rec[8];
    attr2 = rec[9];
    count = static_cast<uint16_t>(DKGetLE(rec + 10, 2));
  }
  if (pos < 0) return DKR_IFC_BEFORE;
  if (pos > m_length - 4) return DKR_IFC_BEYOND;
  if (count > m_perSection) return DKR_IFC_BEYOND;
  // At pos stands the start d of the section's data, then the table of 10-byte image records. The
  // data runs from d up to pos, so d = 40 and pos = 100 give a block of 60 bytes.
  int32_t d = S32(m_buffer + pos);
  if (d < 0) return DKR_IFC_BEFORE;
  if (d > m_length) return DKR_IFC_BEYOND;
  if (d > pos) return DKR_IFC_SECTION_BLOCKAFTER;
  long long table = static_cast<long long>(pos) + 4;
  if (table + 10LL * count > m_length) return DKR_IFC_BEYOND;
  const unsigned char* block = m_buffer + d;
  size_t blockSize = static_cast<size_t>(pos - d);
  // In this scope the whole block is one zlib stream, and the image offsets below count in the
  // inflated bytes.
  if (m_scope == 1 && m_method) {
    if (blockSize == 0) return DKR_IFC_SECTION_EMPTYBLOCK;
    const std::vector<unsigned char>* out = nullptr;
    long rc = Inflate(block, blockSize, out);
    if (rc != 0) return rc;
    if (out->empty()) return DKR_IFC_SECTION_EMPTYINFLATED;
    block = out->data();
    blockSize = out->size();
  }
  for (uint32_t k = 0; k < count; ++k) {
    // Images are numbered from 1 through all sections: with 50 per section, the first image of
    // section 2 (counted from 0) is 101.
    uint32_t number = s * m_perSection + k + 1;
    // A section may be built again when its result could not be noted. A record already there must
    // stay as it is, because callers may hold pointers to it and its data may be inflated already.
    if (m_images.count(number)) continue;
    const unsigned char* r = m_buffer + table + 10 * k;
    int32_t off = S32(r);
    if (off < 0) return DKR_IFC_BEFORE;
    __DK_IFC_FILE_INFO info;
    info.length = static_cast<uint32_t>(DKGetLE(r + 4, 2));
    info.width = static_cast<uint16_t>(DKGetLE(r + 6, 2));
    info.height = static_cast<uint16_t>(DKGetLE(r + 8, 2));
    if (static_cast<size_t>(off) > blockSize || off + static_cast<size_t>(info.length) > blockSize)
      return DKR_IFC_IMAGE_PASTBLOCK;
    info.data = block + off;
    // In scope 2 each image is a stream of its own, which Find inflates on first request;
    // otherwise the data is plain by now.
    info.compression = (m_scope == 2) ? m_method : 0;
    info.attribute1 = attr1;
    info.attribute2 = attr2;
    m_images[number] = info;
  }
  return 0;
}

const __DK_IFC_FILE_INFO* CXSLImageFileCluster::At(uint32_t n, long& error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  return Find(n, error);
}

const __DK_IFC_FILE_INFO* CXSLImageFileCluster::At(uint32_t n) {
  std::lock_guard<std::mutex> hold(m_mutex);
  return Find(n, m_lastError);
}

// The caller holds m_mutex. With nothing loaded the answer is null and error stays 0. The returned
// address holds because std::map does not move its elements when others are added.
const __DK_IFC_FILE_INFO* CXSLImageFileCluster::Find(uint32_t n, long& error) {
  error = 0;
  auto it = m_images.find(n);
  if (it == m_images.end()) {
    if (!m_buffer) return nullptr;
    // Must come before the division that finds the section.
    if (m_perSection == 0) {
      error = DKR_IFC_AT_NOIMAGES;
      return nullptr;
    }
    // Zero is refused here, before n - 1 is taken, which would wrap.
    if (n == 0 || n > static_cast<uint64_t>(m_perSection) * m_sectionCount) {
      error = DKR_IFC_AT_NUMBER;
      return nullptr;
    }
    // A section is built once; one that failed fails again without being read again.
    const uint32_t section = (n - 1) / m_perSection;
    auto built = m_sections.find(section);
    long rc;
    if (built != m_sections.end()) {
      rc = built->second;
    } else {
      try {
        rc = BuildSection(section);
      } catch (const std::bad_alloc&) {
        rc = DKR_OUTOFMEMORY;
      }
      try {
        m_sections[section] = rc;
      } catch (const std::bad_alloc&) {
        // Built again next time rather than not at all.
      }
    }
    // A section may hold fewer images than its share: with 50 per section and 30 in the first,
    // image 40 builds it without error and is still not found.
    it = m_images.find(n);
    if (rc != 0 || it == m_images.end()) {
      error = rc;
      if (rc == 0) error = DKR_IFC_AT_NOTINSECTION;
      return nullptr;
    }
  }
  __DK_IFC_FILE_INFO& info = it->second;
  if (info.compression) {
    auto failed = m_failedImages.find(n);
    if (failed != m_failedImages.end()) {
      error = failed->second;
      return nullptr;
    }
    const std::vector<unsigned char>* out = nullptr;
    long rc = info.compression != 1 ? static_cast<long>(DKR_IFC_INFLATE) : 0L;
    if (rc == 0) {
      try {
        rc = Inflate(info.data, info.length, out);
      } catch (const std::bad_alloc&) {
        rc = DKR_OUTOFMEMORY;
      }
    }
    // The code is remembered, out of memory included, so the image fails the same way until the
    // cluster is unloaded. If even that entry cannot be made, the next request tries again.
    if (rc != 0) {
      try {
        m_failedImages[n] = rc;
      } catch (const std::bad_alloc&) {
      }
      error = rc;
      return nullptr;
    }
    // The record now points at bytes owned by m_inflated. This happens before its address is first
    // handed out, so no caller sees it change; compression 0 makes later requests skip this part.
    info.data = out->data();
    info.length = static_cast<uint32_t>(out->size());
    info.compression = 0;
  }
  return &info;
}

// The data must lie within m_buffer, since its offset there is the key.
long CXSLImageFileCluster::Inflate(const unsigned char* data, size_t length,
                                   const std::vector<unsigned char>*& out) {
  out = nullptr;
  const size_t at = static_cast<size_t>(data - m_buffer);
  auto known = m_inflated.find(at);
  // Shared only if the request covers all the stream took: a stream of 80 bytes serves a request
  // with 90 available, but not one with 60.
  if (known != m_inflated.end() && known->second.consumed <= length) {
    out = known->second.bytes.get();
    return 0;
  }
  // Streams of a well-made cluster lie apart, so every one read costs the bytes it holds
  // once; more than the cluster holds means streams read over one another.
  if (m_inflatedInput >= static_cast<unsigned long long>(m_length)) return DKR_IFC_INFLATE;
  auto bytes = std::make_unique<std::vector<unsigned char>>();
  size_t consumed = 0;
  const bool ok = DKZlibInflate(data, length, *bytes, kInflateLimit, false, &consumed);
  // Charged before the result is looked at, so failed streams count too, and at least 1 each, so
  // that repeated failures also use up the allowance.
  m_inflatedInput += consumed ? consumed : 1;
  if (!ok) return DKR_IFC_INFLATE;
  Inflated& kept = m_inflated[at];
  kept.consumed = consumed;
  kept.bytes = std::move(bytes);
  out = kept.bytes.get();
  return 0;
}

// Used in two calls: the query with a null buffer notes version and size, and the writing call
// refuses any version other than the one noted.
long CXSLImageFileCluster::SaveAs(int version, unsigned char* buffer, long long& size) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (!m_buffer) return DKR_IFC_SAVE_NOTLOADED;
  if (m_perSection == 0) return DKR_IFC_SAVE_NOIMAGES;
  if (!buffer) {
    if (version > m_version || version < 1) return DKR_IFC_SAVE_VERSION;
    m_queryVersion = version;
    // With the index at 1000 and 5 sections, version 1 takes 1000 + 7 + 30 + 4 = 1041 bytes and
    // version 2 takes 1071.
    m_querySize = m_index + 7 + static_cast<long long>(m_sectionCount) * (version == 1 ? 6 : 12) + 4;
    size = m_querySize;
    return 0;
  }
  if (version != m_queryVersion) return DKR_IFC_SAVE_NOTQUERIED;
  if (size < m_querySize) return DKR_INVALIDARG;
  const int from = m_version == 1 ? 6 : 12;
  // Load checked only the head of the index, so the records are checked here before the loop
  // copies them.
  if (m_index + 7 + static_cast<long long>(m_sectionCount) * from > m_length - 4)
    return DKR_IFC_BEYOND;
  if (version != m_version && !(m_version == 2 && version == 1)) return DKR_IFC_SAVE_CONVERSION;
  // All up to the index is copied unmoved, so the positions in the section records still hold;
  // only the version field is then overwritten.
  std::memcpy(buffer, m_buffer, static_cast<size_t>(m_index));
  std::vector<unsigned char> v;
  DKPutLE(v, static_cast<uint32_t>(version), 4);
  std::memcpy(buffer + 4, v.data(), 4);
  unsigned char* out = buffer + m_index;
  std::memcpy(out, m_buffer + m_index, 7);
  out += 7;
  for (uint32_t s = 0; s < m_sectionCount; ++s) {
    const unsigned char* rec = m_buffer + m_index + 7 + static_cast<long long>(from) * s;
    if (version == m_version) {
      std::memcpy(out, rec, static_cast<size_t>(from));
      out += from;
    } else {
      // From version 2 to 1, a record keeps its position (bytes 0 to 3) and image count (bytes 10
      // and 11); the second position and the attributes are dropped.
      std::memcpy(out, rec, 4);
      std::memcpy(out + 4, rec + 10, 2);
      out += 6;
    }
  }
  // The index starts where it did, as only its records may have shrunk, so the trailer repeats the
  // old position.
  v.clear();
  DKPutLE(v, static_cast<uint32_t>(m_index), 4);
  std::memcpy(out, v.data(), 4);
  size = m_querySize;
  return 0;
}
