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

/// Reads and parses the JSON file a layout tool was given; on failure prints
/// "TOOL: ..." to stderr and answers false. Files over `maxBytes` are refused.
bool MPLoadJsonFile(const char* tool, const char* path, size_t maxBytes, JValue& out);

struct MPComplexInput {
  double width = 300, height = 1000;
  int env = 0, punctuation = 0, hyphenation = 0;
  bool ignoreBlanks = false;
  std::vector<__MP_COMPLEXINFO> elements;
  std::deque<std::wstring> strings;               // texts and font paths the elements point to
  std::deque<std::vector<__MP_BASICATOM>> atoms;  // group atoms
};

/// Reads typed, optional fields of JSON objects into layout records, for both layout tools.
/// Texts and font names are kept in `strings` and atom lists in `atoms`, which the records
/// point into; the first field of the wrong kind is named in `err`.
struct MPJsonFields {
  std::deque<std::wstring>& strings;
  std::deque<std::vector<__MP_BASICATOM>>& atoms;
  std::string err;

  bool Fail(const char* key);
  bool Num(const JValue& o, const char* key, double* v);
  bool Int(const JValue& o, const char* key, int* v);  // within +-1e9
  bool Bool(const JValue& o, const char* key, bool* v);
  bool Str(const JValue& o, const char* key, const wchar_t** v, int* len);
  bool Quad(const JValue& o, const char* key, double* q);
  /// "font" (else `fallback`), "size", "sub", "sup", "flag_size".
  bool Font(const JValue& o, __MP_FONT& f, const wchar_t* fallback = nullptr);
  /// A list of atoms; "len" overrides a text's length.
  bool Atoms(const JValue& o, const char* key, const wchar_t* font, const __MP_BASICATOM** out,
             int* count);
};

/// Maps a parsed document; false with a reason when a field has the wrong kind.
bool MPReadComplexInput(const JValue& doc, MPComplexInput& in, std::string* error);
