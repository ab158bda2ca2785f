// QXCoreDataUtils: stateless helpers over the chat store's main-thread context: fetch, test and
// delete objects of an entity by predicate. Main thread only. A predicate is given as a format
// with its arguments (null format: every object); a format that is refused, like a fetch that
// fails, is logged as "Error : ..." and answered with nothing.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/objectstore/context.h"

class QXCoreDataUtils {
 public:
  using Args = std::vector<qx::store::Arg>;
  using Objects = std::vector<qx::store::Object*>;

  /// Every match in store order; nullopt on error.
  static std::optional<Objects> fetchManagedObjects(const std::string& entity, const char* format,
                                                    const Args& args = {});
  static std::optional<Objects> fetchManagedObjects(const std::string& entity) {
    return fetchManagedObjects(entity, nullptr);
  }
  /// The first match, or null (none or error).
  static qx::store::Object* fetchManagedObject(const std::string& entity, const char* format,
                                               const Args& args = {});
  static bool existManagedObject(const std::string& entity, const char* format,
                                 const Args& args = {});
  /// Both delete every match, then save once; nothing is deleted when the format is refused.
  /// Answer how many were deleted.
  static size_t clearManagedObject(const std::string& entity, const char* format,
                                   const Args& args = {});
  static size_t clearManagedObjects(const std::string& entity, const char* format,
                                    const Args& args = {});

  /// Whether a new message of `date` (seconds since 1970) in the conversation of `jid` (chat
  /// type 0 one-to-one, 1 room) shows its send time: yes when no message there shows it yet
  /// (or the store cannot say), else only when `date` is more than 300 s after the latest.
  static bool isRequireSortMsgWithJid(const std::string& jid, int type, double date);

  static constexpr int kBatchSize = 200;
  static constexpr double kSendTimeGap = 300;

 private:
  static bool Fetch(const std::string& entity, const char* format, const Args& args, int limit,
                    Objects* out);
};
