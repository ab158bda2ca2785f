// NuvraSDKPlatform. The token's end date is read on a 24-hour clock: a twelve-hour reading
// refused every afternoon expiry, so a fresh sign-in counted as signed out.
#include "iphone/Nuvra/Libs/NuvraSDK/NuvraSDKPlatform.h"

#include <ctime>

#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"

namespace {

// Sent as the page size and expected to equal the 10 that the reply builders put into pagesize.
constexpr int kPageSize = 10;

std::string Esc(const std::string& value) { return PLOV_String::URLEncodedString(value); }
std::string Num(int value) { return std::to_string(value); }

// Reads exactly n digits from position at and leaves *out alone on failure. It does not check the
// length, so the caller must know that at + n lies within the string.
bool Digits(const std::string& s, size_t at, size_t n, int* out) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

NuvraSDKPlatform* NuvraSDKPlatform::sharePlatform() {
  // Created on first use, which C++ makes thread-safe, and never deleted, so it stays usable while
  // other statics are destroyed at exit.
  static NuvraSDKPlatform* const platform = new NuvraSDKPlatform();
  return platform;
}

NuvraSDKPlatform::NuvraSDKPlatform() : config_(NuvraPlatformConfig::FromUserDefaults()) {}

void NuvraSDKPlatform::setConfig(const NuvraPlatformConfig& config) {
  std::lock_guard<std::mutex> hold(configLock_);
  config_ = config;
}

// Returns a copy, so a request under way keeps its values when setConfig runs on another thread.
NuvraPlatformConfig NuvraSDKPlatform::config() const {
  std::lock_guard<std::mutex> hold(configLock_);
  return config_;
}

std::string NuvraSDKPlatform::request(const std::string& query) const {
  const std::string address = config().platformAddress();
  // Without a configured address the result is empty, not a bare query such as "?api=signin".
  return address.empty() ? address : address + query;
}

std::optional<std::string> NuvraSDKPlatform::getSyncUrl(const std::string& url) {
  const double configured = config().timeoutSec;
  // A configured 3 seconds is used as it is; 0, a negative value or 30 all give 5.
  return NuvraPlatform::fetch(url, configured > 0 && configured < kTimeoutSec ? configured : kTimeoutSec);
}

std::unique_ptr<NuvraXmlDocument> NuvraSDKPlatform::getRootElementFromSyncUrl(const std::string& url) {
  std::optional<std::string> body = getSyncUrl(url);
  return body ? NuvraXmlDocument::Parse(*body) : nullptr;
}

// Blocks for up to two requests, first "signin" and then "checktoken". isLogin turns true only if
// the second one yields an end date still ahead.
void NuvraSDKPlatform::userLogin(const std::string& username, const std::string& password) {
  if (username.empty() || password.empty()) return;
  // The password is escaped after the Base64 step because Base64 text can contain +, / and =,
  // which have meanings of their own in a query.
  std::unique_ptr<NuvraXmlDocument> doc = getRootElementFromSyncUrl(request(
      "?api=signin&uid=" + Esc(username) + "&pwd=" + Esc(PLOV_String::base64Encode(password))));
  std::optional<std::string> token = doc ? nuvrabuild::Token(doc->root()) : std::nullopt;
  if (!token) return;
  {
    std::lock_guard<std::mutex> hold(userLock_);
    user_.username = username;
    user_.password = password;
    user_.token = std::move(*token);
    user_.loginDate = QXDateTime();
    // The previous token's end date must not vouch for the new one, so isLogin answers false until
    // the new date arrives.
    user_.expireDate.reset();
  }
  // Called with userLock_ released: tokenExprieDate takes the same non-recursive mutex through
  // user() and would deadlock, and a slow request would block every reader.
  std::optional<QXDateTime> expiry = tokenExprieDate();
  std::lock_guard<std::mutex> hold(userLock_);
  user_.expireDate = expiry;
}

// Asks the server each time and returns the date without storing it; userLogin does the storing.
std::optional<QXDateTime> NuvraSDKPlatform::tokenExprieDate() {
  const std::string token = user().token;
  if (token.empty()) return std::nullopt;
  std::unique_ptr<NuvraXmlDocument> doc =
      getRootElementFromSyncUrl(request("?api=checktoken&token=" + Esc(token)));
  if (!doc) return std::nullopt;
  const xmlNode* end = nuvraxml::FirstChild(doc->root(), "endTime");
  if (!end) return std::nullopt;
  return ParseEndTime(nuvraxml::Text(end));
}

// The separators and the length of 19 are checked first, which makes the fixed digit positions
// below safe to index.
std::optional<QXDateTime> NuvraSDKPlatform::ParseEndTime(const std::string& text) {
  // yyyy-MM-dd HH:mm:ss
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  int year, month, day, hour, minute, second;
  if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) ||
      !Digits(text, 11, 2, &hour) || !Digits(text, 14, 2, &minute) ||
      !Digits(text, 17, 2, &second)) {
    return std::nullopt;
  }
  // Only rough ranges: 31 passes for every month here, and the check after mktime catches days the
  // month does not have.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  struct tm tm {};
  // struct tm counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2 and 5.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  // mktime rolls impossible dates forward instead of failing: 2023-02-30 becomes 2 March, so the
  // changed day gives it away.
  if (t == static_cast<time_t>(-1) || tm.tm_mday != day) return std::nullopt;
  // mktime counts from 1970; subtracting kSince1970 moves the value to the origin QXDateTime uses.
  return QXDateTime(static_cast<double>(t) - QXDateTime::kSince1970);
}

bool NuvraSDKPlatform::isLogin() const {
  // One copy serves both the test and the comparison, so a logout in between cannot empty the
  // date. No end date counts as signed out, even with a token held.
  const NuvraSDKUser u = user();
  return u.expireDate && u.expireDate->AbsoluteTime() > QXDateTime().AbsoluteTime();
}

bool NuvraSDKPlatform::userLogout() {
  setUser(NuvraSDKUser());
  return true;
}

NuvraBookList NuvraSDKPlatform::fetchBookList(const std::string& url) {
  std::unique_ptr<NuvraXmlDocument> doc = getRootElementFromSyncUrl(url);
  // The null map means this client notes no download addresses.
  return doc ? nuvrabuild::BookList(doc->root(), nullptr) : NuvraBookList();
}

NuvraBookList NuvraSDKPlatform::getRemondList(int page) {
  return fetchBookList(request("?api=commendlist&page=" + Num(page) + "&pagesize=" + Num(kPageSize)));
}

NuvraBookList NuvraSDKPlatform::bookSearch(const std::string& key, int page, int searchType) {
  return fetchBookList(request("?api=metadatasearch&type=" + Num(searchType) + "&key=" + Esc(key) +
                               "&order=1&ordertype=0&page=" + Num(page) + "&pagesize=" +
                               Num(kPageSize)));
}

// The request is sent even when nobody is signed in, with an empty token.
NuvraGroupList NuvraSDKPlatform::getDigitresGroup() {
  std::unique_ptr<NuvraXmlDocument> doc =
      getRootElementFromSyncUrl(request("?api=getdigitresgroup&token=" + Esc(user().token)));
  return doc ? nuvrabuild::GroupList(doc->root()) : NuvraGroupList();
}

NuvraBookList NuvraSDKPlatform::getDigitresGroupList(int groupId, int page) {
  return fetchBookList(request("?api=metadatasearch&type=0&order=1&ordertype=0&page=" + Num(page) +
                               "&pagesize=" + Num(kPageSize) + "&digitresgroupid=" + Num(groupId)));
}

std::optional<NuvraDetail> NuvraSDKPlatform::bookDetail(const std::string& metaid) {
  std::unique_ptr<NuvraXmlDocument> doc =
      getRootElementFromSyncUrl(request("?api=bookdetail&metaid=" + Esc(metaid) + "&type=0"));
  return doc ? nuvrabuild::Detail(doc->root(), nullptr) : std::nullopt;
}

NuvraSDKUser NuvraSDKPlatform::user() const {
  std::lock_guard<std::mutex> hold(userLock_);
  return user_;
}

void NuvraSDKPlatform::setUser(const NuvraSDKUser& user) {
  std::lock_guard<std::mutex> hold(userLock_);
  user_ = user;
}
