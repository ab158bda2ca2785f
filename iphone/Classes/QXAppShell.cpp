/*
 * Finds the shell through the application's delegate and checks what a notification names: its
 * type against a fixed list, its id by the rule in qxpush.
 */
#include "iphone/Classes/QXAppShell.h"

#include <algorithm>
#include <iterator>

#include "platform/ui/application.h"

namespace {

// The types a notification may open: each names a screen the new-content page shows.
const char* const kPushTypes[] = {
    "course", "news", "exam", "train_exam", "exercise", "survey", "qa", "train",
    "train_audit", "train_score", "train_all", "train_unaudit", "train_survey", "position_course",
};

}  // namespace

QXAppShell* QXAppShell::Shared() {
  // The cast gives null when the delegate is of another class.
  return dynamic_cast<QXAppShell*>(qx::ui::Application::shared().delegate());
}

bool QXAppShell::IsKnownPushType(const std::string& type) {
  // Whole strings are compared with case, so "News" or an empty type is unknown.
  return std::any_of(std::begin(kPushTypes), std::end(kPushTypes),
                     [&](const char* t) { return type == t; });
}

bool QXAppShell::IsPlainPushId(const std::string& id) { return qxpush::IsPlainPushId(id); }

const char* QuorbelShortVersionString() { return "2.1.6"; }
