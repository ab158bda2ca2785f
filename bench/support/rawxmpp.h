// A bare gloox client on the calling thread, the anchor the XMPP benchmarks compare against:
// TLS verified against the test peer's authority, plain SASL, stream management on.
#pragma once

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/connectiontcpclient.h>
#include <gloox/presence.h>
#include <gloox/tag.h>
#include <gloox/tlsdefault.h>

#include <string>

namespace qx::bench {

class RawXmppClient : public gloox::Client, public gloox::ConnectionListener {
 public:
  RawXmppClient(const std::string& jid, const std::string& password, int port,
                const std::string& caFile)
      : gloox::Client(gloox::JID(jid), password, port) {
    setConnectionImpl(new gloox::ConnectionTCPClient(this, logInstance(), "127.0.0.1", port));
    setTls(gloox::TLSRequired);
    gloox::StringList cas{caFile};
    auto* tls = new gloox::TLSDefault(this, "localhost");
    tls->init(gloox::EmptyString, gloox::EmptyString, cas);
    tls->setCACerts(cas);
    setEncryptionImpl(tls);
    setSASLMechanisms(gloox::SaslMechPlain);
    setStreamManagement(true, false);
    setPresence(gloox::Presence::Unavailable, 0);
    registerConnectionListener(this);
  }
  void onConnect() override { up = true; }
  void onDisconnect(gloox::ConnectionError) override { down = true; }
  bool onTLSConnect(const gloox::CertInfo& info) override { return info.status == gloox::CertOk; }

  /// Connects and reads until the session is up or gone.
  bool Up() {
    if (!connect(false)) return false;
    while (!up && !down)
      if (recv(1000 * 1000) != gloox::ConnNoError) break;
    return up;
  }

  /// True when the server has acknowledged every stanza sent.
  bool QueueEmpty() {
    gloox::TagList q = sendQueue();
    const bool empty = q.empty();
    for (gloox::Tag* t : q) delete t;
    return empty;
  }

  bool up = false, down = false;
};

}  // namespace qx::bench
