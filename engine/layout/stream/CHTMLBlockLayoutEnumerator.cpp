// The HTML enumerator's own calls; stepping is shared with the stream enumerator.
#include "engine/layout/stream/CHTMLBlockLayoutEnumerator.h"

double CHTMLBlockLayoutEnumerator::GetLayoutHeight() {
  return PieceLines().empty() ? 0.0 : PieceLines().back().dBottom;
}

__MP_MATRIX CHTMLBlockLayoutEnumerator::GravityToMatrix(int gravity) {
  int base = gravity == 3 ? 630 : gravity == 2 ? 540 : gravity == 1 ? 450 : 360;
  // The rotation is the caller's; widen before subtracting so no value can overflow.
  long long angle = (static_cast<long long>(base) - m_nRotation) % 360;
  __MP_MATRIX m;
  if (angle == 90) {
    m.dA = 0; m.dB = 1; m.dC = -1; m.dD = 0;
  } else if (angle == 180) {
    m.dA = -1; m.dB = 0; m.dC = 0; m.dD = -1;
  } else if (angle == 270) {
    m.dA = 0; m.dB = -1; m.dC = 1; m.dD = 0;
  }
  return m;
}
