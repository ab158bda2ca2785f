// An EPUB package built in memory for tests and growth checks: the container file, an OPF
// listing the chapters in spine order (with any further metadata, manifest items and files),
// a one-entry NCX and the chapters themselves, each entry deflated unless asked to be stored.
// Header only: the users link zlib.
#pragma once

#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

#include "tests/support/storedzip.h"

namespace qx::test {

struct ZipEntry {
  std::string name, data;
  bool stored = false;  // else deflated
};

/// A zip of the entries, deflated (method 8) or stored, with its central directory.
inline std::string DeflatedZip(const std::vector<ZipEntry>& entries) {
  std::string z, central;
  for (const ZipEntry& e : entries) {
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                    static_cast<uInt>(e.data.size()));
    std::string packed;
    unsigned method = 0;
    if (!e.stored) {
      method = 8;
      z_stream s{};
      deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
      packed.resize(deflateBound(&s, e.data.size()));
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
      s.avail_in = static_cast<uInt>(e.data.size());
      s.next_out = reinterpret_cast<Bytef*>(&packed[0]);
      s.avail_out = static_cast<uInt>(packed.size());
      deflate(&s, Z_FINISH);
      packed.resize(s.total_out);
      deflateEnd(&s);
    } else {
      packed = e.data;
    }
    const unsigned long offset = z.size();
    z += "PK\x03\x04";
    ZipPut16(z, 20), ZipPut16(z, 0), ZipPut16(z, method), ZipPut16(z, 0), ZipPut16(z, 0);
    ZipPut32(z, crc), ZipPut32(z, packed.size()), ZipPut32(z, e.data.size());
    ZipPut16(z, e.name.size()), ZipPut16(z, 0);
    z += e.name + packed;
    central += "PK\x01\x02";
    ZipPut16(central, 20), ZipPut16(central, 20), ZipPut16(central, 0), ZipPut16(central, method);
    ZipPut16(central, 0), ZipPut16(central, 0);
    ZipPut32(central, crc), ZipPut32(central, packed.size()), ZipPut32(central, e.data.size());
    ZipPut16(central, e.name.size()), ZipPut16(central, 0), ZipPut16(central, 0);
    ZipPut16(central, 0), ZipPut16(central, 0), ZipPut32(central, 0);
    ZipPut32(central, offset);
    central += e.name;
  }
  const unsigned long cdOffset = z.size();
  z += central;
  z += "PK\x05\x06";
  ZipPut16(z, 0), ZipPut16(z, 0), ZipPut16(z, entries.size()), ZipPut16(z, entries.size());
  ZipPut32(z, central.size()), ZipPut32(z, cdOffset), ZipPut16(z, 0);
  return z;
}

/// A chapter's XHTML document around a body (and anything for the head, and a DOCTYPE with an
/// internal subset when `doctype` is given).
inline std::string Xhtml(const std::string& body, const std::string& head = "",
                         const std::string& doctype = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + doctype +
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>" + head +
         "</head><body>" + body + "</body></html>";
}

struct EpubSpec {
  std::vector<std::string> chapters;  // XHTML documents, OEBPS/c<i>.xhtml in spine order
  std::string metadata;               // more elements inside <metadata> (dc: is declared)
  std::string manifest;               // more <item> elements
  std::vector<ZipEntry> files;        // more entries, names from the package root
  bool storeChapters = false;
  std::string navMap;                 // the NCX's navigation points; one to c0 when empty
};

/// A spec of only these chapters.
inline EpubSpec ChaptersOnly(std::vector<std::string> chapters) {
  EpubSpec spec;
  spec.chapters = std::move(chapters);
  return spec;
}

inline std::string MakeEpub(const EpubSpec& spec) {
  std::vector<ZipEntry> entries;
  entries.push_back({"mimetype", "application/epub+zip", true});
  entries.push_back({"META-INF/container.xml",
                     "<?xml version=\"1.0\"?><container version=\"1.0\" "
                     "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                     "<rootfile full-path=\"OEBPS/content.opf\" "
                     "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"});
  std::string items, spine;
  for (size_t i = 0; i < spec.chapters.size(); ++i) {
    const std::string n = std::to_string(i);
    items += "<item id=\"c" + n + "\" href=\"c" + n +
             ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"c" + n + "\"/>";
  }
  entries.push_back(
      {"OEBPS/content.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
       "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
       "<dc:title>T</dc:title><dc:identifier id=\"id\">x</dc:identifier>" +
           spec.metadata + "</metadata><manifest>" + items + spec.manifest +
           "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
           "</manifest><spine toc=\"ncx\">" +
           spine + "</spine></package>"});
  entries.push_back(
      {"OEBPS/toc.ncx",
       "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
       "version=\"2005-1\"><head/><docTitle><text>T</text></docTitle><navMap>" +
           (spec.navMap.empty()
                ? std::string("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>C</text>"
                              "</navLabel><content src=\"c0.xhtml\"/></navPoint>")
                : spec.navMap) +
           "</navMap></ncx>"});
  for (size_t i = 0; i < spec.chapters.size(); ++i)
    entries.push_back({"OEBPS/c" + std::to_string(i) + ".xhtml", spec.chapters[i],
                       spec.storeChapters});
  for (const ZipEntry& f : spec.files) entries.push_back(f);
  return DeflatedZip(entries);
}

}  // namespace qx::test
