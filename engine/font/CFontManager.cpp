// The catalogue keeps faces and families in maps keyed by the folded name (lower case), so
// a lookup never depends on how a document spells a face. A mutex guards the maps: documents
// on different threads ask while the application may still register faces.
#include "engine/font/IFontManager.h"

#include "engine/base/DKCodeConvert.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cwctype>
#include <map>
#include <mutex>
#include <new>
#include <vector>

IFontManager* g_pXEKSystemFontManager = nullptr;

namespace {

constexpr int kBold = 1;
constexpr int kItalic = 2;
constexpr int kHeavy = 0x10;

std::wstring Fold(const wchar_t* text) {
  std::wstring out;
  for (; text && *text; ++text) out += static_cast<wchar_t>(std::towlower(*text));
  return out;
}

std::wstring Squeeze(const std::wstring& folded) {
  std::wstring out;
  for (wchar_t c : folded)
    if (c != L' ' && c != L'-' && c != L'_') out += c;
  return out;
}

std::wstring Widen(const char* text) {
  std::wstring out;
  for (; text && *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) DKAppendUTF8(out, static_cast<uint32_t>(*text));
  return out;
}

struct Face {
  std::wstring name;  // as registered
  std::wstring path;
  int style = 0;      // kBold, kItalic the file provides
};

// Bits of the request that a face leaves to synthesis; heavy counts as bold.
int Missing(int requested, int provided) {
  int want = requested & (kBold | kItalic | kHeavy);
  if (provided & kBold) want &= ~(kBold | kHeavy);
  if (provided & kItalic) want &= ~kItalic;
  return want;
}

class CFontManager final : public IFontManager {
 public:
  CFontManager() { FT_Init_FreeType(&m_library); }
  ~CFontManager() override {
    if (m_library) FT_Done_FreeType(m_library);
  }

  bool AddFaceInFamily(const DK_FONTFACEREC& rec) override {
    if (!rec.faceName || !*rec.faceName || !rec.fontPath || !*rec.fontPath) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_library) return false;
    FT_Face ft = nullptr;
    if (FT_New_Face(m_library, Narrow(rec.fontPath).c_str(), 0, &ft) != 0) return false;
    Face face;
    face.name = rec.faceName;
    face.path = rec.fontPath;
    if (ft->style_flags & FT_STYLE_FLAG_BOLD) face.style |= kBold;
    if (ft->style_flags & FT_STYLE_FLAG_ITALIC) face.style |= kItalic;
    const std::wstring fileFamily = Widen(ft->family_name);
    FT_Done_Face(ft);

    const std::wstring key = Fold(rec.faceName);
    m_faces[key] = face;
    const std::wstring family = rec.familyName && *rec.familyName ? rec.familyName : rec.faceName;
    Join(family, face);
    if (!fileFamily.empty() && Fold(fileFamily.c_str()) != Fold(family.c_str()))
      Join(fileFamily, face);
    return true;
  }

  long FindFaceName(const wchar_t* face, CUnicodeString& found) override {
    int style = 0;
    return FindFaceName(face, style, found);
  }

  long FindFaceName(const wchar_t* face, int& style, CUnicodeString& found) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Face* chosen = Choose(face, style);
    if (!chosen) return 0;
    auto family = m_families.find(Fold(face));
    found = family != m_families.end() ? family->second.name.c_str() : chosen->name.c_str();
    style = Missing(style, chosen->style);
    return 1;  // found (a flag, not a result code)
  }

  long FindFaceNameAlike(const wchar_t* face, CUnicodeString& alike) override {
    if (!face || !*face) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::wstring want = Squeeze(Fold(face));
    if (want.empty()) return 0;
    for (const auto& entry : m_families) {
      const std::wstring have = Squeeze(entry.first);
      if (have == want || have.compare(0, want.size(), want) == 0) {
        alike = entry.second.name.c_str();
        return 1;  // found (a flag, not a result code)
      }
    }
    return 0;
  }

  long GetFontFileNameByFaceName(const wchar_t* face, CUnicodeString& file,
                                 CUnicodeString* matched) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    int style = 0;
    const Face* chosen = Choose(face, style);
    if (!chosen) return 0;
    file = chosen->path.c_str();
    if (matched) *matched = chosen->name.c_str();
    return 1;  // found (a flag, not a result code)
  }

  long GetFontFileNameByFaceName(const wchar_t* face, int& style, CUnicodeString& file) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Face* chosen = Choose(face, style);
    if (!chosen) return 0;
    file = chosen->path.c_str();
    style = Missing(style, chosen->style);
    return 1;  // found (a flag, not a result code)
  }

  const wchar_t* GetDefaultFontFaceName(int charset) override {
    switch (charset) {
      case 0: return L"Arial";
      case 134: return L"SimSun";
      case 136: return L"MingLiu";
      default: return nullptr;
    }
  }

  CUnicodeString GetDefaultFontFilePath(int charset) override {
    CUnicodeString file;
    const wchar_t* name = GetDefaultFontFaceName(charset);
    if (name) GetFontFileNameByFaceName(name, file, nullptr);
    return file;
  }

 private:
  struct Family {
    std::wstring name;
    std::vector<Face> faces;
  };

  void Join(const std::wstring& family, const Face& face) {
    Family& f = m_families[Fold(family.c_str())];
    if (f.name.empty()) f.name = family;
    for (Face& known : f.faces) {
      if (known.path == face.path && known.name == face.name) {
        known = face;
        return;
      }
    }
    f.faces.push_back(face);
  }

  // A face name registered as such wins; otherwise the family's face that leaves the
  // fewest requested bits to synthesis and brings the fewest unrequested ones.
  const Face* Choose(const wchar_t* name, int style) const {
    if (!name || !*name) return nullptr;
    const std::wstring key = Fold(name);
    auto family = m_families.find(key);
    if (family != m_families.end() && !family->second.faces.empty()) {
      const Face* best = nullptr;
      int bestScore = 1 << 30;
      for (const Face& face : family->second.faces) {
        int missing = Missing(style, face.style);
        int extra = face.style & ~((style & kHeavy) ? (style | kBold) : style);
        int score = __builtin_popcount(static_cast<unsigned>(missing)) * 4 +
                    __builtin_popcount(static_cast<unsigned>(extra)) * 2 +
                    (Fold(face.name.c_str()) == key ? 0 : 1);
        if (score < bestScore) {
          bestScore = score;
          best = &face;
        }
      }
      return best;
    }
    auto face = m_faces.find(key);
    return face != m_faces.end() ? &face->second : nullptr;
  }

  mutable std::mutex m_mutex;
  FT_Library m_library = nullptr;
  std::map<std::wstring, Face> m_faces;
  std::map<std::wstring, Family> m_families;
};

}  // namespace

IFontManager* IFontManager::CreateFontManager(int type) {
  if (type != 0) return nullptr;
  return new (std::nothrow) CFontManager();
}
