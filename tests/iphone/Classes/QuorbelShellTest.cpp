// Beside the shell fixture (QuorbelShellTest.h), once per binary whose screens sign in.
// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt the loading chain starts); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\nleak:libgnutls.so\nleak:libtasn1.so\n";
}
