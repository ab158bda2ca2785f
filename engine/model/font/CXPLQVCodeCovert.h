// Code converters of the font engine. QV-coded Chinese faces hold their glyphs at the
// positions of a private code set; CXPLQVCodeCovert turns a character into the code under
// which such a face holds it, through the table "Resource/CodeConvert/QVtoGBK.dat".
#pragma once
#include "engine/base/CUnicodeString.h"

#include <vector>

class CXPLCodeCovert {
 public:
  virtual ~CXPLCodeCovert() = default;
  virtual bool Initialize(const wchar_t* folder) = 0;
  virtual unsigned short ConvertCode(unsigned short code) = 0;

  /// Reads 12-byte records: four hexadecimal digits, a separator, four more, and three
  /// bytes to the line end ("B0A1\tA3C1\t\r\n"); a shorter tail is
  /// ignored. False when the file cannot be read.
  bool ReadCodeRecords(const CUnicodeString& path);
  int Count() const { return static_cast<int>(m_from.size()); }

 protected:
  std::vector<uint32_t> m_from;
  std::vector<uint32_t> m_to;
};

class CXPLQVCodeCovert : public CXPLCodeCovert {
 public:
  /// Keeps the folder (with a trailing "/"); false when empty. The table is read on the
  /// first conversion, once.
  bool Initialize(const wchar_t* folder) override;
  /// The character under which a QV-coded face holds the Unicode character; 0 when the
  /// table has none (or could not be read).
  unsigned short CovertToQV(unsigned short code);
  /// The GBK code of a QV code; 0 when the table has none.
  unsigned short ConvertCode(unsigned short qv) override;
  /// "qv-" (any case) followed by one of the family's six suffixes, and nothing more.
  static bool IsQVFont(const wchar_t* face);

 private:
  void Load();

  bool m_bLoaded = false;
  CUnicodeString m_strFolder;
};
