// The older client's replies: its records through the shared builders and the token's end
// date; an accepted end date is always a whole "yyyy-MM-dd HH:mm:ss" text that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "iphone/Nuvra/Libs/NuvraSDK/NuvraSDKPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool zone = [] { setenv("TZ", "UTC", 1); tzset(); return true; }();
  (void)zone;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The raw bytes as an end-date text too: the parser meets whatever the server sends.
  if (auto direct = NuvraSDKPlatform::ParseEndTime(bytes)) {
    if (bytes.size() != 19) __builtin_trap();
  }
  auto doc = NuvraXmlDocument::Parse(bytes);
  if (!doc) return 0;
  const xmlNode* root = doc->root();
  NuvraList<NuvraSDKBookItem> books = nuvrabuild::BookList(root, nullptr);
  NuvraList<NuvraSDKGroupItem> groups = nuvrabuild::GroupList(root);
  if (books.items.size() != groups.items.size()) __builtin_trap();
  nuvrabuild::Detail(root, nullptr);
  nuvrabuild::Token(root);
  const std::string end = nuvraxml::ChildText(root, "endTime");
  if (auto when = NuvraSDKPlatform::ParseEndTime(end)) {
    time_t t = static_cast<time_t>(when->AbsoluteTime() + QXDateTime::kSince1970);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char back[64];  // strftime's %Y does not pad years before 1000, which the text may hold
    snprintf(back, sizeof back, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (end != back) __builtin_trap();
  }
  return 0;
}
