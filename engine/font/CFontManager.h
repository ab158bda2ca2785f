// CFontManager: the engine's catalogue of font files: face names with their aliases and styled
// variants mapped to files, the default face and file per character set, and a small cache of
// name resolutions. It knows no glyphs; the document font engine asks it for a file. Every
// program that starts the engine reads this one catalogue.
//
// Threads: registration takes the catalogue's lock for writing, every lookup for reading, so
// the application may register faces while documents on other threads look names up. A name
// the catalogue does not know is put to the application's face supplier (IFontManager) with
// the lock released. Strings handed out by pointer stay valid until their entry changes or the
// catalogue is destroyed.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/CUnicodeString.h"
#include "engine/font/IFontManager.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

/// Key of the styled faces: a family in one style (bits of DK_FONT_STYLE: 1, 2, 16 and 3, 18).
struct FontFamilyAndStyle {
  std::wstring family;
  int style = 0;
  bool operator<(const FontFamilyAndStyle& other) const {
    return family != other.family ? family < other.family : style < other.style;
  }
};

class CFontManager final : public IFontManager {
 public:
  /// Character sets with a default face; any other answers null / refuses.
  static constexpr int kCharsets[5] = {0, 134, 136, 130, 128};
  /// Pairs the name cache holds before it drops its oldest one.
  static constexpr size_t kNameCacheLimit = 64;

  CFontManager();
  ~CFontManager() override;
  CFontManager(const CFontManager&) = delete;
  CFontManager& operator=(const CFontManager&) = delete;
  /// DKR_OK, or why the catalogue's lock could not be made: it must not be used then.
  long LockResult() const { return m_nLockResult; }

  // Resolution. 1 when the catalogue knows the name (out: its face), else 0 (out: the name).
  long FindFaceName(const wchar_t* face, CUnicodeString& found) override;
  /// Also turns the face into the one registered for style; style comes back as what the
  /// font engine still has to simulate.
  long FindFaceName(const wchar_t* face, int& style, CUnicodeString& found) override;
  /// A face whose name (or an alias) occurs inside the given name; the last resort.
  long FindFaceNameAlike(const wchar_t* face, CUnicodeString& alike) override;
  /// 1 with the file. matched gets the catalogue's face name, or is emptied when the file
  /// was found only because the name contains the file's base name.
  long GetFontFileNameByFaceName(const wchar_t* face, CUnicodeString& file,
                                 CUnicodeString* matched) override;
  long GetFontFileNameByFaceName(const wchar_t* face, int& style, CUnicodeString& file) override;
  /// The same with the style and the matched face at once.
  long GetFontFileNameByFaceName(const wchar_t* face, int& style, CUnicodeString& file,
                                 CUnicodeString* matched);
  /// The catalogue keeps no list of absent fonts, nor full names, nor font lists to hand out.
  bool IsAbsentFont(const wchar_t* face) const { (void)face; return false; }
  long GetAllFullFontNameFromCache(const wchar_t* face, std::vector<std::wstring>& names) const {
    (void)face, (void)names;
    return 1;  // a flag, not a result code
  }
  /// Nothing when *fonts is already set; otherwise no fonts (null, 0).
  void GetAllFontsInfo(DK_FONTFACEREC** fonts, int* count, int charset, bool flag,
                       const wchar_t* face) const {
    (void)charset, (void)flag, (void)face;
    if (!fonts || *fonts) return;
    if (count) *count = 0;
  }
  /// 0 for a name the catalogue knows; else 134 when it holds a CJK ideograph, else 0.
  int GetFontCharset(const wchar_t* face);

  // The name cache (requested name -> resolved name), compared case-sensitively.
  void AddNameInCache(const wchar_t* requested, const wchar_t* resolved);
  long FindFaceNameInCache(const wchar_t* requested, CUnicodeString& resolved);

  // Registration. Paths come from the application or the resource folder, never a document.
  /// Adds the built-in faces (and with substitutes the standard-font stand-ins) found under
  /// resourceFolder + "Resource/Font/", keeping names already present, and points the
  /// default files per charset into that folder. A second call adds nothing new.
  void InitTrueTypeFontInfo(const wchar_t* resourceFolder, bool substitutes);
  /// 1, or 0 for a missing face name or path. A face registered again gets its new file.
  bool AddFaceInFamily(const DK_FONTFACEREC& face) override;
  bool AddFaceName(const wchar_t* face, const wchar_t* path);
  /// 1 when the name has a file and the charset is one of kCharsets; else nothing changes.
  long SetDefaultFontFaceName(const wchar_t* face, int charset);
  const wchar_t* GetDefaultFontFaceName(int charset) override;
  /// Null (empty) for a charset outside kCharsets.
  const wchar_t* GetDefaultFontFilePathPtr(int charset);
  CUnicodeString GetDefaultFontFilePath(int charset) override;
  /// The font folder InitTrueTypeFontInfo filled from first; empty before.
  std::wstring FontFolder();

 private:
  struct Default {
    int charset;
    std::wstring face;
    std::wstring file;
  };
  struct CaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
  };

  /// The installed supplier's answer for a name nobody registered; false without one.
  static bool Supply(const wchar_t* name);

  // The unlocked steps; callers hold the lock.
  bool Resolve(const wchar_t* name, std::wstring& face) const;
  bool WithStyle(std::wstring& face, int& style) const;
  /// known: whether Resolve found name (as resolved); only an unknown name falls back to the
  /// files' base names.
  long FileByName(const wchar_t* name, bool known, std::wstring resolved, int& style,
                  CUnicodeString& file, CUnicodeString* matched) const;
  void Add(const DK_FONTFACEREC& rec, bool keepExisting);
  Default* DefaultOf(int charset);

  DK_RWLOCK_HANDLE m_hLock = nullptr;
  long m_nLockResult = DKR_OK;
  std::map<std::wstring, std::wstring, CaseLess> m_faceFiles;
  std::vector<std::pair<std::wstring, std::wstring>> m_nameCache;
  std::map<std::wstring, std::vector<std::wstring>> m_faceNames;
  std::map<FontFamilyAndStyle, std::wstring> m_styledFaces;
  std::vector<Default> m_defaults;
  std::wstring m_fontFolder;
};
