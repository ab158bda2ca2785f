// ZFont: one font file face at a point size, with the names its "name" table gives (family,
// PostScript, Chinese and English full names), the display name chosen from them, whether it
// is a symbol font, and its metrics at that size. Names are read through FreeType's
// bounds-checked sfnt access: a record whose string lies outside the table gives no name.
#pragma once
#include <memory>
#include <string>

struct FT_FaceRec_;

class ZFont {
 public:
  ~ZFont();
  ZFont(const ZFont&) = delete;
  ZFont& operator=(const ZFont&) = delete;

  /// Loads face `faceIndex` of the file; null when the path is empty or gives no font.
  static std::unique_ptr<ZFont> fontWithURL(const std::string& path, const std::string& cgKey,
                                            const std::string& uiName, float pointSize,
                                            long faceIndex = 0);
  /// The same over font bytes held in memory (copied).
  static std::unique_ptr<ZFont> fontWithData(const std::string& bytes, float pointSize);
  /// The Chinese full name of the font file's face, or "" when it has none.
  static std::string getChnFontName(const std::string& path, long faceIndex = 0);

  /// Reads the names once; every name getter calls it first.
  void copyNameTable();
  /// Marks the font a symbol font when `name` is one and answers so.
  bool hasSymbolAttr(const std::string& name);
  static bool isSymbolName(const std::string& name);
  /// The string of the first record with these ids decoded, or "" (no record, encoding not
  /// known, or nothing readable).
  std::string copyNameTableForID(int nameId, int languageId, int platformId) const;
  /// The first record of this name id among Unicode, Mac Roman and Windows BMP records.
  std::string copyNameTableEntryForID(int nameId) const;

  /// Chinese, English, family, platform or key name, the first that is set; "" when none.
  const std::string& displayName();
  std::string getNotNullDisplayName();  // "Symbol" when there is no display name
  std::string getDisplayNameWithDiscription();

  const std::string& familyName();
  const std::string& engFontName();
  const std::string& chnFontName();
  const std::string& postScriptName();

  int ascender() const;
  int descender() const;
  int capHeight() const;
  int xHeight() const;
  int leading() const { return ascender() - descender(); }

  /// Same face at another size; null for the same size (the caller keeps using this one).
  std::unique_ptr<ZFont> fontWithSize(float size) const;
  bool isEqual(const ZFont& other) const;
  /// Below zero when this font orders first: a Chinese name first, then display names.
  int compare(ZFont& other);

  float pointSize() const { return pointSize_; }
  float ratio() const { return ratio_; }
  const std::string& uiFontName() const { return uiFontName_; }
  const std::string& path() const { return path_; }
  const std::string& cgName() const { return cgName_; }
  bool hasChnFontInfo() { copyNameTable(); return hasChn_; }
  bool hasEngFontInfo() { copyNameTable(); return hasEng_; }
  bool isSymbol() { copyNameTable(); return isSymbol_; }

 private:
  struct Face;
  ZFont(std::shared_ptr<Face> face, float pointSize);
  std::string decodeRecord(unsigned index) const;

  std::shared_ptr<Face> face_;
  float pointSize_ = 0;
  float ratio_ = 0;
  std::string uiFontName_, path_, cgName_;
  std::string familyName_, postScriptName_, chnFontName_, engFontName_;
  std::string displayName_;
  bool namesRead_ = false;
  bool displayChosen_ = false;
  bool hasChn_ = false, hasEng_ = false;
  bool isSymbol_ = true;  // until a name says otherwise
};
