// IFontManager: the process's catalogue of system font faces: which file holds a face name,
// which faces form a family and what style each provides. Filled at start-up with the
// resource folder's faces and the application's defaults, later with the system's faces,
// which a supplier the application installs registers when a lookup first needs them; read
// by every document's font engine, from any thread.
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
  /// A new CFontManager (the argument is not looked at); null without memory.
  static IFontManager* CreateFontManager(int type);

  /// Registers faces the catalogue does not hold yet (through XEK_RegisterFontFaceName) and
  /// answers whether it registered any. Called on any thread, with no lock of the catalogue
  /// held, by a lookup whose name the catalogue does not know, before it answers or falls back
  /// to likeness; the lookup then looks again, until the supplier answers false.
  using FaceSupplier = bool (*)(const wchar_t* face);
  /// Installs the process's supplier (null: none); the application sets it once the engine
  /// has started and clears it before the engine stops.
  static void SetFaceSupplier(FaceSupplier supplier);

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
