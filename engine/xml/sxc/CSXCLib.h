// CSXCLib: the SXC codec for whole files over one binary schema: XML text into its SXC
// form and back.
#pragma once

#include "engine/xml/sxc/CCompressCore.h"

#include <memory>
#include <string>
#include <vector>

class CSXCLib {
 public:
  /// Loads the schema (shared: a resource schema kept in the process cache; not shared: a
  /// package's, kept by this object). Throws "CFileStream -- Cannot open file!" when the file
  /// cannot be opened and "CSXCLib -- Schema refused: <why>" when it is damaged.
  explicit CSXCLib(const wchar_t* schemaPath, bool shared = true);
  CSXCLib(const CSXCLib&) = delete;
  CSXCLib& operator=(const CSXCLib&) = delete;

  /// 1 when the SXC file was written; 0 when the document does not fit the schema or a file
  /// failed (no SXC file is left then).
  long Compress(const wchar_t* xmlPath, const wchar_t* sxcPath);
  /// 1 when the whole XML text was written; 0 for a refused or damaged file (the XML file
  /// is then removed, so no partial document is left to be taken for the whole).
  long Decompress(const wchar_t* sxcPath, const wchar_t* xmlPath);
  /// The same without files: a text held in pieces into its SXC form, and an SXC form into
  /// its XML text. Each answer is replaced, and emptied on a 0.
  long Compress(const SXCTextPiece* pieces, size_t count, std::vector<unsigned char>& sxc);
  long Decompress(std::vector<unsigned char> sxc, std::vector<unsigned char>& xml);
  const unsigned char* GetSchemaChecksum() const { return m_core.GetSchemaChecksum(); }
  const std::string& GetError() const { return m_core.GetError(); }

 private:
  CCompressCore m_core;
};
