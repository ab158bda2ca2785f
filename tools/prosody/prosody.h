// The tests' XMPP server: Debian's prosody on 127.0.0.1 and a free port, configured in a
// private folder (encryption required, the test CA's "localhost" certificate, rooms on
// "conference.localhost" and "train.localhost" that show their members real JIDs and stamp
// occupant ids, "plain.localhost" that shows real JIDs and stamps no ids, stream
// management), accounts made with
// prosodyctl. Run as root it drops to the "prosody" user, as the service itself would.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>

namespace qx::test {

class TestCa;

class Prosody {
 public:
  static constexpr const char* kDomain = "localhost";
  /// A host whose certificate is the "localhost" one: a name mismatch for its JIDs.
  static constexpr const char* kOtherDomain = "elsewhere.test";
  static constexpr const char* kConference = "conference.localhost";
  static constexpr const char* kTrain = "train.localhost";
  /// Rooms like those of kConference that stamp no occupant ids on their occupants' stanzas.
  static constexpr const char* kConferenceWithoutIds = "plain.localhost";

  /// The binary's one server, started on first use and stopped at exit. Null, with the reason
  /// in *error, when prosody is missing or does not come up.
  static Prosody* Shared(std::string* error);
  /// A server of one's own (the benchmark, restart tests).
  static std::unique_ptr<Prosody> Start(std::string* error);
  ~Prosody();
  Prosody(const Prosody&) = delete;
  Prosody& operator=(const Prosody&) = delete;

  int port() const { return port_; }
  /// "127.0.0.1:<port>", the form the settings hold.
  std::string hostPort() const;
  /// The CA that signed the server's certificate (PEM).
  std::string caFile() const;

  /// Registers (or re-registers with a new password) an account; false when prosodyctl fails.
  bool AddUser(const std::string& user, const std::string& password,
               const std::string& domain = kDomain);
  /// SIGKILL, as a crash would; then Restart brings it back on the same port with its data.
  void Kill();
  bool Restart(std::string* error);
  /// SIGSTOP: the server keeps its sockets but answers nothing (Kill still works).
  void Freeze();
  bool running() const { return pid_ > 0; }
  /// The server's log (for a failing test's message).
  std::string Log() const;

 private:
  Prosody() = default;
  bool Launch(std::string* error);
  bool RunAsServerUser(const char* const* argv, std::string* output);

  std::string dir_;
  std::string config_;
  std::unique_ptr<TestCa> ca_;
  int port_ = 0;
  pid_t pid_ = -1;
  uid_t uid_ = 0;  // whom to run as when we are root (0: stay)
  gid_t gid_ = 0;
};

}  // namespace qx::test
