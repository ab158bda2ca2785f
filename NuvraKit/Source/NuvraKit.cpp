// Start-up order: document engine, PDF engine, EPUB kit; fonts follow. fontconfig stands where
// the phone read its system font cache list: every face it lists is known by PostScript name
// to the document and PDF engines, and one face per family by its display name to the
// document engine. The system's faces are registered when a book first names a face an engine
// does not hold, not at start: the list comes from fontconfig's cache then, and a display name
// (which opens a face file) only for a family whose names could answer what was asked. A start
// that draws a PDF page touches none of it.
#include "NuvraKit/Source/NuvraKit.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/ZFont.h"
#include "engine/epub/EPKEntry.h"
#include "engine/font/IFontManager.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/pdf/dpk.h"

namespace {

bool g_started = false;
NuvraKitEngineEntries g_entries = NuvraKit::defaultEngineEntries();

// Engines take UTF-32 strings ending in a full 4-byte zero; wchar_t is 32 bits here.
std::wstring Wide(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    uint32_t cp = n == 1 ? (c < 0x80 ? c : 0xFFFD) : (c & (0x7F >> n));
    if (i + n > utf8.size()) n = utf8.size() - i, cp = 0xFFFD;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += static_cast<wchar_t>(cp);
    i += n;
  }
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct FontEntry {
  std::string family, postScript, file, style;
  int index = 0;
  std::vector<std::string> names;  // every family and full name fontconfig read, any language
};

// Every face fontconfig lists under the current configuration (FONTCONFIG_FILE is honoured).
std::vector<FontEntry> ListFonts() {
  std::vector<FontEntry> fonts;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return fonts;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE,
                                          FC_INDEX, FC_STYLE, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* value = nullptr;
    FontEntry entry;
    if (FcPatternGetString(font, FC_FAMILY, 0, &value) == FcResultMatch)
      entry.family = reinterpret_cast<char*>(value);
    if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &value) == FcResultMatch)
      entry.postScript = reinterpret_cast<char*>(value);
    if (FcPatternGetString(font, FC_FILE, 0, &value) == FcResultMatch)
      entry.file = reinterpret_cast<char*>(value);
    if (FcPatternGetString(font, FC_STYLE, 0, &value) == FcResultMatch)
      entry.style = reinterpret_cast<char*>(value);
    FcPatternGetInteger(font, FC_INDEX, 0, &entry.index);
    for (const char* object : {FC_FAMILY, FC_FULLNAME})
      for (int n = 0; FcPatternGetString(font, object, n, &value) == FcResultMatch; ++n)
        entry.names.emplace_back(reinterpret_cast<char*>(value));
    fonts.push_back(std::move(entry));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return fonts;
}

// One face per family, the regular one where the family has it.
std::map<std::string, const FontEntry*> FamilyFaces(const std::vector<FontEntry>& fonts) {
  std::map<std::string, const FontEntry*> families;
  for (const FontEntry& f : fonts) {
    if (f.family.empty()) continue;
    const FontEntry*& chosen = families[f.family];
    bool regular = f.style == "Regular" || f.style == "Book";
    if (!chosen || (regular && chosen->style != "Regular" && chosen->style != "Book")) chosen = &f;
  }
  return families;
}

// The family's face under its display name (its PostScript name for a symbol font or one
// without a Chinese or English name).
void RegisterDisplayName(const FontEntry& f) {
  if (f.postScript.empty() || f.file.empty()) return;
  std::unique_ptr<ZFont> font = ZFont::fontWithURL(f.file, "", f.postScript, 12.0f, f.index);
  std::string name = f.postScript;
  if (font && !font->isSymbol() && (font->hasChnFontInfo() || font->hasEngFontInfo()))
    name = font->displayName();
  std::wstring face = Wide(name), path = Wide(f.file);
  g_entries.xekRegisterFontFaceName(face.c_str(), path.c_str());
}

// ASCII letters folded, spaces dropped: the catalogue's exact match ignores both, and its
// likeness looks for a known name inside the one asked for.
std::wstring Loose(const std::wstring& name) {
  std::wstring out;
  for (wchar_t c : name)
    if (c != L' ') out += c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
  return out;
}

// Whether a family's display name could answer a request for `asked`: one of the names
// fontconfig read from the face, which the display name is chosen among, equals the request
// or occurs inside it (case and spaces aside).
bool MayAnswer(const FontEntry& f, const std::wstring& asked) {
  std::vector<std::string> names = f.names;
  names.push_back(f.postScript);
  for (const std::string& name : names) {
    const std::wstring known = Loose(Wide(name));
    if (!known.empty() && asked.find(known) != std::wstring::npos) return true;
  }
  return false;
}

// The system's faces, listed once from fontconfig's cache when an engine first asks for a face
// it does not hold, and what the document engine has been given so far. Registering happens
// under the lock, so a second asking thread finds the faces in place when it gets the lock.
struct SystemFaces {
  std::mutex lock;
  bool listed = false;
  std::vector<FontEntry> fonts;
  std::map<std::string, std::string> files;  // PostScript name -> file (the last one listed)
  bool postScriptNames = false;  // every face registered under its PostScript name
  std::map<std::string, const FontEntry*> families;  // those whose display name is not yet
};

SystemFaces& Faces() {
  static SystemFaces* faces = new SystemFaces();  // outlives render threads at exit
  return *faces;
}

void ListOnce(SystemFaces& faces) {
  if (faces.listed) return;
  faces.listed = true;
  faces.fonts = ListFonts();
  for (const FontEntry& f : faces.fonts)
    if (!f.postScript.empty() && !f.file.empty()) faces.files[f.postScript] = f.file;
  faces.families = FamilyFaces(faces.fonts);
}

// The document engine's supplier: every PostScript name first (no face file is opened for
// them); then the display names of the families whose names could answer the request, each
// family once, which opens one face of each.
bool SupplyDocumentFaces(const wchar_t* asked) {
  SystemFaces& faces = Faces();
  std::lock_guard<std::mutex> hold(faces.lock);
  ListOnce(faces);
  if (!faces.postScriptNames) {
    faces.postScriptNames = true;
    for (const FontEntry& f : faces.fonts) {
      if (f.postScript.empty() || f.file.empty()) continue;
      std::wstring face = Wide(f.postScript), path = Wide(f.file);
      g_entries.xekRegisterFontFaceName(face.c_str(), path.c_str());
    }
    if (!faces.files.empty()) return true;
  }
  const std::wstring loose = Loose(asked ? asked : L"");
  bool registered = false;
  for (auto it = faces.families.begin(); it != faces.families.end();) {
    if (loose.empty() || !MayAnswer(*it->second, loose)) {
      ++it;
      continue;
    }
    RegisterDisplayName(*it->second);
    registered = true;
    it = faces.families.erase(it);
  }
  return registered;
}

// The PDF engine's supplier: the file of the face of that PostScript name.
std::string SupplyPdfFace(const std::string& name) {
  SystemFaces& faces = Faces();
  std::lock_guard<std::mutex> hold(faces.lock);
  ListOnce(faces);
  auto it = faces.files.find(name);
  return it == faces.files.end() ? std::string() : it->second;
}

// Before the engines stop: a later start begins with empty tables and fontconfig read anew.
void ForgetSystemFaces() {
  IFontManager::SetFaceSupplier(nullptr);
  DPKSetFaceSupplier(nullptr);
  SystemFaces& faces = Faces();
  std::lock_guard<std::mutex> hold(faces.lock);
  faces.listed = false;
  faces.families.clear();
  faces.fonts.clear();
  faces.files.clear();
  faces.postScriptNames = false;
}

}  // namespace

NuvraKitEngineEntries NuvraKit::defaultEngineEntries() {
  NuvraKitEngineEntries e;
  e.xekInitialize = XEK_Initialize;
  e.xekDestroy = XEK_Destroy;
  e.xekRegisterFontFaceName = XEK_RegisterFontFaceName;
  e.dpkInitialize = DPK_Initialize;
  e.dpkDestroy = DPK_Destroy;
  e.dpkRegisterFontFaceName = DPK_RegisterFontFaceName;
  e.epkInitialize = EPK_Initialize;
  e.epkDestroy = EPK_Destroy;
  return e;
}

void NuvraKit::setEngineEntries(const NuvraKitEngineEntries& entries) { g_entries = entries; }

std::string NuvraKit::version() { return "NuvraKit v1.0.0"; }

std::string NuvraKit::resourceFolder() { return QXKSettingData::resourceFolder(); }

std::string NuvraKit::temporaryFolder() { return qx::DataRoot() + "/tmp/NuvraKit"; }

bool NuvraKit::initialize() {
  QXKSettingData::sharedSetting();
  std::string working = temporaryFolder();
  if (!qx::MakeDirs(working)) return false;
  chmod(working.c_str(), 0700);
  return initializeXEK(resourceFolder(), working);
}

bool NuvraKit::initializeXEK(const std::string& resourceFolder, const std::string& workingDir) {
  if (g_started) return true;
  QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
  std::wstring resources = Wide(resourceFolder), working = Wide(workingDir);
  if (!resourceFolder.empty()) {
    if (!FileExists(setting->defaultAnsiFontFilePath))
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "%s", "ansiFont is not exist");
    if (!FileExists(setting->defaultGBFontFilePath))
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "%s", "gbFont is not exist");
  }
  std::wstring ansiPath = Wide(setting->defaultAnsiFontFilePath);
  std::wstring gbPath = Wide(setting->defaultGBFontFilePath);
  std::wstring ansiFace = Wide(setting->defaultAnsiFontFileName);
  std::wstring gbFace = Wide(setting->defaultGBFontFileName);

  // The document engine's services start with it (a hook is taken once however often the kit
  // starts).
  EPKAddEngineStartHooks();
  long xek = g_entries.xekInitialize(resources.c_str(), working.c_str(), nullptr);
  if (xek == 0) {
    if (!ansiFace.empty()) g_entries.xekRegisterFontFaceName(ansiFace.c_str(), ansiPath.c_str());
    if (!gbFace.empty()) g_entries.xekRegisterFontFaceName(gbFace.c_str(), gbPath.c_str());
  }
  long dpk = g_entries.dpkInitialize(resources.c_str(), nullptr, nullptr);
  if (dpk == 0) {
    if (!ansiFace.empty()) g_entries.dpkRegisterFontFaceName(ansiFace.c_str(), ansiPath.c_str());
    if (!gbFace.empty()) g_entries.dpkRegisterFontFaceName(gbFace.c_str(), gbPath.c_str());
  }
  long epk = g_entries.epkInitialize(resources.c_str(), working.c_str(), nullptr);
  if (xek != 0 || dpk != 0 || epk != 0) {
    // A half-started kit would answer YES next time and start nothing: undo what started.
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "kit start failed: document %ld, PDF %ld, EPUB %ld",
          xek, dpk, epk);
    if (epk == 0) g_entries.epkDestroy();
    if (dpk == 0) g_entries.dpkDestroy();
    if (xek == 0) g_entries.xekDestroy();
    return false;
  }
  // The factory makes KTVF books' engine from now on (type 0), PDF books' (type 1), plain
  // text's (type 2) and EPUB books' (type 3).
  QXKKTVFEngine::registerMaker();
  QXKPDFEngine::registerMaker();
  QXKTXTEngine::registerMaker();
  QXKEPubEngine::registerMaker();
  IFontManager::SetFaceSupplier(SupplyDocumentFaces);
  DPKSetFaceSupplier(SupplyPdfFace);
  g_started = true;
  return true;
}

void NuvraKit::registerUIFonts() {
  const std::vector<FontEntry> fonts = ListFonts();
  for (const auto& [family, f] : FamilyFaces(fonts)) RegisterDisplayName(*f);
}

void NuvraKit::destroyXEK() {
  if (!g_started) return;
  g_started = false;
  ForgetSystemFaces();
  g_entries.xekDestroy();
  g_entries.epkDestroy();
  g_entries.dpkDestroy();
}

void NuvraKit::destroy() {
  QXKSettingData::destroy();
  QXKDirector::releaseSharedDirector();
  destroyXEK();
}

bool NuvraKit::isInitialized() { return g_started; }
