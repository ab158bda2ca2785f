// Readiness is the bus's socket accepting and the Secret Service answering, never a sleep.
// Both daemons die with the test process (parent-death signal), so a crashed test leaves none.
#include "tools/keyring/keyring.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/keychain/secretservice.h"

namespace qx::test {
namespace {

// Runs a private D-Bus bus and a GNOME Keyring daemon as child processes for tests. Shared makes a
// folder, writes the bus configuration, starts the bus, waits for its socket and points the
// environment at it before StartService starts the keyring. Spawn and Stop handle the processes,
// and a pid of -1 means none is running. The keyring can be stopped and started again while the
// bus and the data folder stay.
constexpr const char* kPassword = "keyring-test-password";

// Connects and hangs up at once: success shows that something is listening, which the socket file
// alone would not.
bool SocketAnswers(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The structure starts zeroed and the copy stops one byte short, so the path stays terminated.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

void RemoveDir(const std::string& dir) {
  // dir_ is empty when the folder could not be made, and there is nothing to remove.
  if (dir.empty()) return;
  // FTW_DEPTH visits contents before their folder, as remove takes only empty folders, and
  // FTW_PHYS removes a symbolic link itself instead of following it.
  nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
       16, FTW_DEPTH | FTW_PHYS);
}

void Stop(pid_t* pid) {
  // This guard matters: kill with 0 signals the whole process group and with -1 every process it
  // may reach.
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  int status;
  // Waiting reaps the child, so it has really exited when Stop returns.
  waitpid(*pid, &status, 0);
  *pid = -1;
}

// Runs argv with `env` added, its output into `log`, `input` on its standard input.
pid_t Spawn(const char* const* argv, const char* const* env, const std::string& log,
            const std::string& input) {
  int in[2];
  // Close-on-exec keeps the pipe's own ends out of the daemon; a spare write end there would stop
  // it from seeing the end of its input.
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  // Taken before the fork, so the child can compare it with its parent later.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect no signal would come, so the child checks for a
    // changed parent and leaves.
    if (getppid() != parent) _exit(125);
    // env is a flat list of names and values closed by a null, hence the steps of two.
    for (const char* const* e = env; *e; e += 2) setenv(e[0], e[1], 1);
    execvp(argv[0], const_cast<char* const*>(argv));
    // Reached only when exec fails. The caller still gets a valid pid, so a missing program shows
    // up later, in the readiness waits.
    _exit(127);
  }
  close(in[0]);
  if (pid > 0 && !input.empty()) {
    ssize_t n = write(in[1], input.data(), input.size());
    (void)n;
  }
  // Closing the write end marks the end of the daemon's input.
  close(in[1]);
  return pid;
}

}  // namespace

Keyring* Keyring::Shared(std::string* error) {
  static std::unique_ptr<Keyring> shared;
  static std::string reason;
  static bool tried = false;
  // Only the first call tries; after a failure later calls return null with the remembered reason.
  if (!tried) {
    tried = true;
    std::unique_ptr<Keyring> k(new Keyring());
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qx-keyring-XXXXXX";
    // mkdtemp replaces the X's in place, so templ then holds the real name.
    if (!mkdtemp(templ.data())) {
      reason = "cannot make the keyring's folder";
    } else {
      k->dir_ = templ;
      const std::string socket = k->dir_ + "/bus";
      k->address_ = "unix:path=" + socket;
      mkdir((k->dir_ + "/data").c_str(), 0700);
      mkdir((k->dir_ + "/run").c_str(), 0700);
      std::ofstream(k->dir_ + "/bus.conf")
          << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n  <type>session</type>\n"
          << "  <listen>" << k->address_ << "</listen>\n"
          << "  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
             "  </policy>\n</busconfig>\n";
      const std::string config = "--config-file=" + k->dir_ + "/bus.conf";
      const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--nopidfile", nullptr};
      const char* env[] = {nullptr};
      k->bus_ = Spawn(argv, env, k->dir_ + "/bus.log", "");
      // Up to 1000 tries 10 ms apart, about ten seconds.
      for (int i = 0; i < 1000 && k->bus_ > 0 && !SocketAnswers(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (k->bus_ <= 0 || !SocketAnswers(socket)) {
        reason = "dbus-daemon did not start (is the dbus-daemon package installed?)";
      } else {
        k->UseBus(true);
        // On failure k keeps ownership, and its destructor stops the bus and removes the folder.
        if (k->StartService(&reason)) shared = std::move(k);
      }
    }
  }
  if (!shared && error) *error = reason;
  return shared.get();
}

// Returns true at once if the keyring already runs. error must not be null, as failures write to
// it unchecked.
bool Keyring::StartService(std::string* error) {
  if (keyring_ > 0) return true;
  // Named strings, because the env list below keeps pointers into them.
  const std::string data = dir_ + "/data", run = dir_ + "/run";
  const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock",
                        "--components=secrets", nullptr};
  const char* env[] = {"DBUS_SESSION_BUS_ADDRESS", address_.c_str(), "XDG_DATA_HOME",
                       data.c_str(), "XDG_RUNTIME_DIR", run.c_str(), "HOME", dir_.c_str(),
                       nullptr};
  keyring_ = Spawn(argv, env, dir_ + "/keyring.log", kPassword);
  if (keyring_ <= 0) {
    *error = "cannot start gnome-keyring-daemon";
    return false;
  }
  // The value is copied, since setenv may invalidate the pointer getenv returned.
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string before = saved ? saved : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  bool up = false;
  for (int i = 0; i < 1000 && !up; ++i) {  // at most ten seconds
    int status;
    // Notices a daemon that exited early without blocking. The call has reaped it, so the pid is
    // cleared and Stop below does nothing.
    if (waitpid(keyring_, &status, WNOHANG) == keyring_) {
      keyring_ = -1;
      break;
    }
    up = SecretService::Connect() != nullptr;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Puts back what was there before, so a restart after UseBus(false) leaves the variable unset.
  if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", before.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (!up) {
    Stop(&keyring_);
    *error = "gnome-keyring-daemon did not answer (is the gnome-keyring package installed?)";
  }
  return up;
}

void Keyring::StopService() {
  Stop(&keyring_);
}

void Keyring::UseBus(bool use) {
  if (use) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

Keyring::~Keyring() {
  // The keyring stops before the bus it is connected to, and the folder goes once both have
  // exited.
  Stop(&keyring_);
  Stop(&bus_);
  RemoveDir(dir_);
}

}  // namespace qx::test
