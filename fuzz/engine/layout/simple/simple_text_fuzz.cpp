// libFuzzer target: arbitrary bytes as a plain-text book (engine/layout/simple). The first
// two bytes pick the block width, direction, CJK rules, alignment and blank-line strategy;
// the rest, read as UTF-8 the way the plain-text reader does, is paged block after block.
// Every page must consume something and the pages must add up to the whole text.
#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/simple/CSimpleBlockProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// One processor, built on the first run, lays out each text window by window: ProcessText fills a
// block, the enumerator tells how many characters it took, and the next window starts there.
// Fonts, indent and tab stop stay as the Fixture set them, while box, direction, CJK environment,
// alignment and blank-line strategy are set anew for each input.
const wchar_t kLatin[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kWide[] = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

std::wstring Decode(const uint8_t* p, size_t n) {
  std::wstring out;
  for (size_t i = 0; i < n;) {
    uint8_t b = p[i];
    // The lead byte gives the number of continuation bytes, -1 if it cannot lead. E4 B8 AD has
    // two: 4, then 0x138, then 0x4E2D.
    int more = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t c = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = more >= 0 && i + static_cast<size_t>(more) < n;
    for (int k = 1; ok && k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (p[i + k] & 0x3F);
    }
    // A bad sequence costs one byte and yields one U+FFFD, so decoding resumes at the next byte.
    // Zero is replaced as well, because ProcessText gets a C string that would end there.
    if (!ok || c == 0 || c > 0x10FFFF) {
      out += L'\uFFFD';
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += static_cast<size_t>(more) + 1;
  }
  return out;
}

struct Fixture {
  ISimpleBlockProcessor* proc = nullptr;
  Fixture() {
    std::string dir = QX_SOURCE_DIR "/engine/resources";
    MP_Initialize(std::wstring(dir.begin(), dir.end()).c_str());
    proc = CreateSimpleBlockProcessor(__MP_BOX{0, 0, 300, 200}, MP_MEASURE_PIXEL, 72, nullptr);
    proc->LoadFontFile(MP_CHARSET_WIDE, kWide, 14);
    proc->LoadFontFile(MP_CHARSET_NARROW, kLatin, -1);
    proc->SetHyphenationLanguage(MP_HYPHENATION_AUTO);
    proc->SetFirstLineIndent(2);
    proc->SetTabStop(2);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  static Fixture fx;
  ISimpleBlockProcessor* p = fx.proc;
  const uint8_t a = data[0], b = data[1];
  // Widths run from 8 to 512 in steps of 8, heights from 40 to 340 in steps of 20.
  const double width = 8 + (a & 0x3F) * 8;
  p->SetBoundingBox(__MP_BOX{0, 0, width, 40 + (b & 0x0F) * 20.0});
  p->SetLayoutDirection((a & 0x40) ? MP_DIRECTION_VERTICAL : MP_DIRECTION_HORIZONTAL);
  p->SetCJKLayoutEnvironment((b >> 4) & 0x0F);
  // Bits 4 and 5 of b also feed the CJK environment above, so these settings vary together.
  p->SetAlignType(a >> 7 ? MP_ALIGN_JUSTIFY : (b & 0x30) >> 4);
  p->SetBlankLineStrategy((b >> 6) % 3);
  const std::wstring text = Decode(data + 2, size - 2);
  if (text.empty()) return 0;
  auto* e = static_cast<CSimpleBlockProcessor*>(p)->Enumerator();
  size_t pos = 0;
  while (pos < text.size()) {
    std::wstring window = text.substr(pos, 4096);
    int r = p->ProcessText(window.c_str(), (a & 1) != 0);
    e = static_cast<CSimpleBlockProcessor*>(p)->Enumerator();
    long n = e->GetCharCount();
    // Requiring n above zero is also what makes the loop end.
    if ((r != MP_SIMPLE_DONE && r != MP_SIMPLE_FULL) || n <= 0) __builtin_trap();
    if (static_cast<size_t>(n) > window.size()) __builtin_trap();
    // Done means the whole window was used; only a full block may leave a rest, which the next
    // window starts with.
    if (r == MP_SIMPLE_DONE && static_cast<size_t>(n) != window.size()) __builtin_trap();
    pos += static_cast<size_t>(n);
    e->EndEnum();
  }
  return 0;
}
