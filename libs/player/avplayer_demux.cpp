// The demux thread of a player record: opens the input under the input policy, picks and
// opens the streams, then feeds the packet queues, carrying out seeks, the end of input and
// the retries of a lost connection; plus the packet queues themselves.
//
// A lost connection (the peer closed or reset before the announced end) is retried by seeking
// to the current position, which reopens the transfer at that offset; after
// kMaxConnectionRetries failures in a row, with a growing pause between them, the reading ends
// and the owner hears kPlayerErrorConnection once.
#include <chrono>

#include "libs/player/avplayer_internal.h"
#include "libs/player/playerinput.h"
#include "libs/player/threemv.h"
#include "libs/tools/qxlogger.h"

namespace qx::player {

// ---- Packet queue --------------------------------------------------------------------------

PacketQueue::PacketQueue() = default;
PacketQueue::~PacketQueue() { Flush(); }

bool PacketQueue::Put(const AVPacket* pkt) {
  AVPacket* copy = av_packet_alloc();
  if (!copy) return false;
  if (av_packet_ref(copy, pkt) < 0) {
    av_packet_free(&copy);
    return false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (abort_) {
    av_packet_free(&copy);
    return false;
  }
  nodes_.push_back(Node{copy, 0});
  bytes_ += copy->size + int(sizeof(Node));
  cv_.notify_one();
  return true;
}

bool PacketQueue::PutFlush(int serial) {
  std::lock_guard<std::mutex> lock(mu_);
  if (abort_) return false;
  nodes_.push_back(Node{nullptr, serial});
  bytes_ += int(sizeof(Node));
  cv_.notify_one();
  return true;
}

bool PacketQueue::PutEmpty(int stream_index) {
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return false;
  pkt->stream_index = stream_index;
  bool ok = Put(pkt);
  av_packet_free(&pkt);
  return ok;
}

int PacketQueue::Get(AVPacket* pkt, bool* flush, bool block, int* serial) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (abort_) return -1;
    if (!nodes_.empty()) break;
    if (!block) return 0;
    cv_.wait(lock);
  }
  Node node = nodes_.front();
  nodes_.pop_front();
  *flush = node.pkt == nullptr;
  if (serial && *flush) *serial = node.serial;
  bytes_ -= (node.pkt ? node.pkt->size : 0) + int(sizeof(Node));
  if (node.pkt) {
    av_packet_move_ref(pkt, node.pkt);
    av_packet_free(&node.pkt);
  }
  return 1;
}

void PacketQueue::Flush() {
  std::lock_guard<std::mutex> lock(mu_);
  for (Node& n : nodes_) av_packet_free(&n.pkt);
  nodes_.clear();
  bytes_ = 0;
}

void PacketQueue::Abort() {
  std::lock_guard<std::mutex> lock(mu_);
  abort_ = true;
  cv_.notify_all();
}

void PacketQueue::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  abort_ = false;
  nodes_.push_back(Node{nullptr, 0});
  bytes_ += int(sizeof(Node));
}

bool PacketQueue::Aborted() {
  std::lock_guard<std::mutex> lock(mu_);
  return abort_;
}

int PacketQueue::Count() {
  std::lock_guard<std::mutex> lock(mu_);
  return int(nodes_.size());
}

int PacketQueue::Bytes() {
  std::lock_guard<std::mutex> lock(mu_);
  return bytes_;
}

// ---- Demux thread --------------------------------------------------------------------------

namespace {

constexpr int kMaxQueueBytes = 15 * 1024 * 1024;
constexpr int kMinAudioQueueBytes = 320 * 1024;
constexpr int kMinFrames = 5;

int InterruptCb(void* opaque) {
  return static_cast<PlayerRecord*>(opaque)->abort ? 1 : 0;
}

// Sleeps in short steps so a close is never held up; false when aborted meanwhile.
bool SleepUnlessAborted(PlayerRecord* rec, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (rec->abort) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !rec->abort;
}


// The transport under the demuxer, watched: a failed read or reopen (a transfer cut before
// the bytes it announced, a reset, a refused reconnection) is remembered until a read succeeds,
// so that the demuxer's "end of file" can be told from a lost connection.
constexpr int kWatchBufferSize = 32768;

int WatchedRead(void* opaque, uint8_t* buf, int size) {
  auto* rec = static_cast<PlayerRecord*>(opaque);
  int n = avio_read_partial(rec->transport, buf, size);
  if (n > 0) {
    rec->io_error = 0;
    return n;
  }
  if (n < 0 && n != AVERROR_EOF) rec->io_error = n;
  return n == 0 ? AVERROR_EOF : n;
}

int64_t WatchedSeek(void* opaque, int64_t offset, int whence) {
  auto* rec = static_cast<PlayerRecord*>(opaque);
  if (whence & AVSEEK_SIZE) return avio_size(rec->transport);
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_END) {
    int64_t size = avio_size(rec->transport);
    if (size < 0) return size;
    offset += size;
    whence = SEEK_SET;
  }
  int64_t r = avio_seek(rec->transport, offset, whence);
  if (r < 0) rec->io_error = int(r);
  return r;
}

int WatchTransport(PlayerRecord* rec) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kWatchBufferSize));
  if (!buffer) return AVERROR(ENOMEM);
  rec->pb = avio_alloc_context(buffer, kWatchBufferSize, 0, rec, WatchedRead, nullptr, WatchedSeek);
  if (!rec->pb) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  rec->pb->seekable = rec->transport->seekable;
  return 0;
}

void CloseTransport(PlayerRecord* rec) {
  if (rec->pb) av_freep(&rec->pb->buffer);
  avio_context_free(&rec->pb);
  avio_closep(&rec->transport);
}

// A remote transfer broke rather than ended: a read failed (a cut before the announced end
// gives EIO, a reset ECONNRESET, a dead socket ENOTCONN) or a reopen at an offset failed, and
// nothing was read since.
bool LostConnection(PlayerRecord* rec) {
  return !rec->local && rec->transport && rec->io_error != 0;
}

// Opens rec->ic; 0 on success, else the failure was logged and reported.
int OpenInput(PlayerRecord* rec) {
  InputPlan plan = PlanInput(rec->name, rec->local);
  if (plan.kind == InputKind::kRefused) {
    PlayerLog(LOG_LVL_E, "refused input %s", rec->name.c_str());
    ReportError(rec, kPlayerErrorRefused);
    return -1;
  }
  PlayerLog(LOG_LVL_I, "avformat_open_input %s .", rec->name.c_str());
  AVIOInterruptCB cb{InterruptCb, rec};
  AVDictionary* opts = InputOptions(plan);
  int ret = avio_open2(&rec->transport, plan.open_name.c_str(), AVIO_FLAG_READ, &cb, &opts);
  av_dict_free(&opts);
  if (ret >= 0) ret = WatchTransport(rec);
  const AVInputFormat* fmt = nullptr;
  if (ret >= 0 && ThreemvProbeInput(rec->pb))
    fmt = ThreemvDemuxer();  // our own container: the library's registry cannot hold it
  else if (ret >= 0)
    ret = av_probe_input_buffer2(rec->pb, &fmt, plan.open_name.c_str(), nullptr, 0, 0);
  if (ret >= 0) {
    fmt = ChooseDemuxer(fmt, rec->pb);
    AVFormatContext* ic = avformat_alloc_context();
    if (!ic) {
      ret = AVERROR(ENOMEM);
    } else {
      ic->pb = rec->pb;
      ic->interrupt_callback = cb;
      AVDictionary* fopts = InputOptions(plan);
      ret = avformat_open_input(&ic, plan.open_name.c_str(), fmt, &fopts);
      av_dict_free(&fopts);
      if (ret >= 0) rec->ic = ic;
    }
  }
  if (ret < 0) {
    char err[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(ret, err, sizeof err);
    PlayerLog(LOG_LVL_E, "avformat_open_input %s failed errorno %d (%s).", rec->name.c_str(), ret, err);
    ReportError(rec, kPlayerErrorOpen);
    return -1;
  }
  if (avformat_find_stream_info(rec->ic, nullptr) < 0) {
    PlayerLog(LOG_LVL_E, "%s: could not find codec parameters", rec->name.c_str());
    ReportError(rec, kPlayerErrorOpen);
    return -1;
  }
  if (rec->ic->pb) rec->ic->pb->eof_reached = 0;
  return 0;
}

int OpenStreams(PlayerRecord* rec) {
  AVFormatContext* ic = rec->ic;
  for (unsigned i = 0; i < ic->nb_streams; i++) ic->streams[i]->discard = AVDISCARD_ALL;
  int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  int subtitle = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, audio >= 0 ? audio : video,
                                     nullptr, 0);
  if (audio >= 0) StreamComponentOpen(rec, audio);
  int video_ret = -1;
  if (video >= 0) video_ret = StreamComponentOpen(rec, video);
  if (video_ret < 0) rec->audio_display = 2;
  // Decided here: the streams close on this thread while the refresh thread may still be
  // starting.
  const bool slow = rec->audio_stream >= 0 && rec->audio_display;
  rec->refresh_thread =
      std::thread(RefreshThread, rec, std::chrono::microseconds(slow ? 20000 : 5000));
  if (subtitle >= 0) StreamComponentOpen(rec, subtitle);
  if (rec->video_stream < 0 && rec->audio_stream < 0) {
    PlayerLog(LOG_LVL_E, "%s: could not open codecs", rec->name.c_str());
    ReportError(rec, kPlayerErrorOpen);
    return -1;
  }
  return 0;
}

// Carries out a pending seek (demux thread).
void DoSeek(PlayerRecord* rec) {
  int64_t target, rel;
  {
    std::lock_guard<std::mutex> lock(rec->state_mu);
    if (!rec->seek_req) return;
    target = rec->seek_target;
    rel = rec->seek_rel;
  }
  int64_t min = rel > 0 ? target - rel + 2 : INT64_MIN;
  int ret = avformat_seek_file(rec->ic, -1, min, target, target, 0);
  bool finish_now = false;
  if (ret < 0) {
    PlayerLog(LOG_LVL_W, "error while seeking %lld ret %d", static_cast<long long>(target), ret);
  } else {
    if (rec->audio_stream >= 0) rec->audioq.Flush();
    if (rec->subtitle_stream >= 0) rec->subtitleq.Flush();
    if (rec->video_stream >= 0) rec->videoq.Flush();
    {
      // The video thread moves a demuxed seek on when it meets the flush marker, which it may
      // do as soon as the marker is queued: the state has to be there first, or the seek waits
      // for a move that has already been missed.
      std::lock_guard<std::mutex> lock(rec->state_mu);
      if (rec->player_state == kStateSeeking) rec->player_state = kStateSeekDemuxed;
    }
    if (rec->audio_stream >= 0) rec->audioq.PutFlush(++rec->audio_seek_serial);
    if (rec->subtitle_stream >= 0) rec->subtitleq.PutFlush();
    if (rec->video_stream >= 0) rec->videoq.PutFlush();
    {
      // Until a picture arrives the position is the target (a paused rewind shows 0).
      std::lock_guard<std::mutex> lock(rec->pictq_mu);
      rec->video_current_pts = target / 1e6;
      rec->video_current_pts_drift = target / 1e6 - WallSeconds();
    }
    if (rec->video_stream < 0) {
      // Without video the position is the audio clock: it starts from the target, and the
      // first audio after the flush marker completes the seek (at once while paused, when no
      // audio is decoded).
      rec->audio_clock = target / 1e6;
      rec->audio_seek_done_pending = true;
      finish_now = rec->paused || rec->audio_stream < 0;
    }
  }
  {
    std::lock_guard<std::mutex> lock(rec->state_mu);
    if (ret < 0 && rec->player_state == kStateSeeking)
      SetStateLocked(rec, rec->paused ? kStatePaused : kStatePlaying);
    rec->seek_req = false;
  }
  rec->eof = false;
  rec->video_drained = false;
  rec->audio_drained = false;
  if (finish_now) {
    rec->audio_seek_done_pending = false;
    FinishSeek(rec);
  }
}

void SetPaused(PlayerRecord* rec) {
  if (!rec->paused) StreamTogglePause(rec);
}

// One lost connection: false when the retries are used up (reading ends).
bool RetryConnection(PlayerRecord* rec) {
  if (++rec->retries > kMaxConnectionRetries) {
    PlayerLog(LOG_LVL_E, "connection lost, %d retries failed", kMaxConnectionRetries);
    ReportError(rec, kPlayerErrorConnection);
    return false;
  }
  int pos = av_getposition();
  PlayerLog(LOG_LVL_W, "connect disconnected pos %d", pos);
  rec->ic->pb->eof_reached = 0;
  rec->ic->pb->error = 0;
  rec->transport->eof_reached = 0;
  rec->transport->error = 0;
  rec->io_error = 0;
  rec->eof = false;
  if (rec->retries >= 2) SetPaused(rec);  // a second failure in a row waits for the user
  if (!SleepUnlessAborted(rec, 250 << (rec->retries - 1))) return true;
  double clock = rec->audio_stream >= 0 ? GetAudioClock(rec) : rec->video_current_pts.load();
  std::lock_guard<std::mutex> lock(rec->state_mu);
  if (!rec->seek_req) {
    rec->seek_target = int64_t(clock * 1e6);
    rec->seek_rel = 0;
    rec->seek_req = true;
  }
  return true;
}

bool QueuesSatisfied(PlayerRecord* rec) {
  int total = rec->audioq.Bytes() + rec->videoq.Bytes() + rec->subtitleq.Bytes();
  if (total > kMaxQueueBytes) return true;
  return (rec->audio_stream < 0 || rec->audioq.Bytes() > kMinAudioQueueBytes) &&
         (rec->video_stream < 0 || rec->videoq.Count() > kMinFrames) &&
         (rec->subtitle_stream < 0 || rec->subtitleq.Count() > kMinFrames);
}

bool OutputDrained(PlayerRecord* rec) {
  if (rec->audioq.Count() || rec->videoq.Count() || rec->subtitleq.Count()) return false;
  if ((rec->video_stream >= 0 && !rec->video_drained) || (rec->audio_stream >= 0 && !rec->audio_drained))
    return false;
  std::lock_guard<std::mutex> lock(rec->pictq_mu);
  return rec->pictq_size == 0;
}

// The reading loop; 0 when it ended by a close, -1 when an error ended it first.
int ReadLoop(PlayerRecord* rec) {
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return -1;
  bool eof_sent = false;
  int result = 0;
  while (!rec->abort) {
    bool p = rec->paused;
    if (p != rec->last_paused) {
      rec->last_paused = p;
      rec->read_pause_result = p ? av_read_pause(rec->ic) : av_read_play(rec->ic);
      std::lock_guard<std::mutex> lock(rec->state_mu);
      if (rec->player_state != kStateEnded) SetStateLocked(rec, p ? kStatePaused : kStatePlaying);
    }
    bool seeking;
    {
      std::lock_guard<std::mutex> lock(rec->state_mu);
      seeking = rec->seek_req;
    }
    if (seeking) {
      DoSeek(rec);
      eof_sent = false;
    }
    if (QueuesSatisfied(rec)) {
      SleepUnlessAborted(rec, 10);
      continue;
    }
    if (rec->eof) {
      if (!eof_sent) {
        if (rec->video_stream >= 0) rec->videoq.PutEmpty(rec->video_stream);
        if (rec->audio_stream >= 0) rec->audioq.PutEmpty(rec->audio_stream);
        eof_sent = true;
      }
      SleepUnlessAborted(rec, 10);
      if (OutputDrained(rec) && !rec->paused) {
        PlayerLog(LOG_LVL_I, "play end");
        SetPaused(rec);
        std::lock_guard<std::mutex> lock(rec->state_mu);
        if (!rec->seek_req) {
          rec->seek_req = true;
          rec->seek_target = rec->start_time_us;
          rec->seek_rel = 0;
        }
        SetStateLocked(rec, kStateEnded);
      }
      continue;
    }
    int ret = av_read_frame(rec->ic, pkt);
    if (ret < 0) {
      if (LostConnection(rec)) {
        if (!RetryConnection(rec)) {
          result = -1;
          break;
        }
        continue;
      }
      if (ret == AVERROR_EOF || avio_feof(rec->ic->pb)) {
        PlayerLog(LOG_LVL_I, "av_read_frame eof error %d", ret);
        rec->eof = true;
        continue;
      }
      if (rec->ic->pb && rec->ic->pb->error) {
        PlayerLog(LOG_LVL_E, "io error %d", rec->ic->pb->error);
        ReportError(rec, kPlayerErrorRead);
        result = -1;
        break;
      }
      SleepUnlessAborted(rec, 100);
      continue;
    }
    rec->retries = 0;
    if (pkt->stream_index == rec->audio_stream)
      rec->audioq.Put(pkt);
    else if (pkt->stream_index == rec->video_stream)
      rec->videoq.Put(pkt);
    else if (pkt->stream_index == rec->subtitle_stream)
      rec->subtitleq.Put(pkt);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  return result;
}

}  // namespace

void DecodeThread(PlayerRecord* rec) {
  int result = OpenInput(rec);
  if (result == 0) {
    {
      std::lock_guard<std::mutex> lock(rec->state_mu);
      rec->duration_us = rec->ic->duration != AV_NOPTS_VALUE ? rec->ic->duration : 0;
      rec->start_time_us = rec->ic->start_time != AV_NOPTS_VALUE ? rec->ic->start_time : 0;
    }
    result = OpenStreams(rec);
  }
  if (result == 0) {
    {
      std::lock_guard<std::mutex> lock(rec->state_mu);
      rec->input_open = true;
      SetStateLocked(rec, kStatePlaying);
    }
    ReadLoop(rec);
    PlayerLog(LOG_LVL_I, "Decode finish");
    while (SleepUnlessAborted(rec, 100)) {
    }
  }
  PlayerLog(LOG_LVL_I, "Decode end %d", result);
  {
    std::lock_guard<std::mutex> lock(rec->state_mu);
    rec->input_open = false;  // the C-style interface stops reading the streams
    SetStateLocked(rec, result == 0 ? kStateEnded : kStateClosed);
  }
  if (rec->audio_stream >= 0) StreamComponentClose(rec, rec->audio_stream);
  if (rec->video_stream >= 0) StreamComponentClose(rec, rec->video_stream);
  if (rec->subtitle_stream >= 0) StreamComponentClose(rec, rec->subtitle_stream);
  avformat_close_input(&rec->ic);
  CloseTransport(rec);
  SDL_TLSCleanup();
}

void RefreshThread(PlayerRecord* rec, std::chrono::microseconds period) {
  while (!rec->abort) {
    if (!rec->refresh_pending.exchange(true)) {
      SDL_Event event{};
      event.type = kEventRefresh;
      event.user.data1 = rec;
      if (!PlayerPushEvent(event)) rec->refresh_pending = false;
    }
    std::this_thread::sleep_for(period);
  }
  SDL_TLSCleanup();
}

}  // namespace qx::player
