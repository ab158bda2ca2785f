// mpinfo: what the layout library makes of its input, for tests and by hand.
//
//   mpinfo [-r RESOURCES] chars TEXT             one line per character: code and classes
//   mpinfo [-r RESOURCES] hyphenate LANG WORD...  each word with "-" at its breaks (en, de);
//                                                 "|" marks a break after a hyphen of its own
//   mpinfo [-r RESOURCES] guess TEXT              the guessed language code
//   mpinfo font FILE SIZE [UNIT DPI] [CODE...]    metrics in the unit (0 px, 1 pt, 2 cm,
//                                                 3 mm, 4 in), then per code its advance and
//                                                 vertical form
//
// RESOURCES (an absolute folder holding Resource/Hyphen and Resource/GuessLanguage) defaults
// to $QX_ENGINE_RESOURCES. Text and words are UTF-8. Exit 0, 1 on a failure (said on stderr),
// 2 on bad usage.
#include "engine/layout/core/CGuessLanguage.h"
#include "engine/layout/core/CMPFontEngine.h"
#include "engine/layout/core/CMPFontEngineDecorator.h"
#include "engine/layout/core/CMercEnviroment.h"
#include "engine/layout/core/CMercScript.h"
#include "engine/layout/core/CTextHyphenator.h"
#include "engine/layout/core/MPCodeConvert.h"
#include "engine/layout/core/MPInitialize.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: mpinfo [-r RESOURCES] chars TEXT | hyphenate en|de WORD... | guess TEXT\n"
               "       mpinfo font FILE SIZE [UNIT DPI] [CODE...]\n");
  return 2;
}

std::wstring Wide(const char* utf8) {
  std::unique_ptr<wchar_t[]> w(CharToWChar(utf8, MP_MULTIBYTE_UTF8));
  return w ? std::wstring(w.get()) : std::wstring();
}

std::string Utf8(const std::wstring& w) {
  std::unique_ptr<char[]> s(WCharToChar(w.c_str(), MP_MULTIBYTE_UTF8));
  return s ? std::string(s.get()) : std::string("?");
}

int Chars(const char* text) {
  CMercEnviroment env;
  for (wchar_t c : Wide(text)) {
    std::printf("U+%04X %s%s%s%s%s%s\n", static_cast<unsigned>(c),
                CMercScript::IsWideCharCJK(c) ? " wide" : "",
                CMercScript::IsSouthGravityChar(c) ? " upright" : "",
                MPIsChineseChar(c) ? " chinese" : "", env.IsHeadForbiddenChar(c) ? " no-head" : "",
                env.IsTailForbiddenChar(c) ? " no-tail" : "",
                env.IsChsAllowCompressPunc(c) ? " compressible" : "");
  }
  return 0;
}

int Hyphenate(const char* lang, char** words, int count) {
  CTextHyphenator h;
  if (!h.Load(lang)) {
    std::fprintf(stderr, "mpinfo: no hyphenation patterns for \"%s\"\n", lang);
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    std::wstring word = Wide(words[i]), out;
    std::vector<uint8_t> info = h.GetHyphenationInfo(word);
    for (size_t k = 0; k < word.size(); ++k) {
      if (info[k]) out += k > 0 && word[k - 1] == L'-' ? L'|' : L'-';  // after its own hyphen
      out += word[k];
    }
    std::printf("%s\n", Utf8(out).c_str());
  }
  return 0;
}

int Font(int argc, char** argv) {
  if (argc < 2) return Usage();
  double size = std::atof(argv[1]);
  int unit = argc >= 4 ? std::atoi(argv[2]) : MP_MEASURE_PIXEL;
  int dpi = argc >= 4 ? std::atoi(argv[3]) : 72;
  int first = argc >= 4 ? 4 : 2;
  CMPFontEngineDecorator engine(new CMPFontEngine(unit, dpi));
  if (!engine.Init() || !engine.LoadFontFile(Wide(argv[0]).c_str(), size, 1, 1)) {
    std::fprintf(stderr, "mpinfo: cannot open %s\n", argv[0]);
    return 1;
  }
  std::printf("ascent %.4f\ndescent %.4f\nheight %.4f\nmax-width %.4f\nkerning %d\n"
              "vertical %d\ntall %d\n",
              engine.GetMaxAscent(), engine.GetMaxDescent(), engine.GetMaxHeight(),
              engine.GetMaxWidth(), engine.HasKerning(), engine.HasVertical(), engine.IsTallFont());
  for (int i = first; i < argc; ++i) {
    wchar_t c = static_cast<wchar_t>(std::strtoul(argv[i], nullptr, 0));
    bool found = false;
    unsigned vert = engine.GetVerticalGlyphIndex(c, &found);
    std::printf("U+%04X advance %.4f vert %u%s\n", static_cast<unsigned>(c),
                engine.GetCharWidth(c), vert, found ? " found" : "");
  }
  engine.Destroy();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  const char* resources = std::getenv("QX_ENGINE_RESOURCES");
  if (i + 1 < argc && std::strcmp(argv[i], "-r") == 0) {
    resources = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return Usage();
  std::string command = argv[i++];
  if (command == "font") return Font(argc - i, argv + i);
  if (command != "chars" && command != "hyphenate" && command != "guess") return Usage();
  if (command == "chars") return i < argc ? Chars(argv[i]) : Usage();
  if (!resources || MP_Initialize(Wide(resources).c_str()) != 1) {
    std::fprintf(stderr, "mpinfo: the resource folder must be an absolute, existing folder\n");
    return 1;
  }
  int rc;
  if (command == "hyphenate") {
    rc = i + 1 < argc ? Hyphenate(argv[i], argv + i + 1, argc - i - 1) : Usage();
  } else {
    CGuessLanguage guess;
    rc = i < argc ? (std::printf("%s\n", guess.GetLanguage(Wide(argv[i]))), 0) : Usage();
  }
  MP_Destroy();
  return rc;
}
