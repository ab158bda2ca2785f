// Context: the one main-thread view of a store file. It owns every object it has loaded or
// inserted (an identity map: one object per row), keeps unsaved inserts, changes and deletes
// until Save writes them in one transaction or Rollback forgets them, and answers fetches as if
// the unsaved state were already saved. Each successful save with changes posts one
// ChangeNotice to the observers on the main run loop.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/objectstore/objectstore.h"
#include "platform/objectstore/predicate.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qx::store {

struct SortKey {
  std::string attr;  // an attribute, or kOrderOfStoring
  bool ascending = true;
  /// The order objects were stored in (their ids; no attribute can take this name, it is the
  /// table's key).
  static constexpr const char* kOrderOfStoring = "id";
};

struct FetchRequest {
  std::string entity;
  std::shared_ptr<const Predicate> predicate;  // null: every object
  std::vector<SortKey> sort;                   // ties and unsorted fetches go by id
  int limit = 0;                               // 0: no limit
  int offset = 0;
  int batchSize = 0;  // rows are stepped and decoded one by one whatever the size; kept for callers
};

/// What one save changed: object ids per entity name.
struct ChangeNotice {
  std::map<std::string, std::vector<int64_t>> inserted, updated, deleted;
  bool Touches(const std::string& entity) const {
    return inserted.count(entity) || updated.count(entity) || deleted.count(entity);
  }
};

/// What a recovered open carried over from the file it set aside, entity by entity.
struct SalvageReport {
  struct Entity {
    std::string name;
    int64_t copied = 0;
    int64_t lostAtMost = 0;  // ids in the ranges that could not be read; some may never have existed
    bool unreadable = false;  // rows may have been lost that no id range can count
  };
  std::vector<Entity> entities;

  int64_t Copied() const;
  bool LostAny() const;
  /// One line for the log: what was copied and what was lost.
  std::string Summary() const;
};

class Context {
 public:
  enum class OpenResult {
    kOpened,     // the file was opened (or made) as it is
    kRecovered,  // the file was unreadable: it was renamed to *setAside, a fresh one made and
                 // every row that still reads copied into it
    kFailed,     // nothing could be opened; *error says why
  };
  /// Opens or makes the file (mode 0600), adds missing tables, columns and indexes. A file that
  /// is not a readable store is kept, untouched, under a new name beside it; a fresh one takes
  /// its place with the rows that still read (with their ids), and *salvage says what was lost.
  static std::unique_ptr<Context> Open(const std::string& path, const Model& model,
                                       OpenResult* result, std::string* setAside,
                                       std::string* error, SalvageReport* salvage = nullptr);
  ~Context();

  const Model& GetModel() const { return model_; }
  const std::string& Path() const { return path_; }

  /// A new object of the entity with the entity's initial values; null for an unknown entity.
  Object* Insert(const std::string& entity);
  template <class T>
  T* Insert() { return static_cast<T*>(Insert(T::Desc().name)); }
  /// Marks for deletion (an unsaved insert is simply dropped); relationships pointing at it
  /// through inverses are cleared.
  void Delete(Object* object);
  bool HasChanges() const;
  /// Writes every pending change in one transaction. On failure nothing is written and the
  /// changes stay pending.
  bool Save(std::string* error);
  /// Forgets pending changes: changed and deleted objects get their saved values back, inserted
  /// ones are dropped (their pointers stay valid, in state kGone, until the context goes).
  void Rollback();

  /// Objects matching the request, unsaved state included. False with *error for a refused
  /// predicate or sort key, or a failing file.
  bool Fetch(const FetchRequest& request, std::vector<Object*>* out, std::string* error);
  /// The sum of an integer attribute over every object of the entity, unsaved state included;
  /// summed by the database unless unsaved changes touch the entity. False with *error for an
  /// unknown entity or an attribute that is not an integer.
  bool Sum(const std::string& entity, const std::string& attr, int64_t* out, std::string* error);
  /// The object with that id (loaded when needed), or null.
  Object* Find(const EntityDesc& entity, int64_t id);

  using Observer = std::function<void(const ChangeNotice&)>;
  int AddObserver(Observer observer);
  void RemoveObserver(int token);

 private:
  struct Table;
  friend class Object;
  Context(sqlite3* db, const Model& model, std::string path);
  static std::unique_ptr<Context> TryOpen(const std::string& path, const Model& model,
                                          std::string* error);
  bool PrepareSchema(std::string* error);
  void Salvage(const std::string& from, SalvageReport* report);
  void Unlink(Object* object);  // clears inverses pointing at it
  void Drop(Object* object);    // out of the identity map, into gone_
  sqlite3_stmt* Cached(const std::string& sql, std::string* error);
  void MarkUpdated(Object* object);
  Table& TableOf(const EntityDesc& entity);
  Object* Adopt(Table& table, sqlite3_stmt* row);
  bool Write(std::string* error);

  sqlite3* db_;
  const Model& model_;
  std::string path_;
  std::unordered_map<const EntityDesc*, std::unique_ptr<Table>> tables_;
  std::unordered_map<std::string, sqlite3_stmt*> fetchCache_;
  std::vector<Object*> pendingInserts_, pendingUpdates_, pendingDeletes_;
  std::vector<std::unique_ptr<Object>> gone_;  // dropped by rollback or deleted, kept for pointers
  struct Observers {
    std::map<int, Observer> list;
    int next = 1;
  };
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace qx::store
