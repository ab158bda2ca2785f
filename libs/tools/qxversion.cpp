// QXVersion: the Linux build always reports itself as a phone.
#include "libs/tools/qxversion.h"

const TSystemVersion* QXVersion::SystemVersion() {
  static const TSystemVersion version = {GetPlatID(), 1, 0, 0};
  return &version;
}

int QXVersion::GetPlatID() { return 44; }
