// One HTTP exchange with a loopback server as the client's session makes it, for tests that
// read a server's replies. Header only: the users link libcurl.
#pragma once

#include <curl/curl.h>

#include <string>

namespace qx::test {

inline size_t HttpCollect(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

/// A GET, or a multipart POST of one text field `field`; the reply's body. The HTTP status
/// goes to *status when given (-1 when no reply came).
inline std::string HttpSend(const std::string& url, long* status = nullptr, const char* field = nullptr,
                            const std::string& value = "") {
  std::string body;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, HttpCollect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  curl_mime* mime = nullptr;
  if (field) {
    mime = curl_mime_init(c);
    curl_mimepart* p = curl_mime_addpart(mime);
    curl_mime_name(p, field);
    curl_mime_data(p, value.c_str(), CURL_ZERO_TERMINATED);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  }
  long code = curl_easy_perform(c) == CURLE_OK ? 0 : -1;
  if (code == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  if (status) *status = code;
  curl_mime_free(mime);
  curl_easy_cleanup(c);
  return body;
}

}  // namespace qx::test
