// The player state record and the pieces the loop, the demux thread and the output share.
// Only the files of the player loop include this.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/player/avplayer.h"
#include "platform/foundation/runloop.h"

class QXPlayerUtility;

namespace qx::player {

/// Packets for one decoder. A flush marker (serial bump) goes in after each seek so the
/// decoder drops what it holds.
class PacketQueue {
 public:
  PacketQueue();
  ~PacketQueue();
  /// Takes a reference to pkt; false when aborted or out of memory.
  bool Put(const AVPacket* pkt);
  /// serial comes back from Get with the marker: it tells which seek put it.
  bool PutFlush(int serial = 0);
  bool PutEmpty(int stream_index);  // the end-of-input packet that drains a decoder
  /// 1 with a packet (flush markers come back with *flush set), 0 when empty and not
  /// blocking, -1 when aborted.
  int Get(AVPacket* pkt, bool* flush, bool block, int* serial = nullptr);
  void Flush();
  void Abort();
  void Start();
  bool Aborted();
  int Count();
  int Bytes();

 private:
  struct Node {
    AVPacket* pkt;  // null for the flush marker
    int serial;     // the marker's
  };
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Node> nodes_;
  int bytes_ = 0;
  bool abort_ = true;
};

/// One decoded picture waiting for its display time, converted to RGB565.
struct Picture {
  double pts = 0;         // seconds
  int64_t pos = -1;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows packed, width * 2 bytes each
};

constexpr int kPictureQueueSize = 4;
constexpr int kSubpictureQueueSize = 4;
constexpr int kMaxConnectionRetries = 3;

struct PlayerRecord {
  std::shared_ptr<PlayerLink> link;
  std::string name;  // whole address or path
  bool local = false;

  std::thread demux_thread, video_thread, refresh_thread, subtitle_thread;

  std::atomic<bool> abort{false};
  std::atomic<bool> paused{false};
  bool last_paused = false;  // demux thread only
  int read_pause_result = 0;

  // Seek request: written by the loop and the demux thread under `state_mu`.
  bool seek_req = false;
  int64_t seek_target = 0;  // microseconds
  int64_t seek_rel = 0;

  AVFormatContext* ic = nullptr;   // demux thread
  AVIOContext* transport = nullptr;  // the opened file or transfer
  AVIOContext* pb = nullptr;         // what the demuxer reads: the transport, watched
  std::atomic<int> io_error{0};      // the transport's last failure, cleared by a good read
  std::atomic<bool> input_open{false};
  int64_t duration_us = 0;         // under state_mu once open
  int64_t start_time_us = 0;

  // Audio.
  int audio_stream = -1;
  AVStream* audio_st = nullptr;
  AVCodecContext* audio_dec = nullptr;
  PacketQueue audioq;
  SDL_AudioDeviceID audio_dev = 0;
  std::atomic<double> audio_clock{0};  // seconds, just after the last decoded data
  int audio_hw_buf_size = 0;
  uint8_t silence[1024] = {};
  const uint8_t* audio_buf = nullptr;
  std::vector<uint8_t> resample_buf;
  unsigned audio_buf_size = 0, audio_buf_index = 0;
  std::atomic<int> audio_unread{0};  // bytes of the output buffer not yet handed to SDL
  AVPacket* audio_pkt = nullptr;
  bool audio_pkt_pending = false;  // audio_pkt still to be sent to the decoder
  bool audio_draining = false;
  AVFrame* audio_frame = nullptr;
  SwrContext* swr = nullptr;
  AVSampleFormat swr_in_fmt = AV_SAMPLE_FMT_NONE;
  AVChannelLayout swr_in_layout{};
  int swr_in_rate = 0;
  AVChannelLayout out_layout{};
  int out_rate = 0;
  int out_channels = 0;
  std::atomic<bool> audio_seek_done_pending{false};  // the next audio after the seek's marker ends it
  // The serial of the latest seek's flush marker, and of the last marker the decoder took:
  // audio decoded while they differ was queued before the seek.
  std::atomic<int> audio_seek_serial{0};
  int audio_flush_serial = 0;  // audio decoding only
  int audio_display = 0;  // 2 without a usable video stream: slower refresh

  // Subtitles: decoded and kept only until their time has passed.
  int subtitle_stream = -1;
  AVStream* subtitle_st = nullptr;
  AVCodecContext* subtitle_dec = nullptr;
  PacketQueue subtitleq;
  struct SubEntry {
    double pts = 0;
    AVSubtitle sub{};
  };
  std::deque<SubEntry> subpq;  // under subpq_mu
  std::mutex subpq_mu;
  std::condition_variable subpq_cv;

  // Video timing (seconds): frame_timer, frame_last_pts and frame_last_delay under pictq_mu.
  double frame_timer = 0;
  double frame_last_pts = AV_NOPTS_VALUE;
  double frame_last_delay = 0;
  std::atomic<double> video_clock{0};  // written by the video thread
  std::atomic<double> video_current_pts{0};
  std::atomic<double> video_current_pts_drift{0};
  std::atomic<bool> picture_shown{false};
  int64_t video_current_pos = -1;

  int video_stream = -1;
  int last_width = 0, last_height = 0;  // video thread: the decoded size, for the log
  AVStream* video_st = nullptr;
  AVCodecContext* video_dec = nullptr;
  PacketQueue videoq;

  // Picture queue: the video thread writes at windex, the loop thread reads at rindex.
  Picture pictq[kPictureQueueSize];
  int pictq_size = 0, pictq_rindex = 0, pictq_windex = 0;
  std::mutex pictq_mu;
  std::condition_variable pictq_cv;

  std::atomic<float> skip_frames{1.0f};
  float skip_frames_index = 0;  // video thread
  std::atomic<bool> refresh_pending{false};
  std::atomic<bool> eof{false};
  std::atomic<bool> video_drained{false};  // the decoder gave its last frame after the end
  std::atomic<bool> audio_drained{false};
  int last_reported = -1;  // under state_mu: the observer never hears the same state twice
  int retries = 0;  // consecutive lost-connection retries
  std::atomic<bool> error_reported{false};

  // State as the facade sees it.
  std::mutex state_mu;
  int player_state = kStateClosed;
  int pending = 0;

  // Work the main run loop's virtual time must wait for.
  std::unique_ptr<qx::ExternalWork> open_work;
  std::unique_ptr<qx::ExternalWork> seek_work;
};

// Shared between the loop's files.
double WallSeconds();
/// Under rec->state_mu: sets the state and reports it to the owner.
void SetStateLocked(PlayerRecord* rec, int state);
/// Reports an error once to the owner (any thread).
void ReportError(PlayerRecord* rec, int code);
/// The seek ends (3 or 6), dropping the work the main loop waited for. Takes state_mu.
void FinishSeek(PlayerRecord* rec);
void StreamTogglePause(PlayerRecord* rec);  // loop thread
int StreamComponentOpen(PlayerRecord* rec, int stream_index);
void StreamComponentClose(PlayerRecord* rec, int stream_index);
void DecodeThread(PlayerRecord* rec);
/// Asks the loop for a refresh every `period` until the record aborts.
void RefreshThread(PlayerRecord* rec, std::chrono::microseconds period);
void VideoRefresh(PlayerRecord* rec);  // loop thread
double GetAudioClock(PlayerRecord* rec);
double GetMasterClock(PlayerRecord* rec);
void PlayerLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// The demuxer chosen after probing (null: the probed one).
const AVInputFormat* ChooseDemuxer(const AVInputFormat* probed, AVIOContext* pb);

}  // namespace qx::player
