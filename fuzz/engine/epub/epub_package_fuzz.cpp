// The EPUB package readers over outside XML: the input is split at "\n--8<--\n" into
// container.xml, the OPF and the NCX (a missing part gets a sound default), stored in a zip
// the real container loads; the base book reads them and the outline is walked, as an open
// book does. The whole input also goes once through the reader base from memory, so every
// encoding path (UTF-16, the GBK and Big5 re-read) sees mutated bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

#include "engine/base/IEosStream.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKOutline.h"
#include "engine/epub/CEKXMLParser.h"
#include "engine/storage/COCFContainer.h"
#include "fuzz/support/fuzzsupport.h"
#include "tests/support/storedzip.h"

namespace {

using qx::test::StoredZip;

const char* const kDefaults[3] = {
    "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>",
    ("<package xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><metadata><dc:title>T</dc:title>"
     "</metadata><manifest><item id=\"ncx\" href=\"toc.ncx\"/><item id=\"c\" href=\"c.xhtml\"/>"
     "</manifest><spine toc=\"ncx\"><itemref idref=\"c\"/></spine></package>"),
    ("<ncx><navMap><navPoint><navLabel><text>A</text></navLabel><content src=\"c.xhtml\"/>"
     "</navPoint></navMap></ncx>")};
const char* const kNames[3] = {"META-INF/container.xml", "OEBPS/content.opf", "OEBPS/toc.ncx"};

void Walk(IEPKOutlineElem* parent, IEPKOutlineElem* e, int depth) {
  for (int n = 0; e && n < 100000; e = parent->GetNextChild(e), ++n) {
    (void)e->GetTitle();
    (void)e->GetDest();
    if (depth < 64) Walk(e, e->GetFirstChild(), depth + 1);
  }
}

class Sink : public CEKXMLParser {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::string copy = input;
    DK_MEMSTREAM_PARAM param;
    param.buffer = reinterpret_cast<unsigned char*>(&copy[0]);
    param.capacity = param.length = static_cast<long long>(copy.size());
    IEosStream* stream = nullptr;
    if (IEosStream::CreateEosStream(stream, DK_STREAM_MEMORY, &param, 0) == 0) {
      Sink sink;
      sink.ParseStream(stream);
      if (stream->IsOpen()) __builtin_trap();  // the reader always closes what it opened
      stream->Destroy();
    }
  }
  std::string parts[3] = {kDefaults[0], kDefaults[1], kDefaults[2]};
  static const std::string kCut = "\n--8<--\n";
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t end = input.find(kCut, start);
    parts[i] = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    start = end + kCut.size();
  }
  std::vector<std::pair<std::string, std::string>> entries = {
      {"mimetype", "application/epub+zip"}};
  for (int i = 0; i < 3; ++i) entries.emplace_back(kNames[i], parts[i]);
  const std::string zip = StoredZip(entries);
  const std::string path = qx::fuzz::WriteTemp("in.epub", reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  CUnicodeString wpath(path.c_str(), DK_MULTIBYTE_UTF8);
  CUnicodeString temp(qx::fuzz::TempDir().c_str(), DK_MULTIBYTE_UTF8);
  OCF_CONTAINER_PARAM param;
  param.tempFolder = temp.GetBuffer();
  COCFContainer container(param);
  if (container.Load(wpath.GetBuffer()) != 0) __builtin_trap();  // our own zip must load
  CEKBaseBook book;
  book.ReadPackageFiles(&container);
  for (const __EKHTMLPAGE* page : book.chapters) {
    if (!page || !page->manifest || page->manifest->spineIndex <= 0) __builtin_trap();
  }
  CEKOutline outline(&book);
  outline.Parse();
  int n = 0;
  for (IEPKOutlineElem* e = outline.GetFirstChild(); e && n < 100000; e = outline.GetNextChild(e), ++n) {
    Walk(e, e->GetFirstChild(), 0);
  }
  return 0;
}
