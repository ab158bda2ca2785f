// QXHttpC's worker: one thread and one libcurl multi handle per transfer.
//
// Transfers share libcurl's connection cache, DNS cache and TLS sessions through one share
// object per extra CA file, so a run of commands to one server keeps its connection and a
// session or connection verified against one set of trusted CAs never serves another. libcurl
// matches the rest (proxy, host, port, TLS options) itself before it reuses a connection, and
// retries a request once on a fresh connection when a kept one turns out dead.
//
// The loop: perform, answer the pending Read from the buffer, poll the sockets (Read and
// Cancel wake the poll; a short spin first while the reply has not begun, see AwaitSockets).
// A pending Read is answered as soon as its bytes are in. Flow control: with no Read pending
// and kHighWater bytes buffered OnWrite pauses the transfer and the worker stops driving
// libcurl, so the kernel's window holds the sender back; reads wake it again once the buffer
// is down to kLowWater, so it refills while the client still reads.
// Silence for the time-out (no byte moved, time spent parked not counted) ends the transfer
// with 715. When libcurl is done the worker records how the body ended and is free for the next
// transfer (ParkedWorkers); the bytes still buffered stay in the record for the client.
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "libs/network/qxhttpc.h"
#include "libs/network/qxhttpc_share.h"
#include "libs/network/qxhttprspparser.h"
#include "libs/network/qxhttpc_transfer.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/spin.h"

namespace qxhttpc_detail {
namespace {

// A libcurl share object with one lock per kind of shared data, so a DNS look-up never waits
// for the connection cache.
class Share {
 public:
  Share() : handle_(curl_share_init()) {
    if (!handle_) return;
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    for (curl_lock_data d : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      CURLSHcode rc = curl_share_setopt(handle_, CURLSHOPT_SHARE, d);
      if (rc != CURLSHE_OK)
        QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "curl share error %s", curl_share_strerror(rc));
    }
  }
  CURLSH* Handle() const { return handle_; }

  /// The share of every transfer trusting the same extra CA file ("" for the system's store
  /// alone). Shares live as long as the process: idle connections wait in them.
  static Share* For(const std::string& caFile) {
    static std::mutex mu;
    static auto* shares = new std::map<std::string, Share*>;
    std::lock_guard<std::mutex> lock(mu);
    Share*& s = (*shares)[caFile];
    if (!s) s = new Share;
    return s;
  }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks_[Index(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Share*>(user)->locks_[Index(data)].unlock();
  }
  static size_t Index(curl_lock_data d) {
    return static_cast<size_t>(d) < kLocks ? static_cast<size_t>(d) : 0;
  }

  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  CURLSH* handle_;
  std::mutex locks_[kLocks];
};

// A reply from a near server comes within tens of microseconds of its request; a worker asleep
// in poll is woken by it only after most of that again (on a virtual machine the idle core has
// left the guest), and the server's send pays for the wake-up too.
constexpr double kSocketSpinSeconds = 100e-6;

// The handles a worker thread keeps from one transfer to its next: each transfer still has
// one easy handle in one multi handle of its own, they are only not rebuilt (a multi handle's
// set-up alone costs a socket pair and six more system calls). Kept only after a clean end.
struct Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  double spin = kSocketSpinSeconds;  // the next wait's spin on the sockets (see AwaitSockets)
  bool primed = false;               // easy holds the options every transfer sets (Prime)
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() { Drop(); }
  void Drop() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    easy = nullptr;
    multi = nullptr;
  }
};

// Worker-side state that no other thread sees.
struct Worker {
  std::shared_ptr<Transfer> t;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  // The header block being received (made for the transfer's redirect rule in Run).
  QXHttpRspParser header{false};
  bool paused = false;  // OnWrite refused bytes: libcurl holds them and reads no further
  bool bodyBegan = false;  // the reply's first body bytes came: no more spins on the sockets

  /// Ready for the next transfer. The object stays put from one transfer to the next: the
  /// kept easy handle's callbacks point at it.
  void Begin(std::shared_ptr<Transfer> next) {
    t = std::move(next);
    easy = nullptr;
    multi = nullptr;
    headers = nullptr;
    mime = nullptr;
    paused = false;
    bodyBegan = false;
  }
};

void TouchLocked(Transfer& t) { t.lastActivity = qx::Clock::RealNow(); }

size_t OnWrite(char* data, size_t size, size_t n, void* user) {
  Worker& w = *static_cast<Worker*>(user);
  Transfer& t = *w.t;
  const size_t bytes = size * n;
  w.bodyBegan = true;
  bool answered;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    if (t.exit) return 0;  // aborts the transfer
    // One perform step reads the socket for as long as it has bytes: without a pause here a
    // fast server fills the buffer with the whole body whatever the client reads.
    if (!t.readPending && t.Buffered() >= kHighWater) {
      w.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t.buf.Append(data, bytes);
    TouchLocked(t);
    // The pending read is answered now, not when the step ends: the client writes the bytes
    // away while this thread reads on.
    answered = t.readPending;
    t.AnswerReadLocked();
    answered = answered && !t.readPending;
  }
  if (answered) t.FlushPosts();
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  Worker& w = *static_cast<Worker*>(user);
  Transfer& t = *w.t;
  const size_t bytes = size * n;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    if (t.exit) return 0;
    TouchLocked(t);
    if (t.responded) return bytes;  // trailers of a chunked body
  }
  if (w.header.Feed(data, bytes) != QXHttpRspParser::kFinal) return bytes;
  auto p = std::make_shared<Posted>();
  p->kind = kResponse;
  p->status = w.header.Status();
  p->statusText = w.header.StatusText();
  p->headers = w.header.TakeFields();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.exit) return 0;
  t.responded = true;
  t.state = Transfer::kAnnounced;
  t.PostLocked(std::move(p));
  return bytes;
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  Transfer& t = *static_cast<Worker*>(user)->t;
  std::lock_guard<std::mutex> lock(t.mu);
  // A body that has come whole is let end: aborted, its connection would be closed. The
  // client cancels so as soon as its last read is answered, often before libcurl's end.
  if (t.exit) return dltotal > 0 && dlnow == dltotal ? 0 : 1;
  if (dltotal == 0 && ulnow > 0 && ulnow != t.uploaded && !t.responded) {
    t.uploaded = ulnow;
    t.state = Transfer::kSending;
    TouchLocked(t);
    auto p = std::make_shared<Posted>();
    p->kind = kSend;
    p->len = ulnow > 0x7fffffff ? 0x7fffffff : static_cast<int>(ulnow);
    t.PostLocked(std::move(p));
  }
  return 0;
}

// Trusts the extra CA file beside the system's store.
CURLcode OnSslContext(CURL*, void* sslctx, void* user) {
  return LoadExtraCa(sslctx, static_cast<Worker*>(user)->t->job.caFile);
}

#define CURL_CHECKLE(call)                                                                  \
  do {                                                                                      \
    CURLcode rc_ = (call);                                                                  \
    if (rc_ != CURLE_OK) QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "CURL_CHECKLE error %s", curl_easy_strerror(rc_)); \
  } while (0)

// A fresh or reset easy handle with the options every transfer sets alike. The worker does
// this while it waits for its next transfer, so a command's start sets only its own.
void Prime(Worker& w, Handles& kept) {
  if (kept.easy) curl_easy_reset(kept.easy);
  else kept.easy = curl_easy_init();
  if (!kept.multi) kept.multi = curl_multi_init();
  kept.primed = kept.easy && kept.multi;
  if (!kept.primed) return;
  CURL* e = kept.easy;
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 131072L));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_WRITEDATA, &w));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_HEADERDATA, &w));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &w));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
}

bool Setup(Worker& w, Handles& kept) {
  const Job& job = w.t->job;
  if (!kept.primed) Prime(w, kept);
  kept.primed = false;  // this transfer's own options follow
  w.easy = kept.easy;
  w.multi = kept.multi;
  if (!w.easy || !w.multi) return false;
  CURL* e = w.easy;
  if (CURLSH* share = Share::For(job.caFile)->Handle()) CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_SHARE, share));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_URL, job.url.c_str()));
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_PROXY, job.proxy.c_str()));  // "" = direct, not the environment
  if (job.follow) {
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L));
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  }
  if (!job.range.empty()) CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_RANGE, job.range.c_str()));
  for (const std::string& h : job.headers) w.headers = curl_slist_append(w.headers, h.c_str());
  if (!job.post) {
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  } else if (job.hasBody) {
    w.headers = curl_slist_append(w.headers, "Expect:");
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_POST, 1L));
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size())));
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_POSTFIELDS, job.body.data()));
  } else {
    w.mime = curl_mime_init(e);
    for (const FormData& f : job.form) {
      curl_mimepart* part = curl_mime_addpart(w.mime);
      curl_mime_name(part, f.key.c_str());
      if (f.type == FormData::TYPE_FILE) {
        if (curl_mime_filedata(part, f.value.c_str()) != CURLE_OK)
          QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "form file for %s cannot be read", f.key.c_str());
      } else {
        curl_mime_data(part, f.value.data(), f.value.size());
      }
    }
    w.headers = curl_slist_append(w.headers, "Expect:");
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_MIMEPOST, w.mime));
  }
  CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_HTTPHEADER, w.headers));
  if (!job.caFile.empty()) {
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, OnSslContext));
    CURL_CHECKLE(curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &w));
  }
  CURLMcode mc = curl_multi_add_handle(w.multi, e);
  if (mc != CURLM_OK) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "CURL_CHECKME error %s", curl_multi_strerror(mc));
    return false;
  }
  return true;
}

// Before the worker sleeps in poll, while the reply has not begun: asks the sockets without
// sleeping for up to kept.spin (paced by qx::NextSpin, so a slow server costs a few spins, not
// a core). A near server's reply comes within the spin, and neither the reply nor the
// server's send pays for a wake-up. Once the body flows there is no spin: its pieces come as
// the network brings them, and a spin before each would keep a core busy for a whole
// download. Answers whether a socket is ready or the client has cancelled.
bool AwaitSockets(Transfer& t, CURLM* multi, Handles& kept) {
  if (kept.spin <= 0 || !qx::SpinCanHelp()) return false;
  const double end = qx::Clock::RealNow() + kept.spin;
  do {
    int ready = 0;
    if (curl_multi_poll(multi, nullptr, 0, 0, &ready) != CURLM_OK) return false;
    if (ready > 0) return true;
    std::lock_guard<std::mutex> lock(t.mu);
    if (t.exit) return true;
  } while (qx::Clock::RealNow() < end);
  return false;
}

// libcurl is done, or the worker gives up: record the ending and tell the listener what it
// still waits for — exactly one OnResponse, and the answer to a pending Read.
void FinishLocked(Transfer& t, unsigned code) {
  t.finished = true;
  t.endCode = code;
  if (t.exit) return;
  if (!t.responded) {
    t.responded = true;
    auto p = std::make_shared<Posted>();
    p->kind = kResponse;
    p->code = code != 0 ? code : static_cast<unsigned>(HTTPC_FAILED);
    t.PostLocked(std::move(p));
    return;
  }
  t.AnswerReadLocked();
}

// Drives one transfer until libcurl is done with it or the worker gives up; answers whether
// it ended cleanly. The handles stay in place for Release.
bool Run(Worker& w, Handles& kept) {
  Transfer& t = *w.t;
  w.header = QXHttpRspParser(t.job.follow);
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "curl thread %lx created", static_cast<unsigned long>(pthread_self()));
  bool ok = Setup(w, kept);
  bool clean = false;  // libcurl finished the transfer without an error
  {
    std::lock_guard<std::mutex> lock(t.mu);
    if (!ok) FinishLocked(t, HTTPC_FAILED);
    else t.multi = w.multi;
  }
  // Callbacks queued by libcurl's callbacks go out once per step, after the lock is released:
  // a reply's header and body then reach the client together, and its Read is answered at once.
  while (ok) {
    t.FlushPosts();
    {
      std::unique_lock<std::mutex> lock(t.mu);
      while (!t.exit && !t.readPending && t.responded &&
             t.Buffered() >= (w.paused || t.flowParked ? kLowWater : kHighWater)) {
        if (t.holdsExternal) {  // parked on the listener, not on the network
          t.holdsExternal = false;
          qx::RunLoop::Main().EndExternalWork();
        }
        t.flowParked = true;
        t.cv.wait(lock);
        TouchLocked(t);
      }
      t.flowParked = false;
      if (t.exit) break;
    }
    if (w.paused) {  // libcurl hands the bytes it held to OnWrite from within the call
      w.paused = false;
      CURLcode pc = curl_easy_pause(w.easy, CURLPAUSE_CONT);
      if (pc != CURLE_OK) QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "curl unpause error %s", curl_easy_strerror(pc));
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(w.multi, &running);
    bool announced;
    {
      std::lock_guard<std::mutex> lock(t.mu);
      announced = !t.outbox.empty() && t.Buffered() == 0;
    }
    if (mc == CURLM_OK && running > 0 && announced) {
      // A header block alone has come: when its body is already readable, take it in the
      // same step, so the client hears of both in one wake-up and its first Read is answered
      // at once.
      int ready = 0;
      if (curl_multi_poll(w.multi, nullptr, 0, 0, &ready) == CURLM_OK && ready > 0)
        mc = curl_multi_perform(w.multi, &running);
    }
    if (mc != CURLM_OK) QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "CURL_CHECKME error %s", curl_multi_strerror(mc));
    CURLcode result = CURLE_OK;
    bool done = mc != CURLM_OK;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(w.multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        done = true;
        result = msg->data.result;
      }
    }
    if (!done && running == 0) done = true;
    if (done && result != CURLE_OK)
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "transfer failed, errno %d (%s)", static_cast<int>(result),
            curl_easy_strerror(result));
    double silence;
    double timeout;
    int timedOutState = -1;
    {
      std::lock_guard<std::mutex> lock(t.mu);
      if (t.exit) {
        // A client that has all it asked for cancels before libcurl's end is seen here: the
        // connection is back in the cache and the handles are still good.
        clean = done && result == CURLE_OK && mc == CURLM_OK;
        break;
      }
      if (done) {
        clean = result == CURLE_OK && mc == CURLM_OK;
        unsigned code = result == CURLE_OK ? 0u
                        : result == CURLE_OPERATION_TIMEDOUT ? static_cast<unsigned>(HTTPC_TIMEOUT)
                                                             : static_cast<unsigned>(HTTPC_FAILED);
        FinishLocked(t, code);
        break;
      }
      t.AnswerReadLocked();
      silence = qx::Clock::RealNow() - t.lastActivity;
      timeout = t.job.timeout;
      if (silence >= timeout) {
        timedOutState = static_cast<int>(t.state);
        FinishLocked(t, HTTPC_TIMEOUT);
      }
    }
    if (timedOutState >= 0) {
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "time out, status %d", timedOutState);
      break;
    }
    t.FlushPosts();
    int waitMs = static_cast<int>((timeout - silence) * 1000) + 1;
    if (waitMs > 1000) waitMs = 1000;
    if (w.paused) continue;  // a paused transfer's socket is not polled: wait for reads above
    int ready = 0;
    if (w.bodyBegan) {
      curl_multi_poll(w.multi, nullptr, 0, waitMs, &ready);
      continue;
    }
    const double spinStart = qx::Clock::RealNow();
    if (AwaitSockets(t, w.multi, kept)) continue;
    curl_multi_poll(w.multi, nullptr, 0, waitMs, &ready);
    kept.spin =
        qx::NextSpin(kept.spin, kSocketSpinSeconds, ready > 0, qx::Clock::RealNow() - spinStart);
  }
  {
    std::lock_guard<std::mutex> lock(t.mu);
    t.multi = nullptr;  // no more wake-ups from here on
    t.workerAlive = false;
  }
  return clean;
}

// After the last callbacks are posted: takes the easy handle out of its multi handle (the
// connection is already back in the shared cache) and keeps both only after a clean end.
void Release(Worker& w, Handles& kept, bool clean) {
  if (w.multi && w.easy) curl_multi_remove_handle(w.multi, w.easy);
  if (!clean) kept.Drop();
  curl_mime_free(w.mime);
  curl_slist_free_all(w.headers);
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "curl thread %lx ended", static_cast<unsigned long>(pthread_self()));
}

// After Run: posts the last callbacks, then gives back the run loop's external work (in this
// order, so virtual time cannot jump between the two).
void Finish(Transfer& t) {
  t.FlushPosts();
  bool release;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    release = t.holdsExternal;
    t.holdsExternal = false;
  }
  if (release) qx::RunLoop::Main().EndExternalWork();
}

// Each transfer still runs on a thread of its own, but a thread whose transfer is over waits a
// little for the next one instead of ending: a new thread starts behind every busy thread of
// the machine (the scheduler's start penalty), a waking one does not, and on a loaded machine
// that start was most of a short command's time.
class ParkedWorkers {
 public:
  static ParkedWorkers& Get() {
    static auto* pool = new ParkedWorkers;  // never destroyed: parked threads still wait on it
    return *pool;
  }

  bool Start(std::shared_ptr<Transfer> t) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (waiting_.size() < finishing_) {
        // A thread that has just posted its last callback takes it without a wake-up: its
        // client usually starts the next command before the thread has run again.
        waiting_.push_back(std::move(t));
        queued_.store(waiting_.size(), std::memory_order_relaxed);
        return true;
      }
      if (waiting_.size() < finishing_ + parked_) {
        waiting_.push_back(std::move(t));
        queued_.store(waiting_.size(), std::memory_order_relaxed);
        lock.unlock();  // else the woken thread runs only to wait for mu_
        cv_.notify_one();
        return true;
      }
    }
    try {
      std::thread([this, t] { Loop(t); }).detach();
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

 private:
  static constexpr size_t kMaxParked = 2;     // enough for a session and a download
  static constexpr int kParkSeconds = 2;      // then the thread ends by itself
  static constexpr double kSpinSeconds = 50e-6;  // awake for the next transfer, then park

  void Loop(std::shared_ptr<Transfer> t) {
    pthread_setname_np(pthread_self(), "qxhttpc");
    Handles kept;
    Worker w;
    while (t) {
      w.Begin(t);
      const bool clean = Run(w, kept);
      {
        std::lock_guard<std::mutex> lock(mu_);
        ++finishing_;
      }
      // The client hears of the end before the handles are put away: it usually starts its
      // next command at once, and that command waits for this thread, not for a wake-up.
      Finish(*t);
      Release(w, kept, clean);
      w.t.reset();
      t.reset();
      Prime(w, kept);
      // The client usually starts its next command as soon as it has the last callback:
      // waiting for it awake saves a wake-up from another core.
      if (qx::SpinCanHelp())
        qx::SpinUntil([this] { return queued_.load(std::memory_order_relaxed) != 0; }, kSpinSeconds);
      std::unique_lock<std::mutex> lock(mu_);
      --finishing_;
      if (!waiting_.empty()) {
        t = std::move(waiting_.front());
        waiting_.pop_front();
        queued_.store(waiting_.size(), std::memory_order_relaxed);
        continue;
      }
      if (parked_ >= kMaxParked) return;
      ++parked_;
      cv_.wait_for(lock, std::chrono::seconds(kParkSeconds), [this] { return !waiting_.empty(); });
      --parked_;
      if (waiting_.empty()) return;
      t = std::move(waiting_.front());
      waiting_.pop_front();
      queued_.store(waiting_.size(), std::memory_order_relaxed);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  size_t parked_ = 0;                              // threads waiting for a transfer
  size_t finishing_ = 0;                           // threads posting their last callbacks
  std::deque<std::shared_ptr<Transfer>> waiting_;  // transfers handed to parked threads
  std::atomic<size_t> queued_{0};                  // waiting_.size(), read without mu_
};

}  // namespace

void WakeWorkerLocked(Transfer& t) {
  if (t.multi) curl_multi_wakeup(static_cast<CURLM*>(t.multi));
}

bool StartWorker(std::shared_ptr<Transfer> t) {
  GlobalInitOnce();
  return ParkedWorkers::Get().Start(std::move(t));
}

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLSH* ShareFor(const std::string& caFile) { return Share::For(caFile)->Handle(); }

CURLcode LoadExtraCa(void* sslctx, const std::string& file) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  if (!store || X509_STORE_load_locations(store, file.c_str(), nullptr) != 1) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "CA file %s cannot be loaded", file.c_str());
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

}  // namespace qxhttpc_detail
