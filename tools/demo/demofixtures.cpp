// The fixture lookup follows TestServer's rules, so a state-keeping answer starts from the very
// reply the fixtures would have given.
#include "tools/demo/demofixtures.h"

#include <cstdlib>
#include <ctime>

#include "platform/foundation/fileio.h"

namespace qx::demo {
namespace {

// Finds the fixture file for a request and converts between reply text, XML documents and
// attribute values. ReadFixture builds file names from request parameters, so SafeName and
// SafeValue decide which of them may take part. The other functions keep no state and can be
// called in any order.
bool SafeName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
      return false;
  return true;
}

// A value may name a file only when it is an id, a flag or a JID: never a path.
bool SafeValue(const std::string& s) {
  // A slash is outside the permitted characters, and a leading dot or ".." is refused separately
  // because single dots are allowed for JIDs.
  if (s.empty() || s.size() > 200 || s[0] == '.' || s.find("..") != std::string::npos) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
          c == '.' || c == '@'))
      return false;
  return true;
}

}  // namespace

bool ReadFixture(const std::string& dir, const std::string& no, const test::RecordedRequest& request,
                 std::string* body) {
  // Parameters are tried in the order the request holds them, and the first existing file wins.
  // For command 723 with id=12 that is 723.id=12.xml, then 723.xml. A parameter that fails the
  // checks is skipped without failing the request.
  for (const auto& [key, value] : request.params) {
    if (key == "no" || !SafeName(key) || !SafeValue(value)) continue;
    if (ReadWholeFile(dir + "/" + no + "." + key + "=" + value + ".xml", body)) return true;
  }
  return ReadWholeFile(dir + "/" + no + ".xml", body);
}

std::unique_ptr<TiXmlDocument> ParseReply(const std::string& xml) {
  auto doc = std::make_unique<TiXmlDocument>();
  doc->Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (doc->Error() || !doc->RootElement()) return nullptr;
  return doc;
}

std::string PrintReply(const TiXmlNode& root) {
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  root.Accept(&printer);
  std::string text = printer.Str();
  // A document that has its own declaration is printed with it; adding another would make the XML
  // malformed.
  if (text.rfind("<?xml", 0) == 0) return text;
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + text;
}

std::string EmptyReply(const std::string& no, int error) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root no=\"" + no + "\" errno=\"" + std::to_string(error) +
         "\"/>\n";
}

std::string Attr(const TiXmlElement& e, const char* name) {
  const char* v = e.Attribute(name);
  return v ? v : "";
}

int IntAttr(const TiXmlElement& e, const char* name, int fallback) {
  int v = fallback;
  // The status decides the result, so whatever a failed query leaves in v is not used.
  return e.QueryIntAttribute(name, &v) == TIXML_SUCCESS ? v : fallback;
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, so request threads do not share the static buffer
  // of localtime.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

void Answer(test::MadeReply* answer, std::string body) {
  *answer = test::MadeReply();
  answer->body = std::move(body);
}

}  // namespace qx::demo
