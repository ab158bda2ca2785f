// Links of the system's own "rvq" scheme inside content pages: "rvq://gotoexam?id=42" names one
// item of one kind. Page HTML is outside input, so a link is taken only when its kind is known
// and its id is plain; the openers then percent-encode the id into their requests.
#pragma once
#include <string>

namespace qx::itemlink {

/// The scheme of an address in lower case; "" when it has none.
std::string SchemeOf(const std::string& url);

/// The host of "scheme://host/...", lower case, without user or port; "" when there is none.
std::string HostOf(const std::string& url);

/// The value of the first query parameter, whatever its name; "" when there is none.
std::string LinkId(const std::string& url);

/// The kind ("gotoexam", "gotocourseware", ...) and the plain id of an item link; false for
/// an unknown kind or an id that is not plain.
bool Parse(const std::string& url, std::string* kind, std::string* id);

}  // namespace qx::itemlink
