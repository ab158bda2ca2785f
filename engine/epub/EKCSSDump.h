// A plain-text dump of what style sheets gave a book: its rules with their selectors and set
// fields, its fonts, and the sheets still to be parsed. For `epub css` and the tests.
#pragma once
#include "engine/epub/CEKBaseBook.h"

#include <string>

/// One line per selector, set field, font variant and pending sheet, in registration order;
/// the same registrations always give the same text. Rules appear only when the book keeps
/// its registration log (keepRegistrationLog).
std::string EKDumpStyleRegistry(const CEKBaseBook& book,
                                const std::vector<__EKCSSINCLUDEDATA*>& pending);
/// The set fields of one style, "group.field=value" joined by spaces; a value an important
/// declaration gave reads "group.field=value!".
std::string EKDumpStyle(const __EKCSSSTYLE& style);
