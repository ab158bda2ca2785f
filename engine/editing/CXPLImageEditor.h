// CXPLImageEditor: the editor of an image unit (editor id 123): its pixel and unit sizes, the
// file holding its picture, a substitution picture, and the inside of its "Image" element.
//
// Files: a picture set from a local file waits as the data's pending file until the resource
// flush copies it to the location named here (the resource folder + "Image_<id>.<ext>"). A
// substitution is stored in the package at once; the one it replaces is removed only when it
// lies under the unit's own resource folder and nothing else in the document names it.
//
// A document of version 1.1 or older written as 1.2 or later can no longer refer to pictures
// inside an image file cluster: Write then names a bitmap file of its own for such an image
// ("Image_<id>.bmp", GetTempImageFileLoc), which the resource flush fills from the cluster.
#pragma once
#include "engine/base/DKFile.h"
#include "engine/editing/CXPLGraphicUnitEditor.h"

#include <memory>

class CXPLImage;
class CXPLImageFileData;

// Refusals and site codes of the image editor (module 2074).
enum : long {
  XPLR_IMED_CLIMBS = 1122,  // a stored location above the package root is never touched
  XPLR_IMED_COMMON_ATTRS = 20740127,
  XPLR_IMED_WIDTH = 20740131,
  XPLR_IMED_HEIGHT = 20740134,
  XPLR_IMED_UNITWIDTH = 20740138,
  XPLR_IMED_UNITHEIGHT = 20740142,
  XPLR_IMED_COMMON_ELEMS = 20740144,
  XPLR_IMED_SUBSTITUTION = 20740151,
  XPLR_IMED_DATA_START = 20740168,
  XPLR_IMED_PENDING_NOLOC = 20740171,
  XPLR_IMED_PENDING_FILE = 20740174,
  XPLR_IMED_NODATA = 20740178,
  XPLR_IMED_FILE_NOLOC = 20740182,
  XPLR_IMED_FILE = 20740186,
  XPLR_IMED_EX_START = 20740193,
  XPLR_IMED_EX_REFS = 20740195,  // a cluster reference without cluster, index or colour space
  XPLR_IMED_EX_BASEREF = 20740196,
  XPLR_IMED_EX_INDEX = 20740197,
  XPLR_IMED_EX_COLORSPACE = 20740198,
  XPLR_IMED_EX_END = 20740200,
  XPLR_IMED_DATA_KIND = 20740205,
  XPLR_IMED_DATA_END = 20740209,
  XPLR_IMED_SUBST_INPUT = 20740270,  // no data, or an image outside any document
  XPLR_IMED_SUBST_LOC = 20740284,
  XPLR_IMED_SUBST_STORE = 20740287,
  XPLR_IMED_BITMAP_STORE = 20740292,
};

class IXEKImageEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKImageEditor() = default;
  virtual long SetImage(const wchar_t* file, float unitWidth, float unitHeight) = 0;
  virtual void SetImageWidth(int width) = 0;
  virtual void SetImageHeight(int height) = 0;
  virtual void SetImageUnitWidth(double width) = 0;
  virtual void SetImageUnitHeight(double height) = 0;
  virtual long SetImage(const wchar_t* file) = 0;
  virtual long SetSubstitution(const __DKFILEINFO& info) = 0;
};

class CXPLImageEditor : public CXPLGraphicUnitEditor, public IXEKImageEditor {
 public:
  explicit CXPLImageEditor(CXPLObject* image);
  ~CXPLImageEditor() override;

  /// 45 the image (null without one), 123 this interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  /// The picture file and substitution go along to the target package; cluster and colour
  /// space ids become the target's.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// 0 or the codes above; what was written before a failure stays.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  /// The file (the caller's path, read at the save) becomes the picture, then the unit sizes
  /// are set. 8 without memory; a location that cannot be named is the road map's code.
  long SetImage(const wchar_t* file, float unitWidth, float unitHeight) override;
  long SetImage(const wchar_t* file) override;
  void SetImageWidth(int width) override;
  void SetImageHeight(int height) override;
  void SetImageUnitWidth(double width) override;
  void SetImageUnitHeight(double height) override;
  /// Stores the bytes as the substitution part (info.name is the extension). 1122 when the
  /// substitution it replaces lies above the package root: nothing changes then.
  long SetSubstitution(const __DKFILEINFO& info) override;

  /// Names a new location for a file picture that has none, and takes file as its pending
  /// content. Only for a picture kept as a file: 0 and nothing done otherwise.
  long SetFileName(const CUnicodeString& file);
  /// Where the bitmap of a cluster picture goes; empty when Write made none.
  CUnicodeString GetTempImageFileLoc() const;
  /// Stores the bitmap Write named for a cluster picture, exported from the cluster now (its
  /// pixels are valid only while the cluster stays loaded). 0 when none is named or version
  /// still refers to the cluster; the cluster's code, or the store's under its site.
  long StorePendingBitmap(KTVF_VERSION version);

 private:
  CXPLImage* Image() const;
  /// The folder of the resource part holding the image ("/Doc_0/Res/"), or empty.
  CUnicodeString ResBaseLoc() const;
  /// Whether a unit other than this image's substitution, or the document, names location.
  bool NamedElsewhere(const CUnicodeString& location) const;

  std::unique_ptr<CXPLImageFileData> m_pPendingFile;
};
