// QXHttpSync: a blocking GET driven through a multi handle, so silence is measured to the
// millisecond (the easy interface only looks at the clock about once a second) and the wait
// holds one unit of the main run loop's external work, which keeps virtual time from jumping
// past a transfer still under way.
#include "libs/network/qxhttpsync.h"

#include <curl/curl.h>

#include "libs/network/qxhttpc_share.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/network/qxurl.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"

namespace {

// Shared by Get and the libcurl callbacks, which run inside curl_multi_perform on Get's own
// thread, so it needs no lock.
struct SyncTransfer {
  const QXHttpSync::Options* options;
  std::string body;
  double lastActivity = 0;
  bool tooLarge = false;
};

size_t OnWrite(char* data, size_t size, size_t n, void* user) {
  SyncTransfer& t = *static_cast<SyncTransfer*>(user);
  const size_t bytes = size * n;
  t.lastActivity = qx::Clock::RealNow();
  // A body of exactly maxBytes passes: with a ceiling of 10 and 6 bytes held, 4 more are taken and
  // 5 are refused. The short return makes libcurl fail the transfer, which Get reports as
  // HTTPC_FAILED.
  if (t.body.size() + bytes > t.options->maxBytes) {
    t.tooLarge = true;
    return 0;  // aborts the transfer
  }
  t.body.append(data, bytes);
  return bytes;
}

size_t OnHeader(char*, size_t size, size_t n, void* user) {
  // Header lines count as activity too, so a server sending only headers is not silent. Returning
  // less than the full size would abort the transfer.
  static_cast<SyncTransfer*>(user)->lastActivity = qx::Clock::RealNow();
  return size * n;
}

CURLcode OnSslContext(CURL*, void* sslctx, void* user) {
  return qxhttpc_detail::LoadExtraCa(sslctx, *static_cast<const std::string*>(user));
}

struct Handles {
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  bool added = false;
  // Runs on every return from Get. libcurl wants the easy handle taken out of the multi handle
  // before either is cleaned up, and added says whether it ever went in.
  ~Handles() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

}  // namespace

QXSyncReply QXHttpSync::Get(const std::string& url, const Options& options) {
  QXSyncReply reply;
  QXUrl parsed{QXString(url.c_str())};
  // An address that does not parse gives an empty scheme and is refused by the same test as a
  // foreign one.
  const std::string scheme = parsed.Parse() ? parsed.Scheme().Utf8() : std::string();
  if (scheme != "http" && scheme != "https") {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "not an http address: %s",
          QXLogger::MaskSecrets(url.c_str()).c_str());
    return reply;
  }
  QXNetConnMgr* conn = QXNetConnMgr::Instance();
  std::string proxy;  // "" = direct
  switch (conn->CurrentType(QXString(url.c_str()))) {
    case QXNetConnMgr::CONN_NONE:
      reply.code = HTTPC_NO_NETWORK;
      return reply;
    case QXNetConnMgr::CONN_PROXY: {
      QXUrl p = conn->Proxy(QXString(url.c_str()));
      if (p.Host().IsEmpty()) return reply;
      proxy = "http://" + p.Host().Utf8() + ":" + std::to_string(static_cast<int>(p.Port()));
      break;
    }
    default:
      break;
  }
  // The SSL callback gets this string by address, so it must outlive the transfer; being declared
  // before the handles, it is destroyed after them.
  const std::string caFile = conn->CaFile();
  // Must come before the handles are made, as curl_easy_init would otherwise run the global set-up
  // itself.
  qxhttpc_detail::GlobalInitOnce();

  Handles h;
  if (!h.easy || !h.multi) return reply;
  SyncTransfer t;
  t.options = &options;
  CURL* e = h.easy;
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Without a share object the transfer still runs, just with nothing shared.
  if (CURLSH* share = qxhttpc_detail::ShareFor(caFile)) curl_easy_setopt(e, CURLOPT_SHARE, share);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());  // "" = direct, not the environment
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // When not following, a 3xx reply is returned as it is. When following, a sixth redirect fails
  // the transfer.
  if (options.follow) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) {
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &caFile);
  }
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  if (curl_multi_add_handle(h.multi, e) != CURLM_OK) return reply;
  h.added = true;

  qx::ExternalWork holding;
  // The clock starts before the first perform, so name look-up and connecting count as silence
  // until the first header or body bytes arrive.
  t.lastActivity = qx::Clock::RealNow();
  CURLcode result = CURLE_OK;
  bool timedOut = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(h.multi, &running) != CURLM_OK) {
      // Any error code would do here; it leads to the HTTPC_FAILED branch below.
      result = CURLE_FAILED_INIT;
      break;
    }
    bool done = false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        done = true;
        result = msg->data.result;
      }
    }
    if (done || running == 0) break;
    // Measured after the perform above, so bytes that came in during the last poll have already
    // reset the clock. The limit is on silence, not on total time: a slow but steady body may take
    // longer than timeoutSec.
    const double silence = qx::Clock::RealNow() - t.lastActivity;
    if (silence >= options.timeoutSec) {
      timedOut = true;
      break;
    }
    // The extra millisecond makes up for the truncation, which could otherwise give waits of 0 and
    // a busy loop just before the limit. With a limit of 30 and 29.5 seconds of silence the wait
    // is 501 ms; longer ones are cut to 1000.
    int waitMs = static_cast<int>((options.timeoutSec - silence) * 1000) + 1;
    if (waitMs > 1000) waitMs = 1000;
    curl_multi_poll(h.multi, nullptr, 0, waitMs, nullptr);
  }

  if (timedOut) {
    reply.code = HTTPC_TIMEOUT;
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "time out: %s", QXLogger::MaskSecrets(url.c_str()).c_str());
    return reply;
  }
  if (result != CURLE_OK) {
    reply.code = result == CURLE_OPERATION_TIMEDOUT ? static_cast<unsigned>(HTTPC_TIMEOUT)
                                                    : static_cast<unsigned>(HTTPC_FAILED);
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "GET failed (%s%s): %s", curl_easy_strerror(result),
          t.tooLarge ? ", body over the ceiling" : "", QXLogger::MaskSecrets(url.c_str()).c_str());
    return reply;
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  // The code tells only that the exchange completed: a 404 is HTTPC_OK with status 404, so callers
  // must look at both.
  reply.code = HTTPC_OK;
  reply.status = static_cast<int>(status);
  reply.body = std::move(t.body);
  return reply;
}
