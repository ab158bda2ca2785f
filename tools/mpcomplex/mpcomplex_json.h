// mpcomplex's input: a small JSON reader (depth- and size-bounded) and the mapping of its
// document onto the complex processor's elements, which borrow strings kept here.
#pragma once
#include "engine/layout/complex/MPComplexDefine.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

struct JValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool b = false;
  double n = 0;
  std::wstring s;
  std::vector<JValue> a;
  std::vector<std::pair<std::string, JValue>> o;
  /// The member of an object, or null.
  const JValue* Get(const char* key) const;
};

/// False with a reason for anything that is not one complete JSON value.
bool MPParseJson(const std::string& text, JValue& out, std::string* error);

struct MPComplexInput {
  double width = 300, height = 1000;
  int env = 0, punctuation = 0, hyphenation = 0;
  bool ignoreBlanks = false;
  std::vector<__MP_COMPLEXINFO> elements;
  std::deque<std::wstring> strings;               // texts and font paths the elements point to
  std::deque<std::vector<__MP_BASICATOM>> atoms;  // group atoms
};

/// Maps a parsed document; false with a reason when a field has the wrong kind.
bool MPReadComplexInput(const JValue& doc, MPComplexInput& in, std::string* error);
