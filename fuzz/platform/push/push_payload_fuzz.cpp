// A push notification's payload as JSON text (a launch option or a delivered notification):
// parsed into the flattened payload, which on failure must stay empty, and handed to the
// client as the payload of a launch from a notification.
#include <cstdint>
#include <string>

#include "platform/push/pushclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  qx::push::Payload payload;
  payload["stale"] = "x";
  if (!qx::push::ParsePayloadJson(json, &payload)) {
    if (!payload.empty()) __builtin_trap();
    return 0;
  }
  // The launch path reads the same text and must keep the same payload.
  qx::push::PushClient& client = qx::push::PushClient::Shared();
  client.Reset();
  client.SetupWithOptions({{qx::push::kLaunchRemoteNotificationKey, json}});
  if (client.received().size() != 1 || client.received()[0] != payload) __builtin_trap();
  client.Reset();
  return 0;
}
