// Parses a snippet through a tree root into a caller's root object, with a logging context,
// and gives the log codes in order; shared by the part schema tests.
#pragma once
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <string>
#include <vector>

struct SchemaParse {
  CXPLParserContext context{L"/nonexistent"};
  long result = 0;
  std::vector<long> codes;
  std::vector<std::wstring> messages;  // each with the element path where it arose

  /// holder, when given, is the root object as a model object: it takes the context.
  SchemaParse(CXPLXMLElementParser* root, void* object, const std::string& xml,
              CXPLObject* holder = nullptr) {
    context.Logger().SetEnabled(true);
    if (holder) holder->SetParserContext(&context);
    CXPLParserSAXHandler handler(root, object, &context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    result = reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                          static_cast<unsigned>(xml.size()));
    for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
      __XEK_VERIFYRESULT r{};
      context.Logger().GetLog(i, r);
      codes.push_back(r.code);
      messages.push_back(r.message ? r.message : L"");
      CXPLParserLogger::FreeResult(r);
    }
  }

  /// The messages, one a line, for a failing expectation to show.
  std::string Dump() const {
    std::string out;
    for (const std::wstring& m : messages) {
      for (wchar_t c : m) out += c < 0x80 ? static_cast<char>(c) : '?';
      out += '\n';
    }
    return out;
  }

  /// Whether some message names the path.
  bool Logged(const std::wstring& path) const {
    for (const std::wstring& m : messages)
      if (m.find(L"XPath: \"" + path + L"\"") != std::wstring::npos) return true;
    return false;
  }
};
