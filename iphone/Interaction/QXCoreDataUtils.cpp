// Generic access to the chat store. Deletes take every match in one pass: stopping at a batch
// or at the first match would leave stale members and duplicate rooms behind.
#include "iphone/Interaction/QXCoreDataUtils.h"

#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/tools/qxlogger.h"

// Looks up and deletes chat store objects, with every public call here passing through one private
// fetch. That fetch fills the caller's vector and only tells success from failure, so each caller
// turns a failure into its own empty answer: nullopt, null, false or 0. An existence test is a
// fetch of one object, while a delete collects all matches first, marks them, then saves once.
bool QXCoreDataUtils::Fetch(const std::string& entity, const char* format, const Args& args,
                            int limit, Objects* out) {
  qx::store::Context* ctx = XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  // Remains the logged text when the context is null, because neither the parser nor the fetch
  // then runs.
  std::string error = "no chat store";
  if (ctx) {
    qx::store::FetchRequest req;
    req.entity = entity;
    req.limit = limit;
    req.batchSize = kBatchSize;
    bool parsed = true;
    if (format) {
      req.predicate = qx::store::Predicate::Parse(format, args, &error);
      // A null predicate also means "no filter", so a refused format has to be told apart here;
      // otherwise a delete with a bad format would match every object of the entity.
      parsed = req.predicate != nullptr;
    }
    if (parsed && ctx->Fetch(req, out, &error)) return true;
  }
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Error : %s\n", error.c_str());
  return false;
}

std::optional<QXCoreDataUtils::Objects> QXCoreDataUtils::fetchManagedObjects(
    const std::string& entity, const char* format, const Args& args) {
  Objects out;
  if (!Fetch(entity, format, args, 0, &out)) return std::nullopt;
  return out;
}

qx::store::Object* QXCoreDataUtils::fetchManagedObject(const std::string& entity, const char* format,
                                                       const Args& args) {
  Objects out;
  if (!Fetch(entity, format, args, 1, &out) || out.empty()) return nullptr;
  return out.front();
}

bool QXCoreDataUtils::existManagedObject(const std::string& entity, const char* format,
                                         const Args& args) {
  return fetchManagedObject(entity, format, args) != nullptr;
}

size_t QXCoreDataUtils::clearManagedObjects(const std::string& entity, const char* format,
                                            const Args& args) {
  Objects out;
  if (!Fetch(entity, format, args, 0, &out)) return 0;
  // Needs no null check, since the fetch above succeeds only with a context.
  qx::store::Context* ctx = XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  for (qx::store::Object* o : out) ctx->Delete(o);
  std::string error;
  if (!ctx->Save(&error)) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "chat store save failed: %s", error.c_str());
  return out.size();
}

size_t QXCoreDataUtils::clearManagedObject(const std::string& entity, const char* format,
                                           const Args& args) {
  return clearManagedObjects(entity, format, args);
}
