// main() of every test binary: a private data root for the run, then GoogleTest.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

// The tests' TLS peers (prosody, the loopback server) are trusted through the CA file each test
// hands over; gloox also reads the system's whole CA bundle for every connection it makes or
// tears down, which under the sanitizers was a third of an XMPP test's time. Test binaries
// therefore start every TLS client with no system anchors.
extern "C" int gnutls_certificate_set_x509_system_trust(void*) { return 0; }

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // The keychain would keep test secrets in the desktop's Secret Service: tests reach no
  // session bus but the one a test starts itself (tools/keyring).
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::testing::InitGoogleTest(&argc, argv);
  qx::test::TempDir root;
  qx::SetDataRoot(root.path() + "/data");
  setenv("QX_DATA_ROOT", (root.path() + "/data").c_str(), 1);
  return RUN_ALL_TESTS();
}
