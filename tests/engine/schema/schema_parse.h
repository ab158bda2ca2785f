// Parses a snippet through a tree root into a caller's root object, with a logging context,
// and gives the log codes in order; shared by the part schema tests.
#pragma once
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "tests/engine/schema/schema_registered.h"

#include <gtest/gtest.h>

#include <algorithm>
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

  /// Expects exactly codes, in order, one of them arising at path when one is given,
  /// and a clean parse when no code is expected.
  void ExpectOutcome(const std::vector<long>& expected, const wchar_t* path) const {
    EXPECT_EQ(expected, codes) << Dump();
    if (path) {
      EXPECT_TRUE(Logged(path)) << Dump();
    }
    if (expected.empty()) {
      EXPECT_EQ(0, result);
    }
  }

  /// Expects the codes to begin with expected (later ones may follow from the same fault),
  /// and a clean parse without any code when none is expected.
  void ExpectLeadingCodes(const std::vector<long>& expected) const {
    std::vector<long> head(codes.begin(), codes.begin() + std::min(codes.size(), expected.size()));
    EXPECT_EQ(expected, head);
    if (expected.empty()) {
      EXPECT_EQ(0, result);
      EXPECT_TRUE(codes.empty());
    }
  }

  /// Whether some message names the path.
  bool Logged(const std::wstring& path) const {
    for (const std::wstring& m : messages)
      if (m.find(L"XPath: \"" + path + L"\"") != std::wstring::npos) return true;
    return false;
  }
};
