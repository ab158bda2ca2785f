// QXDownloader: the ".tmp" file is the resume point. A request asks for the bytes after
// those held ("Range: N-"), or for 204,800-byte windows on a network through a proxy. A 206
// must start exactly at the bytes held or it is not appended; a 200 (the server ignored the
// range) starts the file over. A reply without a length (chunked, or ended by the close) is
// taken whole at its end mark. Only a complete file is renamed to its final name.
#include "libs/network/qxdownloader.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxdatetime.h"
#include "libs/tools/qxfile.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"

namespace {

std::string Masked(const QXString& s) { return QXLogger::MaskSecrets(s.Utf8().c_str()); }

// A non-negative decimal without sign or junk; false when it is not one or overflows.
bool ParseCount(const std::string& text, long long* out) {
  std::string t = text;
  size_t b = t.find_first_not_of(" \t");
  size_t e = t.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  t = t.substr(b, e - b + 1);
  long long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// "bytes START-END/TOTAL" (TOTAL may be "*"): false when malformed or inconsistent.
bool ParseContentRange(const std::string& text, long long* start, long long* end, long long* total) {
  size_t sp = text.find(' ');
  size_t dash = text.find('-', sp == std::string::npos ? 0 : sp);
  size_t slash = text.find('/', dash == std::string::npos ? 0 : dash);
  if (sp == std::string::npos || sp == 0 || dash == std::string::npos || slash == std::string::npos) return false;
  if (text.compare(0, sp, "bytes") != 0) return false;
  if (!ParseCount(text.substr(sp + 1, dash - sp - 1), start)) return false;
  if (!ParseCount(text.substr(dash + 1, slash - dash - 1), end)) return false;
  std::string t = text.substr(slash + 1);
  if (t == "*") *total = -1;
  else if (!ParseCount(t, total)) return false;
  if (*end < *start) return false;
  if (*total >= 0 && *end >= *total) return false;
  return true;
}

long long HeldBytes(const QXString& path) {
  QXFile f;
  if (!f.Open(path, QXFile::MODE_READ)) return 0;
  const int64_t len = f.GetLength();
  f.Close();
  return len > 0 ? len : 0;
}

}  // namespace

QXDownloader::QXDownloader(IMNotifyDownload* listener) : m_listener(listener) {}

QXDownloader::~QXDownloader() {
  if (m_client) m_client->Cancel();
}

void QXDownloader::SetTimeout(double seconds) {
  m_timeout = seconds;
  if (m_client) m_client->SetTimeout(seconds);
}

uint64_t QXDownloader::Limit() const {
  return m_maxSize > 0 ? m_maxSize : QXNetConnMgr::Instance()->MaxDownloadSize();
}

QXString QXDownloader::StripSessionId(const QXString& url) {
  std::string u = url.Utf8();
  size_t q = u.find('?');
  if (q == std::string::npos) return url;
  size_t hash = u.find('#', q);
  std::string query = u.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
  std::string tail = hash == std::string::npos ? std::string() : u.substr(hash);
  std::string kept;
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string param = query.substr(pos, amp - pos);
    std::string name = param.substr(0, param.find('='));
    if (name != "sid" && !param.empty()) {
      if (!kept.empty()) kept += '&';
      kept += param;
    }
    pos = amp + 1;
  }
  std::string out = u.substr(0, q);
  if (!kept.empty()) out += "?" + kept;
  out += tail;
  return QXString(out.c_str());
}

QXString QXDownloader::Url2DownFileName(const QXString& url) {
  QXPath folder(QXPath::PATH_DOWNLOAD);
  return folder.String() + QXFile::GetTempFileName(StripSessionId(url), QXString());
}

void QXDownloader::Download(const QXString& url, const QXString& localPath, const QXString& tempPath) {
  if (m_status == STATUS_DOWNLOADING) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader::Download while downloading");
    return;
  }
  m_info = QXDownloadInfo();
  m_info.url = url;
  m_info.localPath = localPath.IsEmpty() ? Url2DownFileName(url) : localPath;
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "QXDownloader::Download local file %s", m_info.localPath.Utf8().c_str());
  m_info.startTime = m_info.lastReadTime = QXDateTime().getTime();
  m_tempPath = tempPath.IsEmpty() ? m_info.localPath + L".tmp" : tempPath;
  m_retriesLeft = m_timeoutRetries;
  m_total = 0;
  m_held = 0;
  m_rangeEnd = 0;
  Restart();
}

void QXDownloader::Resume() {
  if (m_status == STATUS_IDLE || m_status == STATUS_DOWNLOADING || m_status == STATUS_COMPLETED) return;
  Restart();
}

void QXDownloader::Restart() {
  m_lastPercent = 0;
  m_wapRetries = 0;
  m_file.reset();
  m_held = HeldBytes(m_tempPath);
  if (m_held > 0)
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_I, "temp file %s is exist, continue download", m_tempPath.Utf8().c_str());
  if (!m_client) {
    m_client.reset(new QXHttpC(this, 1));
    m_client->SetTimeout(m_timeout);
  }
  m_client->Cancel();
  m_window = QXNetConnMgr::Instance()->CurrentType(m_info.url) == QXNetConnMgr::CONN_PROXY;
  m_status = STATUS_DOWNLOADING;
  if (m_window) RequestRange(m_held, m_held + kProxyWindow - 1);
  else RequestRange(m_held, -1);
}

void QXDownloader::RequestRange(long long from, long long to) {
  QXHTTPReqHeader req(QXHTTPReqHeader::HTTP_GET);
  req.CreateDefault();
  req.AddValue(HH_ATYPE, L"*/*");
  char range[64];
  range[0] = 0;
  if (to >= 0) snprintf(range, sizeof range, "%lld-%lld", from, to);
  else if (from > 0) snprintf(range, sizeof range, "%lld-", from);
  if (range[0]) req.AddValue(HH_RANGER, QXString(range));
  m_asked = from;
  req.SetUrl(m_info.url);  // a bad URL is answered 704 by the client
  m_client->Request(req);
}

void QXDownloader::Cancel() {
  if (m_status != STATUS_DOWNLOADING) return;
  m_status = STATUS_FAILED;
  if (m_client) m_client->Cancel();
  m_file.reset();
}

bool QXDownloader::OpenTemp(bool append) {
  m_file.reset(new QXFile());
  if (m_file->Open(m_tempPath, append ? QXFile::MODE_APPEND : QXFile::MODE_WRITE)) return true;
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader::OnRead open file %s failed", m_info.localPath.Utf8().c_str());
  m_file.reset();
  return false;
}

void QXDownloader::OnResponse(unsigned int code, const QXHTTPRspHeader* header) {
  if (code != 0 || !header) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader::OnResponse ret %u error", code);
    Fail(code, false);
    return;
  }
  const int status = header->GetHttpReturn();
  if (status != 200 && status != 206) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader::OnResponse http ret %d error", status);
    Fail(static_cast<unsigned>(status), status == 416);  // 416: the held bytes are no use
    return;
  }
  QXString value;
  if (header->GetValue(HH_CTYPE, value) && value.Find(L"text/vnd.wap.wml") >= 0 && m_wapRetries < 3) {
    ++m_wapRetries;  // a gateway's page in place of the file: ask again
    m_client->Request();
    return;
  }
  const uint64_t limit = Limit();
  if (status == 206) {
    long long s = 0, e = 0, t = 0;
    if (!header->GetValue(HH_CRANGE, value) || !ParseContentRange(value.Utf8(), &s, &e, &t)) {
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader::OnResponse wrong content-range %s", value.Utf8().c_str());
      Fail(HTTPC_FAILED, false);
      return;
    }
    if (s != m_held || s != m_asked) {  // not the bytes after ours: appending would corrupt
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader::OnResponse range starts at %lld, held %lld", s, m_held);
      Fail(HTTPC_FAILED, true);
      return;
    }
    m_rangeEnd = e;
    m_remaining = e - s + 1;
    if (t >= 0) m_total = t;
    else if (m_total <= 0) m_total = -1;
    const long long size = m_total > 0 ? m_total : e + 1;
    if (static_cast<uint64_t>(size) > limit) {
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader::OnResponse size %lld above the limit", size);
      Fail(HTTPC_FAILED, true);
      return;
    }
    if (!m_file && !OpenTemp(m_held > 0)) {
      Fail(CODE_FILE, false);
      return;
    }
  } else {
    // A whole file: whatever was held is not a prefix we may trust.
    m_held = 0;
    m_rangeEnd = 0;
    m_window = false;
    long long len = 0;
    if (header->GetValue(HH_CLENGTH, value)) {
      if (!ParseCount(value.Utf8(), &len)) {
        Fail(HTTPC_FAILED, false);
        return;
      }
      m_total = m_remaining = len;
      if (static_cast<uint64_t>(len) > limit) {
        QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader::OnResponse size %lld above the limit", len);
        Fail(HTTPC_FAILED, true);
        return;
      }
    } else {
      // Chunked, or ended by the close: the end mark tells the end. Many servers answer so;
      // a cut one leaves its bytes, and only a 206 starting right after them is appended.
      m_total = m_remaining = -1;
    }
    if (!OpenTemp(false)) {
      Fail(CODE_FILE, false);
      return;
    }
  }
  m_info.totalSize = m_total;
  m_info.received = m_held;
  if (!m_buf) m_buf.reset(new char[kChunk + 1]);
  if (m_listener) {
    m_listener->OnStarted(m_held, m_total > 0 ? m_total : -1);
    if (m_status != STATUS_DOWNLOADING) return;  // the listener cancelled
  }
  if (m_remaining == 0) {
    Complete();  // an empty body
    return;
  }
  ReadNext();
}

void QXDownloader::ReadNext() {
  m_asking = m_remaining < 0 || m_remaining > kChunk ? kChunk : static_cast<int>(m_remaining);
  m_client->Read(m_buf.get(), m_asking);
}

bool QXDownloader::WritePortion(int len) {
  if (len <= 0) return true;
  if (!m_file && !OpenTemp(m_held > 0)) return false;
  // Each portion reaches the file before the next is asked for: a full disk then refuses it
  // here, the file keeps exactly the bytes before it, and they are the resume point.
  if (m_file->Write(m_buf.get(), len) != len || !m_file->Flush()) return false;
  m_held += len;
  if (m_remaining > 0) m_remaining = m_remaining > len ? m_remaining - len : 0;
  return true;
}

void QXDownloader::OnRead(unsigned int code, int len) {
  if (m_status != STATUS_DOWNLOADING) return;
  if (len < 0 || len > m_asking) len = 0;
  const bool endMark = code == 0 && len < m_asking;
  if (!WritePortion(len)) {  // bytes of a broken read are kept too: they are the resume point
    Fail(CODE_FILE, false);
    return;
  }
  if (code != 0) {
    Fail(code, false);
    return;
  }
  const int now = QXDateTime().getTime();
  if (now != m_info.lastReadTime && now > m_info.lastReadTime) {
    m_info.lastRate = static_cast<unsigned>(len / (now - m_info.lastReadTime));
    m_info.lastReadTime = now;
  }
  m_info.received = m_held;
  if (static_cast<uint64_t>(m_held) > Limit()) {
    Fail(HTTPC_FAILED, true);
    return;
  }
  ReportProgress(false);
  if (m_status != STATUS_DOWNLOADING) return;  // the listener cancelled
  if (endMark) {
    if (m_remaining > 0) {
      Fail(HTTPC_FAILED, false);  // a body shorter than announced
      return;
    }
    m_remaining = 0;
  }
  if (m_remaining != 0) {
    ReadNext();
    return;
  }
  if (m_window && m_total > 0 && m_rangeEnd < m_total - 1) {
    const long long from = m_rangeEnd + 1;
    if (m_rangeEnd + kProxyWindow >= m_total - 1) RequestRange(from, -1);
    else RequestRange(from, m_rangeEnd + kProxyWindow);
    return;
  }
  if (m_total > 0 && m_held != m_total) {
    Fail(HTTPC_FAILED, false);
    return;
  }
  Complete();
}

void QXDownloader::ReportProgress(bool final) {
  if (!m_progress || !m_listener) return;
  m_listener->OnProgressBytes(m_held, m_total > 0 ? m_total : -1);
  unsigned percent;
  if (m_total > 0) percent = static_cast<unsigned>(m_held * 100 / m_total);
  else if (final) percent = 100;
  else return;
  if (percent > m_lastPercent + 5 || (percent == 100 && m_lastPercent != 100)) {
    m_lastPercent = percent;
    m_listener->OnProgress(percent);
  }
}

void QXDownloader::Complete() {
  if (!m_file && !OpenTemp(false)) {  // an empty file still gets its name
    Fail(CODE_FILE, false);
    return;
  }
  const bool flushed = m_file->Flush();
  m_file.reset();
  // Only the bytes on disk count: a short file must not take the complete file's name.
  const int64_t onDisk = QXFile::GetFileSize(m_tempPath);
  if (!flushed || onDisk != m_held) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader %s holds %lld of %lld bytes", m_tempPath.Utf8().c_str(),
          static_cast<long long>(onDisk), m_held);
    Fail(CODE_FILE, false);
    return;
  }
  QXFile::DeleteFile(m_info.localPath);
  if (!QXFile::ChangeFileName(m_tempPath, m_info.localPath)) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXDownloader rename to %s failed", m_info.localPath.Utf8().c_str());
    Fail(CODE_FILE, false);
    return;
  }
  m_status = STATUS_COMPLETED;
  m_client->Cancel();
  m_info.received = m_held;
  if (m_total < 0) m_total = m_held;
  m_info.totalSize = m_total;
  ReportProgress(true);
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_I, "QXDownloader done %s", Masked(m_info.url).c_str());
  if (m_listener) m_listener->OnDownload(0, this);
}

void QXDownloader::Fail(unsigned int code, bool dropTemp) {
  if (code == HTTPC_TIMEOUT && !dropTemp && m_retriesLeft > 0) {
    --m_retriesLeft;  // a stall is often passing: ask again for the rest
    m_file.reset();
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_I, "QXDownloader retry after time-out %s", Masked(m_info.url).c_str());
    Restart();
    return;
  }
  m_status = STATUS_FAILED;
  if (m_client) m_client->Cancel();
  m_file.reset();
  m_buf.reset();
  if (dropTemp) QXFile::DeleteFile(m_tempPath);
  if (code == 0) code = HTTPC_FAILED;
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "QXDownloader failed %u %s", code, Masked(m_info.url).c_str());
  if (m_listener) m_listener->OnDownload(code, nullptr);
}

QXDownloadInfo QXDownloader::GetCurrentInfo() {
  const int spent = m_info.lastReadTime - m_info.startTime;
  m_info.averageRate = spent > 0 ? static_cast<unsigned>(m_info.received / spent) : 0;
  return m_info;
}
