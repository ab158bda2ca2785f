// Plain-text books as the text engine reads them: encoding detection on the file's head, then
// blocks forward from the text start to the end and backward from the end to the start, with
// undecodable lines rebuilt and the offset mappings applied. Every block stays inside the file,
// forward reading always advances and backward reading never passes the text start.
#include <cstdint>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "fuzz/support/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  QXKTXTEncoding::detect(data, static_cast<int>(size < 100 ? size : 100),
                         static_cast<long long>(size));
  const std::string path = qx::fuzz::WriteTemp("book.txt", data, size);
  {
    QXKTXTEngine engine;
    if (engine.openTextFile(path) != 1) __builtin_trap();
    const int length = engine.totalFileLength();
    const int start = engine.fileStartPos();
    if (length != static_cast<int>(size) || start < 0 || start > length) __builtin_trap();
    // Small blocks so a short input makes many of them; the first byte picks the font size.
    engine.setMaxBlockBuffer(size ? 10 + data[0] % 40 : 20);
    int offset = start, blocks = 0;
    while (auto text = engine.readNextBlockData(&offset)) {
      if (offset > length || ++blocks > 10000) __builtin_trap();
      engine.isNewParagraph(offset);
    }
    offset = length;
    int previous = length;
    while (auto text = engine.readPreBlockData(&offset)) {
      if (offset < start || offset >= previous) __builtin_trap();
      previous = offset;
      engine.getPreLinePos(&previous);
      previous = offset;
    }
    for (const QXKTXTEngine::DirtyLine& d : engine.dirtyLines()) {
      if (d.offset < 0 || d.length <= 0 || d.offset + d.length > length) __builtin_trap();
    }
    for (int b = 0; b < length; b += 7) {
      const int next = engine.skipToNextValidOffsetFrom(start, b);
      if (next < start + b) __builtin_trap();
      engine.skipToPrevValidOffsetFrom(length, b);
    }
    int at = start;
    engine.ignoreInvalidChar(&at);
    if (at < start || at > length) __builtin_trap();
  }
  qx::fuzz::Remove(path);
  return 0;
}
