// Editors of a font unit and an embedded font cluster (the signature's has its own header).
// Each edits the object that made it (and owns it); a change marks the editor modified, so the
// object is written at the next save.
#pragma once
#include "engine/model/base/CXPLObject.h"
#include "engine/model/editor/CXPLSignatureEditor.h"

class CXPLEmbeddedFontCluster;
class CXPLFont;

class CXPLFontEditor : public CXPLEditorObject {
 public:
  explicit CXPLFontEditor(CXPLObject* font) : CXPLEditorObject(font) {}

  /// DKR_INVALIDARG for a null name; the name may be empty (the font then fails its next check).
  long SetFontName(const wchar_t* name);
  long SetItalic(int italic);
  long SetWeight(int weight);
  /// Gives a font without embedded information a new record named after the font; 0 when
  /// it has one already, DKR_OUTOFMEMORY when memory runs out.
  long ConvertToEmbeddedFont();

 private:
  CXPLFont* Font() const;
};

class CXPLEmbeddedFontClusterEditor : public CXPLEditorObject {
 public:
  explicit CXPLEmbeddedFontClusterEditor(CXPLObject* cluster) : CXPLEditorObject(cluster) {}
};
