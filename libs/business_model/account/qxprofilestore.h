// The signed-in user's profile record, how a command-600 item fills it, and its one row in the
// user database; plus the push alias and tags row of the root database.
#pragma once
#include <string>

struct sqlite3;
class TiXmlElement;

/// Texts in UTF-8, empty when new; integers 0 when new.
struct QXProfile {
  std::string title, fullName, department, jobNumber, headImage, position, organization,
      rankUrl, detailUrl;
  int level = 0, value = 0, credit = 0, studyRecord = 0, positionCourseCount = 0,
      currentMinValue = 0, nextValue = 0, undoExam = 0, wrongQa = 0;
};

/// Main thread. Failures are logged ("exec %s failed.error:%s") and answered as false.
namespace QXProfileStore {
inline constexpr const char* kProfileTable = "myinfo";
inline constexpr const char* kPushTable = "tagsaliasinfo";

/// Replaces each field whose attribute the item carries; integers only when numeric. The
/// level comes from "rank".
void ReadItem(const TiXmlElement* item, QXProfile* profile);

bool CreateProfileTable(sqlite3* db);
/// Empties the table and writes the profile as its one row in a single transaction: a failed
/// write keeps the row that was there.
bool ReplaceProfile(sqlite3* db, const QXProfile& profile);
/// The first row; false (profile untouched) when there is none.
bool LoadProfile(sqlite3* db, QXProfile* profile);
/// Rewrites the row (there is at most one).
bool UpdateProfile(sqlite3* db, const QXProfile& profile);

bool CreatePushTable(sqlite3* db);
/// The stored alias and tags; false (outputs untouched) when there is no row.
bool LoadPush(sqlite3* db, std::string* uid, std::string* tags);
/// Replaces the one row in a single transaction.
bool ReplacePush(sqlite3* db, const std::string& uid, const std::string& tags);
}  // namespace QXProfileStore
