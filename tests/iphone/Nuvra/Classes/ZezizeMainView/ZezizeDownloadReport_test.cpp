// The download report every delegate shares: the progress a report records, and the file's
// name, format and size recorded only once it is done.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

TEST(ZezizeDownloadProgress, ReceivedOverTotalBelowOneUntilDone) {
  struct Case { const char* name; const char* received; const char* total; int status; float progress; };
  const Case kCases[] = {
      {"nothing yet", "0", "100", PLOV_File::kRunning, 0},
      {"half", "50", "100", PLOV_File::kRunning, 0.5f},
      {"all bytes, not done", "100", "100", PLOV_File::kRunning, 0.99f},
      {"done", "100", "100", PLOV_File::kDone, 1},
      {"unknown total", "10", "0", PLOV_File::kRunning, 0},
      {"text sizes", "abc", "100", PLOV_File::kRunning, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PLOV_File f;
    f.receiveSize = c.received;
    f.fileSize = c.total;
    EXPECT_FLOAT_EQ(c.progress, ZezizeDownloadProgress(f, c.status));
  }
}

class ReportTest : public LibraryTest {};

TEST_F(ReportTest, TheFileIsRecordedOnlyWhenDone) {
  struct Case { const char* name; const char* size; };
  const Case kCases[] = {{"small book", "1234"}, {"past 2 GiB, kept whole", "3000000000"}};
  const std::string db = ZezizeBookDatabase::databasePath();
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string url = "http://example.invalid/b" + std::to_string(++n) + ".epub";
    // The row has to exist before any report, since the query below finds it by URL. Counting n up
    // gives each case its own URL, so the second query cannot match the first book.
    ZezizeBookDatabase::shareZezizeBookDatabase()->addToFileInfo("M" + std::to_string(n), "t", "a", "p", "", url);
    PLOV_File f;
    f.fileURL = url;
    f.fileName = "B.epub";
    f.fileType = "epub";
    f.fileSize = c.size;
    f.receiveSize = "600";
    const std::string where = " FROM FileDownloadInfo d, FileInfo i WHERE d.FileID = i.FileID AND i.URL = '" + url + "'";
    ZezizeRecordDownloadReport(f, PLOV_File::kRunning);
    // The second column is a comparison, so 0 means the path is set to something other than the
    // file's name; a NULL path would print as nothing and fail too.
    EXPECT_EQ("1|0", Sqlite(db, "SELECT d.Status, i.FilePath = 'B.epub'" + where));
    f.receiveSize = c.size;
    ZezizeRecordDownloadReport(f, PLOV_File::kDone);
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so a size narrowed on its
    // way to the database would come back different.
    EXPECT_EQ(std::string("2|B.epub|epub|") + c.size,
              Sqlite(db, "SELECT d.Status, i.FilePath, i.FileFormat, i.FileSize" + where));
  }
}

}  // namespace
}  // namespace qx::test
