// mpstream's input: a JSON document of content pieces (read with mpcomplex's bounded JSON
// reader) mapped onto the stream and HTML processors' piece records, which borrow the
// strings and group records kept here.
#pragma once
#include "engine/layout/stream/MPStreamDefine.h"
#include "tools/mpcomplex/mpcomplex_json.h"

#include <deque>
#include <string>
#include <vector>

struct MPStreamInput {
  double width = 300, height = 1000;
  int env = 0, punctuation = 0, hyphenation = 0;
  bool ignoreBlanks = false;
  std::vector<__MP_CONTENTPIECE> pieces;
  std::deque<std::wstring> strings;  // texts and font paths the pieces point to
  std::deque<std::vector<__MP_BASICATOM>> atoms;
  std::deque<__MP_RUBYGROUP> ruby;
  std::deque<__MP_HORINVERGROUP> horInVer;
  std::deque<__MP_COMBINELINESGROUP> combined;
};

/// Maps a parsed document; false with a reason when a field has the wrong kind. Positions not
/// given run on from the previous piece. A "len" beyond a piece's text is kept as given: the
/// processors must refuse it.
bool MPReadStreamInput(const JValue& doc, MPStreamInput& in, std::string* error);

/// Pieces handed out in order, once each, as a read callback does.
struct MPPieceFeeder {
  const std::vector<__MP_CONTENTPIECE>* pieces = nullptr;
  size_t next = 0;
  static bool Read(void* user, __MP_CONTENTPIECE& piece);
};
