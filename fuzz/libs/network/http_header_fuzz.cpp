// The HTTP response header block as a server (or anything in between) sends it: cut into
// lines as libcurl hands them over, fed to the parser the client uses, and the final block
// made into the response header its owner reads.
#include <cstdint>
#include <string>

#include "libs/network/qxhttprspparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  QXHttpRspParser parser((data[0] & 1) != 0);
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t len = size - 1;
  size_t start = 0;
  while (start < len) {
    size_t end = start;
    while (end < len && text[end] != '\n') ++end;
    if (end < len) ++end;  // the line end belongs to the line
    if (parser.Feed(text + start, end - start) == QXHttpRspParser::kFinal) {
      QXHTTPRspHeader rsp;
      QXHttpRspParser::Fill(rsp, parser.Status(), parser.StatusText(), parser.TakeFields());
      QXString value, statusText;
      rsp.GetValue(QXString(HH_CLENGTH), value);
      rsp.GetValue(QXString(HH_LOCATION), value);
      rsp.GetValue(QXString(HH_CRANGE), value);
      int status = rsp.GetHttpReturn(&statusText);
      if (status < 0 || status > 999) __builtin_trap();
      value.Utf8();
      statusText.Utf8();
      break;  // the body follows the final block
    }
    start = end;
  }
  return 0;
}
