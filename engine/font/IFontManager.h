// IFontManager: the process's catalogue of system font faces: which file holds a face name,
// which faces form a family and what style each provides. Filled at start-up (a face name
// per registration; the default face names are keys the application maps to installed files)
// and read by every document's font engine, from any thread.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <string>

/// One registration: a face name, its file, the family it joins (null: the face name), its
/// aliases and the style it provides.
struct DK_FONTFACEREC {
  const wchar_t* faceName = nullptr;
  const wchar_t* fontPath = nullptr;
  const wchar_t* familyName = nullptr;
  const wchar_t* const* aliases = nullptr;  // more names of the face; null entries skipped
  int aliasCount = 0;
  int style = 0;  // the style this face gives its family; 0 for the regular face
};

class IFontManager {
 public:
  virtual ~IFontManager() = default;
  /// Type 0 is the only catalogue; null for another type or without memory.
  static IFontManager* CreateFontManager(int type);

  /// False, recording nothing, for a null or empty face name or path, or a file FreeType
  /// cannot open. The face also joins the family its file names (its styles are read there).
  virtual bool AddFaceInFamily(const DK_FONTFACEREC& face) = 0;
  /// The catalogue's own spelling of a face or family name; 1 when it knows it.
  virtual long FindFaceName(const wchar_t* face, CUnicodeString& found) = 0;
  /// The same; style comes back as the requested bits the found face does not provide.
  virtual long FindFaceName(const wchar_t* face, int& style, CUnicodeString& found) = 0;
  /// A known face whose name resembles this one (case, spaces and hyphens aside, or a
  /// longer name beginning with it); non-zero when there is one.
  virtual long FindFaceNameAlike(const wchar_t* face, CUnicodeString& alike) = 0;
  /// 1 with the file (and, when asked, the catalogue's name of the face); 0 otherwise.
  virtual long GetFontFileNameByFaceName(const wchar_t* face, CUnicodeString& file,
                                         CUnicodeString* matched) = 0;
  /// Chooses among the family's faces the one that best provides style; style comes back
  /// as the bits the chosen file does not provide.
  virtual long GetFontFileNameByFaceName(const wchar_t* face, int& style,
                                         CUnicodeString& file) = 0;
  virtual const wchar_t* GetDefaultFontFaceName(int charset) = 0;
  /// The file of the charset's default face; empty when none is registered.
  virtual CUnicodeString GetDefaultFontFilePath(int charset) = 0;
};

/// The process-wide catalogue, made when the engine starts; null when there is none.
extern IFontManager* g_pXEKSystemFontManager;
