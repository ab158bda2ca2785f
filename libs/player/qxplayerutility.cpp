// QXPlayerUtility and the loop's callbacks into it. The loop reports on its own threads;
// states and errors travel to the main run loop inside posted tasks (with the values they
// carry), so the observer only ever runs there, and not at all once the facade is gone.
#include "libs/player/qxplayerutility.h"

#include <SDL2/SDL.h>

#include "libs/network/qxdownloader.h"
#include "libs/player/playerinput.h"
#include "libs/tools/qxfile.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/runloop.h"

namespace {

std::atomic<QXPlayerUtility::LocalFileLookup> g_lookup{PlayerStoredLocalFile};

}  // namespace

QXPlayerUtility::QXPlayerUtility(IMPlayerUtilityObserver* observer)
    : m_observer(observer), m_link(std::make_shared<PlayerLink>()),
      m_alive(std::make_shared<std::atomic<bool>>(true)) {
  m_link->owner = this;
}

QXPlayerUtility::~QXPlayerUtility() {
  av_stop();
  *m_alive = false;
  std::unique_lock<std::mutex> lock(m_link->mu);
  m_link->owner = nullptr;
  m_link->idle.wait(lock, [&] { return m_link->drawing == 0; });  // a picture being drawn
}

void QXPlayerUtility::SetLocalFileLookup(LocalFileLookup lookup) {
  g_lookup = lookup ? lookup : PlayerStoredLocalFile;
}

int QXPlayerUtility::Init() {
  if (m_state != 0) return 0;
  if (m_observer) m_observer->StateChange(m_data, 1, 0);
  m_state = 1;
  m_initialised = true;
  return 1;
}

void QXPlayerUtility::PushOpen(const std::string& name, bool local, unsigned int kind) {
  m_kindFlag = kind != 2;
  m_openFlag = 0;
  auto* req = new PlayerOpenRequest;
  req->name = name;
  req->local = local;
  req->link = m_link;
  req->work = std::make_unique<qx::ExternalWork>();
  SDL_Event event{};
  event.type = kEventOpen;
  event.user.data1 = req;
  if (!PlayerPushEvent(event)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "player open not queued: no player loop runs");
    delete req;
  }
}

void QXPlayerUtility::OpenFile(const char* path, unsigned int kind) {
  if (!m_initialised || !path) return;
  PushOpen(path, true, kind);
}

void QXPlayerUtility::OpenUrl(const char* url, unsigned int kind, const char* coursewareId) {
  if (!url) return;
  if (url[0] == '/') {  // a file the caller chose, as a path rather than an address
    OpenFile(url, kind);
    return;
  }
  QXString download = QXPath(QXPath::PATH_DOWNLOAD).String();
  std::string local = g_lookup.load()(coursewareId);
  // A stored path is outside data: it is played only when it really lies in the download folder.
  if (!local.empty() && qx::player::FileUnderFolder(local, download.Utf8())) {
    OpenFile(local.c_str(), kind);
    return;
  }
  QXString cached = QXDownloader::Url2DownFileName(QXString(url));
  if (QXFile::FileExist(cached)) {
    OpenFile(cached.Utf8().c_str(), kind);
    return;
  }
  std::string masked = QXLogger::MaskSecrets(url);
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "player opens %s", masked.c_str());
  PushOpen(url, false, kind);
}

void QXPlayerUtility::Play() { av_play(); }
void QXPlayerUtility::Pause() { av_pause(); }
void QXPlayerUtility::Stop() { av_stop(); }
void QXPlayerUtility::Close() { av_stop(); }
int64_t QXPlayerUtility::Duration() { return av_duration(); }
int QXPlayerUtility::GetPosition() { return av_getposition(); }
void QXPlayerUtility::SetPosition(int ms) { av_setposition(ms); }
signed char QXPlayerUtility::IsPlaying() { return static_cast<signed char>(av_isplaying()); }

void status_change(QXPlayerUtility* owner, int newState) {
  if (!owner) return;
  int oldState = owner->m_state.exchange(newState);
  IMPlayerUtilityObserver* observer = owner->m_observer;
  if (!observer) return;
  std::shared_ptr<std::atomic<bool>> alive = owner->m_alive;
  void* data = owner->m_data;
  qx::RunLoop::Main().Post([alive, observer, data, newState, oldState] {
    if (*alive) observer->StateChange(data, newState, oldState);
  });
}

void player_error(QXPlayerUtility* owner, int code) {
  if (!owner || !owner->m_observer) return;
  std::shared_ptr<std::atomic<bool>> alive = owner->m_alive;
  IMPlayerUtilityObserver* observer = owner->m_observer;
  void* data = owner->m_data;
  qx::RunLoop::Main().Post([alive, observer, data, code] {
    if (*alive) observer->OnError(data, code);
  });
}

void video_draw(QXPlayerUtility* owner, unsigned char* pixels, int width, int height) {
  if (!owner || !owner->m_observer) return;
  owner->m_observer->VideoDraw(pixels, width, height);
}
