// The demo platform's shared pieces: finding the fixture a request would be answered with,
// reading and writing reply XML, and the platform's date texts.
#pragma once
#include <tinyxml.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::demo {

/// The fixture TestServer answers `request` with: "<no>.<name>=<value>.xml" for the first
/// parameter that has one, else "<no>.xml"; `no` is the command or the library's route
/// ("nuvra/<api>"). False when there is none.
bool ReadFixture(const std::string& dir, const std::string& no, const test::RecordedRequest& request,
                 std::string* body);
/// The reply document, or null when the text is not well-formed XML with a root.
std::unique_ptr<TiXmlDocument> ParseReply(const std::string& xml);
/// The document as a reply body, with its XML declaration.
std::string PrintReply(const TiXmlNode& root);
/// "<root no=.. errno=../>", the platform's answer to a command that returns nothing else.
std::string EmptyReply(const std::string& no, int error);
/// The attribute's text, "" when absent.
std::string Attr(const TiXmlElement& e, const char* name);
/// The attribute as an integer, `fallback` when absent or not a number.
int IntAttr(const TiXmlElement& e, const char* name, int fallback = 0);
/// Now, as the platform writes times: "yyyy-MM-dd HH:mm" in local time.
std::string NowText();
/// An answer of type text/xml.
void Answer(test::MadeReply* answer, std::string body);

}  // namespace qx::demo
