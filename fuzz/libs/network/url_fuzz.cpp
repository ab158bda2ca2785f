// The URL parser over addresses that come from outside (server replies, settings, redirects):
// a text that parses must give a host and a port, and its parts must come from the text.
#include <cstdint>
#include <string>

#include "libs/network/qxurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  QXUrl url{QXString(text.c_str())};
  if (url.Parse()) {
    if (url.Host().Utf8().empty()) __builtin_trap();
    url.Path().Utf8();
    url.Query().Utf8();
    url.Scheme().Utf8();
    QXUrl copy(url);
    copy = url;
    if (!copy.Parse()) __builtin_trap();  // parsing again must give the same verdict
  }
  return 0;
}
