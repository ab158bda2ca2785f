// QXXmppHandler: the process's XMPP connection. connect() starts gloox on a worker thread of
// its own with the host, JID and password of the settings; every stream event reaches the
// registered stream delegates on the main run loop.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Stream events, all optional, on the main thread. Borrowed: a delegate removes itself
/// before it dies.
class IMXmppStreamDelegate {
 public:
  virtual ~IMXmppStreamDelegate() = default;
  virtual void xmppStreamDidConnect() {}
  /// `error` is gloox's ConnectionError (0 none, 1.. the reason); user disconnects give 14.
  virtual void xmppStreamDidDisconnect(int error) { (void)error; }
  /// The stream was taken away (the account signed out): drop every use of it.
  virtual void xmppStreamDetached() {}
};

/// The stream as the screens see it: delegates registered by object, so a screen that
/// stops listening is found by who it is, not by where it sits.
class XMPPStream {
 public:
  void addDelegate(IMXmppStreamDelegate* d);
  /// Harmless when `d` is not registered.
  void removeDelegate(IMXmppStreamDelegate* d);
  bool hasDelegate(const IMXmppStreamDelegate* d) const;
  size_t delegateCount() const { return delegates_.size(); }
  /// Takes every delegate off the stream, telling each (xmppStreamDetached) once it is off.
  void detachAllDelegates();

 private:
  friend class QXXmppHandler;
  template <class F> void each(F f);
  std::vector<IMXmppStreamDelegate*> delegates_;
};

class QXXmppHandler {
 public:
  enum State { kDisconnected, kConnecting, kConnected, kDisconnecting };

  QXXmppHandler();
  /// Stops the worker (sending "unavailable" first when online) and waits for it.
  ~QXXmppHandler();
  QXXmppHandler(const QXXmppHandler&) = delete;
  QXXmppHandler& operator=(const QXXmppHandler&) = delete;

  /// Main thread. When disconnected, reads the settings' XMPP host ("name" or "name:port"),
  /// JID and password and starts connecting on the worker. False when a connection is
  /// already under way or the settings lack any of the three.
  bool connect();
  /// Main thread. Sends an "unavailable" presence and disconnects; the delegates hear the
  /// disconnect. Harmless when disconnected.
  void goOffline();

  XMPPStream& xmppStream() { return stream_; }
  State state() const { return state_; }
  /// The ConnectionError of the last ended connection (0 while none ended).
  int lastError() const { return lastError_; }
  /// Connections started since creation (tests).
  int connectCount() const { return connects_; }

  static constexpr int kDefaultPort = 5222;

 private:
  struct Session;
  void joinWorker();
  void onWorkerConnected(unsigned generation);
  void onWorkerEnded(unsigned generation, int error);

  XMPPStream stream_;
  std::shared_ptr<Session> session_;
  std::thread worker_;
  State state_ = kDisconnected;
  unsigned generation_ = 0;
  int lastError_ = 0;
  int connects_ = 0;
};
