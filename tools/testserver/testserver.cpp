// TestServer over cpp-httplib.
//
// Design: cpp-httplib parses requests and writes every well-formed answer (keep-alive, exact
// Content-Length). Answers that must be wrong on the wire (no or false length, chunked, a cut
// body, silence, a dropped connection) are written by the handler straight to the connection's
// socket or TLS session; the handler then shuts the socket so the library's own answer goes
// nowhere and the connection ends. Stop wakes every waiting handler and shuts every accepted
// socket, so no idle or silent connection can hold the worker threads.
#include "tools/testserver/testserver.h"

#include "platform/foundation/text.h"
#include "tools/testserver/recordlog.h"
#include "tools/testserver/wire.h"

#include <httplib.h>

#include <openssl/evp.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <ctime>
#include <thread>
#include <vector>

#ifndef QX_TESTSERVER_SOURCE_DIR
#define QX_TESTSERVER_SOURCE_DIR "."
#endif

namespace qx::test {
namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr const char* kFileType = "application/octet-stream";
constexpr const char* kFilesPrefix = "/files/";
// The library marks pseudo headers of its own among the request headers.
const char* const kPseudoHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
// Prefixed to a multipart content type before the body is read, so the library keeps the raw
// body instead of parsing it; the record shows the header as sent.
constexpr const char* kRawMark = "x-qx-raw-";
constexpr const char* kBaseUrlMark = "@BASE_URL@";
constexpr size_t kPiece = 64 * 1024;
constexpr size_t kWorkers = 48;  // each open connection, silent or idle, holds one
// The e-book platform's web API and content-management endpoint route by query values
// rather than by "no"; their fixtures live in folders of these names.
constexpr const char* kPlatformPath = "/Usp/nuvra_usp/mobile.mvc";
constexpr const char* kPlatformFolder = "nuvra";
constexpr const char* kCmsPath = "/index.php";
constexpr const char* kCmsFolder = "nuvracms";

// The library's own pool starts all its threads at once. A test opens a few connections at a
// time but starts servers by the dozen, and under the sanitizers each thread's start and exit
// (its stack, its shadow, its allocator cache) cost more than the requests it would serve:
// workers start only when every running one is busy, up to the same limit.
class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t limit) : limit_(limit) {}
  ~GrowingPool() override = default;

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      jobs_.push_back(std::move(fn));
      if (idle_ < jobs_.size() && threads_.size() < limit_) {
        threads_.emplace_back([this] { Work(); });
      }
    }
    cv_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      shutdown_ = true;
    }
    cv_.notify_all();
    // The library shuts the pool down once its listener has stopped: no job, so no thread,
    // comes after this.
    for (auto& t : threads_) t.join();
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
      --idle_;
      if (jobs_.empty()) return;  // shut down with nothing left to do
      std::function<void()> fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  const size_t limit_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool shutdown_ = false;
};

bool SafeName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A request parameter's value as part of a fixture name: a name's characters, dots and "@"
// (an id, a flag, a JID), never a path.
bool SafeValue(const std::string& s) {
  if (s.empty() || s.size() > 200 || s[0] == '.' || s.find("..") != std::string::npos) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '_' || c == '-' || c == '.' || c == '@';
    if (!ok) return false;
  }
  return true;
}

// A command, or an e-book route "<folder>/<name>" with one of the two folders.
bool SafeKey(const std::string& s) {
  size_t slash = s.find('/');
  if (slash == std::string::npos) return SafeName(s);
  std::string folder = s.substr(0, slash);
  return (folder == kPlatformFolder || folder == kCmsFolder) && SafeName(s.substr(slash + 1));
}

// The route of an e-book request: "nuvra/<api>" or "nuvracms/<m>-<a>"; "" for others.
std::string PlatformKey(const RecordedRequest& rec) {
  if (rec.path == kPlatformPath && !rec.Param("api").empty()) {
    return std::string(kPlatformFolder) + "/" + rec.Param("api");
  }
  if (rec.path == kCmsPath && rec.Param("g") == "Api" && !rec.Param("m").empty() &&
      !rec.Param("a").empty()) {
    return std::string(kCmsFolder) + "/" + rec.Param("m") + "-" + rec.Param("a");
  }
  return "";
}

// The single sign-on digest: MD5 of uid, shared string and the local date "yyyyMMdd", in
// upper-case hexadecimal.
std::string SsoDigest(const std::string& uid, const std::string& secret) {
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  char date[16];
  strftime(date, sizeof date, "%Y%m%d", &tm);
  const std::string text = uid + secret + date;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr) != 1) return "";
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

// A path below the files folder: no empty, "." or ".." segments, no backslashes.
bool SafeRelativePath(const std::string& s) {
  if (s.empty() || s.size() > 1024 || s.find('\\') != std::string::npos ||
      s.find('\0') != std::string::npos) {
    return false;
  }
  size_t i = 0;
  while (i <= s.size()) {
    size_t slash = s.find('/', i);
    if (slash == std::string::npos) slash = s.size();
    std::string seg = s.substr(i, slash - i);
    if (seg.empty() || seg == "." || seg == "..") return false;
    i = slash + 1;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buf[16384];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

struct FileHandle {
  explicit FileHandle(int f) : fd(f) {}
  ~FileHandle() { if (fd >= 0) close(fd); }
  int fd;
};

// What the server means to answer before any fault bends it.
struct Reply {
  int status = 200;
  std::string content_type = kXmlType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::shared_ptr<FileHandle> file;  // when set, the body is file bytes [offset, offset+length)
  long long offset = 0;
  long long length = 0;

  long long Size() const { return file ? length : static_cast<long long>(body.size()); }
  void SetText(int code, std::string text) {
    status = code;
    content_type = "text/plain; charset=utf-8";
    body = std::move(text);
    file.reset();
    length = 0;
  }
};

struct Armed {
  Fault fault;
  int remaining;
};

// Takes the first fault of a queue, consuming one use of it.
bool TakeFrom(std::deque<Armed>* q, Fault* out) {
  if (q->empty()) return false;
  *out = q->front().fault;
  if (q->front().remaining > 0 && --q->front().remaining == 0) q->pop_front();
  return true;
}

}  // namespace

Fault Fault::Status(int status) {
  Fault f;
  f.status = status;
  return f;
}
Fault Fault::Redirect(std::string location, int status) {
  Fault f;
  f.status = status;
  f.location = std::move(location);
  return f;
}
Fault Fault::Chunked() {
  Fault f;
  f.length = Length::kChunked;
  return f;
}
Fault Fault::CloseDelimited() {
  Fault f;
  f.length = Length::kNone;
  return f;
}
Fault Fault::DeclaredLength(long long n) {
  Fault f;
  f.length = Length::kDeclared;
  f.declared_length = n;
  return f;
}
Fault Fault::ContentType(std::string type) {
  Fault f;
  f.content_type = std::move(type);
  return f;
}
Fault Fault::Body(std::string bytes) {
  Fault f;
  f.body = std::move(bytes);
  return f;
}
Fault Fault::Delay(int ms) {
  Fault f;
  f.delay_ms = ms;
  return f;
}
Fault Fault::Rate(long long bytes_per_second) {
  Fault f;
  f.bytes_per_second = bytes_per_second;
  return f;
}

Fault Fault::Trickle(long long piece_bytes, int interval_us) {
  Fault f;
  f.piece_bytes = piece_bytes > 0 ? piece_bytes : 1;
  f.piece_interval_us = interval_us > 0 ? interval_us : 1;
  return f;
}

Fault Fault::Silence() {
  Fault f;
  f.silence = true;
  return f;
}
Fault Fault::CutAfter(long long body_bytes) {
  Fault f;
  f.cut_after = body_bytes;
  return f;
}
Fault Fault::Drop() {
  Fault f;
  f.drop = true;
  return f;
}
Fault Fault::DropOnce() {
  Fault f;
  f.drop = true;
  f.drop_retry = false;
  return f;
}

bool RecordedRequest::HasParam(const std::string& name) const {
  for (const auto& p : params) {
    if (p.first == name) return true;
  }
  return false;
}
std::string RecordedRequest::Param(const std::string& name) const {
  for (const auto& p : params) {
    if (p.first == name) return p.second;
  }
  return "";
}
bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (qx::AsciiEqualsNoCase(h.first, name)) return true;
  }
  return false;
}
std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (qx::AsciiEqualsNoCase(h.first, name)) return h.second;
  }
  return "";
}
const RecordedPart* RecordedRequest::FindPart(const std::string& name) const {
  for (const auto& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

struct TestServer::Impl {
  // Fixed while running.
  std::unique_ptr<httplib::Server> server;
  std::unique_ptr<TestCa> ca;
  std::thread thread;
  int port = 0;
  bool tls = false;
  std::string error;

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  bool stopping = false;
  bool listen_done = false;
  unsigned release_generation = 0;
  std::string fixtures_dir;
  std::string files_dir;
  std::string sso_secret;  // "" leaves "enc" unchecked
  bool ignore_range = false;
  FILE* answer_log = nullptr;  // guarded by mu
  std::map<std::string, std::string> variants;
  std::map<std::string, std::string> replies;
  std::map<std::string, std::deque<std::string>> queued;
  std::shared_ptr<const Responder> responder;
  std::deque<Armed> any_faults;
  std::map<std::string, std::deque<Armed>> command_faults;
  std::map<std::string, std::deque<Armed>> path_faults;
  std::map<std::string, int> retry_drops;  // by target: retries of dropped requests to drop
  std::map<int, int> served;               // by client port: requests each connection carried
  RecordLog<RecordedRequest> requests;

  std::string BaseUrl() const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
  }

  bool Start(int wanted_port, bool use_tls);
  void Stop();
  void Handle(const httplib::Request& req, httplib::Response& res);
  RecordedRequest Record(const httplib::Request& req) const;
  Fault TakeFault(const std::string& path, const std::string& no);
  Reply CommandReply(const std::string& no, const RecordedRequest& rec);
  std::string WithBaseUrl(std::string body) const;
  Reply FileReply(const std::string& rel, const httplib::Request& req);
  wire::Conn ConnOf(const httplib::Request& req) const;
  // Waits until Stop (true) or, for silence, a release; false when the time ran out.
  bool WaitStopped(std::chrono::milliseconds timeout);
  // Until Stop or a release later than `generation`, the one current when the fault was taken.
  void HoldSilent(unsigned generation);
  void SendThroughLibrary(const Reply& r, const httplib::Request& req, httplib::Response& res);
  void SendRaw(const wire::Conn& conn, const Reply& r, const Fault& f, bool head);
  void LogAnswer(const httplib::Request& req, const std::string& status);
};

bool TestServer::Impl::Start(int wanted_port, bool use_tls) {
  if (server) {
    error = "already running";
    return false;
  }
  // Peers that vanish mid-answer must not kill the test process.
  signal(SIGPIPE, SIG_IGN);
  tls = use_tls;
  if (use_tls) {
    ca = TestCa::Create(&error);
    if (!ca) return false;
    auto ssl = std::make_unique<httplib::SSLServer>(ca->CertFile().c_str(), ca->KeyFile().c_str());
    if (!ssl->is_valid()) {
      error = "TLS server rejected the test certificate";
      ca.reset();
      return false;
    }
    server = std::move(ssl);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  server->new_task_queue = [] { return new GrowingPool(kWorkers); };
  server->set_keep_alive_max_count(1000);
  // A header and its body go out in two writes; with Nagle the body would wait for the
  // client's delayed ACK on every kept connection.
  server->set_tcp_nodelay(true);
  server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // The request object is the library's own non-const one; only the view we get is const.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    auto it = headers.find("Content-Type");
    if (it != headers.end() && !wire::MultipartBoundary(it->second).empty()) {
      it->second = kRawMark + it->second;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server->Get(".*", handler);
  server->Post(".*", handler);

  int bound = wanted_port == 0 ? server->bind_to_any_port("127.0.0.1")
                               : (server->bind_to_port("127.0.0.1", wanted_port) ? wanted_port : -1);
  if (bound <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(wanted_port);
    server.reset();
    ca.reset();
    return false;
  }
  port = bound;
  {
    std::lock_guard<std::mutex> lock(mu);
    stopping = false;
    listen_done = false;
    served.clear();
  }
  thread = std::thread([this] {
    server->listen_after_bind();
    std::lock_guard<std::mutex> lock(mu);
    listen_done = true;
    cv.notify_all();
  });
  // stop() only acts once the library counts itself running; wait for that so an early Stop
  // cannot leave the listener behind.
  for (int i = 0; i < 5000 && !server->is_running(); ++i) {
    std::unique_lock<std::mutex> lock(mu);
    if (listen_done) break;
    cv.wait_for(lock, std::chrono::milliseconds(1));
  }
  if (!server->is_running()) {
    error = "listener did not start";
    Stop();
    return false;
  }
  return true;
}

void TestServer::Impl::Stop() {
  if (!server) return;
  {
    std::lock_guard<std::mutex> lock(mu);
    stopping = true;
  }
  cv.notify_all();
  server->stop();
  // Idle keep-alive connections and half-sent requests would keep workers until their
  // time-outs; cut them until the listener has joined its workers.
  while (true) {
    for (int fd : wire::AcceptedSockets(port)) wire::Shut(wire::Conn{fd, nullptr});
    std::unique_lock<std::mutex> lock(mu);
    if (cv.wait_for(lock, std::chrono::milliseconds(20), [this] { return listen_done; })) break;
  }
  thread.join();
  server.reset();
  ca.reset();
  std::lock_guard<std::mutex> lock(mu);
  stopping = false;
}

RecordedRequest TestServer::Impl::Record(const httplib::Request& req) const {
  RecordedRequest rec;
  rec.method = req.method;
  rec.target = req.target;
  size_t q = req.target.find('?');
  rec.path = req.target.substr(0, q);
  rec.query = q == std::string::npos ? "" : req.target.substr(q + 1);
  rec.params = wire::ParseQuery(rec.query);
  rec.url = BaseUrl() + req.target;
  for (const auto& h : req.headers) {
    bool pseudo = false;
    for (const char* p : kPseudoHeaders) pseudo = pseudo || h.first == p;
    if (pseudo) continue;
    std::string value = h.second;
    if (qx::AsciiEqualsNoCase(h.first, "Content-Type") && value.rfind(kRawMark, 0) == 0) {
      value.erase(0, std::char_traits<char>::length(kRawMark));
    }
    rec.headers.emplace_back(h.first, value);
  }
  rec.body = req.body;
  std::string boundary = wire::MultipartBoundary(rec.Header("Content-Type"));
  if (!boundary.empty()) {
    rec.multipart = true;
    rec.multipart_ok = wire::ParseMultipart(boundary, rec.body, &rec.parts);
  }
  return rec;
}

Fault TestServer::Impl::TakeFault(const std::string& path, const std::string& no) {
  Fault f;
  auto p = path_faults.find(path);
  if (p != path_faults.end() && TakeFrom(&p->second, &f)) return f;
  auto c = command_faults.find(no);
  if (!no.empty() && c != command_faults.end() && TakeFrom(&c->second, &f)) return f;
  TakeFrom(&any_faults, &f);
  return f;
}

std::string TestServer::Impl::WithBaseUrl(std::string body) const {
  // Fixtures cannot know the ephemeral port; addresses in them name this server so.
  const std::string base = BaseUrl();
  for (size_t at = body.find(kBaseUrlMark); at != std::string::npos;
       at = body.find(kBaseUrlMark, at + base.size())) {
    body.replace(at, std::char_traits<char>::length(kBaseUrlMark), base);
  }
  return body;
}

Reply TestServer::Impl::CommandReply(const std::string& no, const RecordedRequest& rec) {
  Reply r;
  if (!SafeKey(no)) {
    r.SetText(400, "bad command number\n");
    return r;
  }
  std::string dir, variant;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto q = queued.find(no);
    if (q != queued.end() && !q->second.empty()) {
      r.body = std::move(q->second.front());
      q->second.pop_front();
      return r;
    }
    auto s = replies.find(no);
    if (s != replies.end()) {
      r.body = s->second;
      return r;
    }
    auto v = variants.find(no);
    if (v != variants.end()) variant = v->second;
    dir = fixtures_dir;
  }
  std::string name = variant.empty() ? no + ".xml" : no + "." + variant + ".xml";
  bool found = false;
  if (variant.empty()) {
    for (const auto& [key, value] : rec.params) {
      if (key == "no" || !SafeName(key) || !SafeValue(value)) continue;
      const std::string keyed = no + "." + key + "=" + value + ".xml";
      if ((found = ReadWholeFile(dir + "/" + keyed, &r.body))) break;
    }
  }
  if (!found && !ReadWholeFile(dir + "/" + name, &r.body)) {
    r.SetText(404, "no fixture " + name + "\n");
    return r;
  }
  r.body = WithBaseUrl(std::move(r.body));
  return r;
}

Reply TestServer::Impl::FileReply(const std::string& rel, const httplib::Request& req) {
  Reply r;
  std::string dir;
  bool ignore;
  {
    std::lock_guard<std::mutex> lock(mu);
    dir = files_dir;
    ignore = ignore_range;
  }
  std::string name = wire::PercentDecode(rel, false);
  if (dir.empty() || !SafeRelativePath(name)) {
    r.SetText(404, "no such file\n");
    return r;
  }
  auto file = std::make_shared<FileHandle>(open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (file->fd < 0 || fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.SetText(404, "no such file\n");
    return r;
  }
  const long long size = st.st_size;
  r.content_type = kFileType;
  r.headers.emplace_back("Accept-Ranges", "bytes");
  r.file = file;
  r.offset = 0;
  r.length = size;
  std::string range = req.get_header_value("Range");
  if (range.empty() || ignore) return r;
  long long start = 0, length = 0;
  switch (wire::ParseRange(range, size, &start, &length)) {
    case wire::RangeResult::kNone:
      return r;
    case wire::RangeResult::kUnsatisfiable:
      r.SetText(416, "range not satisfiable\n");
      r.headers = {{"Content-Range", "bytes */" + std::to_string(size)}};
      return r;
    case wire::RangeResult::kSatisfiable:
      break;
  }
  r.status = 206;
  r.offset = start;
  r.length = length;
  r.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                              std::to_string(start + length - 1) + "/" +
                                              std::to_string(size));
  return r;
}

wire::Conn TestServer::Impl::ConnOf(const httplib::Request& req) const {
  wire::Conn c;
  if (req.ssl) {
    c.ssl = const_cast<SSL*>(req.ssl);
    c.fd = SSL_get_fd(req.ssl);
  } else {
    c.fd = wire::FindAcceptedSocket(port, req.remote_port);
  }
  return c;
}

bool TestServer::Impl::WaitStopped(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu);
  return cv.wait_for(lock, timeout, [this] { return stopping; });
}

void TestServer::Impl::HoldSilent(unsigned generation) {
  std::unique_lock<std::mutex> lock(mu);
  cv.wait(lock, [&] { return stopping || release_generation != generation; });
}

void TestServer::Impl::SendThroughLibrary(const Reply& r, const httplib::Request& req,
                                          httplib::Response& res) {
  // The library would slice the body by the Range header itself; ranges are ours to apply.
  const_cast<httplib::Request&>(req).ranges.clear();
  // Nor may it compress: tests count on the length they set.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  res.status = r.status;
  for (const auto& h : r.headers) res.set_header(h.first, h.second);
  if (!r.file || r.length == 0) {
    res.set_content(r.file ? std::string() : r.body, r.content_type);
    return;
  }
  auto file = r.file;
  const long long base = r.offset;
  res.set_content_provider(
      static_cast<size_t>(r.length), r.content_type,
      [file, base](size_t offset, size_t length, httplib::DataSink& sink) {
        char buf[kPiece];
        size_t want = std::min(length, sizeof buf);
        ssize_t n = pread(file->fd, buf, want, static_cast<off_t>(base + static_cast<long long>(offset)));
        if (n <= 0) return false;
        return sink.write(buf, static_cast<size_t>(n));
      });
}

void TestServer::Impl::SendRaw(const wire::Conn& conn, const Reply& r, const Fault& f, bool head) {
  const long long size = r.Size();
  std::string h = "HTTP/1.1 " + std::to_string(r.status) + " " + wire::Reason(r.status) + "\r\n";
  if (!r.content_type.empty()) h += "Content-Type: " + r.content_type + "\r\n";
  for (const auto& x : r.headers) h += x.first + ": " + x.second + "\r\n";
  switch (f.length) {
    case Fault::Length::kExact: h += "Content-Length: " + std::to_string(size) + "\r\n"; break;
    case Fault::Length::kDeclared:
      h += "Content-Length: " + std::to_string(f.declared_length) + "\r\n";
      break;
    case Fault::Length::kChunked: h += "Transfer-Encoding: chunked\r\n"; break;
    case Fault::Length::kNone: break;
  }
  h += "Connection: close\r\n\r\n";
  bool ok = wire::SendAll(conn, h.data(), h.size());
  const bool chunked = f.length == Fault::Length::kChunked;
  long long limit = f.cut_after >= 0 ? std::min(f.cut_after, size) : size;
  long long sent = 0;
  char buf[kPiece];
  // A paced body goes in tenths of a second's worth, each sent when its time has come.
  const bool trickle = f.piece_interval_us > 0;
  const long long piece = trickle ? std::min<long long>(kPiece, f.piece_bytes)
                          : f.bytes_per_second > 0
                              ? std::max<long long>(1, std::min<long long>(kPiece, f.bytes_per_second / 10))
                              : kPiece;
  const auto began = std::chrono::steady_clock::now();
  auto nextPiece = began;  // a trickle's pieces keep their spacing, a late one does not bunch up
  while (ok && !head && sent < limit) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) break;
    }
    if (trickle) {
      std::this_thread::sleep_until(nextPiece);
      nextPiece = std::max(nextPiece, std::chrono::steady_clock::now()) + std::chrono::microseconds(f.piece_interval_us);
    } else if (f.bytes_per_second > 0) {
      const auto due = began + std::chrono::milliseconds(sent * 1000 / f.bytes_per_second);
      const auto now = std::chrono::steady_clock::now();
      if (due > now &&
          WaitStopped(std::chrono::duration_cast<std::chrono::milliseconds>(due - now)))
        break;
    }
    size_t n = static_cast<size_t>(std::min<long long>(limit - sent, piece));
    const char* data;
    if (r.file) {
      ssize_t got = pread(r.file->fd, buf, n, static_cast<off_t>(r.offset + sent));
      if (got <= 0) break;
      n = static_cast<size_t>(got);
      data = buf;
    } else {
      data = r.body.data() + sent;
    }
    if (chunked) {
      char line[32];
      int len = snprintf(line, sizeof line, "%zx\r\n", n);
      ok = wire::SendAll(conn, line, static_cast<size_t>(len)) && wire::SendAll(conn, data, n) &&
           wire::SendAll(conn, "\r\n", 2);
    } else {
      ok = wire::SendAll(conn, data, n);
    }
    sent += static_cast<long long>(n);
  }
  if (ok && chunked && !head && f.cut_after < 0 && sent == size) wire::SendAll(conn, "0\r\n\r\n", 5);
  wire::Shut(conn);
}

void TestServer::Impl::LogAnswer(const httplib::Request& req, const std::string& status) {
  std::lock_guard<std::mutex> lock(mu);
  if (!answer_log) return;
  std::fprintf(answer_log, "%s %s %s\n", status.c_str(), req.method.c_str(), req.target.c_str());
  std::fflush(answer_log);
}

void TestServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest rec = Record(req);
  const std::string path = rec.path;
  const std::string no = rec.Command().empty() ? PlatformKey(rec) : rec.Command();
  std::string refusal;  // a sign-on whose digest does not match is answered without a token
  {
    std::lock_guard<std::mutex> lock(mu);
    if (no == std::string(kPlatformFolder) + "/singlelogin" && !sso_secret.empty() &&
        rec.Param("enc") != SsoDigest(rec.Param("uid"), sso_secret)) {
      refusal = "<Result Code=\"1\" Message=\"enc\"/>";
    }
  }
  std::shared_ptr<const Responder> answerer;
  {
    std::lock_guard<std::mutex> lock(mu);
    answerer = responder;
  }
  Fault fault;
  // Read with the fault: a test that sees the request recorded and then releases the silent
  // ones must release this one too, even if its handler has not begun to wait yet.
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> lock(mu);
    generation = release_generation;
    const bool kept = served[req.remote_port]++ > 0;
    auto retry = retry_drops.find(req.target);
    if (retry != retry_drops.end()) {
      // A retry of a dropped request, dropped too. One on another kept connection is retried
      // again; one on a fresh connection is the client's last.
      fault = Fault::DropOnce();
      if (!kept && --retry->second == 0) retry_drops.erase(retry);
    } else {
      fault = TakeFault(path, no);
      if (fault.drop && fault.drop_retry && kept) ++retry_drops[req.target];
    }
  }
  // Recorded after its fault is taken: a test that sees this request and then arms a fault
  // arms it for the next one.
  requests.Add(rec);

  // Anything that bypasses the library ends the connection; its own answer then goes nowhere.
  res.status = 200;
  if (fault.drop) {
    LogAnswer(req, "-");
    wire::Shut(ConnOf(req));
    return;
  }
  if (fault.silence) {
    LogAnswer(req, "-");
    HoldSilent(generation);
    wire::Shut(ConnOf(req));
    return;
  }
  if (fault.delay_ms > 0 && WaitStopped(std::chrono::milliseconds(fault.delay_ms))) {
    LogAnswer(req, "-");
    wire::Shut(ConnOf(req));
    return;
  }

  // A fault that replaces the answer leaves queued replies for the next request.
  Reply r;
  if (fault.status != 0 || fault.body) {
    r.SetText(200, "");
    r.content_type = kXmlType;
  } else if (path.rfind(kFilesPrefix, 0) == 0) {
    r = FileReply(path.substr(std::char_traits<char>::length(kFilesPrefix)), req);
  } else if (!refusal.empty()) {
    r.body = refusal;
  } else if (MadeReply made; answerer && (*answerer)(rec, &made)) {
    r.status = made.status;
    r.content_type = made.content_type;
    r.body = WithBaseUrl(std::move(made.body));
  } else if (!no.empty()) {
    r = CommandReply(no, rec);
  } else {
    r.SetText(404, "no command\n");
  }

  if (fault.status >= 300 && fault.status < 400) {
    std::string to = fault.location.empty() ? BaseUrl() + req.target
                     : fault.location[0] == '/' ? BaseUrl() + fault.location
                                                : fault.location;
    r.SetText(fault.status, "");
    r.headers = {{"Location", to}};
  } else if (fault.status != 0) {
    r.SetText(fault.status, std::to_string(fault.status) + " " + wire::Reason(fault.status) + "\n");
  }
  if (fault.body) {
    r.body = *fault.body;
    r.file.reset();
    r.length = 0;
  }
  if (!fault.content_type.empty()) r.content_type = fault.content_type;
  LogAnswer(req, std::to_string(r.status));

  if (fault.length == Fault::Length::kExact && fault.cut_after < 0 && fault.bytes_per_second <= 0 &&
      fault.piece_interval_us <= 0) {
    SendThroughLibrary(r, req, res);
  } else {
    SendRaw(ConnOf(req), r, fault, req.method == "HEAD");
  }
}

// ---- public face ----

std::string TestServer::DefaultFixturesDir() {
  const char* src = std::getenv("QX_SOURCE_DIR");
  std::string root = src && *src ? src : QX_TESTSERVER_SOURCE_DIR;
  return root + "/tests/fixtures/server";
}

TestServer::TestServer(std::string fixtures_dir) : impl_(std::make_unique<Impl>()) {
  impl_->fixtures_dir = std::move(fixtures_dir);
}

TestServer::~TestServer() {
  Stop();
  SetAnswerLog("");
}

bool TestServer::Start(int port) { return impl_->Start(port, false); }
bool TestServer::StartTls(int port) { return impl_->Start(port, true); }
void TestServer::Stop() { impl_->Stop(); }
bool TestServer::IsRunning() const { return impl_->server != nullptr; }
const std::string& TestServer::LastError() const { return impl_->error; }
int TestServer::Port() const { return impl_->port; }
std::string TestServer::BaseUrl() const { return impl_->BaseUrl(); }
std::string TestServer::Url(const std::string& target) const { return BaseUrl() + target; }
std::string TestServer::FileUrl(const std::string& name) const {
  return BaseUrl() + kFilesPrefix + name;
}
std::string TestServer::CaFile() const { return impl_->ca ? impl_->ca->CaFile() : std::string(); }

void TestServer::SetFixturesDir(std::string dir) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->fixtures_dir = std::move(dir);
}
void TestServer::SetFilesDir(std::string dir) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->files_dir = std::move(dir);
}
void TestServer::SetSsoSecret(std::string secret) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->sso_secret = std::move(secret);
}
void TestServer::SetVariant(const std::string& no, const std::string& variant) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (variant.empty()) {
    impl_->variants.erase(no);
  } else {
    impl_->variants[no] = variant;
  }
}
void TestServer::SetReply(const std::string& no, std::string body) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->replies[no] = std::move(body);
}
void TestServer::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->responder = responder ? std::make_shared<const Responder>(std::move(responder)) : nullptr;
}
void TestServer::QueueReply(const std::string& no, std::string body) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->queued[no].push_back(std::move(body));
}
void TestServer::ClearReplies() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->variants.clear();
  impl_->replies.clear();
  impl_->queued.clear();
}
bool TestServer::SetAnswerLog(const std::string& path) {
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "ae");
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->answer_log) std::fclose(impl_->answer_log);
  impl_->answer_log = f;
  return path.empty() || f;
}
void TestServer::SetIgnoreRange(bool ignore) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->ignore_range = ignore;
}

void TestServer::FailNext(const Fault& fault, int count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->any_faults.push_back({fault, count});
}
void TestServer::FailCommand(const std::string& no, const Fault& fault, int count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->command_faults[no].push_back({fault, count});
}
void TestServer::FailPath(const std::string& path, const Fault& fault, int count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->path_faults[path].push_back({fault, count});
}
void TestServer::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->any_faults.clear();
  impl_->command_faults.clear();
  impl_->path_faults.clear();
  impl_->retry_drops.clear();
}
void TestServer::CloseConnections() {
  if (!impl_->server) return;
  for (int fd : wire::AcceptedSockets(impl_->port)) wire::Shut(wire::Conn{fd, nullptr});
}
size_t TestServer::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->served.size();
}
void TestServer::ReleaseSilent() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    ++impl_->release_generation;
  }
  impl_->cv.notify_all();
}

std::vector<RecordedRequest> TestServer::Requests() const { return impl_->requests.All(); }
size_t TestServer::RequestCount() const { return impl_->requests.Size(); }
RecordedRequest TestServer::LastRequest() const { return impl_->requests.Last(); }
bool TestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  return impl_->requests.WaitFor(count, timeout);
}
void TestServer::ClearRequests() { impl_->requests.Clear(); }

}  // namespace qx::test
