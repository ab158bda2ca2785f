// The player's input policy over names that come from outside (server replies, stored
// download paths): the first byte says whether the facade chose the name as a local file, the
// rest is the name. What passes must be what the policy promises, and nothing else.
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/dict.h>
}

#include "libs/player/playerinput.h"

using qx::player::InputKind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool local = data[0] & 1;
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  qx::player::InputPlan plan = qx::player::PlanInput(name, local);
  for (unsigned char c : plan.open_name)
    if (c < 0x20 || c == 0x7f) __builtin_trap();
  switch (plan.kind) {
    case InputKind::kRefused:
      if (!plan.open_name.empty()) __builtin_trap();
      break;
    case InputKind::kLocal:
      if (!local || name.empty() || name[0] != '/' || plan.open_name != "file:" + name) __builtin_trap();
      break;
    case InputKind::kRemote: {
      if (local || plan.open_name != name) __builtin_trap();
      std::string scheme = name.substr(0, name.find("://"));
      for (char& c : scheme) c = char(c | 0x20);
      if (scheme != "http" && scheme != "https") __builtin_trap();
      break;
    }
  }
  AVDictionary* opts = qx::player::InputOptions(plan);
  const AVDictionaryEntry* wl = av_dict_get(opts, "protocol_whitelist", nullptr, 0);
  if (plan.kind != InputKind::kRefused && !wl) __builtin_trap();
  if (plan.kind == InputKind::kLocal && std::string(wl->value) != "file") __builtin_trap();
  av_dict_free(&opts);
  return 0;
}
