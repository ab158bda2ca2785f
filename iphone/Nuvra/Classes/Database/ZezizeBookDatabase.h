// ZezizeBookDatabase: the one access object over the book database "BookDatabase_v1_0.sqlite"
// in the documents folder's "userdata": books, their download states, groups with passwords,
// reading history and positions. Start-up puts the file in place from the bundle's template;
// this object creates no table. Its connection and lock are lent to the reader kit, which
// keeps its own table in the same file, so every statement of either side runs alone.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;

/// A result entry's value: integers, single-precision reals and texts.
using BookDbValue = std::variant<int, float, std::string>;
/// A result entry: fixed keys (see each operation) to values. A short list rather than a
/// tree: entries have about ten keys, and shelves list thousands of them.
class BookDbDictionary {
 public:
  using Entry = std::pair<std::string, BookDbValue>;
  BookDbDictionary() = default;
  BookDbDictionary(std::initializer_list<Entry> entries) : entries_(entries) {}

  /// Null when the key is absent.
  const BookDbValue* find(const std::string& key) const;
  /// The value of a key that must be there; std::out_of_range otherwise.
  const BookDbValue& at(const std::string& key) const;
  /// Sets the key's value, replacing an earlier one.
  void set(const std::string& key, BookDbValue value);
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  friend class ZezizeBookDatabase;
  std::vector<Entry> entries_;
};

/// Failures are silent apart from a log line: reads give empty results, writes change
/// nothing. Callers are on the main thread; the reader kit's threads share the connection
/// under `databaseLock`, which is held for one statement (or one transaction) at a time and
/// never while another operation or anything outside is called.
class ZezizeBookDatabase {
 public:
  static constexpr const char* kFileName = "BookDatabase_v1_0.sqlite";
  /// The group every new book is filed in, and where a removed group's books go.
  static constexpr int kDownloadGroup = 2;

  /// The process-wide instance, made exactly once even when threads race for it: it opens
  /// the file only when it exists (never makes it) and hands the connection, or none, with
  /// the lock to the reader kit.
  static ZezizeBookDatabase* shareZezizeBookDatabase();
  /// Tests: takes the pair back from the kit and closes the instance; the next use opens
  /// the file again.
  static void closeShared();

  /// The folder "userdata" of the documents folder and the database's path in it.
  static std::string userDataFolder();
  static std::string databasePath();

  // ---- Books and downloads
  /// Records a book (group 2, not yet downloaded) and its download record, unless a row with
  /// this identifier is present. `contentURI` may list addresses joined by "|": the first is
  /// the book's download address.
  void addToFileInfo(const std::string& identifier, const std::string& title,
                     const std::string& author, const std::string& publisher,
                     const std::string& coverImageFile, const std::string& contentURI);
  /// The same from an online book record.
  template <class Book>
  void addToFileInfo(const Book& book) {
    addToFileInfo(book.identifier(), book.title(), book.author(), book.publisher(),
                  book.remoteCoverPath(), book.remoteContentURL());
  }
  void addFileToDownloadFile(int fileID, const std::string& url, const std::string& identifier);
  /// Every download record of `url`: status 2 once `process` reaches 1, else 1.
  void updateDownLoadInfo(const std::string& url, float process);
  /// The downloaded file's name, extension and size on every book row of `url`.
  void updateBookBaseInfo(const std::string& url, const std::string& filePath,
                          const std::string& fileFormat, long long fileSize);
  /// Removes the books' rows from FileInfo, FileDownloadInfo and FileHistoryInfo.
  void removeFiles(const std::vector<int>& fileIDs);
  void removeFiles(const std::vector<std::string>& fileIDs);  // decimal texts
  /// Files the books in the group, all of them or, when false, none.
  bool updateFileInfo(const std::vector<int>& fileIDs, int groupId);
  bool updateFileInfo(const std::vector<std::string>& fileIDs, int groupId);

  /// Book entries: "fileID", "filePath", "fileFormat", "groupID", "dateAdded", "title",
  /// "author", "publisher", "coverPath", "IDentifier" (a missing text is ""). Group 0 gives
  /// every book, downloaded or not, and ignores the keyword; any other group only its
  /// downloaded books whose title is LIKE %keyword% ("%" and "_" stay wildcards).
  std::vector<BookDbDictionary> getBooksFromGroup(int groupID,
                                                  const std::optional<std::string>& keyWord);
  std::vector<BookDbDictionary> getBooksFromGroup(int groupID) {
    return getBooksFromGroup(groupID, std::nullopt);
  }
  /// GroupID to the number of its books whose download is complete; groups without one are
  /// absent.
  std::map<int, int> getBooksInGroupCount();

  // ---- Groups
  /// Group entries of the groups above 1, highest id first: "groupId", "groupName",
  /// "groupOrderType", "groupOrder", "groupPassword".
  std::vector<BookDbDictionary> getGroupList();
  /// The new GroupID, or 0 when the insert failed.
  int addGroup(const std::string& groupName);
  void updateGroupId(int groupId, const std::string& groupName);
  /// Deletes the group and, in the same transaction, files its books in group 2 so the shelf
  /// still lists them. Groups 2 and below are never removed.
  void removeGroup(int groupId);
  /// Stores what the shelf gives (a salted hash, or "" for none); never logged.
  void updateGroupPasswd(int groupId, const std::string& passwd);

  // ---- Reading history
  bool getHistroyByFileID(int fileID);
  void updateHistoryByfileID(int fileID);
  /// One row per book: made at the first opening, its time refreshed at the next ones.
  void addHistory(int fileID);
  /// "FileID", "LastReadingMode", "LastParaIndex", "LastElemIndex", "LastPageNumber",
  /// "LastReflowScale", "LastFixedScale", "lastReadingTime", "LastReadingProcess"; empty
  /// when the book has no row.
  BookDbDictionary getHistory(int fileID);
  /// Position keys "para", "elem", "page", "flowScale", "percent" (missing ones count 0).
  /// A book without a history row gets none.
  void updateHistory(int fileID, const BookDbDictionary& dic);
  /// Book entries with "lastReadingTime", in the query's order; rows of FileID 0 left out.
  std::vector<BookDbDictionary> getHistoryList();

  /// A download record of `url` (tests and the download list). False when there is none.
  bool downloadInfo(const std::string& url, int* status, float* process);
  bool isOpen() const { return database_ != nullptr; }

  /// Reading a result entry: the value as a number or a text whatever its kind (a text's
  /// leading decimal digits; a number's decimal form); a missing key gives 0 or "".
  static int intValue(const BookDbDictionary& d, const std::string& key);
  static float floatValue(const BookDbDictionary& d, const std::string& key);
  static std::string stringValue(const BookDbDictionary& d, const std::string& key);

  ~ZezizeBookDatabase();

 private:
  ZezizeBookDatabase() = default;
  void open(const std::string& path);

  struct Statement;
  bool run(Statement& st);
  bool runLocked(Statement& st);  // databaseLock_ held
  bool endTransactionLocked(bool ok);  // commits when ok, else rolls back; whether committed
  bool runOverIds(const char* head, const std::vector<int>& ids, const char* tail,
                  std::optional<int> first);

  sqlite3* database_ = nullptr;  // none when the file was missing or failed to open
  std::mutex databaseLock_;      // plain, not recursive; lent to the reader kit
};
