// A prosody per test binary. Readiness is the listening port answering, never a sleep; the
// server's folder (config, certificate copies, data) belongs to the user it runs as.
#include "tools/prosody/prosody.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::test {

namespace {

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// result is 0 when the bind fails. The socket is closed before returning, so the number is a
// choice and not a reservation.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// One blocking connect to loopback: success means something listens there, while a port without a
// listener refuses at once. That makes it cheap enough for Launch to poll.
bool PortAnswers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A source that cannot be opened leaves the input stream failed, so the result is false. An empty
// source also gives false, because inserting a buffer that yields no characters sets the output's
// failbit.
bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

void ChownTree(const std::string& dir, uid_t uid, gid_t gid) {
  // nftw passes its callback no user pointer and a lambda with captures cannot become a C function
  // pointer, so the ids travel through statics.
  static uid_t s_uid;
  static gid_t s_gid;
  s_uid = uid;
  s_gid = gid;
  nftw(dir.c_str(),
       [](const char* p, const struct stat*, int, struct FTW*) {
         return lchown(p, s_uid, s_gid) == 0 ? 0 : 0;
       },
       16, FTW_PHYS);
}

// FTW_DEPTH visits a folder's contents before the folder itself, which remove needs since it
// refuses a folder that is not empty. FTW_PHYS removes links themselves instead of following them.
// The path is empty when Start gave up before making a folder.
void RemoveDir(const std::string& dir) {
  if (dir.empty()) return;
  nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
       16, FTW_DEPTH | FTW_PHYS);
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

Prosody* Prosody::Shared(std::string* error) {
  static std::unique_ptr<Prosody> shared;
  static std::string reason;
  static bool tried = false;
  // One attempt per process: after a failed start every later call returns null at once with the
  // same stored reason, instead of waiting through the start again.
  if (!tried) {
    tried = true;
    shared = Start(&reason);
    // Stopped at exit through the static's destructor.
  }
  if (!shared && error) *error = reason;
  return shared.get();
}

std::unique_ptr<Prosody> Prosody::Start(std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  std::unique_ptr<Prosody> p(new Prosody());
  // As root the server runs as "prosody", which must reach its folder: /tmp is open to it
  // where a test's TMPDIR may not be.
  const bool root = geteuid() == 0;
  if (root) {
    passwd* pw = getpwnam("prosody");
    if (!pw) {
      *error = "running as root and there is no \"prosody\" user";
      return nullptr;
    }
    p->uid_ = pw->pw_uid;
    p->gid_ = pw->pw_gid;
  }
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR counts only when it is set, not empty and we are not root; otherwise the folder goes
  // under /tmp.
  std::string base = !root && tmp && *tmp ? tmp : "/tmp";
  std::string templ = base + "/qx-prosody-XXXXXX";
  if (!mkdtemp(templ.data())) {
    *error = "cannot make the server's folder";
    return nullptr;
  }
  // Set as soon as the folder exists, because from here each early return destroys p, whose
  // destructor removes dir_.
  p->dir_ = templ;
  p->ca_ = TestCa::Create(error);
  if (!p->ca_) return nullptr;
  const std::string& d = p->dir_;
  mkdir((d + "/data").c_str(), 0750);
  mkdir((d + "/certs").c_str(), 0750);
  if (!CopyFile(p->ca_->CertFile(), d + "/certs/localhost.crt") ||
      !CopyFile(p->ca_->KeyFile(), d + "/certs/localhost.key")) {
    *error = "cannot copy the certificate";
    return nullptr;
  }
  chmod((d + "/certs/localhost.key").c_str(), 0600);
  // Chosen before the configuration is written, since c2s_ports names it, and kept in port_ so
  // that Restart comes back on the same one.
  p->port_ = FreePort();
  std::ostringstream cfg;
  const std::string ssl = "{ certificate = " + Quote(d + "/certs/localhost.crt") +
                          ", key = " + Quote(d + "/certs/localhost.key") + " }";
  // The empty port lists keep the server off Prosody's default ports, so several servers can run
  // side by side, each with its own client port.
  cfg << "pidfile = " << Quote(d + "/prosody.pid") << "\n"
      << "data_path = " << Quote(d + "/data") << "\n"
      << "certificates = " << Quote(d + "/certs") << "\n"
      << "interfaces = { \"127.0.0.1\" }\n"
      << "c2s_ports = { " << p->port_ << " }\n"
      << "c2s_direct_tls_ports = { }\n"
      << "s2s_ports = { }\nhttp_ports = { }\nhttps_ports = { }\n"
      << "log = { { levels = { min = \"info\" }, to = \"file\", filename = "
      << Quote(d + "/prosody.log") << " } }\n"
      << "modules_enabled = { \"roster\", \"saslauth\", \"tls\", \"disco\", \"ping\", "
         "\"smacks\" }\n"
      << "modules_disabled = { \"s2s\" }\n"
      << "c2s_require_encryption = true\n"
      << "allow_unencrypted_plain_auth = false\n"
      << "authentication = \"internal_hashed\"\n"
      << "storage = \"internal\"\n"
      << "smacks_hibernation_time = 0\n"
      << "ssl = " << ssl << "\n"
      << "VirtualHost \"" << kDomain << "\"\n"
      << "VirtualHost \"" << kOtherDomain << "\"\n  ssl = " << ssl << "\n"
      // Rooms show their members each other's real JIDs, as the platform's rooms do.
      << "Component \"" << kConference << "\" \"muc\"\n  ssl = " << ssl << "\n"
      << "  muc_room_default_public_jids = true\n"
      << "Component \"" << kTrain << "\" \"muc\"\n  ssl = " << ssl << "\n"
      << "  muc_room_default_public_jids = true\n"
      // Rooms of servers that vouch for no one's history by occupant id.
      << "Component \"" << kConferenceWithoutIds << "\" \"muc\"\n  ssl = " << ssl << "\n"
      << "  muc_room_default_public_jids = true\n  muc_occupant_id = false\n";
  p->config_ = d + "/prosody.cfg.lua";
  std::ofstream(p->config_) << cfg.str();
  // This comes after the last file is written, so that the folder, the key with mode 0600 and the
  // configuration all pass to the user the server switches to.
  if (root) ChownTree(d, p->uid_, p->gid_);
  if (!p->Launch(error)) return nullptr;
  return p;
}

bool Prosody::Launch(std::string* error) {
  const std::string out = dir_ + "/stdout.log";
  // Taken before the fork, so the child has a parent pid to compare with its own getppid.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    *error = "fork failed";
    return false;
  }
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    if (uid_ != 0) {
      // The order matters: setuid gives up root, and without root neither the groups nor the gid
      // could be changed any more.
      if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
    }
    // A test binary that dies leaves no server behind (set after the user change, which
    // clears it).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after the prctl call. If it died earlier the
    // child already has another parent, and must leave by itself.
    if (getppid() != parent) _exit(125);
    // With -F the server stays in the foreground, so the forked pid is the server's own and can be
    // signalled and waited for.
    execlp("prosody", "prosody", "--config", config_.c_str(), "-F", static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  for (int i = 0; i < 1000; ++i) {  // at most ten seconds
    if (PortAnswers(port_)) return true;
    int status;
    // Noticing an early exit here saves the rest of the ten seconds, for instance when execlp
    // failed and the child left with 127. The call also reaps the child, so pid_ is cleared to
    // keep Kill and the destructor from signalling a pid that is no longer ours.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *error = "prosody exited at start: " + Log();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Kill();
  *error = "prosody did not listen: " + Log();
  return false;
}

// The wait comes before the removal so that the server has exited and writes nothing more into the
// folder being deleted.
Prosody::~Prosody() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  RemoveDir(dir_);
}

std::string Prosody::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string Prosody::caFile() const { return ca_->CaFile(); }

bool Prosody::RunAsServerUser(const char* const* argv, std::string* output) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(pipefd[0]);
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    if (uid_ != 0) {
      if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
    }
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  // The parent must drop its own write end, or the read loop would never see end of file. Reading
  // to the end before waitpid keeps a talkative child from blocking on a full pipe.
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Only a normal exit with 0 counts; death by a signal, 126 for a failed user change and 127 for
  // a failed exec are all false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Prosody::AddUser(const std::string& user, const std::string& password,
                      const std::string& domain) {
  // The arguments go to execvp without a shell, so a password with spaces or quotes needs no
  // escaping.
  const char* argv[] = {"prosodyctl", "--config", config_.c_str(), "register", user.c_str(),
                        domain.c_str(), password.c_str(), nullptr};
  std::string output;
  return RunAsServerUser(argv, &output);
}

// SIGKILL also ends a process stopped by Freeze. Waiting for it reaps the child and guarantees its
// port is no longer held by it when Restart launches the next one.
void Prosody::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void Prosody::Freeze() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

bool Prosody::Restart(std::string* error) {
  std::string scratch;
  Kill();
  // A killed server has no chance to delete its pid file, so the stale one is removed before the
  // next launch.
  unlink((dir_ + "/prosody.pid").c_str());
  return Launch(error ? error : &scratch);
}

std::string Prosody::Log() const {
  std::ifstream a(dir_ + "/prosody.log"), b(dir_ + "/stdout.log");
  std::ostringstream s;
  s << a.rdbuf() << b.rdbuf();
  return s.str();
}

}  // namespace qx::test
