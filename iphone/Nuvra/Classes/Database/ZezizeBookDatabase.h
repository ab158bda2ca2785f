// ZezizeBookDatabase: the book database "BookDatabase_v1_0.sqlite" in the documents folder's
// "userdata"; the application prepares the file at start-up, this object reads and writes it.
// Main thread; every write is under the database lock.
#pragma once
#include <mutex>
#include <string>

struct sqlite3;

class ZezizeBookDatabase {
 public:
  static constexpr const char* kFileName = "BookDatabase_v1_0.sqlite";

  /// The process-wide database over DataRoot()/Documents/userdata/BookDatabase_v1_0.sqlite,
  /// opened on first use (the file must exist: the start-up prepares it).
  static ZezizeBookDatabase* shareZezizeBookDatabase();
  /// Tests: closes the shared database so the next use opens the file again.
  static void closeShared();

  /// Writes an empty book database with the current schema to `path`: made beside and
  /// renamed into place, so a half-made file never takes the name. False (and nothing at
  /// `path`) on failure; an existing file is never replaced.
  static bool createEmptyDatabase(const std::string& path);
  /// The folder "%@/userdata" of the documents folder and the database's path in it.
  static std::string userDataFolder();
  static std::string databasePath();

  /// Download record of `fileURL`: status 1 while loading, 2 once progress reaches 1.
  bool updateDownLoadInfo(const std::string& fileURL, float progress);
  /// Book record of `fileURL`: its file name, format and size.
  bool updateBookBaseInfo(const std::string& fileURL, const std::string& filePath,
                          const std::string& fileFormat, int fileSize);
  /// Reads a download record back (tests, the download list). False when there is none.
  bool downloadInfo(const std::string& fileURL, int* status, float* progress);

  bool isOpen() const { return db_ != nullptr; }
  ~ZezizeBookDatabase();

 private:
  ZezizeBookDatabase() = default;
  bool open(const std::string& path);
  std::mutex lock_;
  sqlite3* db_ = nullptr;
};
