/*
 * Cuts an address apart with plain string searches, decoding no percent escapes. Parse takes the
 * host as the kind and the first query value as the id, and accepts them only if the kind is in
 * its table and the id passes IsPlainPushId. It does not look at the scheme; SchemeOf answers that
 * separately.
 */
#include "iphone/Classes/QXItemLink.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "libs/business_model/qxpushid.h"
#include "platform/foundation/text.h"

namespace qx::itemlink {

std::string SchemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return AsciiLower(url.substr(0, colon));
}

std::string HostOf(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return "";
  // With no delimiter after the host, find_first_of gives npos and the count stays huge, so substr
  // runs to the end.
  std::string host = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
  // The user part goes before the port, as it may hold a colon itself: "u:p@Host:80" ends as
  // "host".
  if (size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (size_t colon = host.find(':'); colon != std::string::npos) host.erase(colon);
  return AsciiLower(host);
}

std::string LinkId(const std::string& url) {
  const size_t q = url.find('?');
  if (q == std::string::npos) return "";
  std::string query = url.substr(q + 1);
  // The fragment is cut first, so "?id=42#a&b=1" still yields "42".
  query = query.substr(0, query.find('#'));
  const std::string first = query.substr(0, query.find('&'));
  const size_t eq = first.find('=');
  return eq == std::string::npos ? "" : first.substr(eq + 1);
}

bool Parse(const std::string& url, std::string* kind, std::string* id) {
  static const char* const kKinds[] = {"gotocourseware", "gotoclass",  "gotonews", "gotoexercise",
                                       "gotoexam",       "gotosurvey", "gotoqa"};
  const std::string host = HostOf(url);
  if (std::none_of(std::begin(kKinds), std::end(kKinds),
                   [&](const char* k) { return host == k; }))
    return false;
  std::string value = LinkId(url);
  if (!qxpush::IsPlainPushId(value)) return false;
  // Written only after both checks pass, so a refused link leaves the caller's strings untouched;
  // either pointer may be null.
  if (kind) *kind = host;
  if (id) *id = std::move(value);
  return true;
}

}  // namespace qx::itemlink
