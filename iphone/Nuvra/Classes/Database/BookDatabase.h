// BookDatabase: the older store over the book database file. It finds books by their path
// (stored relative to the documents or caches folder) or platform identifier, keeps reading
// history, page-crop settings and download rows, counts and searches, and upgrades the file's
// schema in place on opening. Nothing in the application creates it: the screens and the
// reader kit work with ZezizeBookDatabase, so opening touches no row that one relies on.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/Database/BookInfo.h"
#include "iphone/Nuvra/Classes/Database/BookRecords.h"

struct sqlite3;
struct sqlite3_stmt;

/// Failures are silent apart from one log line at opening: readers give nothing, -1, 0 or
/// "", writers false. Each statement runs under the store's lock (lent to the reader kit), and
/// no operation calls another while holding it.
class BookDatabase {
 public:
  using Books = std::vector<std::unique_ptr<BookInfo>>;

  /// The process-wide store over the application's file, opened on the first call; callers
  /// make that call before any other thread can.
  static BookDatabase* database();
  /// A store over `file` (tests). A file that does not exist stays missing and every call
  /// answers its empty result.
  explicit BookDatabase(const std::string& file);
  ~BookDatabase();
  BookDatabase(const BookDatabase&) = delete;
  BookDatabase& operator=(const BookDatabase&) = delete;

  static std::string databasePath();
  bool isOpen() const { return database_ != nullptr; }

  // ---- Folders and paths (no table)
  const std::string& strDocumentsDir() const { return strDocumentsDir_; }
  const std::string& strDownloadBookDir() const { return strDownloadBookDir_; }
  const std::string& strLibaryDir() const { return strLibaryDir_; }
  std::optional<std::string> getPathAbsoluted(const std::optional<std::string>& stored) const;
  static std::optional<std::string> getPathRelative(const std::optional<std::string>& path);
  static std::optional<std::string> getCoverPathRelative(const std::optional<std::string>& path);
  std::string getCoverPathAbsoluted(const std::optional<std::string>& stored) const;
  /// The record's author: the stored one, or the format label "STRING_DOCFORMAT" made with the
  /// format of the record's path.
  static void setBookInfoAuthor(const std::optional<std::string>& author, BookInfo* book);

  // ---- Schema
  bool isExistsTable(const std::string& name);
  bool isExistsColumn(const std::string& table, const std::string& column, const std::string& type);
  void deleteSameFileInfo();
  void insertLastModTimetoFileInfo();
  void insertFileDownloadInfo();
  void setDownloadingFileStatusToNone();
  void insertReadingProcessColumn();
  void insertGroupPasswordtoFileGroupInfo();

  // ---- Books
  int getFileIDbyPath(const std::optional<std::string>& path);
  int getFileIDfromBookPath(const std::optional<std::string>& path) {
    return getFileIDbyPath(path);
  }
  bool fileExistsAtPathInDatabase(const std::optional<std::string>& path) {
    return getFileIDbyPath(path) >= 0;
  }
  int getFileIDbyIdentifier(const std::string& identifier);
  std::string getTheBookFrom(const std::optional<std::string>& identifier);
  std::unique_ptr<BookInfo> getFileInfoByPath(const std::optional<std::string>& path);
  std::unique_ptr<BookBaseFullInfo> getFileBaseFullInfoByPath(
      const std::optional<std::string>& path);
  int getBookGroupIDByBookPath(const std::optional<std::string>& path);
  std::string getBookcoverPathByPath(const std::optional<std::string>& path);
  Books getUselessFilePathArray();
  bool insertFileInfo(const BookBaseFullInfo& book);
  bool updateFileInfo(const BookBaseFullInfo& book);
  bool deleteFileInfoByPath(const std::optional<std::string>& path);
  bool deleteFileInfoByRelativePath(const std::optional<std::string>& path);

  // ---- Reading history
  std::unique_ptr<BookHistoryInfo> getFileHistoryByPath(const std::optional<std::string>& path);
  bool insertFileHistory(const BookHistoryInfo& history);
  bool updateFileHistory(const BookHistoryInfo& history);
  bool HistoryExistsAtPathInDatabase(const std::optional<std::string>& path);
  bool deleteFileHistoryByID(int fileID);
  bool deleteFileHistoryByPath(const std::optional<std::string>& path);
  void clearAllFileHistoryRecord();
  bool getHasFileHistoryRecord();

  // ---- Page-crop settings
  std::unique_ptr<BookCropsInfo> getCropsInfoByPath(const std::optional<std::string>& path);
  bool insertBookCropsInfo(const BookCropsInfo& crops, const std::optional<std::string>& path);
  bool updateBookCropsInfo(const BookCropsInfo& crops, const std::optional<std::string>& path);
  bool deleteBookCropsInfo(const std::optional<std::string>& path);

  // ---- Download rows
  bool insertFileDownloadingInfo(const BookDownloadingInfo& info);
  bool updateFileDownloadingInfo(const BookDownloadingInfo& info);
  bool deleteFileDownloadingInfo(const std::string& identifier);
  std::unique_ptr<BookDownloadingInfo> getFileDownloadingInfo(
      const std::optional<std::string>& identifier);

  // ---- Counts (0 when the statement fails)
  int getGroupInfoCount();
  int getFileInfoCount();
  int getBookInfoCountByGroupID(int groupID);
  int getNumberOfFilesInGroup(int groupID);
  int getLocalFileCount();

  /// Books whose path, title, author or publisher contains `key` literally (ASCII letters in
  /// any case), left out when their category has a password and is not `curBookGroupID`.
  /// Sort types: 0 date added, 1 title by the Chinese collation, 2 author, 3 publisher,
  /// 4 file size, 6 stored path; any other keeps the table's order.
  Books searchBooksByKey(const std::optional<std::string>& key, int sortType, int curBookGroupID);

  // ---- Kept for callers of an older interface; they do nothing
  bool deleteFileInfoByID(int) { return true; }
  bool updateFileInfoByID(int, int) { return true; }
  bool updateFileInfoByOrder(int, int) { return true; }
  Books getBooksByGroupName(const std::string&) { return {}; }
  Books selectBooks(const std::string&) { return {}; }
  void deleteUserGuideAndHelpDocRecord() {}
  void setFileID2AnnotationTable(const std::optional<std::string>& path) { getFileIDbyPath(path); }

  /// "yyyy-MM-dd HH:mm:ss +0000", the stored form of times, and back.
  static std::string dateDescription(const QXDateTime& date);
  static std::optional<QXDateTime> dateFromDescription(const std::string& text);

 private:
  struct Statement;
  bool exec(const std::string& sql);
  int count(const std::string& sql, std::optional<int> arg);
  using FormatLabels = std::map<std::string, std::string>;
  static void applyAuthorRule(const std::optional<std::string>& author, BookInfo* book,
                              FormatLabels* labels);
  std::unique_ptr<BookInfo> bookFromRow(sqlite3_stmt* st, bool withPublisher,
                                        FormatLabels* labels) const;
  bool writeCrops(const char* sql, const BookCropsInfo& crops, int fileID);

  std::string strDocumentsDir_;
  std::string strDownloadBookDir_;
  std::string strLibaryDir_;
  sqlite3* database_ = nullptr;
  std::mutex lock_;  // plain, not recursive; lent to the reader kit with the connection
  NuvraKitSetting::Shared lent_;  // what the kit held before this store's connection
};
