// TestProxy: a byte relay, not an HTTP library client, so whatever the origin does on the wire
// (cut bodies, missing lengths, silence) reaches the client unchanged. One thread per connection;
// an eventfd wakes every poll on Stop.
#include "tools/testserver/testserver.h"

#include "platform/foundation/text.h"
#include "tools/testserver/recordlog.h"
#include "tools/testserver/wire.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

namespace qx::test {
namespace {

// Tested before each read of up to 4096 bytes, so a buffer can end up as large as 69632 bytes, and
// a head completed by that last read is still accepted.
constexpr size_t kMaxHead = 64 * 1024;
// Hop-by-hop headers that belong to the client-proxy leg only.
const char* const kHopHeaders[] = {"connection", "proxy-connection", "keep-alive",
                                   "proxy-authorization", "te", "trailer", "upgrade"};

bool SendText(int fd, const std::string& s) { return wire::SendAll(wire::Conn{fd, nullptr}, s.data(), s.size()); }

void Answer(int fd, int status) {
  std::string body = std::to_string(status) + " " + wire::Reason(status) + "\n";
  SendText(fd, "HTTP/1.1 " + std::to_string(status) + " " + wire::Reason(status) +
                   "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body);
}

// Tries the resolved addresses in order and returns the first connected socket, which the caller
// must close, or -1 when the lookup or every attempt fails.
int ConnectTo(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = list; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    close(fd);
    // Without this reset, running out of addresses after a failed connect would return a
    // descriptor already closed.
    fd = -1;
  }
  freeaddrinfo(list);
  if (fd >= 0) {
    // Relayed pieces can be small; with Nagle they could wait for an acknowledgement of the
    // previous one.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

// "host:port" or "[v6]:port" into its parts; the default port when none is written.
bool SplitHostPort(const std::string& hp, const char* default_port, std::string* host,
                   std::string* port) {
  if (hp.empty()) return false;
  // For "[::1]:8080" the bracket closes at 4, so the host is "::1" and the port starts at 6. The
  // brackets are dropped because getaddrinfo takes the bare address.
  if (hp[0] == '[') {
    size_t close_br = hp.find(']');
    if (close_br == std::string::npos) return false;
    *host = hp.substr(1, close_br - 1);
    *port = close_br + 1 < hp.size() && hp[close_br + 1] == ':' ? hp.substr(close_br + 2) : default_port;
  } else {
    size_t colon = hp.rfind(':');
    *host = hp.substr(0, colon);
    *port = colon == std::string::npos ? default_port : hp.substr(colon + 1);
  }
  // A written but empty port, as in "host:", is refused rather than defaulted. Digits only, since
  // getaddrinfo would also take service names.
  return !host->empty() && !port->empty() &&
         port->find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

struct TestProxy::Impl {
  // Doubles as the running flag: Start refuses unless it is negative, and Stop does nothing when
  // it is.
  int listen_fd = -1;
  // Stop writes to it once and no one reads it, so it stays readable and wakes every poll,
  // including those entered later.
  int wake_fd = -1;
  int port = 0;
  std::thread acceptor;
  std::atomic<bool> stopping{false};

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  // The thread sets done as its last act, so joining a done worker hardly waits.
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // A list because each thread keeps a pointer to its own element, which must survive insertions,
  // erasure of others and the swap in Stop.
  std::list<Worker> workers;  // finished ones are joined at the next accept
  RecordLog<std::string> urls;

  void AcceptLoop();
  void Serve(int client);
  // Reads until the end of the request head; false on close, overflow or Stop.
  bool ReadHead(int fd, std::string* buf);
  // Copies bytes both ways until the origin closes; honours Stop.
  void Relay(int client, int origin);
  void Note(const std::string& url) { urls.Add(url); }
};

// May read past the blank line; the surplus stays in buf for Serve to split off and forward.
bool TestProxy::Impl::ReadHead(int fd, std::string* buf) {
  char chunk[4096];
  while (buf->find("\r\n\r\n") == std::string::npos) {
    if (buf->size() > kMaxHead) return false;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Checked before the socket, so Stop wins even when data is waiting.
    if (p[1].revents) return false;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf->append(chunk, static_cast<size_t>(n));
  }
  return true;
}

void TestProxy::Impl::Relay(int client, int origin) {
  char buf[64 * 1024];
  bool client_open = true;
  while (!stopping) {
    // Once the client has ended its side, its socket would stay readable at end of stream, so
    // POLLIN is no longer asked for.
    pollfd p[3] = {{origin, POLLIN, 0}, {wake_fd, POLLIN, 0}, {client, static_cast<short>(client_open ? POLLIN : 0), 0}};
    if (poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    // Any event counts, hang-up and error too; recv then tells data from the end.
    if (p[0].revents) {
      ssize_t n = recv(origin, buf, sizeof buf, 0);
      if (n <= 0) return;  // the origin ended the answer; the caller closes the client
      if (!wire::SendAll(wire::Conn{client, nullptr}, buf, static_cast<size_t>(n))) return;
    }
    if (client_open && p[2].revents) {
      ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) {
        client_open = false;
        // Passes the client's half-close on while leaving the other direction open, so the origin
        // can still finish its answer.
        shutdown(origin, SHUT_WR);
      } else if (!wire::SendAll(wire::Conn{origin, nullptr}, buf, static_cast<size_t>(n))) {
        return;
      }
    }
  }
}

// Owns the client socket and closes it on every path. Handles one request head per connection:
// after it, Relay copies bytes without parsing them.
void TestProxy::Impl::Serve(int client) {
  std::string head;
  if (!ReadHead(client, &head)) {
    close(client);
    return;
  }
  size_t head_end = head.find("\r\n\r\n") + 4;
  std::string rest = head.substr(head_end);
  head.resize(head_end);
  size_t eol = head.find("\r\n");
  std::string line = head.substr(0, eol);
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) {
    Answer(client, 400);
    close(client);
    return;
  }
  std::string method = line.substr(0, sp1);
  std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string version = line.substr(sp2 + 1);
  std::string host, port;

  if (method == "CONNECT") {
    int origin = SplitHostPort(target, "443", &host, &port) ? ConnectTo(host, port) : -1;
    // Recorded even when the connection failed, and before any answer, so a client that has its
    // answer can already find the entry.
    Note(target);
    if (origin < 0) {
      Answer(client, 502);
    } else {
      SendText(client, version + " 200 Connection established\r\n\r\n");
      // Bytes that arrived together with the head already belong to the tunnel and must reach the
      // origin before anything Relay reads.
      if (rest.empty() || SendText(origin, rest)) Relay(client, origin);
      close(origin);
    }
    shutdown(client, SHUT_RDWR);
    close(client);
    return;
  }

  const std::string scheme = "http://";
  if (qx::AsciiLower(target.substr(0, scheme.size())) != scheme) {
    Answer(client, target.rfind("/", 0) == 0 ? 400 : 501);
    close(client);
    return;
  }
  size_t path_at = target.find('/', scheme.size());
  std::string authority = target.substr(scheme.size(), path_at == std::string::npos
                                                           ? std::string::npos
                                                           : path_at - scheme.size());
  std::string path = path_at == std::string::npos ? "/" : target.substr(path_at);
  Note(target);
  int origin = SplitHostPort(authority, "80", &host, &port) ? ConnectTo(host, port) : -1;
  if (origin < 0) {
    Answer(client, 502);
    close(client);
    return;
  }
  std::string out = method + " " + path + " " + version + "\r\n";
  size_t pos = eol + 2;
  // The last two bytes are the blank line's own CRLF. With a 32-byte head whose request line ends
  // at 22, the single header "A: b" runs from 24 to 28, and pos 30 ends the loop.
  while (pos < head.size() - 2) {
    size_t e = head.find("\r\n", pos);
    std::string h = head.substr(pos, e - pos);
    pos = e + 2;
    std::string name = qx::AsciiLower(h.substr(0, h.find(':')));
    bool hop = false;
    for (const char* x : kHopHeaders) hop = hop || name == x;
    if (!hop) out += h + "\r\n";
  }
  // Relay ends when the origin closes, so the origin is asked not to keep the connection alive.
  // The surplus in rest is the start of the request body.
  out += "Connection: close\r\n\r\n" + rest;
  if (SendText(origin, out)) Relay(client, origin);
  close(origin);
  shutdown(client, SHUT_RDWR);
  close(client);
}

void TestProxy::Impl::AcceptLoop() {
  while (!stopping) {
    pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    int client = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mu);
    // Finished threads are collected only here and in Stop, so some stay in the list until the
    // next connection.
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done) {
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
    workers.emplace_back();
    Worker* w = &workers.back();
    w->thread = std::thread([this, client, w] {
      Serve(client);
      w->done = true;
    });
  }
}

TestProxy::TestProxy() : impl_(std::make_unique<Impl>()) {}
TestProxy::~TestProxy() { Stop(); }

// Port 0 lets the system choose one. A failed start leaves listen_fd at -1, so Start can be called
// again.
bool TestProxy::Start(int port) {
  if (impl_->listen_fd >= 0) return false;
  // Applies to the whole process: a write to a vanished peer then fails with an error instead of
  // killing it.
  signal(SIGPIPE, SIG_IGN);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  // getsockname overwrites addr with the port really bound, which is what Port and Url report.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return false;
  }
  impl_->wake_fd = eventfd(0, EFD_CLOEXEC);
  if (impl_->wake_fd < 0) {
    close(fd);
    return false;
  }
  impl_->listen_fd = fd;
  impl_->port = ntohs(addr.sin_port);
  impl_->stopping = false;
  // Started last, because the loop uses both descriptors and the flag at once.
  impl_->acceptor = std::thread([this] { impl_->AcceptLoop(); });
  return true;
}

void TestProxy::Stop() {
  if (impl_->listen_fd < 0) return;
  impl_->stopping = true;
  uint64_t one = 1;
  ssize_t ignored = write(impl_->wake_fd, &one, sizeof one);
  (void)ignored;
  // The acceptor goes first: once it has ended, no worker can be added behind the swap below.
  impl_->acceptor.join();
  std::list<Impl::Worker> workers;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    workers.swap(impl_->workers);
  }
  for (auto& w : workers) w.thread.join();
  // Closed only after every thread has ended, since they poll these descriptors and a closed
  // number could be reused.
  close(impl_->listen_fd);
  close(impl_->wake_fd);
  impl_->listen_fd = impl_->wake_fd = -1;
}

int TestProxy::Port() const { return impl_->port; }
std::string TestProxy::Url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// Tunnels appear as "host:port", plain requests as the full URL the client sent.
std::vector<std::string> TestProxy::Urls() const { return impl_->urls.All(); }
bool TestProxy::WaitForUrls(size_t count, std::chrono::milliseconds timeout) const {
  return impl_->urls.WaitFor(count, timeout);
}
void TestProxy::Clear() { impl_->urls.Clear(); }

}  // namespace qx::test
