// CXPLPath: a path unit as the parser fills it, in either source form: the compact
// "AbbreviatedData" text or a list of element objects (CXPLPathData), both kept until the
// path is converted to its command form.
#pragma once
#include "engine/base/DKBaseTypes.h"

#include <vector>

/// One element of a path's element form. The path holds its elements through this base,
/// so every element class keeps it as its first base.
class CXPLPathData {
 public:
  virtual ~CXPLPathData() = default;
  /// The command code of the element.
  virtual int GetType() const = 0;
};

/// "Start": opens a subpath at a point.
class CXPLPathStartData : public CXPLPathData {
 public:
  static constexpr int kCommand = 1;
  int GetType() const override { return kCommand; }

  void SetStartPoint(const __DK_POS& pos) { m_startPoint = pos; }
  const __DK_POS& GetStartPoint() const { return m_startPoint; }

 private:
  __DK_POS m_startPoint;
};

class CXPLPath {
 public:
  /// The abbreviated text as bytes: the syntax is plain ASCII, so each character keeps only
  /// its low 8 bits (no code conversion). Null buffer while empty.
  class AnsiString {
   public:
    AnsiString() = default;
    AnsiString(const AnsiString&) = delete;
    AnsiString& operator=(const AnsiString&) = delete;
    ~AnsiString() { delete[] m_pText; }

    /// Replaces the text; null or empty leaves it empty. Throws std::bad_alloc.
    AnsiString& operator=(const wchar_t* text);

    const char* GetText() const { return m_pText; }
    bool IsEmpty() const { return m_pText == nullptr; }

   private:
    char* m_pText = nullptr;
  };

  CXPLPath() = default;
  CXPLPath(const CXPLPath&) = delete;
  CXPLPath& operator=(const CXPLPath&) = delete;
  ~CXPLPath();

  AnsiString* m_pAbbreviatedData = nullptr;         // owned, null when absent
  std::vector<CXPLPathData*>* m_pPathData = nullptr;  // owned with its elements, null when absent
};
