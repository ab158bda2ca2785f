// The full editors of fonts (editor id 116), embedded font clusters and image file clusters,
// built on the least forms the model makes for itself (engine/model/editor/CXPLFontEditor.h):
// a font's names, style and encoding, its embedded data or its marking for embedding at save,
// a character code replaced inside a cluster font, and the "Font", "EmbeddedFontCluster" and
// "ImageFileCluster" elements.
//
// Ownership: SetEmbeddedFontData copies the caller's bytes into the font's embedded
// information; the resource flush stores them at the next save.
#pragma once
#include "engine/base/DKFile.h"
#include "engine/editing/IXEKBaseUnitEditor.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/storage/IEosContainer.h"

class CXPLEmbeddedFontCluster;
class CXPLImageFileCluster;
class IEosXMLSAXWriter;

// The font editor (module 2056).
enum : long {
  XPLR_FOED_NONAME = 1054,            // a font without a name cannot be written
  XPLR_FOED_DATA_CLUSTER = 20560083,  // data of a cluster font cannot be replaced
  XPLR_FOED_DATA = 20560084,
  XPLR_FOED_REPLACE_NOTCLUSTER = 20560125,
  XPLR_FOED_REPLACE = 20560131,
  XPLR_FOED_WRITE_UNIT = 20560151,
  XPLR_FOED_WRITE_NAME = 20560155,
  XPLR_FOED_WRITE_FAMILY = 20560159,
  XPLR_FOED_WRITE_ITALIC = 20560163,
  XPLR_FOED_WRITE_WEIGHT = 20560167,
  XPLR_FOED_WRITE_UNICODE = 20560171,
  XPLR_FOED_WRITE_SYMBOL = 20560180,
  XPLR_FOED_WRITE_SHIFTJIS = 20560183,
  XPLR_FOED_WRITE_PRC = 20560186,
  XPLR_FOED_WRITE_BIG5 = 20560189,
  XPLR_FOED_WRITE_NOTEMBEDDED = 20560198,  // every font of subset A must be embedded
  XPLR_FOED_WRITE_EMBEDDED = 20560203,
  XPLR_FOED_WRITE_BASE = 20560205,
  XPLR_FOED_WRITE_BASENAME = 20560208,
  XPLR_FOED_WRITE_BASENAMEVALUE = 20560210,
  XPLR_FOED_WRITE_BASEFAMILY = 20560213,
  XPLR_FOED_WRITE_BASEITALIC = 20560216,
  XPLR_FOED_WRITE_BASEWEIGHT = 20560219,
  XPLR_FOED_WRITE_BASEEND = 20560221,
  XPLR_FOED_WRITE_FONTFILE = 20560228,
  XPLR_FOED_WRITE_FILEEX = 20560233,
  XPLR_FOED_WRITE_FILEEXREF = 20560234,
  XPLR_FOED_WRITE_FILEEXINDEX = 20560235,
  XPLR_FOED_WRITE_FILEEXEND = 20560236,
  XPLR_FOED_WRITE_NOFILE = 20560239,  // no file location, or no cluster id or index
  XPLR_FOED_WRITE_EMBEDDEDEND = 20560241,
  XPLR_FOED_WRITE_WIDTHSTART = 20560247,
  XPLR_FOED_WRITE_WIDTHS = 20560248,
  XPLR_FOED_WRITE_WIDTHEND = 20560249,
  XPLR_FOED_WRITE_DESCRIPTOR = 20560255,
  XPLR_FOED_WRITE_FIXEDPITCH = 20560256,
  XPLR_FOED_WRITE_SERIF = 20560257,
  XPLR_FOED_WRITE_DESCITALIC = 20560259,
  XPLR_FOED_WRITE_DESCEND = 20560260,
};

// The embedded font cluster editor (module 2051) and the image file cluster editor (2076).
enum : long {
  XPLR_EFCED_WRITE_UNIT = 20510067,
  XPLR_EFCED_WRITE_BASELOC = 20510071,
  XPLR_EFCED_REPLACE_INDEX = 20510082,  // the cluster has no font at the index
  XPLR_EFCED_REPLACE_REFUSED = 20510085,
  XPLR_EFCED_SAVE_STREAM = 20510106,
  XPLR_EFCED_SAVE_WRITE = 20510107,
  XPLR_EFCED_SAVE_STORE = 20510115,
  XPLR_IFCED_WRITE_UNIT = 20760061,
  XPLR_IFCED_WRITE_BASELOC = 20760065,
};

class IXEKFontEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFontEditor() = default;
  virtual long SetFontName(const wchar_t* name) = 0;
  virtual long SetFamilyName(const wchar_t* name) = 0;
  virtual long SetItalic(int italic) = 0;
  virtual long SetWeight(int weight) = 0;
  virtual long SetEncoding(DK_FONT_ENCODING_TYPE encoding) = 0;
  virtual long SetEmbeddedFontData(const __DKFILEINFO& file) = 0;
  virtual bool SetForceEmbedded(bool force) = 0;
  virtual long ReplaceCharCode(unsigned long oldCode, unsigned long newCode) = 0;
};

class CXPLFontUnitEditor : public CXPLFontEditor, public IXEKFontEditor, public IXEKBaseUnitEditor {
 public:
  explicit CXPLFontUnitEditor(CXPLObject* font) : CXPLFontEditor(font) {}
  using CXPLEditorObject::OnChange;

  /// 116 this editor's interface, 102 the unit editor's, 37 the font, the rest the font's.
  void* QueryInterface(XEK_IID id) override;

  // The setters store the value as given and send the change notice.
  long SetFontName(const wchar_t* name) override;
  long SetFamilyName(const wchar_t* name) override;
  long SetItalic(int italic) override;
  long SetWeight(int weight) override;
  long SetEncoding(DK_FONT_ENCODING_TYPE encoding) override;
  /// The font becomes embedded with a copy of the data, stored at the next save under the
  /// resource's folder as "Font_<id>.<extension>" unless it has a location already.
  long SetEmbeddedFontData(const __DKFILEINFO& file) override;
  /// Marks a font that is not embedded for embedding at save; true marks the document's
  /// context too, so its next save subsets the fonts. Always true; no change notice.
  bool SetForceEmbedded(bool force) override;
  /// Only for a font of an embedded font cluster: the cluster font and the width table.
  long ReplaceCharCode(unsigned long oldCode, unsigned long newCode) override;
  /// The resource part holding the font writes its data again (its cluster) at the next flush.
  void OnDepChange() override;
  /// The attributes and children of the "Font" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// The cluster id as the target records it; the font's own file copied into the target
  /// under var's folder (a file that cannot be read or stored ends the move with its code);
  /// then the font moves from the source's font engine to the target's.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

 private:
  CXPLFont* Font() const;
  long WriteEmbedded(IEosXMLSAXWriter* writer);
};

class CXPLEmbeddedFontClusterUnitEditor : public CXPLEmbeddedFontClusterEditor,
                                          public IXEKBaseUnitEditor {
 public:
  explicit CXPLEmbeddedFontClusterUnitEditor(CXPLObject* cluster)
      : CXPLEmbeddedFontClusterEditor(cluster) {}

  /// 102 the unit editor's interface, the rest the cluster's.
  void* QueryInterface(XEK_IID id) override;

  /// index from 1. 0 without a change for equal codes.
  long ReplaceCharCode(int index, unsigned long oldCode, unsigned long newCode);
  /// The cluster file written again from its fonts as they are now (replaced codes included)
  /// and stored at its location; nothing for a cluster without fonts. A font that could not
  /// be read cannot be written again: the file is left as it is (XPLR_EFCED_SAVE_WRITE).
  long SaveEFC();
  /// Whether a font of the cluster changed since the flag was last cleared.
  bool IsClusterChanged() const { return m_bClusterChanged; }
  void ClearClusterChanged() { m_bClusterChanged = false; }
  /// "BaseLoc" of the "EmbeddedFontCluster" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// The cluster file copied into the target under var's folder; one that cannot be read or
  /// stored ends the move with its code.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

 private:
  bool m_bClusterChanged = false;
};

class CXPLImageFileClusterEditor : public CXPLEditorObject, public IXEKBaseUnitEditor {
 public:
  explicit CXPLImageFileClusterEditor(CXPLObject* cluster) : CXPLEditorObject(cluster) {}

  /// 102 the unit editor's interface, the rest the cluster's.
  void* QueryInterface(XEK_IID id) override;

  /// "BaseLoc" of the "ImageFileCluster" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// The cluster (its data in memory, else its file) copied into the target under var's
  /// folder; one that cannot be read or stored ends the move with its code.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
};
