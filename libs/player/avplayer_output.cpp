// Decoding and output of a player record: the decoders of its streams, the video thread with
// its filter graph to RGB565 and the four-picture queue shown at refresh time, SDL's audio
// callback with resampling (the audio clock is the master), and the subtitle thread.
//
// Timing, decided when a picture is due to be shown (refresh, loop thread): a picture waits
// the previous one's duration after it, shortened to 0 when video lags the audio clock by
// more than a frame and doubled when it leads. Pictures already late by their own duration
// are dropped; the decoder side drops frames in proportion to the skipping factor, which
// lateness raises and a full queue lowers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include "libs/player/avplayer_internal.h"
#include "libs/player/qxplayerutility.h"
#include "libs/player/videoconvert.h"
#include "libs/tools/qxlogger.h"

namespace qx::player {
namespace {

constexpr int kAudioSamples = 1024;
constexpr double kNoSyncThreshold = 10.0;
constexpr double kSyncThresholdMin = 0.01;
constexpr float kMaxSkipFactor = 10.0f;
constexpr double kSyncMaxLag = 0.1;  // beyond this behind its time the timer restarts from now

// ---- Video ---------------------------------------------------------------------------------

// The clock of the picture on screen (seconds).
double VideoClock(PlayerRecord* rec) {
  return rec->paused ? rec->video_current_pts.load()
                     : rec->video_current_pts_drift.load() + WallSeconds();
}

// Under pictq_mu: how long the picture after the one on screen waits, given the nominal
// duration between them (audio is the master clock). Behind the audio it waits less (nothing
// when a frame or more behind); ahead it waits longer by its lead, at most twice as long, so
// video closes in on the audio without a jump; more than 10 s apart, the nominal duration.
double SyncDelay(PlayerRecord* rec, double delay) {
  if (rec->audio_stream < 0) return delay;
  double diff = VideoClock(rec) - GetMasterClock(rec);
  if (std::fabs(diff) >= kNoSyncThreshold || std::fabs(diff) < kSyncThresholdMin) return delay;
  if (diff < 0) return std::max(0.0, delay + diff);
  return delay + std::min(diff, delay);
}

// False when the queue was aborted.
bool QueuePicture(PlayerRecord* rec, const AVFrame* frame, double pts, int64_t pos) {
  std::unique_lock<std::mutex> lock(rec->pictq_mu);
  if (rec->pictq_size >= kPictureQueueSize && !rec->refresh_pending)
    rec->skip_frames = std::max(0.95f, rec->skip_frames * 0.95f);
  rec->pictq_cv.wait(lock, [&] { return rec->pictq_size < kPictureQueueSize || rec->videoq.Aborted(); });
  if (rec->videoq.Aborted()) return false;
  lock.unlock();
  // The entry at the write index is outside the queue: the loop thread never reads it now.
  Picture& vp = rec->pictq[rec->pictq_windex];
  vp.width = frame->width;
  vp.height = frame->height;
  size_t row = size_t(frame->width) * 2;
  vp.pixels.resize(row * frame->height);
  for (int y = 0; y < frame->height; y++)
    memcpy(vp.pixels.data() + row * y, frame->data[0] + size_t(frame->linesize[0]) * y, row);
  vp.pts = pts;
  vp.pos = pos;
  rec->pictq_windex = (rec->pictq_windex + 1) % kPictureQueueSize;
  lock.lock();
  rec->pictq_size++;
  rec->pictq_cv.notify_all();
  return true;
}

// After a seek: drop what the decoder holds and start timing afresh.
void FlushVideo(PlayerRecord* rec) {
  avcodec_flush_buffers(rec->video_dec);
  {
    std::unique_lock<std::mutex> lock(rec->pictq_mu);
    rec->pictq_cv.wait(lock, [&] { return rec->pictq_size == 0 || rec->videoq.Aborted(); });
    rec->video_current_pos = -1;
    rec->frame_last_pts = AV_NOPTS_VALUE;
    rec->frame_last_delay = 0;
    rec->frame_timer = WallSeconds();
  }
  rec->skip_frames = 1.0f;
  rec->skip_frames_index = 0;
  std::lock_guard<std::mutex> lock(rec->state_mu);
  if (rec->player_state == kStateSeekDemuxed) rec->player_state = kStateSeekFlushed;
}

// One decoded frame through the graph into the picture queue; false ends the thread.
bool OutputVideoFrame(PlayerRecord* rec, VideoConverter* converter, AVFrame* frame, double frame_duration) {
  rec->skip_frames_index += 1;
  if (rec->skip_frames_index < rec->skip_frames) {
    av_frame_unref(frame);
    return true;
  }
  rec->skip_frames_index -= std::max(rec->skip_frames.load(), 1.0f);
  frame->pts = frame->best_effort_timestamp;
  if (rec->video_st->sample_aspect_ratio.num)
    frame->sample_aspect_ratio = rec->video_st->sample_aspect_ratio;
  int64_t pos = frame->pkt_pos;
  if (frame->width != rec->last_width || frame->height != rec->last_height) {
    if (rec->last_width)
      PlayerLog(LOG_LVL_I, "Changing size %dx%d -> %dx%d", rec->last_width, rec->last_height, frame->width,
                frame->height);
    rec->last_width = frame->width;
    rec->last_height = frame->height;
  }
  bool queued = true;
  AVRational tb = converter->OutputTimeBase();
  int ret = converter->Convert(frame, [&](AVFrame* out) {
    tb = converter->OutputTimeBase();
    double pts = out->pts == AV_NOPTS_VALUE ? 0 : out->pts * av_q2d(tb);
    if (pts != 0)
      rec->video_clock = pts;
    else
      pts = rec->video_clock;
    rec->video_clock = rec->video_clock + frame_duration * (1 + 0.5 * out->repeat_pict);
    queued = QueuePicture(rec, out, pts, pos);
    return queued;
  });
  if (ret < 0) PlayerLog(LOG_LVL_E, "video filter graph cannot be built or fed");
  return ret >= 0 && queued;
}

void VideoThread(PlayerRecord* rec) {
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  VideoConverter converter(rec->video_st->time_base);
  AVRational rate = av_guess_frame_rate(rec->ic, rec->video_st, nullptr);
  double frame_duration = rate.num && rate.den ? av_q2d(AVRational{rate.den, rate.num}) : 0.04;
  bool ok = pkt && frame;
  while (ok) {
    while (rec->paused && !rec->videoq.Aborted()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool flush = false;
    if (rec->videoq.Get(pkt, &flush, true) < 0) break;
    if (flush) {
      FlushVideo(rec);
      continue;
    }
    int ret = avcodec_send_packet(rec->video_dec, pkt->size ? pkt : nullptr);  // empty: drain
    av_packet_unref(pkt);
    if (ret < 0 && ret != AVERROR_EOF) continue;
    while (ok && (ret = avcodec_receive_frame(rec->video_dec, frame)) >= 0)
      ok = OutputVideoFrame(rec, &converter, frame, frame_duration);
    if (ret == AVERROR_EOF) {  // drained: ready for more after a seek
      avcodec_flush_buffers(rec->video_dec);
      rec->video_drained = true;
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
}

// ---- Subtitles -----------------------------------------------------------------------------

void FreeSubtitles(PlayerRecord* rec) {
  std::lock_guard<std::mutex> lock(rec->subpq_mu);
  for (auto& e : rec->subpq) avsubtitle_free(&e.sub);
  rec->subpq.clear();
  rec->subpq_cv.notify_all();
}

void SubtitleThread(PlayerRecord* rec) {
  AVPacket* pkt = av_packet_alloc();
  AVRational tb = rec->subtitle_st->time_base;
  while (pkt) {
    while (rec->paused && !rec->subtitleq.Aborted()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool flush = false;
    if (rec->subtitleq.Get(pkt, &flush, true) < 0) break;
    if (flush) {
      avcodec_flush_buffers(rec->subtitle_dec);
      continue;
    }
    {
      std::unique_lock<std::mutex> lock(rec->subpq_mu);
      rec->subpq_cv.wait(lock, [&] { return rec->subpq.size() <= 3 || rec->subtitleq.Aborted(); });
    }
    if (rec->subtitleq.Aborted()) break;
    double pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts * av_q2d(tb) : 0;
    AVSubtitle sub{};
    int got = 0;
    if (pkt->data && avcodec_decode_subtitle2(rec->subtitle_dec, &sub, &got, pkt) >= 0 && got) {
      if (sub.format == 0) {  // pictures are kept until their time passes; text is not shown
        std::lock_guard<std::mutex> lock(rec->subpq_mu);
        rec->subpq.push_back({pts, sub});
      } else {
        avsubtitle_free(&sub);
      }
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
}

// Loop thread: subtitles whose time is over leave the queue.
void ExpireSubtitles(PlayerRecord* rec, double pts) {
  std::lock_guard<std::mutex> lock(rec->subpq_mu);
  while (!rec->subpq.empty()) {
    auto& e = rec->subpq.front();
    bool over = e.pts + e.sub.end_display_time / 1000.0 < pts;
    if (!over && rec->subpq.size() > 1) {
      auto& n = rec->subpq[1];
      over = n.pts + n.sub.start_display_time / 1000.0 < pts;
    }
    if (!over) break;
    avsubtitle_free(&e.sub);
    rec->subpq.pop_front();
    rec->subpq_cv.notify_all();
  }
}

// ---- Audio ---------------------------------------------------------------------------------

void DefaultLayout(AVChannelLayout* layout, const AVChannelLayout& from) {
  if (from.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(layout, from.nb_channels);
  else
    av_channel_layout_copy(layout, &from);
}

// Converts the decoded frame for SDL; the byte count, or -1 to drop it.
int ConvertAudioFrame(PlayerRecord* rec, AVFrame* frame) {
  AVChannelLayout layout{};
  DefaultLayout(&layout, frame->ch_layout);
  auto fmt = AVSampleFormat(frame->format);
  bool need = fmt != AV_SAMPLE_FMT_S16 || av_channel_layout_compare(&layout, &rec->out_layout) != 0 ||
              frame->sample_rate != rec->out_rate;
  if (need && (!rec->swr || fmt != rec->swr_in_fmt || frame->sample_rate != rec->swr_in_rate ||
               av_channel_layout_compare(&layout, &rec->swr_in_layout) != 0)) {
    swr_free(&rec->swr);
    int ret = swr_alloc_set_opts2(&rec->swr, &rec->out_layout, AV_SAMPLE_FMT_S16, rec->out_rate, &layout, fmt,
                                  frame->sample_rate, 0, nullptr);
    if (ret < 0 || swr_init(rec->swr) < 0) {
      PlayerLog(LOG_LVL_E, "error initializing libswresample");
      swr_free(&rec->swr);
      av_channel_layout_uninit(&layout);
      return -1;
    }
    rec->swr_in_fmt = fmt;
    rec->swr_in_rate = frame->sample_rate;
    av_channel_layout_uninit(&rec->swr_in_layout);
    av_channel_layout_copy(&rec->swr_in_layout, &layout);
  }
  av_channel_layout_uninit(&layout);
  if (!need) {
    rec->audio_buf = frame->data[0];
    return frame->nb_samples * rec->out_channels * 2;
  }
  int out_count = swr_get_out_samples(rec->swr, frame->nb_samples) + 256;
  size_t size = size_t(out_count) * rec->out_channels * 2;
  if (rec->resample_buf.size() < size) rec->resample_buf.resize(size);
  uint8_t* out[] = {rec->resample_buf.data()};
  int n = swr_convert(rec->swr, out, out_count, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (n < 0) {
    PlayerLog(LOG_LVL_E, "swr_convert() failed");
    return -1;
  }
  rec->audio_buf = rec->resample_buf.data();
  return n * rec->out_channels * 2;
}

// The next decoded audio in rec->audio_buf; -1 when there is none now (silence is played).
int AudioDecodeFrame(PlayerRecord* rec) {
  AVCodecContext* dec = rec->audio_dec;
  for (;;) {
    if (rec->paused || rec->audioq.Aborted()) return -1;
    int ret = avcodec_receive_frame(dec, rec->audio_frame);
    if (ret >= 0) {
      AVFrame* f = rec->audio_frame;
      double duration = f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate : 0;
      int64_t pts = f->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE)
        rec->audio_clock = pts * av_q2d(rec->audio_st->time_base) + duration;
      else
        rec->audio_clock = rec->audio_clock + duration;
      int bytes = ConvertAudioFrame(rec, f);
      // Audio taken before the seek's marker still plays out of the old position.
      if (rec->audio_seek_done_pending && rec->video_stream < 0 &&
          rec->audio_flush_serial == rec->audio_seek_serial) {
        rec->audio_seek_done_pending = false;
        FinishSeek(rec);
      }
      if (bytes < 0) continue;
      return bytes;
    }
    if (ret == AVERROR_EOF) {
      avcodec_flush_buffers(dec);
      rec->audio_drained = true;
    }
    bool flush = false;
    if (rec->audioq.Get(rec->audio_pkt, &flush, false, &rec->audio_flush_serial) <= 0)
      return -1;  // underrun: silence
    if (flush) {
      avcodec_flush_buffers(dec);
      continue;
    }
    AVPacket* pkt = rec->audio_pkt;
    avcodec_send_packet(dec, pkt->size ? pkt : nullptr);  // empty: drain
    av_packet_unref(pkt);
  }
}

void AudioCallback(void* opaque, Uint8* stream, int len) {
  auto* rec = static_cast<PlayerRecord*>(opaque);
  while (len > 0) {
    if (rec->audio_buf_index >= rec->audio_buf_size) {
      int n = AudioDecodeFrame(rec);
      if (n < 0) {
        rec->audio_buf = rec->silence;
        rec->audio_buf_size = sizeof rec->silence;
      } else {
        rec->audio_buf_size = unsigned(n);
      }
      rec->audio_buf_index = 0;
    }
    int chunk = std::min(len, int(rec->audio_buf_size - rec->audio_buf_index));
    memcpy(stream, rec->audio_buf + rec->audio_buf_index, size_t(chunk));
    len -= chunk;
    stream += chunk;
    rec->audio_buf_index += unsigned(chunk);
    rec->audio_unread = rec->audio_buf == rec->silence ? 0 : int(rec->audio_buf_size - rec->audio_buf_index);
  }
}

int OpenAudioOutput(PlayerRecord* rec, AVCodecContext* dec) {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) return -1;
  AVChannelLayout in{};
  DefaultLayout(&in, dec->ch_layout);
  if (in.nb_channels <= 0 || in.order == AV_CHANNEL_ORDER_UNSPEC) {
    PlayerLog(LOG_LVL_E, "unable to guess channel layout");
    av_channel_layout_uninit(&in);
    return -1;
  }
  rec->out_rate = dec->sample_rate;
  // Mono stays mono; everything else is mixed down to stereo, and SDL opens with that count.
  av_channel_layout_default(&rec->out_layout, in.nb_channels == 1 ? 1 : 2);
  rec->out_channels = rec->out_layout.nb_channels;
  SDL_AudioSpec wanted{}, obtained{};
  wanted.freq = rec->out_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = Uint8(rec->out_channels);
  wanted.silence = 0;
  wanted.samples = kAudioSamples;
  wanted.callback = AudioCallback;
  wanted.userdata = rec;
  rec->audio_dev = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (!rec->audio_dev) {
    PlayerLog(LOG_LVL_E, "SDL_OpenAudio: %s", SDL_GetError());
    av_channel_layout_uninit(&in);
    return -1;
  }
  PlayerLog(LOG_LVL_I, "wanted sdl_sample_rate %d channels %d fmt %d", wanted.freq, wanted.channels, wanted.format);
  PlayerLog(LOG_LVL_I, "obtain sdl_sample_rate %d channels %d size %d", obtained.freq, obtained.channels,
            obtained.size);
  rec->audio_hw_buf_size = int(obtained.size);
  rec->swr_in_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_copy(&rec->swr_in_layout, &in);
  rec->swr_in_rate = dec->sample_rate;
  av_channel_layout_uninit(&in);
  return 0;
}

}  // namespace

double GetAudioClock(PlayerRecord* rec) {
  double bytes_per_sec = double(rec->out_rate) * rec->out_channels * 2;
  double clock = rec->audio_clock;
  // What SDL holds is still to be heard: its buffer and the part of ours not handed over.
  if (bytes_per_sec > 0) clock -= (rec->audio_unread + rec->audio_hw_buf_size) / bytes_per_sec;
  return clock;
}

double GetMasterClock(PlayerRecord* rec) { return GetAudioClock(rec); }

int StreamComponentOpen(PlayerRecord* rec, int index) {
  AVFormatContext* ic = rec->ic;
  if (index < 0 || unsigned(index) >= ic->nb_streams) return -1;
  AVStream* st = ic->streams[index];
  AVCodecContext* dec = OpenDecoder(st);
  if (!dec) return -1;
  switch (dec->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      if (OpenAudioOutput(rec, dec) < 0) {
        avcodec_free_context(&dec);
        return -1;
      }
      rec->audio_pkt = av_packet_alloc();
      rec->audio_frame = av_frame_alloc();
      rec->audio_stream = index;
      rec->audio_st = st;
      rec->audio_dec = dec;
      rec->audio_buf_size = rec->audio_buf_index = 0;
      rec->audioq.Start();
      SDL_PauseAudioDevice(rec->audio_dev, 0);
      break;
    case AVMEDIA_TYPE_VIDEO:
      rec->video_stream = index;
      rec->video_st = st;
      rec->video_dec = dec;
      {
        std::lock_guard<std::mutex> lock(rec->pictq_mu);
        rec->frame_timer = WallSeconds();
      }
      rec->videoq.Start();
      rec->video_thread = std::thread(VideoThread, rec);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      rec->subtitle_stream = index;
      rec->subtitle_st = st;
      rec->subtitle_dec = dec;
      rec->subtitleq.Start();
      rec->subtitle_thread = std::thread(SubtitleThread, rec);
      break;
    default:
      avcodec_free_context(&dec);
      return -1;
  }
  st->discard = AVDISCARD_DEFAULT;
  return 0;
}

void StreamComponentClose(PlayerRecord* rec, int index) {
  AVFormatContext* ic = rec->ic;
  if (!ic || index < 0 || unsigned(index) >= ic->nb_streams) return;
  AVStream* st = ic->streams[index];
  if (index == rec->audio_stream) {
    rec->audioq.Abort();
    SDL_CloseAudioDevice(rec->audio_dev);  // waits for a callback under way
    rec->audio_dev = 0;
    rec->audioq.Flush();
    av_packet_free(&rec->audio_pkt);
    av_frame_free(&rec->audio_frame);
    swr_free(&rec->swr);
    av_channel_layout_uninit(&rec->swr_in_layout);
    av_channel_layout_uninit(&rec->out_layout);
    avcodec_free_context(&rec->audio_dec);
    rec->audio_stream = -1;
    rec->audio_st = nullptr;
  } else if (index == rec->video_stream) {
    rec->videoq.Abort();
    {
      std::lock_guard<std::mutex> lock(rec->pictq_mu);
      rec->pictq_cv.notify_all();
    }
    if (rec->video_thread.joinable()) rec->video_thread.join();
    rec->videoq.Flush();
    avcodec_free_context(&rec->video_dec);
    rec->video_stream = -1;
    rec->video_st = nullptr;
  } else if (index == rec->subtitle_stream) {
    rec->subtitleq.Abort();
    {
      std::lock_guard<std::mutex> lock(rec->subpq_mu);
      rec->subpq_cv.notify_all();
    }
    if (rec->subtitle_thread.joinable()) rec->subtitle_thread.join();
    rec->subtitleq.Flush();
    FreeSubtitles(rec);
    avcodec_free_context(&rec->subtitle_dec);
    rec->subtitle_stream = -1;
    rec->subtitle_st = nullptr;
  } else {
    return;
  }
  st->discard = AVDISCARD_ALL;
}

void VideoRefresh(PlayerRecord* rec) {
  if (rec->video_stream < 0) return;  // nothing to show without video
  for (;;) {
    std::unique_lock<std::mutex> lock(rec->pictq_mu);
    if (rec->pictq_size == 0) return;
    Picture& vp = rec->pictq[rec->pictq_rindex];
    double now = WallSeconds();
    double delay = 0;
    if (rec->frame_last_pts == double(AV_NOPTS_VALUE)) {  // the first picture since the start or a seek
      rec->frame_timer = now;
    } else {
      double duration = vp.pts - rec->frame_last_pts;
      if (duration <= 0 || duration >= kNoSyncThreshold)
        duration = rec->frame_last_delay;  // a jump in time stamps keeps the last duration
      else
        rec->frame_last_delay = duration;
      delay = SyncDelay(rec, duration);
    }
    if (now < rec->frame_timer + delay) return;
    rec->frame_timer += delay;
    if (delay > 0 && now - rec->frame_timer > kSyncMaxLag) rec->frame_timer = now;  // after a stall
    rec->frame_last_pts = vp.pts;
    rec->video_current_pts = vp.pts;
    rec->video_current_pts_drift = vp.pts - now;
    rec->video_current_pos = vp.pos;
    bool drop = false;
    if (rec->pictq_size > 1) {
      const Picture& next = rec->pictq[(rec->pictq_rindex + 1) % kPictureQueueSize];
      double next_duration = next.pts - vp.pts;
      if (next_duration > 0 && next_duration < kNoSyncThreshold && now > rec->frame_timer + next_duration) {
        rec->skip_frames = std::min(kMaxSkipFactor, rec->skip_frames * 1.05f);
        drop = true;  // the next one is due already
      }
    }
    lock.unlock();
    bool was_seeking;
    {
      std::lock_guard<std::mutex> state(rec->state_mu);
      was_seeking = rec->player_state == kStateSeekFlushed;
    }
    rec->picture_shown = true;
    if (was_seeking) FinishSeek(rec);
    if (!drop) {
      if (rec->subtitle_stream >= 0) ExpireSubtitles(rec, vp.pts);
      // The entry stays in the queue while it is drawn, so the video thread cannot reuse it.
      if (rec->link) {
        PlayerLink& link = *rec->link;
        QXPlayerUtility* owner;
        {
          std::lock_guard<std::mutex> hold(link.mu);
          owner = link.owner;
          if (owner) link.drawing++;
        }
        if (owner) {
          video_draw(owner, vp.pixels.data(), vp.width, vp.height);
          std::lock_guard<std::mutex> hold(link.mu);
          if (--link.drawing == 0) link.idle.notify_all();
        }
      }
    }
    lock.lock();
    rec->pictq_rindex = (rec->pictq_rindex + 1) % kPictureQueueSize;
    rec->pictq_size--;
    rec->pictq_cv.notify_all();
    if (!drop) return;
  }
}

}  // namespace qx::player
