// The UTF-8 text of a QXString, for the libs tests to compare with literals.
#pragma once
#include <string>

#include "libs/tools/qxstring.h"

namespace qx::test {

inline std::string U8(const QXString& s) {
  QXString c(s);  // the narrow view is taken on a copy: it is not const
  return static_cast<const char*>(c);
}

}  // namespace qx::test
