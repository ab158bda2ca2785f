// Private to the network layer: the libcurl set-up that QXHttpC's worker and QXHttpSync share
// (one global init, the connection/DNS/TLS share per extra CA file, loading that CA file).
#pragma once
#include <curl/curl.h>

#include <string>

namespace qxhttpc_detail {

/// curl_global_init, once per process.
void GlobalInitOnce();
/// The share object of every transfer trusting `caFile` ("" for the system's store alone);
/// null when libcurl could not make one.
CURLSH* ShareFor(const std::string& caFile);
/// Adds the CAs of `file` to an OpenSSL context (CURLOPT_SSL_CTX_FUNCTION's argument).
CURLcode LoadExtraCa(void* sslctx, const std::string& file);

}  // namespace qxhttpc_detail
