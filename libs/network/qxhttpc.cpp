// QXHttpC, the main-thread side: copying the request into a plain job, starting the worker,
// pulling the body, cancelling, and the bridge that drops callbacks of older transfers.
//
// A transfer's life: Request makes a Transfer record (serial = the bridge's new serial) and
// a detached worker (qxhttpc_curl.cpp). The worker posts OnResponse/OnRead/OnSend with their
// values; Bridge::Run delivers them only while the serial still matches. Once libcurl is
// done the worker leaves; bytes it left behind are served to later Reads from here.
#include "libs/network/qxhttpc.h"

#include <cassert>
#include <cstring>

#include "libs/network/qxhttpc_transfer.h"
#include "libs/network/qxhttprspparser.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"

using qxhttpc_detail::Bridge;
using qxhttpc_detail::Posted;
using qxhttpc_detail::Transfer;

namespace {

bool HasLineBreak(const std::string& s) {
  for (char c : s) {
    if (c == '\r' || c == '\n') return true;
  }
  return false;
}

// A failure found before any worker runs: still exactly one OnResponse, on the loop.
void PostResponse(const std::shared_ptr<Bridge>& bridge, unsigned serial, unsigned code) {
  auto p = std::make_shared<Posted>();
  p->kind = qxhttpc_detail::kResponse;
  p->code = code;
  qx::RunLoop::Main().Post([bridge, serial, p] { bridge->Run(serial, *p); });
}

const char* KindName(unsigned kind) {
  switch (kind) {
    case qxhttpc_detail::kResponse: return "response";
    case qxhttpc_detail::kRead: return "read";
    default: return "send";
  }
}

}  // namespace

namespace qxhttpc_detail {

void Bridge::Run(unsigned number, Posted& p) {
  if (number != serial || !client) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "%s queueid %u number %u", KindName(p.kind), serial, number);
    return;
  }
  client->Deliver(p);
}

void Transfer::PostLocked(std::shared_ptr<Posted> p) { outbox.push_back(std::move(p)); }

void Transfer::FlushPosts() {
  std::vector<std::shared_ptr<Posted>> posts;
  {
    std::lock_guard<std::mutex> lock(mu);
    posts.swap(outbox);
  }
  for (std::shared_ptr<Posted>& p : posts) {
    std::shared_ptr<Bridge> b = bridge;
    unsigned s = serial;
    qx::RunLoop::Main().Post([b, s, shared = std::move(p)] { b->Run(s, *shared); });
  }
}

void ByteRing::Append(const char* data, size_t n) {
  if (n == 0) return;
  if (size_ + n > cap_) Grow(size_ + n);
  const size_t tail = (head_ + size_) % cap_;
  const size_t first = n < cap_ - tail ? n : cap_ - tail;
  memcpy(data_.get() + tail, data, first);
  memcpy(data_.get(), data + first, n - first);
  size_ += n;
}

void ByteRing::Take(char* out, size_t n) {
  if (n == 0) return;
  const size_t first = n < cap_ - head_ ? n : cap_ - head_;
  memcpy(out, data_.get() + head_, first);
  memcpy(out + first, data_.get(), n - first);
  size_ -= n;
  head_ = size_ == 0 ? 0 : (head_ + n) % cap_;
}

void ByteRing::Grow(size_t need) {
  // A command's reply is a few hundred bytes: a first block of 64 KB cost its free on the
  // main thread more than the rest of the command's bookkeeping (past the allocator's
  // thread caches, so a lock and a trip back to the worker's arena).
  size_t cap = cap_ > 0 ? cap_ * 2 : 4 * 1024;
  while (cap < need) cap *= 2;
  std::unique_ptr<char[]> data(new char[cap]);
  const size_t held = size_;
  if (held > 0) Take(data.get(), held);
  data_ = std::move(data);
  cap_ = cap;
  head_ = 0;
  size_ = held;
}

void Transfer::AnswerReadLocked(bool inDest) {
  if (!readPending || exit) return;
  const size_t want = static_cast<size_t>(readLen);
  const size_t have = Buffered();
  if (have < want && !finished) return;
  auto p = std::make_shared<Posted>();
  p->kind = kRead;
  const size_t n = have < want ? have : want;
  if (inDest) {
    buf.Take(readDest, n);
  } else {
    p->dest = readDest;
    p->inBuffer = true;
  }
  p->len = static_cast<int>(n);
  p->code = n == want ? 0 : endCode;  // a short read is the end mark, or the failure
  readPending = false;
  readDest = nullptr;
  readLen = 0;
  PostLocked(std::move(p));
}

}  // namespace qxhttpc_detail

QXHttpC::QXHttpC(IMNotifyHttpC* notify, signed char follow)
    : m_bridge(std::make_shared<Bridge>()), m_follow(follow) {
  m_notify = notify;
  m_bridge->client = this;
}

QXHttpC::~QXHttpC() {
  Cancel();
  m_bridge->client = nullptr;
}

double QXHttpC::Timeout() const {
  return m_timeout > 0 ? m_timeout : QXNetConnMgr::Instance()->Timeout();
}

void QXHttpC::Request(QXHTTPReqHeader& header) {
  if (&header != &m_request) m_request = header;
  Request();
}

void QXHttpC::Request() {
  assert(qx::RunLoop::Main().IsMainThread());
  // The last transfer is freed when this returns: its buffers and strings are not worth
  // holding the next request back for.
  std::shared_ptr<Transfer> previous = Detach();
  const unsigned serial = ++m_bridge->serial;
  std::string url = m_request.GetUrl().Url().Utf8();
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_I, "QXHttpC::Request url %s", QXLogger::MaskSecrets(url.c_str()).c_str());
  if (url.empty()) {
    PostResponse(m_bridge, serial, HTTPC_FAILED);
    return;
  }
  QXNetConnMgr* net = QXNetConnMgr::Instance();
  std::string proxy;
  switch (net->CurrentType(m_request.GetUrl(), url)) {
    case QXNetConnMgr::CONN_NONE:
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "network connection none");
      PostResponse(m_bridge, serial, HTTPC_NO_NETWORK);
      return;
    case QXNetConnMgr::CONN_PROXY: {
      QXUrl p = net->Proxy(m_request.GetUrl().Url());
      if (p.Host().IsEmpty()) {
        QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "network is cmwap but no proxy");
        PostResponse(m_bridge, serial, HTTPC_FAILED);
        return;
      }
      char text[300];
      snprintf(text, sizeof text, "http://%s:%d", p.Host().Utf8().c_str(), static_cast<int>(p.Port()));
      proxy = text;
      break;
    }
    default:
      break;
  }

  auto t = std::make_shared<Transfer>(m_bridge, serial);
  qxhttpc_detail::Job& job = t->job;
  job.url = url;
  job.proxy = proxy;
  job.follow = m_follow != 0;
  job.timeout = Timeout();
  job.caFile = net->CaFile();
  const QXMap<QXString, QXString>& entries = m_request.Entries();
  job.headers.reserve(static_cast<size_t>(entries.size()));
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    std::string name = it.key().Utf8();
    std::string value = it.value().Utf8();
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) {
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "QXHttpC::Request header dropped");
      continue;
    }
    if (QXHttpHeader::SameName(it.key(), HH_RANGER)) {
      if (value.compare(0, 6, "bytes=") == 0) value.erase(0, 6);
      job.range = value;
      continue;
    }
    // libcurl writes these itself, right for every hop of a redirect and for the body.
    if (QXHttpHeader::SameName(it.key(), HH_HOST) || QXHttpHeader::SameName(it.key(), HH_CLENGTH) ||
        QXHttpHeader::SameName(it.key(), HH_CTENCODER) || value.empty()) {
      continue;
    }
    std::string line;
    line.reserve(name.size() + 2 + value.size());
    line.append(name).append(": ").append(value);
    job.headers.push_back(std::move(line));
  }
  if (m_request.GetType() == QXHTTPReqHeader::HTTP_POST) {
    job.post = true;
    if (m_request.GetPostDataLen() > 0) {
      job.hasBody = true;
      job.body.assign(m_request.GetPostData(), static_cast<size_t>(m_request.GetPostDataLen()));
    } else {
      const QXList<FormData>& form = m_request.GetFormPostData();
      for (int i = 0; i < form.size(); ++i) job.form.push_back(form.at(i));
    }
  }

  t->lastActivity = qx::Clock::RealNow();
  t->holdsExternal = true;
  qx::RunLoop::Main().BeginExternalWork();
  if (!qxhttpc_detail::StartWorker(t)) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXHttpC::Request CreateThread failed");
    qx::RunLoop::Main().EndExternalWork();
    PostResponse(m_bridge, serial, HTTPC_FAILED);
    return;
  }
  m_transfer = std::move(t);
}

void QXHttpC::Read(char* buf, int len) {
  assert(qx::RunLoop::Main().IsMainThread());
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_T, "%p, Read start at:%p len:%d", static_cast<void*>(this),
        static_cast<void*>(buf), len);
  if (m_readOutstanding) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXHttpC::Read while a read is outstanding");
    return;
  }
  if (!m_transfer || !buf || len <= 0) {
    auto p = std::make_shared<Posted>();
    p->kind = qxhttpc_detail::kRead;
    p->code = HTTPC_FAILED;
    std::shared_ptr<Bridge> b = m_bridge;
    unsigned s = b->serial;
    qx::RunLoop::Main().Post([b, s, p] { b->Run(s, *p); });
    m_readOutstanding = true;
    return;
  }
  m_readOutstanding = true;
  Transfer& t = *m_transfer;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    t.readPending = true;
    t.readDest = buf;
    t.readLen = len;
    t.state = Transfer::kReading;
    t.AnswerReadLocked(true);
    if (t.flowParked && !t.readPending && t.Buffered() < qxhttpc_detail::kLowWater) t.cv.notify_all();
    if (t.readPending && t.workerAlive) {
      if (!t.holdsExternal) {
        t.holdsExternal = true;
        qx::RunLoop::Main().BeginExternalWork();
      }
      // Only a worker parked on flow control needs a wake-up; one waiting for the network
      // answers the read when the bytes come (waking its poll would cost two thread switches
      // and a contended lock for nothing).
      t.cv.notify_all();
    }
  }
  t.FlushPosts();
}

void QXHttpC::Cancel() { Detach(); }

std::shared_ptr<Transfer> QXHttpC::Detach() {
  ++m_bridge->serial;
  m_readOutstanding = false;
  if (!m_transfer) return nullptr;
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "QXHttpC::Cancel");
  {
    Transfer& t = *m_transfer;
    std::lock_guard<std::mutex> lock(t.mu);
    t.exit = true;
    t.state = Transfer::kCancelled;
    t.readPending = false;
    t.readDest = nullptr;
    t.cv.notify_all();
    qxhttpc_detail::WakeWorkerLocked(t);
  }
  return std::move(m_transfer);
}

void QXHttpC::Deliver(Posted& p) {
  IMNotifyHttpC* notify = m_notify;
  if (!notify) return;
  switch (p.kind) {
    case qxhttpc_detail::kResponse:
      if (p.code != 0) {
        notify->OnResponse(p.code, nullptr);
        return;
      }
      QXHttpRspParser::Fill(m_response, p.status, p.statusText, p.headers);
      notify->OnResponse(0, &m_response);
      return;
    case qxhttpc_detail::kRead:
      m_readOutstanding = false;
      if (p.inBuffer && p.len > 0 && m_transfer) {  // the serial matched: it is this transfer
        std::lock_guard<std::mutex> lock(m_transfer->mu);
        m_transfer->buf.Take(p.dest, static_cast<size_t>(p.len));
      }
      notify->OnRead(p.code, p.len);
      return;
    case qxhttpc_detail::kSend:
      notify->OnSend(p.code, p.len);
      return;
  }
}
