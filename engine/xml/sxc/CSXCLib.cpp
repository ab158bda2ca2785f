/*
 * Carries one codec core's work between files or between memory buffers. In both forms of
 * expanding, a CTextStreamXMLWriter puts the core's calls into an output stream, WriteEndDocument
 * runs only after the core answered 1, and a writer that failed turns that 1 into a 0.
 */
#include "engine/xml/sxc/CSXCLib.h"

#include "engine/xml/sxc/CTextStreamXMLWriter.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <cstdio>
#include <stdexcept>

CSXCLib::CSXCLib(const wchar_t* schemaPath, bool shared) {
  if (!schemaPath) throw std::runtime_error("CSXCLib -- Schema refused: no path");
  if (m_core.Init(schemaPath, shared) != 1)
    throw std::runtime_error("CSXCLib -- Schema refused: " + m_core.GetError());
}

long CSXCLib::Compress(const wchar_t* xmlPath, const wchar_t* sxcPath) {
  return m_core.Compress(xmlPath, sxcPath);
}

long CSXCLib::Decompress(const wchar_t* sxcPath, const wchar_t* xmlPath) {
  if (!sxcPath || !xmlPath) return 0;
  auto discard = [xmlPath] {
    std::string path = XCPathToChar(xmlPath);
    if (!path.empty()) std::remove(path.c_str());
  };
  long rc;
  bool created = false;
  try {
    CFileStream out(xmlPath, false);
    // Set only once the output has opened: when the constructor throws, whatever stands at xmlPath
    // is not removed.
    created = true;
    if (out.Clear() != 0) {
      discard();
      return 0;
    }
    CTextStreamXMLWriter writer(&out);
    rc = m_core.Decompress(sxcPath, &writer);
    if (rc == 1) {
      writer.WriteEndDocument();
      if (writer.Failed()) rc = 0;
    }
  } catch (...) {
    if (created) discard();  // an SXC file that cannot be opened leaves no empty XML file
    throw;
  }
  if (rc != 1) discard();
  return rc;
}

long CSXCLib::Compress(const SXCTextPiece* pieces, size_t count, std::vector<unsigned char>& sxc) {
  return m_core.Compress(pieces, count, sxc);
}

long CSXCLib::Decompress(std::vector<unsigned char> sxc, std::vector<unsigned char>& xml) {
  xml.clear();
  CMemoryStream in(std::move(sxc)), out;
  CTextStreamXMLWriter writer(&out);
  long rc = m_core.Decompress(&in, &writer);
  if (rc == 1) {
    writer.WriteEndDocument();
    if (writer.Failed()) rc = 0;
  }
  // Handed over only on a 1, so after a refusal xml stays as empty as the clear above left it.
  if (rc == 1) xml = out.Release();
  return rc;
}
