// CXSLImageFileCluster: reader of the image file cluster ("!IFC", small bitmaps in sections,
// optionally zlib per section or per image) over a caller's buffer, and its writer (version 2
// clusters can be written as version 1).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct __DK_IFC_FILE_INFO {
  uint16_t width = 0;
  uint16_t height = 0;
  const unsigned char* data = nullptr;
  uint32_t length = 0;
  uint8_t compression = 0;  // 0 once inflated
  uint32_t attribute1 = 256;
  uint32_t attribute2 = 256;
};

/// Every call takes the cluster's lock, so pages drawn on several threads may share one
/// cluster: the first At of an image inflates its section or its data once, under the lock.
class CXSLImageFileCluster {
 public:
  CXSLImageFileCluster() = default;
  virtual ~CXSLImageFileCluster() = default;
  CXSLImageFileCluster(const CXSLImageFileCluster&) = delete;
  CXSLImageFileCluster& operator=(const CXSLImageFileCluster&) = delete;

  void UnLoadInit();
  /// Keeps a view of the buffer (the caller keeps it alive while loaded). A DKR_IFC_ code when
  /// damaged; the cluster is then unloaded.
  long Load(const unsigned char* buffer, long long length);
  /// Image n (from 1), or null when it does not exist or its section cannot be read (error
  /// then says why). The record and its data point into the loaded buffer or into inflated
  /// copies the cluster owns: they stay valid and unchanged until the cluster is destroyed,
  /// unloaded or loaded again, whatever other threads ask for meanwhile.
  const __DK_IFC_FILE_INFO* At(uint32_t n, long& error);
  /// As above; the error goes to LastError.
  const __DK_IFC_FILE_INFO* At(uint32_t n);
  /// null buffer: size = bytes needed for version; else writes them (the last query's version).
  long SaveAs(int version, unsigned char* buffer, long long& size);
  int GetVersion() const;
  /// The error of the latest At(n) on any thread; threads sharing a cluster use At(n, error).
  long LastError() const;

 private:
  void DoUnload();
  long BuildSection(uint32_t section);
  const __DK_IFC_FILE_INFO* Find(uint32_t n, long& error);
  /// The inflated bytes of the zlib stream at data (length bytes available), made once: a
  /// stream asked for again (sections or images whose data begins at one place) is shared,
  /// and the cluster reads no more compressed bytes, all requests together, than it holds.
  long Inflate(const unsigned char* data, size_t length, const std::vector<unsigned char>*& out);

  mutable std::mutex m_mutex;  // guards everything below

  const unsigned char* m_buffer = nullptr;
  long long m_length = 0;
  int m_version = 2;
  int m_queryVersion = 2;
  long long m_index = 0;
  uint32_t m_sectionCount = 0;
  uint16_t m_perSection = 0;
  uint8_t m_scope = 0;
  uint8_t m_method = 0;
  long long m_querySize = 0;
  long m_lastError = 0;
  std::map<uint32_t, __DK_IFC_FILE_INFO> m_images;
  std::map<uint32_t, long> m_sections;     // sections built: 0, or the code they failed with
  std::map<uint32_t, long> m_failedImages;  // images whose data did not inflate
  struct Inflated {
    size_t consumed = 0;  // compressed bytes the stream took
    std::unique_ptr<std::vector<unsigned char>> bytes;
  };
  std::map<size_t, Inflated> m_inflated;  // by the stream's offset in the buffer
  unsigned long long m_inflatedInput = 0;   // compressed bytes read by every inflate so far
};
