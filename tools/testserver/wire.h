// Byte-level helpers of the loopback peers: query and multipart parsing, byte ranges, and the
// raw socket access that faults need where the HTTP library would answer properly.
#pragma once
#include "tools/testserver/testserver.h"

#include <string>
#include <utility>
#include <vector>

namespace qx::test::wire {

std::string PercentDecode(const std::string& text, bool plus_is_space);
/// "a=1&b=x%20y" -> {a,1},{b,x y}; a name without "=" gets an empty value.
std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& query);

/// The boundary parameter of a multipart content type, quotes removed; "" when there is none.
std::string MultipartBoundary(const std::string& content_type);
/// Splits a multipart/form-data body. False when the closing delimiter is missing or a part is
/// malformed; the parts read before that are kept.
bool ParseMultipart(const std::string& boundary, const std::string& body,
                    std::vector<RecordedPart>* parts);

enum class RangeResult { kNone, kSatisfiable, kUnsatisfiable };
/// One "bytes=" range against a resource of `size` bytes. Several ranges, other units or bad
/// syntax count as no range (the whole resource is answered).
RangeResult ParseRange(const std::string& header, long long size, long long* start,
                       long long* length);

const char* Reason(int status);

/// An accepted connection: its socket, and its TLS session when there is one.
struct Conn {
  int fd = -1;
  void* ssl = nullptr;  // SSL*
};
/// The socket of this process accepted on local_port from 127.0.0.1:remote_port; -1 if none.
int FindAcceptedSocket(int local_port, int remote_port);
/// Every connected socket of this process whose local port is local_port.
std::vector<int> AcceptedSockets(int local_port);
bool SendAll(const Conn& conn, const char* data, size_t size);
/// Ends the connection in both directions; the owner still closes the descriptor.
void Shut(const Conn& conn);

}  // namespace qx::test::wire
