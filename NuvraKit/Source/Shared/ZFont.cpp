// Names come from FreeType's sfnt name access, which drops records whose strings lie outside
// the table, so crafted offsets never reach our decoder. Legacy encodings go through iconv;
// a string that does not decode cleanly gives no name rather than a mangled one.
#include "NuvraKit/Source/Shared/ZFont.h"

#include <iconv.h>

#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

// Owns one FreeType library and the face opened in it. Fonts made by fontWithSize share it, and
// the last one to go frees both.
struct ZFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string bytes;  // memory faces read from here for their whole life
  ~Face() {
    // The face goes first because FT_Done_FreeType also destroys the faces still open in its
    // library. The bytes member outlives this body, so a memory face can still read it here.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

constexpr int kNameFamily = 1;
constexpr int kNameFull = 4;
constexpr int kNamePostScript = 6;
constexpr int kPlatformUnicode = 0, kPlatformMac = 1, kPlatformWindows = 3;
// Only these exact ids count as Chinese or English in copyNameTable; a full name under another
// language id is passed over.
constexpr int kLangWinChinese = 2052, kLangMacChinese = 33;
constexpr int kLangWinEnglish = 1033, kLangMacEnglish = 0;

// The iconv name for a record's bytes, or null when the kit does not read that encoding.
const char* EncodingOf(int platform, int encoding) {
  switch (platform) {
    case kPlatformUnicode:
      return (encoding == 0 || encoding == 2) ? "UTF-16BE" : nullptr;
    case kPlatformMac:
      if (encoding == 0) return "MACINTOSH";
      if (encoding == 2) return "BIG5-HKSCS";
      if (encoding == 25) return "GB18030";
      return nullptr;
    case kPlatformWindows:
      // Windows symbol records (encoding 0) are not read. A font whose names are all of that kind
      // gets no names, and isSymbol_ keeps its initial true.
      return (encoding == 1 || encoding == 3 || encoding == 4) ? "UTF-16BE" : nullptr;
  }
  return nullptr;
}

std::string Decode(const char* encoding, const unsigned char* data, size_t length) {
  if (!data || length == 0) return "";
  iconv_t cd = iconv_open("UTF-8", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  // Room for the worst growth: a one-byte Mac character can become three UTF-8 bytes, and a
  // four-byte GB18030 one stays at four.
  std::string out(length * 4 + 4, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
  size_t inLeft = length;
  char* dst = &out[0];
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  // An invalid sequence or one cut off at the end makes iconv fail, and the part already converted
  // is thrown away.
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return "";
  // Four UTF-16BE bytes for "Ab" get a 20-byte buffer; 18 are left over, so the text is cut to 2.
  out.resize(out.size() - outLeft);
  return out;
}


}  // namespace

ZFont::ZFont(std::shared_ptr<Face> face, float pointSize)
    : face_(std::move(face)), pointSize_(pointSize) {
  FT_UShort units = face_->face->units_per_EM;
  // Points per design unit: 12 pt over 1000 units gives 0.012. A face that reports no units gets
  // 0, which makes its metrics 0 instead of dividing by zero.
  ratio_ = units ? pointSize / units : 0.0f;
}

ZFont::~ZFont() = default;

std::unique_ptr<ZFont> ZFont::fontWithURL(const std::string& path, const std::string& cgKey,
                                          const std::string& uiName, float pointSize,
                                          long faceIndex) {
  if (path.empty()) return nullptr;
  // Held by the shared pointer from the start, so an early return below also frees the library.
  auto face = std::make_shared<Face>();
  if (FT_Init_FreeType(&face->library) != 0) return nullptr;
  if (FT_New_Face(face->library, path.c_str(), faceIndex, &face->face) != 0) return nullptr;
  std::unique_ptr<ZFont> font(new ZFont(std::move(face), pointSize));
  font->path_ = path;
  font->cgName_ = cgKey;
  font->uiFontName_ = uiName;
  return font;
}

std::unique_ptr<ZFont> ZFont::fontWithData(const std::string& bytes, float pointSize) {
  auto face = std::make_shared<Face>();
  // Copied in before the face is opened, because FreeType reads from the caller's buffer and keeps
  // no copy.
  face->bytes = bytes;
  if (FT_Init_FreeType(&face->library) != 0) return nullptr;
  if (FT_New_Memory_Face(face->library, reinterpret_cast<const FT_Byte*>(face->bytes.data()),
                         static_cast<FT_Long>(face->bytes.size()), 0, &face->face) != 0)
    return nullptr;
  return std::unique_ptr<ZFont>(new ZFont(std::move(face), pointSize));
}

std::string ZFont::getChnFontName(const std::string& path, long faceIndex) {
  // The size has no effect on names. The file is opened and closed again on each call, so a caller
  // with many lookups should keep a ZFont.
  std::unique_ptr<ZFont> font = fontWithURL(path, "", "", 12.0f, faceIndex);
  return font ? font->chnFontName() : std::string();
}

bool ZFont::isSymbolName(const std::string& name) {
  // A case-sensitive search anywhere in the name: "My Symbol Two" matches, "my symbol two" does
  // not.
  for (const char* mark : {"Symbol", "Ornaments", "Emoji", "Markerlett"})
    if (name.find(mark) != std::string::npos) return true;
  return false;
}

bool ZFont::hasSymbolAttr(const std::string& name) {
  if (!isSymbolName(name)) return false;
  // Only ever sets the flag; copyNameTable is what clears it.
  isSymbol_ = true;
  return true;
}

std::string ZFont::decodeRecord(unsigned index) const {
  FT_SfntName rec;
  if (FT_Get_Sfnt_Name(face_->face, index, &rec) != 0) return "";
  const char* encoding = EncodingOf(rec.platform_id, rec.encoding_id);
  if (!encoding) return "";
  return Decode(encoding, rec.string, rec.string_len);
}

std::string ZFont::copyNameTableForID(int nameId, int languageId, int platformId) const {
  FT_UInt count = FT_Get_Sfnt_Name_Count(face_->face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(face_->face, i, &rec) != 0) continue;
    // The first record that matches ends the search, even if its text then decodes to "".
    if (rec.name_id == nameId && rec.language_id == languageId && rec.platform_id == platformId)
      return decodeRecord(i);
  }
  return "";
}

std::string ZFont::copyNameTableEntryForID(int nameId) const {
  FT_UInt count = FT_Get_Sfnt_Name_Count(face_->face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(face_->face, i, &rec) != 0 || rec.name_id != nameId) continue;
    bool wanted = rec.platform_id == kPlatformUnicode ||
                  (rec.platform_id == kPlatformMac && rec.encoding_id == 0) ||
                  (rec.platform_id == kPlatformWindows && rec.encoding_id == 1);
    if (wanted) return decodeRecord(i);
  }
  return "";
}

void ZFont::copyNameTable() {
  if (namesRead_) return;
  // Set before reading, so a font that is not sfnt or stops early below is not scanned again.
  namesRead_ = true;
  FT_Face face = face_->face;
  // Without an sfnt table there are no names to read: isSymbol_ stays true and displayName falls
  // back to the names given at loading.
  if (!FT_IS_SFNT(face)) return;
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(face, i, &rec) != 0) continue;
    const char* encoding = EncodingOf(rec.platform_id, rec.encoding_id);
    if (!encoding) continue;
    std::string name = Decode(encoding, rec.string, rec.string_len);
    int platform = rec.platform_id, lang = rec.language_id;
    switch (rec.name_id) {
      case kNameFamily:
        if (familyName_.empty()) familyName_ = name;
        // A symbol family name ends the whole scan, so names from later records stay empty and no
        // later record can clear the flag.
        if (hasSymbolAttr(name)) return;
        isSymbol_ = false;
        break;
      case kNamePostScript:
        if (postScriptName_.empty()) postScriptName_ = name;
        break;
      case kNameFull: {
        // Language ids are compared only for Mac and Windows records, each with its own numbering;
        // full names of the Unicode platform are not used.
        if (platform != kPlatformMac && platform != kPlatformWindows) break;
        bool win = platform == kPlatformWindows;
        if ((win && lang == kLangWinChinese) || (!win && lang == kLangMacChinese)) {
          if (chnFontName_.empty() && !name.empty()) {
            chnFontName_ = name;
            hasChn_ = true;
            isSymbol_ = false;
          }
        } else if ((win && lang == kLangWinEnglish) || (!win && lang == kLangMacEnglish)) {
          if (engFontName_.empty() && !name.empty()) {
            engFontName_ = name;
            // Returns before hasEng_ is set: a symbol font keeps its English name, yet
            // hasEngFontInfo answers false.
            if (hasSymbolAttr(name)) return;
            isSymbol_ = false;
            hasEng_ = true;
          }
        }
        break;
      }
      default:
        break;
    }
    // Stops once all four names are known; a font lacking one, often the Chinese name, has its
    // whole table read.
    if (!chnFontName_.empty() && !engFontName_.empty() && !postScriptName_.empty() &&
        !familyName_.empty())
      return;
  }
}

const std::string& ZFont::displayName() {
  if (displayChosen_) return displayName_;
  copyNameTable();
  for (const std::string* name :
       {&chnFontName_, &engFontName_, &familyName_, &uiFontName_, &cgName_}) {
    if (!name->empty()) {
      displayName_ = *name;
      break;
    }
  }
  // An empty result is kept too, so uiFontName_ and cgName_ must be set before the first call, as
  // the factory methods do.
  displayChosen_ = true;
  return displayName_;
}

std::string ZFont::getNotNullDisplayName() {
  const std::string& name = displayName();
  return name.empty() ? "Symbol" : name;
}

std::string ZFont::getDisplayNameWithDiscription() {
  const std::string& ps = postScriptName();
  return ps.empty() ? displayName() : displayName() + ":" + ps;
}

const std::string& ZFont::familyName() { copyNameTable(); return familyName_; }
const std::string& ZFont::engFontName() { copyNameTable(); return engFontName_; }
const std::string& ZFont::chnFontName() { copyNameTable(); return chnFontName_; }
const std::string& ZFont::postScriptName() { copyNameTable(); return postScriptName_; }

int ZFont::ascender() const {
  // Rounded away from the baseline, as the descender is, so the line box never falls short. At 12
  // pt over 1000 units, 880 gives 10.56, so 11; a descender of -120 gives -1.44, so -2; leading is
  // then 13.
  return static_cast<int>(std::ceil(ratio_ * face_->face->ascender));
}
int ZFont::descender() const {
  return static_cast<int>(std::floor(ratio_ * face_->face->descender));
}
int ZFont::capHeight() const {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_->face, FT_SFNT_OS2));
  // The OS/2 table has cap height and x-height only from version 2 on, and FreeType uses 0xFFFF
  // for an absent table. Callers get 0 for unknown.
  if (!os2 || os2->version < 2 || os2->version == 0xFFFF) return 0;
  return static_cast<int>(std::ceil(ratio_ * os2->sCapHeight));
}
int ZFont::xHeight() const {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_->face, FT_SFNT_OS2));
  if (!os2 || os2->version < 2 || os2->version == 0xFFFF) return 0;
  return static_cast<int>(std::ceil(ratio_ * os2->sxHeight));
}

std::unique_ptr<ZFont> ZFont::fontWithSize(float size) const {
  if (size == pointSize_) return nullptr;
  // The face can be shared because no size is ever set on it; metrics come from each font's own
  // ratio_. The new font reads the name table again when first asked.
  std::unique_ptr<ZFont> font(new ZFont(face_, size));
  font->uiFontName_ = uiFontName_;
  font->path_ = path_;
  font->cgName_ = cgName_;
  return font;
}

bool ZFont::isEqual(const ZFont& other) const {
  // Compares the loaded face, not the file: two fontWithURL calls on one path give unequal fonts,
  // while sizes derived from one font share its face.
  return face_ == other.face_ && pointSize_ == other.pointSize_;
}

int ZFont::compare(ZFont& other) {
  bool mine = hasChnFontInfo(), theirs = other.hasChnFontInfo();
  if (mine != theirs) return mine ? -1 : 1;
  // Byte order of the UTF-8 names, with a nameless font sorted as "Symbol". Zero means equal
  // names, not that isEqual holds.
  return getNotNullDisplayName().compare(other.getNotNullDisplayName());
}
