// Audio is opened lazily and only when SDL reports an output device, so headless runs and
// tests never touch the sound system; the record is kept either way.
#include "iphone/Classes/QXSystemSound.h"

#include <SDL2/SDL.h>

#include <map>

namespace QXSystemSound {
namespace {

// Turns WAV files into numbered sounds held in one static map and plays them through a single SDL
// device, logging each Play call before any audio work. An id works in Play from a successful
// Create until Dispose frees its samples. The open device and the one-time audio probe are shared
// by all sounds.
struct Loaded {
  std::string path;
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 length = 0;
};

std::map<SoundId, Loaded>& Sounds() {
  static std::map<SoundId, Loaded> sounds;
  return sounds;
}
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
SoundId g_next = 1;
SDL_AudioDeviceID g_device = 0;
bool g_tried = false;

bool AudioReady() {
  // The probe runs once; later calls ask SDL whether audio is up, so a failed start is not retried
  // here.
  if (g_tried) return SDL_WasInit(SDL_INIT_AUDIO) != 0;
  g_tried = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (SDL_GetNumAudioDevices(0) <= 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

}  // namespace

SoundId Create(const std::string& path) {
  if (path.empty()) return 0;
  Loaded l;
  l.path = path;
  if (!SDL_LoadWAV(path.c_str(), &l.spec, &l.data, &l.length)) return 0;
  // Skips the vibration id so no loaded sound can take it: after 4094 comes 4096.
  if (g_next == kVibrate) ++g_next;
  SoundId id = g_next++;
  Sounds()[id] = l;
  return id;
}

void Dispose(SoundId id) {
  auto it = Sounds().find(id);
  if (it == Sounds().end()) return;
  SDL_FreeWAV(it->second.data);
  Sounds().erase(it);
}

void Play(SoundId id) {
  if (id == kVibrate) {
    Calls().push_back("vibrate");
    return;
  }
  auto it = Sounds().find(id);
  if (it == Sounds().end()) {
    Calls().push_back("play:");
    return;
  }
  Calls().push_back("play:" + it->second.path);
  if (!AudioReady()) return;
  // The device is opened in one sound's format, so the old one is closed first, which cuts off a
  // sound still playing.
  if (g_device) SDL_CloseAudioDevice(g_device);
  g_device = SDL_OpenAudioDevice(nullptr, 0, &it->second.spec, nullptr, 0);
  if (!g_device) return;
  SDL_QueueAudio(g_device, it->second.data, it->second.length);
  // SDL opens a device paused, so queued samples stay silent until this call.
  SDL_PauseAudioDevice(g_device, 0);
}

const std::vector<std::string>& Record() { return Calls(); }
void ClearRecord() { Calls().clear(); }

}  // namespace QXSystemSound
