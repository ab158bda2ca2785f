// Image units and their data, and composite units drawn from content of their own.
#pragma once
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLPageContent.h"

#include <vector>

/// The data of an image in one of its forms; an image holds it through this base.
class CXPLImageData {
 public:
  virtual ~CXPLImageData() = default;
};

/// Image data kept in an image file cluster: the cluster, the index and the colour space.
class CXPLTinyImageData : public CXPLImageData {
 public:
  long m_nBaseRef = 0;
  int m_nIndex = 0;
  long m_nColorSpace = 0;
};

/// Image data in a file of its own.
class CXPLImageFileData : public CXPLImageData {
 public:
  CXPLContainerFile m_file;
};

/// The data of an image: one of its two forms.
struct __CPX_IMAGEDATA {
  __CPX_IMAGEDATA() = default;
  ~__CPX_IMAGEDATA();
  __CPX_IMAGEDATA(const __CPX_IMAGEDATA&) = delete;
  __CPX_IMAGEDATA& operator=(const __CPX_IMAGEDATA&) = delete;

  CXPLImageData* m_pData = nullptr;  // owned; "ImageFile" or "ImageFileEx"
};

/// An image unit.
class CXPLImage : public CXPLGraphicUnit {
 public:
  CXPLImage() = default;
  ~CXPLImage() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_IMAGE; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKImage, XEK_IID_IXEKImageEditor)
  long PostParse(CXPLBaseUnitCollection* collection);

  __CPX_IMAGEDATA m_data;
  double m_dWidth = 0;
  double m_dHeight = 0;
  double m_dUnitWidth = 0;
  double m_dUnitHeight = 0;
  int m_nBitsPerComponent = 0;
  CXPLContainerFile* m_pSubstitution = nullptr;  // owned
};

/// The alpha values of a mask, kept in a file.
struct __XPL_ALPHAARRAY {
  CXPLContainerFile m_file;
  unsigned int m_nWidth = 0;
  unsigned int m_nHeight = 0;
  unsigned int m_nBitsPerChannel = 0;
};

/// The mask of a composite unit.
struct __XPL_CGUMASK {
  __XPL_CGUMASK() = default;
  ~__XPL_CGUMASK();
  __XPL_CGUMASK(const __XPL_CGUMASK&) = delete;
  __XPL_CGUMASK& operator=(const __XPL_CGUMASK&) = delete;

  long m_nImage = 0;
  __XPL_ALPHAARRAY* m_pAlphaArray = nullptr;  // owned
};

/// A unit drawn from content of its own.
class CXPLCompositeGraphicUnit : public CXPLGraphicUnit {
 public:
  CXPLCompositeGraphicUnit() = default;
  ~CXPLCompositeGraphicUnit() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_COMPOSITEGRAPHICUNIT; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKCompositeGraphicUnit,
                        XEK_IID_IXEKCompositeGraphicUnitEditor)
  long PostParse(CXPLBaseUnitCollection* collection);

  long m_nResource = 0;
  long m_nFunction = 0;
  CUnicodeString m_strResourceLoc;
  double m_dWidth = 0;
  double m_dHeight = 0;
  CXPLContent* m_pContent = nullptr;             // owned
  __XPL_CGUMASK* m_pMask = nullptr;              // owned
  CXPLContainerFile* m_pSubstitution = nullptr;  // owned
  CXPLContainerFile* m_pThumbnail = nullptr;     // owned
};
