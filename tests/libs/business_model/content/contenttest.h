// Shared set-up of the content record tests: a signed-in user with a private data root, raw
// SQL helpers that read the tables by column name (independently of the records' positions),
// and a recording listener.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"
#include "tests/libs/business_model/bmtest.h"
#include "tests/support/testenv.h"

namespace contenttest {

using bmtest::Finish;

class UserDbTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    root_ = std::make_unique<qx::test::TempDir>();
    qx::SetDataRoot(root_->path());
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    SignIn("demo", "alice");
  }
  void TearDown() override {
    QXFavorites::GetInstance()->SetListener(nullptr);
    QXFavorites::GetInstance()->Clear();
    QXCourseDownload::GetInstance()->Clear();
    QXDBHelper::ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    LoopTest::TearDown();
  }
  static void SignIn(const char* customer, const char* user) {
    QXSettings* s = QXSettings::GetInstance();
    s->SetCustomer(customer);
    s->SetUserName(user);
    QXGlobal::TheOne()->SetSessionID(QXString("s1"));
  }
  static sqlite3* Db() { return QXDBHelper::GetInstance(1)->GetConnection(); }

  /// The first column of every row of a query with text parameters, NULL shown as "<null>".
  static std::vector<std::string> Column(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(Db());
      return out;
    }
    for (size_t i = 0; i < params.size(); ++i)
      sqlite3_bind_text(s, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    sqlite3_finalize(s);
    return out;
  }
  /// One value of the "courseAll" row of id, by column name.
  static std::string CourseAll(const std::string& id, const char* column) {
    std::vector<std::string> v = Column(std::string("SELECT ") + column + " FROM courseAll WHERE id = ?", {id});
    return v.empty() ? "<no row>" : v[0];
  }
  static bool Exec(const char* sql) { return sqlite3_exec(Db(), sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  std::unique_ptr<qx::test::TempDir> root_;
};

}  // namespace contenttest
