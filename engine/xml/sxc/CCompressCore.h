// CCompressCore: one binary schema and the two directions over it: an XML file into its SXC
// form, and an SXC file walked back into calls of a CXMLWriter.
#pragma once

#include "engine/xml/sxc/CSchemaGraph.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <memory>
#include <string>
#include <vector>

class CXMLExpatCompressor;
class CXMLWriter;

class CCompressCore {
 public:
  // Decoding limits against small files that ask for a lot.
  static constexpr size_t kMaxSection = 256u << 20;      // stored bytes of one section
  static constexpr size_t kMaxInflated = 512u << 20;     // one inflated block
  static constexpr size_t kInflateRatio = 1100;          // inflated per stored byte (zlib: 1032)
  static constexpr int kMaxDepth = 1024;                 // open elements and groups
  static constexpr unsigned long long kMaxEventsBase = 1u << 18;
  static constexpr unsigned long long kEventsPerByte = 64;  // events per inflated byte beyond

  CCompressCore() = default;
  /// Loads a schema file (shared: a resource schema, through the process cache). Throws
  /// "CFileStream -- Cannot open file!" when the file cannot be opened; a null path changes
  /// nothing. 1 when a schema is there.
  long Init(const wchar_t* path, bool shared = true);
  /// From a stream (not shared: a package's schema stays with this core).
  long Init(CSXCLibStream* stream, bool shared = false);
  /// A schema loaded earlier into the shared cache.
  long InitFromChecksum(const unsigned char* digest);
  const unsigned char* GetSchemaChecksum() const { return m_pSchema ? m_pSchema->GetMD5Checksum() : nullptr; }
  /// The key InitFromChecksum takes to reuse this schema (CSchemaGraph::GetReaderKey).
  const unsigned char* GetSchemaKey() const { return m_pSchema ? m_pSchema->GetReaderKey() : nullptr; }
  const CSchemaGraph* GetSchema() const { return m_pSchema.get(); }

  /// 1 when the SXC file was written and reads back; 0 when the document was refused or a
  /// file failed (the output is then not created, or removed when it was half written).
  /// Throws when the output cannot be created.
  long Compress(const wchar_t* xmlPath, const wchar_t* sxcPath);
  /// The same from a text held in memory in pieces into sxc (replaced; emptied on a 0).
  long Compress(const SXCTextPiece* pieces, size_t count, std::vector<unsigned char>& sxc);
  /// 1 when the whole document was produced; 0 for a refused or damaged file (the calls
  /// made so far stand; WriteEndDocument does not follow).
  long Decompress(const wchar_t* sxcPath, CXMLWriter* writer);
  long Decompress(CSXCLibStream* stream, CXMLWriter* writer);
  /// Why the last Compress or Decompress failed.
  const std::string& GetError() const { return m_strError; }
  /// Whether the last Decompress stopped because memory ran out (in the codec or in the
  /// writer's calls), not because of the file.
  bool NoMemory() const { return m_bNoMemory; }

 private:
  // Walks the text that parse feeds, writes the SXC form into sxc and reads it back: 1 or 0
  // as Compress, with m_strError set.
  template <typename Parse>
  long Encode(Parse parse, std::vector<unsigned char>& sxc);

  std::unique_ptr<CSchemaGraph> m_pSchema;
  std::string m_strError;
  bool m_bNoMemory = false;
};
