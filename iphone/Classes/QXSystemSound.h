// QXSystemSound: short interface sounds and the vibration, as the phone's system sounds were
// used. Sounds play through SDL2 when an audio output exists; every call is also recorded so
// tests can see what would have been heard. Main thread only.
#pragma once
#include <string>
#include <vector>

namespace QXSystemSound {

using SoundId = unsigned;
constexpr SoundId kVibrate = 4095;  // the phone's id for "vibrate"

/// Loads a WAV file; 0 when it is missing or unreadable (playing 0 records and does nothing).
SoundId Create(const std::string& path);
void Dispose(SoundId id);
/// Plays a loaded sound, or vibrates for kVibrate (a recorded no-op on a desktop).
void Play(SoundId id);

/// What was played since the last ClearRecord: "play:<path>" or "vibrate".
const std::vector<std::string>& Record();
void ClearRecord();

}  // namespace QXSystemSound
