// PushClient: the device's side of the push-notification service. No service is reachable on
// Linux, so registration makes a local device token, payloads are handed in (by the program or
// a test) and tags and alias are kept in a file under the data root, answered on the main loop.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qx::push {

/// A notification's payload, flattened: nested dictionaries join their keys with '.', so the
/// text of "alert" inside "aps" is "aps.alert".
using Payload = std::map<std::string, std::string>;

/// Notification types of RegisterForTypes.
enum NotificationType : unsigned {
  kTypeBadge = 1 << 0,
  kTypeSound = 1 << 1,
  kTypeAlert = 1 << 2,
};

/// The launch-options key holding the payload of a launch from a notification, as flattened
/// JSON text (see ParsePayloadJson).
extern const char kLaunchRemoteNotificationKey[];

/// Result codes of the tags-and-alias answer.
enum TagsAliasResult {
  kTagsAliasOk = 0,
  kTagsAliasNotRegistered = 6001,  // no device token yet
  kTagsAliasBadAlias = 6002,       // alias too long or with control characters
  kTagsAliasBadTags = 6003,        // too many tags, or a tag too long / with control characters
  kTagsAliasStoreFailed = 6004,    // the registration could not be saved
};

/// Parses a JSON object into a flattened payload: strings, numbers and booleans keep their
/// text, nested objects join keys with '.', arrays are skipped. Answers false (and leaves
/// *out empty) for anything that is not one well-formed object, or deeper than 8 levels.
bool ParsePayloadJson(const std::string& json, Payload* out);

class PushClient {
 public:
  using TagsAliasCallback =
      std::function<void(int result, const std::set<std::string>& tags, const std::string& alias)>;

  static PushClient& Shared();

  /// Main thread. Records the wanted types; the application registers for remote
  /// notifications and, on a later loop turn, its delegate hears the device token.
  void RegisterForTypes(unsigned typeMask, const std::vector<std::string>& categories = {});
  /// Main thread. Reads the launch options; the payload of a launch from a notification is
  /// recorded like a received one.
  void SetupWithOptions(const std::map<std::string, std::string>& launchOptions);
  /// The token the application was given; an empty token is refused.
  bool RegisterDeviceToken(const std::string& token);
  /// The client's own bookkeeping of a received notification.
  void HandleRemoteNotification(const Payload& payload);

  /// Keeps the tags and alias for this device. Exactly one answer follows, on a later turn of
  /// the main loop, with the values handed in.
  void SetTagsAndAlias(const std::set<std::string>& tags, const std::string& alias,
                       TagsAliasCallback callback);

  /// Delivers a payload to the application's delegate as the service would.
  void Deliver(const Payload& payload);

  // ---- Looking at the state (tests, logs).
  unsigned registeredTypes() const { return types_; }
  const std::string& deviceToken() const { return token_; }
  const std::vector<Payload>& received() const { return received_; }
  /// The stored registration: false when none has succeeded.
  bool storedTagsAlias(std::set<std::string>* tags, std::string* alias) const;
  /// The next answer carries this code instead of the normal one (a failing service).
  void FailNextTagsAlias(int code) { failNext_ = code; }
  int tagsAliasRequests() const { return requests_; }
  /// Back to a fresh state (tests, between cases).
  void Reset();

  static constexpr size_t kMaxAliasBytes = 40;
  static constexpr size_t kMaxTagBytes = 40;
  static constexpr size_t kMaxTags = 100;

 private:
  PushClient() = default;
  std::string StorePath() const;
  int Check(const std::set<std::string>& tags, const std::string& alias) const;

  unsigned types_ = 0;
  std::string token_;
  std::vector<Payload> received_;
  int failNext_ = 0;
  int requests_ = 0;
};

}  // namespace qx::push
