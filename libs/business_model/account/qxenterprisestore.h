// The enterprise and advert-image rows that log-in replies leave in the root database, so the
// log-in and advert screens can show them before anyone has signed in.
#pragma once
#include <string>
#include <vector>

struct sqlite3;

/// The enterprise of a log-in reply (plain record, copied byte for byte; all zero when new).
struct QXEnterpriseInfo {
  char id[20];
  char title[50];
  char slogan[100];
};

/// One advert image address (plain record, copied byte for byte).
struct TADImages {
  char url[200];
};

/// An advert row with the enterprise it belongs to.
struct QXAdvertRow {
  std::string enterpriseId;
  TADImages image;
};

/// Root-database helpers; every failure is logged and answered as false. Main thread.
namespace QXEnterpriseStore {
inline constexpr const char* kEnterpriseTable = "enterpriseInfo";
inline constexpr const char* kAdvertTable = "adimagesurl";

/// Creates "enterpriseInfo" and, with withAdverts, "adimagesurl" when missing.
bool CreateTables(sqlite3* db, bool withAdverts);
/// One row per enterprise: a new row for an id replaces the old one and comes last.
bool SaveEnterprise(sqlite3* db, const QXEnterpriseInfo& info);
/// One advert row per enterprise, replaced the same way.
bool SaveAdvert(sqlite3* db, const char* enterpriseId, const TADImages& image);
/// Rows in the order they were stored (the latest log-in's last). False when the table cannot
/// be read; the output is emptied first either way.
bool LoadEnterprises(sqlite3* db, std::vector<QXEnterpriseInfo>* out);
bool LoadAdverts(sqlite3* db, std::vector<QXAdvertRow>* out);
/// Puts the advert of `currentEnterprise` (compared ignoring ASCII case) first; without one,
/// the latest stored row. The rest keep their order. A device shared by several enterprises
/// thus never shows another enterprise's advert first.
void PutCurrentFirst(std::vector<QXAdvertRow>* rows, const char* currentEnterprise);
}  // namespace QXEnterpriseStore
