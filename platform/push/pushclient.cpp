// The push client keeps everything a service would keep for this device in one folder under
// the data root: the device token (made once from random bytes) and the last tags and alias.
#include "platform/push/pushclient.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/utf8.h"
#include "platform/ui/application.h"

namespace qx::push {

// Parses notification payloads and keeps this device's push registration. Payloads from a launch
// or from HandleRemoteNotification collect in received_, while Deliver goes straight to the
// application and records nothing here. RegisterForTypes only hands the token to the application's
// delegate; token_ stays empty until RegisterDeviceToken is called, and until then SetTagsAndAlias
// normally answers kTagsAliasNotRegistered. File work runs on the calling thread, but the token
// and each answer are posted to the main run loop. The members have no lock.
const char kLaunchRemoteNotificationKey[] = "UIApplicationLaunchOptionsRemoteNotificationKey";

namespace {

// ---- A small JSON reader for payloads: enough for objects of strings, numbers and booleans.
struct JsonReader {
  // Held by reference, so the string must outlive the reader.
  const std::string& s;
  size_t i = 0;
  void Skip() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // Consumes the character only on a match, so callers can probe for an optional ',' or closing
  // bracket and carry on from the same place when it is absent.
  bool Expect(char c) {
    Skip();
    if (i < s.size() && s[i] == c) { ++i; return true; }
    return false;
  }
    // Reads exactly four hex digits, shifting the value left by four bits for each: "00e9" gives
    // 0xE9. The length test comes first because the loop indexes without checking.
    bool Hex4(unsigned* v) {
    if (i + 4 > s.size()) return false;
    *v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s[i++];
      *v <<= 4;
      if (c >= '0' && c <= '9') *v |= c - '0';
      else if (c >= 'a' && c <= 'f') *v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') *v |= c - 'A' + 10;
      else return false;
    }
    return true;
  }
  // Appends the decoded text to *out without clearing it, so callers pass an empty string. False
  // when the closing quote is missing, and for raw control characters, which JSON allows only as
  // escapes.
  bool String(std::string* out) {
    if (!Expect('"')) return false;
    while (i < s.size()) {
      char c = s[i++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') { out->push_back(c); continue; }
      if (i >= s.size()) return false;
      char e = s[i++];
      switch (e) {
        case '"': case '\\': case '/': out->push_back(e); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          unsigned cp;
          if (!Hex4(&cp)) return false;
          // A code point above 0xFFFF arrives as a high and a low surrogate escape. For D83D and
          // DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600. Either half alone fails the parse,
          // as it has no valid UTF-8 form.
          if (cp >= 0xD800 && cp < 0xDC00) {
            unsigned lo;
            if (i + 2 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return false;
            i += 2;
            if (!Hex4(&lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            return false;
          }
          AppendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Takes the longest run of letters, digits and "-+." and then judges it whole: "12ab" is refused
  // because strtod stops at the 'a'. The original spelling is kept, so "1.50" stays "1.50".
  bool Scalar(std::string* out) {
    Skip();
    size_t start = i;
    while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' ||
                            s[i] == '+' || s[i] == '.'))
      ++i;
    *out = s.substr(start, i - start);
    if (out->empty()) return false;
    if (*out == "true" || *out == "false" || *out == "null") return true;
    char* end = nullptr;
    strtod(out->c_str(), &end);
    return end && *end == '\0';
  }
  bool Array(int depth) {  // skipped
    if (!Expect('[')) return false;
    if (Expect(']')) return true;
    do {
      if (!Skipped(depth + 1)) return false;
    } while (Expect(','));
    return Expect(']');
  }
  // Runs an array element through the normal parser into a throwaway payload, so a malformed
  // element still fails the whole parse although its values are dropped.
  bool Skipped(int depth) {
    Payload ignored;
    return Value("", depth, &ignored);
  }
  bool Value(const std::string& key, int depth, Payload* out) {
    // Bounds the recursion, since Value, Object and Array call one another and deep input would
    // otherwise use up the stack.
    if (depth > 8) return false;
    Skip();
    if (i >= s.size()) return false;
    if (s[i] == '{') return Object(key, depth + 1, out);
    if (s[i] == '[') return Array(depth);
    std::string v;
    if (s[i] == '"') {
      if (!String(&v)) return false;
    } else if (!Scalar(&v)) {
      return false;
    }
    if (v == "null") return true;
    (*out)[key] = v;
    return true;
  }
  bool Object(const std::string& prefix, int depth, Payload* out) {
    if (!Expect('{')) return false;
    if (Expect('}')) return true;
    // A comma must be followed by another member: in {"a":1,} the next String call meets '}' and
    // fails.
    do {
      std::string k;
      if (!String(&k) || !Expect(':')) return false;
      if (!Value(prefix.empty() ? k : prefix + "." + k, depth, out)) return false;
    } while (Expect(','));
    return Expect('}');
  }
};

bool Plain(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// 32 random bytes as two hex digits each make 64 characters, the length RegisterForTypes demands
// of a stored token. The mask keeps each value within two digits, which with the terminator fill
// buf.
std::string MakeToken() {
  std::random_device rd;
  std::string hex;
  char buf[3];
  for (int k = 0; k < 32; ++k) {
    snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(rd() & 0xFF));
    hex += buf;
  }
  return hex;
}

}  // namespace

bool ParsePayloadJson(const std::string& json, Payload* out) {
  out->clear();
  JsonReader r{json};
  // Parsed into a local first, so a failure halfway leaves *out empty rather than partly filled.
  Payload p;
  if (!r.Object("", 1, &p)) return false;
  r.Skip();
  // Text after the closing brace makes the whole input invalid; only white space may follow.
  if (r.i != json.size()) return false;
  *out = std::move(p);
  return true;
}

PushClient& PushClient::Shared() {
  // Allocated once and never deleted, so it stays usable while other static objects are being
  // destroyed at exit.
  static PushClient* client = new PushClient();
  return *client;
}

std::string PushClient::StorePath() const { return qx::DataRoot() + "/push"; }

void PushClient::RegisterForTypes(unsigned typeMask, const std::vector<std::string>& categories) {
  (void)categories;  // no category actions on this platform
  // Bits outside the three known types are dropped.
  types_ = typeMask & (kTypeBadge | kTypeSound | kTypeAlert);
  ui::Application::shared().registerForRemoteNotifications();
  // The token is this device's for good: made once, kept beside the registration.
  std::string dir = StorePath();
  std::string token;
  // A missing token file or one of the wrong length, such as a truncated one, leads to a new
  // token.
  if (!qx::ReadWholeFile(dir + "/token", &token) || token.size() != 64) {
    token = MakeToken();
    qx::MakeDirs(dir);
    qx::WriteFileAtomically(dir + "/token", token);
  }
  qx::RunLoop::Main().Post([token] {
    // The delegate is looked up when the task runs, so the one set at that moment hears the token.
    ui::Application& app = ui::Application::shared();
    if (app.delegate()) app.delegate()->didRegisterForRemoteNotifications(app, token);
  });
}

void PushClient::SetupWithOptions(const std::map<std::string, std::string>& launchOptions) {
  auto it = launchOptions.find(kLaunchRemoteNotificationKey);
  if (it == launchOptions.end()) return;
  Payload p;
  if (ParsePayloadJson(it->second, &p)) received_.push_back(p);
}

// A refused token leaves the earlier one in place.
bool PushClient::RegisterDeviceToken(const std::string& token) {
  if (token.empty() || !Plain(token)) return false;
  token_ = token;
  return true;
}

void PushClient::HandleRemoteNotification(const Payload& payload) { received_.push_back(payload); }

// The first failing test decides the code: registration, then alias, then tags. Sizes are in
// bytes, so a three-byte UTF-8 character counts as three. An empty alias passes, an empty tag does
// not.
int PushClient::Check(const std::set<std::string>& tags, const std::string& alias) const {
  if (token_.empty()) return kTagsAliasNotRegistered;
  if (alias.size() > kMaxAliasBytes || !Plain(alias)) return kTagsAliasBadAlias;
  if (tags.size() > kMaxTags) return kTagsAliasBadTags;
  for (const std::string& t : tags)
    if (t.empty() || t.size() > kMaxTagBytes || !Plain(t) || t.find(',') != std::string::npos)
      return kTagsAliasBadTags;
  return kTagsAliasOk;
}

void PushClient::SetTagsAndAlias(const std::set<std::string>& tags, const std::string& alias,
                                 TagsAliasCallback callback) {
  ++requests_;
  // A code set by FailNextTagsAlias replaces the check for one request only; being non-zero, it
  // also skips the write, so the stored registration stays as it was.
  int result = failNext_ ? failNext_ : Check(tags, alias);
  failNext_ = 0;
  if (result == kTagsAliasOk) {
    // One line for the alias, one per tag; only plain values reach here.
    std::string text = alias + "\n";
    // Alias "bob" with tags a and b becomes "bob\na\nb\n". Plain refuses line breaks, which keeps
    // one value to a line for storedTagsAlias.
    for (const std::string& t : tags) text += t + "\n";
    qx::MakeDirs(StorePath());
    if (!qx::WriteFileAtomically(StorePath() + "/tagsalias", text)) result = kTagsAliasStoreFailed;
  }
  // The values are captured by copy because the caller's references may be gone by the time the
  // task runs.
  qx::RunLoop::Main().Post([callback, result, tags, alias] {
    if (callback) callback(result, tags, alias);
  });
}

// Reads back what SetTagsAndAlias wrote: the first line is the alias, possibly empty, and the rest
// are tags. Either pointer may be null when that part is not wanted.
bool PushClient::storedTagsAlias(std::set<std::string>* tags, std::string* alias) const {
  std::string text;
  if (!qx::ReadWholeFile(StorePath() + "/tagsalias", &text)) return false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) return false;
  if (alias) *alias = line;
  if (tags) {
    tags->clear();
    while (std::getline(in, line))
      if (!line.empty()) tags->insert(line);
  }
  return true;
}

void PushClient::Deliver(const Payload& payload) {
  ui::Application::shared().deliverRemoteNotification(payload);
}

// Clears memory only. The files stay, so the next RegisterForTypes offers the same stored token
// and storedTagsAlias still answers.
void PushClient::Reset() {
  types_ = 0;
  token_.clear();
  received_.clear();
  failNext_ = 0;
  requests_ = 0;
}

}  // namespace qx::push
