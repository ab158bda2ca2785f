// The older client's replies: its records through the shared builders and the token's end
// date; an accepted end date is always a whole "yyyy-MM-dd HH:mm:ss" text that reads back.
#include <cstddef>
#include <cstdint>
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
    char back[32];
    strftime(back, sizeof back, "%Y-%m-%d %H:%M:%S", &tm);
    if (end != back) __builtin_trap();
  }
  return 0;
}
