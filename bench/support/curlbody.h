// The request benchmarks' anchor: a curl easy handle fetching one URL into a string. Header
// only: compiled into the benchmarks that link libcurl already.
#pragma once
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace qx::bench {

inline size_t AppendToString(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

/// An easy handle for url, past any proxy, appending what it receives to *body; the caller
/// cleans it up. It keeps its connection from one perform to the next.
inline CURL* CreateEasyFetch(const std::string& url, std::string* body) {
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, body);
  return e;
}

}  // namespace qx::bench
