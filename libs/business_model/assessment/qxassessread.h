// What the exam and practice handlers share to read a reply and their tables: attribute
// readers that leave a field alone when the attribute is missing, statement helpers, and the
// check of a reply's "errno" and "no".
#pragma once
#include <cstdint>
#include <string>

struct sqlite3_stmt;
class TiXmlElement;

namespace qxassess {

/// field := the attribute's text; untouched when it is missing.
void Text(const TiXmlElement* e, const char* name, std::string& field);
/// field := the attribute as an integer; untouched when it is missing or no number.
void Int(const TiXmlElement* e, const char* name, int32_t& field);
/// The attribute as an integer; 0 when it is missing or no number.
int IntOr0(const TiXmlElement* e, const char* name);

/// Column i as text; "" for NULL.
std::string Column(sqlite3_stmt* s, int i);
/// Binds text without copying it: it must outlive the statement's step.
void Bind(sqlite3_stmt* s, int i, const std::string& text);
/// Readies a cached statement for its next use and lets go of the caller's bound texts.
void Done(sqlite3_stmt* s);

/// RESULT_OK for a root with "errno" 0 and "no" expectedNo; RESULT_FAILED without a root,
/// without "errno" or with a nonzero one; RESULT_OTHER_COMMAND for another "no".
int ReplyResult(const TiXmlElement* root, int expectedNo);

}  // namespace qxassess
