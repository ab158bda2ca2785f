// IXEKBaseUnitEditor: the public face every unit editor shares (editor id 102). It carries
// nothing but QueryInterface: a caller asks it for the unit's own editor interface.
#pragma once
#include "engine/model/base/XEKIID.h"

class IXEKBaseUnitEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKBaseUnitEditor() = default;
};
