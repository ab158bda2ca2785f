// Loopback peers for tests and the demo run: TestServer answers protocol commands from fixture XML,
// serves files with ranges, records every request and injects faults; TestProxy forwards; TestCa
// makes throw-away TLS material that clients verify.
#pragma once
#include <chrono>
#include <functional>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::test {

/// One part of a multipart/form-data body, as it arrived.
struct RecordedPart {
  std::string name;
  std::string filename;      // empty for a text field
  std::string content_type;  // empty when the part named none
  std::string content;
};

/// One request as the server saw it. Headers keep the client's spelling; lookups ignore case.
struct RecordedRequest {
  std::string method;  // "GET", "POST", "HEAD"
  std::string path;    // the path without the query, as sent
  std::string target;  // path and query, as sent
  std::string url;     // scheme, loopback host and port, then target
  std::string query;   // behind "?", still encoded
  std::vector<std::pair<std::string, std::string>> params;   // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // by name
  std::string body;  // raw bytes, multipart bodies included
  bool multipart = false;
  bool multipart_ok = false;  // boundary found and the closing delimiter reached
  std::vector<RecordedPart> parts;

  std::string Command() const { return Param("no"); }
  bool HasParam(const std::string& name) const;
  std::string Param(const std::string& name) const;  // first value, "" when absent
  bool HasHeader(const std::string& name) const;
  std::string Header(const std::string& name) const;  // first value, "" when absent
  const RecordedPart* FindPart(const std::string& name) const;  // null when absent
};

/// How to spoil one answer. Build with a factory; fields may be combined (a 500 with a body of
/// your own, a cut chunked reply...). Faults that bend the framing close the connection after
/// the answer so the client cannot mistake what follows for another reply.
struct Fault {
  enum class Length {
    kExact,     // Content-Length of the bytes sent
    kChunked,   // Transfer-Encoding: chunked, no Content-Length
    kNone,      // neither: the body ends when the connection closes
    kDeclared,  // Content-Length says declared_length whatever the body is
  };

  int status = 0;             // 0 keeps the normal status
  std::string location;       // redirect target; empty means the same URL again
  std::string content_type;   // empty keeps the normal type
  std::optional<std::string> body;  // replaces the normal body
  Length length = Length::kExact;
  long long declared_length = -1;
  long long cut_after = -1;   // body bytes sent before the connection is closed; -1 sends all
  int delay_ms = 0;           // wait before answering (a Stop ends the wait)
  long long bytes_per_second = 0;  // body paced to this rate; 0 sends at once
  long long piece_bytes = 0;       // with piece_interval_us: the body in pieces of this size,
  int piece_interval_us = 0;       // one every this many microseconds (a trickle)
  bool silence = false;       // read the request, never answer until Stop or ReleaseSilent
  bool drop = false;          // close the connection without a byte of answer
  // With drop: a client retries a request that died on a kept connection, on another kept one
  // while it has one and then on a fresh one (libcurl does); true drops those retries too, so
  // the request fails wherever it went.
  bool drop_retry = true;

  static Fault Status(int status);  // small text body naming the status
  static Fault Redirect(std::string location = "", int status = 302);
  static Fault Chunked();
  static Fault CloseDelimited();
  static Fault DeclaredLength(long long n);  // above the body: the reply ends early
  static Fault ContentType(std::string type);
  static Fault Body(std::string bytes);      // a malformed reply, say
  static Fault Delay(int ms);
  static Fault Rate(long long bytes_per_second);  // a slow, steady body
  static Fault Trickle(long long piece_bytes, int interval_us);  // small pieces, finely paced
  static Fault Silence();
  static Fault CutAfter(long long body_bytes);  // full Content-Length announced, then closed
  static Fault Drop();
  /// A kept connection closed under the request, as an idle time-out striking just then: only
  /// this request is dropped, the client's retry on a fresh connection is answered.
  static Fault DropOnce();
};

class TestCa;

/// An answer made by code (a stateful peer such as TestGroups) instead of a fixture.
struct MadeReply {
  int status = 200;
  std::string content_type = "text/xml; charset=utf-8";
  std::string body;  // "@BASE_URL@" stands for the server's address, as in fixtures
};
/// Offered every request that is not a file and not spoilt by a fault, before replies and
/// fixtures: true with *answer filled answers it. Runs on the server's threads, one call per
/// request, concurrently with others.
using Responder = std::function<bool(const RecordedRequest& request, MadeReply* answer)>;

/// The protocol server. GET and POST on any path with a query parameter "no" answer from
/// <fixtures>/<no>.<variant>.xml while a variant is set; else from <no>.<name>=<value>.xml
/// for the first of the request's parameters that has one (so a list answers each category,
/// flag or id with its own items, and a person lookup each JID with that person's record, as
/// the platform's directory does); else from <no>.xml. GET/HEAD under /files/ serve the files
/// folder with single byte ranges. A command without a fixture gets 404. In fixture files the text
/// "@BASE_URL@" stands for BaseUrl(), so a log-in reply can name this server as the learning
/// server whatever its port. The e-book platform routes instead: GET on
/// "/Usp/nuvra_usp/mobile.mvc?api=<api>..." answers from nuvra/<api>.xml, and
/// "/index.php?g=Api&m=<m>&a=<a>..." from nuvracms/<m>-<a>.xml; "nuvra/<api>" and
/// "nuvracms/<m>-<a>" are their command names for replies, variants and faults (the endpoint
/// runs as a second server in tests, as on port 8081 beside the platform). All methods are
/// thread-safe;
/// requests are served on the server's own threads.
class TestServer {
 public:
  static constexpr int kForever = -1;  // a fault count that never runs out

  /// The fixtures under tests/fixtures/server of this source tree.
  static std::string DefaultFixturesDir();

  explicit TestServer(std::string fixtures_dir = DefaultFixturesDir());
  ~TestServer();  // Stop()
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  /// Listens on 127.0.0.1; port 0 picks a free one. False (see LastError) when it cannot.
  bool Start(int port = 0);
  /// The same over TLS, with a certificate for 127.0.0.1 and localhost from a fresh test CA.
  bool StartTls(int port = 0);
  /// Ends every connection, silent ones included, and returns once the threads are gone.
  void Stop();
  bool IsRunning() const;
  const std::string& LastError() const;

  int Port() const;
  std::string BaseUrl() const;                        // "http://127.0.0.1:<port>" (https with TLS)
  std::string Url(const std::string& target) const;   // BaseUrl() + target
  std::string FileUrl(const std::string& name) const;  // BaseUrl() + "/files/" + name
  std::string CaFile() const;  // PEM of the test CA while TLS runs; empty otherwise

  // Replies. A queued reply wins over SetReply, which wins over the fixture files.
  void SetFixturesDir(std::string dir);
  void SetFilesDir(std::string dir);
  void SetVariant(const std::string& no, const std::string& variant);  // "" for <no>.xml again
  void SetReply(const std::string& no, std::string body);
  void QueueReply(const std::string& no, std::string body);  // one answer each, in order
  void ClearReplies();                                        // variants, replies and queue
  /// Replaces the responder (null: none). It outlives no Stop: Stop waits for running calls.
  void SetResponder(Responder responder);
  /// With a secret, "singlelogin" answers only a digest "enc" equal to the upper-case MD5 of
  /// uid, secret and today's local date "yyyyMMdd"; any other gets a reply without a token.
  void SetSsoSecret(std::string secret);
  void SetIgnoreRange(bool ignore);  // files answer 200 with the whole file despite Range
  /// Appends "<status> <method> <target>" for every answer to `path` (status "-" when the
  /// request got none: dropped, silent), each line flushed so a watcher reads it while the
  /// server runs. False when the file cannot be opened; "" stops logging.
  bool SetAnswerLog(const std::string& path);

  // Faults, each for the next `count` matching requests. A path fault is tried first, then a
  // command fault, then one for any request; faults armed for one key are used in order.
  void FailNext(const Fault& fault, int count = 1);
  void FailCommand(const std::string& no, const Fault& fault, int count = 1);
  void FailPath(const std::string& path, const Fault& fault, int count = 1);
  void ClearFaults();
  /// Closes the connections held by Fault::Silence without answering.
  void ReleaseSilent();
  /// Ends every open connection now, kept idle ones included, as a server's idle time-out does.
  void CloseConnections();
  /// Connections that carried at least one request since Start.
  size_t ConnectionCount() const;

  // The record, in arrival order (recorded before any delay or silence).
  std::vector<RecordedRequest> Requests() const;
  size_t RequestCount() const;
  RecordedRequest LastRequest() const;  // empty record when there is none
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A forwarding proxy on 127.0.0.1 for absolute-URI http requests; CONNECT is tunnelled.
/// Every forwarded request is sent with "Connection: close" and the tunnel ends with it.
class TestProxy {
 public:
  TestProxy();
  ~TestProxy();  // Stop()
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  bool Start(int port = 0);
  void Stop();
  int Port() const;
  std::string Url() const;  // "http://127.0.0.1:<port>"

  /// Absolute URLs forwarded, and "host:port" for each CONNECT, in order.
  std::vector<std::string> Urls() const;
  bool WaitForUrls(size_t count, std::chrono::milliseconds timeout) const;
  void Clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A test CA and a server certificate for 127.0.0.1 and localhost it signed, as PEM files in a
/// private temporary folder that goes away with the object. Nothing here is ever committed.
class TestCa {
 public:
  /// Null, with the reason in *error, when OpenSSL or the folder fails.
  static std::unique_ptr<TestCa> Create(std::string* error);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string CaFile() const { return dir_ + "/ca.pem"; }
  std::string CertFile() const { return dir_ + "/server.pem"; }
  std::string KeyFile() const { return dir_ + "/server.key"; }

 private:
  explicit TestCa(std::string dir) : dir_(std::move(dir)) {}
  std::string dir_;
};

}  // namespace qx::test
