// The download queue against the loopback server's file serving (with ranges): courses in
// turn, only chosen coursewares fetched, a cut transfer reported and resumed from where it
// stopped, nothing fetched after a reload until Start, the session id kept to the learning
// host, and courses deleted while their package is unpacked.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/network/qxdownloader.h"
#include "tests/libs/business_model/bmtest.h"
#include "tests/libs/business_model/content/packagetest.h"
#include "tests/support/filesizelimit.h"

namespace {

// One courseware to queue. The mark becomes its checkstatus: 0 is not chosen, 1 is chosen, and
// MARK_DOWNLOADED pretends that the file is already there.
struct QueuedWare {
  const char* id;
  const char* package;  // file under /files/
  int mark;
};

// Gathers one result per finished courseware, not per course, in the order they finish: 1 for
// success, RESULT_FAILED otherwise.
struct QueueListener : IMUpdateDataListener {
  std::vector<int> finishes;
  int progress = 0;
  void OnUpdateDataProgress(void*, int) override { ++progress; }
  void OnUpdateDataFinish(void*, int r) override { finishes.push_back(r); }
};

// The queue is a singleton that outlives each test, so whatever a test sets on it has to be undone
// in TearDown.
class DownloadQueue : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(packagetest::Packages().empty());
    server.SetFilesDir(packagetest::Packages());
    d = QXCourseDownload::GetInstance();
    ASSERT_TRUE(d->LoadFromFile());
    d->SetListener(&listener);
  }
  // The order matters. The transfer is stopped and the unpacking worker joined before the listener
  // is taken away, because the listener is a member of this fixture and the singleton would
  // otherwise keep a dangling pointer. The limits are put back because one test lowers them.
  void TearDown() override {
    d->Stop();
    d->JoinUnpacking();
    d->SetListener(nullptr);
    d->Clear();
    d->SetUnpackLimits(QXUnpackJob::kMaxBytes, QXUnpackJob::kMaxEntries);
    ServerTest::TearDown();
  }
  // Builds an entry in memory without storing or queueing it. The coursewares carry the course id
  // as setid. base replaces the server address in the download URLs, which lets a test reach the
  // same server under another host name.
  QXCourseInfo Course(const char* id, std::vector<QueuedWare> wares, const std::string& base = "") {
    TClassItem course;
    std::snprintf(course.id, sizeof course.id, "%s", id);
    std::strcpy(course.flag, "course");
    QXCourseInfo entry;
    entry = course;
    for (const QueuedWare& w : wares) {
      TCoursewareItem ware;
      std::snprintf(ware.id, sizeof ware.id, "%s", w.id);
      std::snprintf(ware.title, sizeof ware.title, "title %s", w.id);
      std::snprintf(ware.setid, sizeof ware.setid, "%s", id);
      ware.model = 1;
      const bool media = std::strstr(w.package, ".mp4") != nullptr;
      std::strcpy(ware.type, media ? "video/mp4" : "text/html");
      // A video has nothing to unpack, so it counts as decompressed from the start; a package
      // begins as false and has to be unpacked before it is complete.
      ware.decompressed = media;
      ware.checkstatus = w.mark;
      std::string url = (base.empty() ? server.BaseUrl() : base) + "/files/" + w.package;
      std::snprintf(ware.downloadurl, sizeof ware.downloadurl, "%s", url.c_str());
      entry.AddCourseware(ware);
    }
    return entry;
  }
  // Returns a copy taken at the time of the call, so a wait has to call it again to see a change.
  // An index that does not exist gives a default-constructed item rather than an error.
  TCoursewareItem WareOf(int course, int index) {
    QXCourseInfo e;
    TCoursewareItem w;
    if (d->GetItem(course, e)) e.GetCourseware(index, w);
    return w;
  }
  // Runs the main loop while it polls, and returns false if the status is not reached in time. A
  // status that is passed through quickly may be missed, so the tests wait for one that lasts.
  bool WaitStatus(int index, int status, double timeout = 20) {
    return qx::RunLoop::Main().RunUntil([&] { return d->Status(index) == status; }, timeout);
  }
  // Lists the files in the order the server was asked for them, repeats included. The 7 is the
  // length of "/files/", so "/files/dirs.zip" becomes "dirs.zip". Requests for other paths are
  // left out.
  std::vector<std::string> FilesAsked() {
    std::vector<std::string> out;
    for (const auto& r : server.Requests())
      if (r.path.compare(0, 7, "/files/") == 0) out.push_back(r.path.substr(7));
    return out;
  }
  // Turns each row into one string with its columns joined by a bar, such as "2|0". NULL is
  // written as "<null>" to keep it apart from empty text, and bad SQL gives a row of its own so
  // that a check for an empty result fails instead of passing.
  std::vector<std::string> Rows(const char* sql) {
    std::vector<std::string> out;
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return {"<bad sql>"};
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      out.push_back(row);
    }
    sqlite3_finalize(s);
    return out;
  }

  QXCourseDownload* d = nullptr;
  QueueListener listener;
};

TEST_F(DownloadQueue, CoursesDownloadInTurnAndUnpack) {
  // Append starts an idle queue by itself, so course A is running at once, while B has to wait its
  // turn.
  EXPECT_EQ(d->Append(Course("A", {{"a1", "nested.zip", 1}, {"a2", "video.mp4", 1}})), 0);
  EXPECT_EQ(d->Append(Course("B", {{"b1", "dirs.zip", 1}})), 1);
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_RUNNING);
  EXPECT_EQ(d->Status(1), QXCourseDownload::STATUS_WAITING);
  // Waiting for the last course is enough: courses are taken in turn, so A has had its turn by the
  // time B is complete.
  ASSERT_TRUE(WaitStatus(1, QXCourseDownload::STATUS_COMPLETE));
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_COMPLETE);
  EXPECT_EQ(d->GetCurrent(), -1);
  EXPECT_EQ(FilesAsked(), (std::vector<std::string>{"nested.zip", "video.mp4", "dirs.zip"}));
  EXPECT_EQ(listener.finishes, (std::vector<int>{1, 1, 1}));

  struct Case { const char* name; int course, ware; const char* entry; bool complete; };
  // The entry path comes out of the unpacked package and keeps its query string; for the video it
  // stays empty.
  const Case kCases[] = {
      {"package", 0, 0, "web/a/b/index.html", true},
      {"video: nothing to unpack, goes on", 0, 1, "", true},
      {"package of the second course", 1, 0, "web/win/page.html?lang=zh", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TCoursewareItem w = WareOf(c.course, c.ware);
    EXPECT_EQ(w.checkstatus, QXCourseDownload::MARK_DOWNLOADED);
    EXPECT_STREQ(w.entryfilepath, c.entry);
    EXPECT_EQ(d->isComplete(c.course, c.ware), c.complete);
    // The file the downloader wrote is the one the manager names.
    const std::string local = d->GetLocalFilePath(w.id);
    // Course A has two files and B one, so course * 2 + ware is the position in the request order:
    // course 1, ware 0 gives 2, which is dirs.zip.
    EXPECT_EQ(qx::test::ReadFile(local), qx::test::ReadFile(packagetest::Packages() + "/" + FilesAsked()[c.course * 2 + c.ware]));
    EXPECT_EQ(std::string(d->GetStatusText(c.course, c.ware)).back(), 'B');
  }
  EXPECT_FALSE(qx::test::ReadFile(QXCourseDownload::UnpackDir("a1") + "web/a/b/index.html").empty());
  EXPECT_TRUE(d->IsDonwloaded(WareOf(0, 0)));

  // Stored: a reload shows the same.
  ASSERT_TRUE(d->LoadFromFile());
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_COMPLETE);
  EXPECT_STREQ(WareOf(0, 0).entryfilepath, "web/a/b/index.html");
  EXPECT_TRUE(d->isComplete(1, 0));
}

TEST_F(DownloadQueue, BrokenPackagesLeaveTheCourseFailedAndTheQueueGoesOn) {
  // Lowered to 1048576 bytes and 1000 entries so that the small test bomb goes over a limit. This
  // has to come before Append, which starts the work straight away.
  d->SetUnpackLimits(1u << 20, 1000);
  // Four packages that fail for different reasons stand before a good one, so the last can succeed
  // only if a failure does not end the course. The second course shows the same for the queue.
  d->Append(Course("A", {{"n1", "noscorm.zip", 1}, {"n2", "nohref.zip", 1}, {"n3", "dotdot.zip", 1},
                         {"n4", "bomb.zip", 1}, {"n5", "nested.zip", 1}}));
  d->Append(Course("B", {{"m1", "dirs.zip", 1}}));
  ASSERT_TRUE(WaitStatus(1, QXCourseDownload::STATUS_COMPLETE));
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_STOPPED);
  struct Case { const char* name; int ware; bool complete; };
  const Case kCases[] = {{"no scorm.xml", 0, false}, {"no href", 1, false}, {"a parent segment", 2, false},
                         {"a zip bomb", 3, false}, {"a sound package after them", 4, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A refused package falls back from downloaded to chosen, which is what makes a later Start
    // fetch it again.
    EXPECT_EQ(WareOf(0, c.ware).checkstatus,
              c.complete ? QXCourseDownload::MARK_DOWNLOADED : QXCourseDownload::MARK_CHOSEN);
    EXPECT_EQ(WareOf(0, c.ware).decompressed, c.complete);
    EXPECT_EQ(d->isComplete(0, c.ware), c.complete);
  }
  // The first five results belong to course A, four refusals and then n5, and the sixth to B.
  EXPECT_EQ(listener.finishes, (std::vector<int>{RESULT_FAILED, RESULT_FAILED, RESULT_FAILED, RESULT_FAILED, 1, 1}));
  std::string root = QXCourseDownload::UnpackDir("n3");
  // UnpackDir ends in "n3/", so dropping three characters leaves the directory that holds the
  // folders of all coursewares.
  root.erase(root.size() - 3);  // the courseware root
  // Paths are relative to that root, so a file of a courseware has at least one slash in its name.
  // One without a slash would have climbed out of its folder through a parent segment.
  for (const std::string& f : packagetest::Files(root)) EXPECT_NE(f.find('/'), std::string::npos) << f;
  // The refused packages leave nothing of theirs, not even the entries before the fault.
  EXPECT_TRUE(packagetest::Files(QXCourseDownload::UnpackDir("n3")).empty());
  EXPECT_TRUE(packagetest::Files(QXCourseDownload::UnpackDir("n4")).empty());
  EXPECT_TRUE(packagetest::Files(QXCourseDownload::UnpackDir("n5")).count("web/a/b/index.html"));
}

// A downloaded file that proves unusable leaves its course failed, never complete, also after
// a reload; Start fetches only those again and the course completes once they are good.
TEST_F(DownloadQueue, AFailedCoursewareIsFetchedAgain) {
  // A fault is used up by one request: Start further down gets the real files although nothing
  // removes the faults.
  server.FailPath("/files/nested.zip", qx::test::Fault::Body("<html>busy, try later</html>"));
  server.FailPath("/files/video.mp4", qx::test::Fault::Body(""));
  d->Append(Course("A", {{"e1", "nested.zip", 1}, {"e2", "video.mp4", 1}, {"e3", "dirs.zip", 1}}));
  // The course never becomes complete here, so the wait counts the three results instead of
  // watching for that status.
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return listener.finishes.size() == 3; }, 20));
  EXPECT_EQ(listener.finishes, (std::vector<int>{RESULT_FAILED, RESULT_FAILED, 1}));
  // All three coursewares have been tried, so no course is current any more. A cut transfer
  // behaves differently and leaves its course current.
  EXPECT_EQ(d->GetCurrent(), -1);
  struct Case { const char* name; int ware; int mark; };
  const Case kCases[] = {{"an error page for a package", 0, QXCourseDownload::MARK_CHOSEN},
                         {"an empty video", 1, QXCourseDownload::MARK_CHOSEN},
                         {"a good package", 2, QXCourseDownload::MARK_DOWNLOADED}};
  for (int pass = 0; pass < 2; ++pass) {  // as run, then as stored
    SCOPED_TRACE(pass);
    EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_STOPPED);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(WareOf(0, c.ware).checkstatus, c.mark);
      EXPECT_EQ(d->isComplete(0, c.ware), c.mark == QXCourseDownload::MARK_DOWNLOADED);
      EXPECT_EQ(d->IsDonwloaded(WareOf(0, c.ware)), c.mark == QXCourseDownload::MARK_DOWNLOADED);
    }
    // This also runs after the second pass, so Start below works from the stored marks alone.
    ASSERT_TRUE(d->LoadFromFile());
  }

  // Clears the record of requests so that only the retry is seen. dirs.zip is missing from it
  // because that package was already downloaded and unpacked.
  server.ClearRequests();
  ASSERT_TRUE(d->Start(0));
  ASSERT_TRUE(WaitStatus(0, QXCourseDownload::STATUS_COMPLETE));
  EXPECT_EQ(FilesAsked(), (std::vector<std::string>{"nested.zip", "video.mp4"}));
  for (const Case& c : kCases) EXPECT_TRUE(d->isComplete(0, c.ware)) << c.name;
  EXPECT_EQ(qx::test::ReadFile(d->GetLocalFilePath("e2")), qx::test::ReadFile(packagetest::Packages() + "/video.mp4"));

  // Stored complete, with a package never unpacked, by a version that let that pass: it
  // loads as failed, and Start unpacks the file it has without a new transfer.
  QXCourseInfo stored = Course("S", {{"s1", "dirs.zip", QXCourseDownload::MARK_DOWNLOADED}});
  // The entry contradicts itself on purpose: the course is done and its package downloaded, but
  // decompressed is still false because dirs.zip is no video.
  stored.SetStatus(QXCourseDownload::COURSE_DONE);
  const std::string url = server.BaseUrl() + "/files/dirs.zip";
  // The file has to lie under the name the downloader derives from the URL, otherwise the queue
  // would not find it and would fetch it again.
  const std::string file = QXDownloader::Url2DownFileName(QXString(url.c_str())).Utf8();
  ASSERT_TRUE(qx::test::WriteFile(file, qx::test::ReadFile(packagetest::Packages() + "/dirs.zip")));
  // Writes the rows without queueing the course. It appears in the queue with the reload, at index
  // 1 behind course A.
  ASSERT_TRUE(d->DoPutItem(nullptr, QXDBHelper::GetInstance(1)->GetConnection(), stored));
  ASSERT_TRUE(d->LoadFromFile());
  EXPECT_EQ(d->Status(1), QXCourseDownload::STATUS_STOPPED);
  server.ClearRequests();
  ASSERT_TRUE(d->Start(1));
  ASSERT_TRUE(WaitStatus(1, QXCourseDownload::STATUS_COMPLETE));
  EXPECT_TRUE(FilesAsked().empty());
  EXPECT_TRUE(d->isComplete(1, 0));
}

TEST_F(DownloadQueue, OnlyChosenCoursewaresAreFetched) {
  // Unchosen coursewares stand before and between the chosen ones, so the queue has to skip them
  // at both places. The first is a package that would fail to unpack, so fetching it would also
  // keep the course from completing.
  d->Append(Course("A", {{"u1", "noscorm.zip", 0}, {"c1", "nested.zip", 1}, {"u2", "dirs.zip", 0},
                         {"c2", "video.mp4", 1}}));
  ASSERT_TRUE(WaitStatus(0, QXCourseDownload::STATUS_COMPLETE));
  EXPECT_EQ(FilesAsked(), (std::vector<std::string>{"nested.zip", "video.mp4"}));
  EXPECT_EQ(WareOf(0, 0).checkstatus, QXCourseDownload::MARK_UNCHOSEN);
  EXPECT_EQ(WareOf(0, 2).checkstatus, QXCourseDownload::MARK_UNCHOSEN);
  // A courseware that exists but is not chosen gives a single space, while a course index out of
  // range gives an empty text.
  EXPECT_STREQ(d->GetStatusText(0, 0), " ");
  EXPECT_STREQ(d->GetStatusText(5, 0), "");

  // A course with nothing chosen cannot start and keeps waiting.
  d->Append(Course("B", {{"u3", "nested.zip", 0}}));
  EXPECT_FALSE(d->Start(1));
  EXPECT_EQ(d->Status(1), QXCourseDownload::STATUS_WAITING);
  // Choosing the courseware does not start the download; the Start that was refused before now
  // succeeds.
  d->CheckCourseware(1, 0);
  EXPECT_TRUE(d->Start(1));
  ASSERT_TRUE(WaitStatus(1, QXCourseDownload::STATUS_COMPLETE));
  // Two files for the first course and one for the second.
  EXPECT_EQ(FilesAsked().size(), 3u);
}

TEST_F(DownloadQueue, ACutTransferIsReportedAndResumedFromWhereItStopped) {
  // The server breaks off after 12000 bytes. Those bytes stay on disk, and their number is the
  // offset the later requests must ask for.
  server.FailPath("/files/video.mp4", qx::test::Fault::CutAfter(12000));
  d->Append(Course("A", {{"r1", "video.mp4", 1}}));
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !listener.finishes.empty(); }, 20));
  EXPECT_EQ(listener.finishes, std::vector<int>{RESULT_FAILED});
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_STOPPED);
  // The interrupted course stays current, unlike a course whose coursewares have all been tried.
  EXPECT_EQ(d->GetCurrent(), 0);
  EXPECT_EQ(WareOf(0, 0).checkstatus, QXCourseDownload::MARK_CHOSEN);

  // Resumed, then stopped while the server holds the answer back, then resumed again.
  server.FailPath("/files/video.mp4", qx::test::Fault::Silence());
  ASSERT_TRUE(d->Start(0));
  // The second request is the resumed one. Without this wait, Stop could come before the request
  // reached the server, and the count of three below would not hold.
  ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(10)));
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_RUNNING);
  d->Stop();
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_STOPPED);
  // Comes after Stop, so the held answer is let go when nobody wants it any more and must not
  // disturb the next Start.
  server.ReleaseSilent();
  ASSERT_TRUE(d->Start(0));
  ASSERT_TRUE(WaitStatus(0, QXCourseDownload::STATUS_COMPLETE));
  std::vector<qx::test::RecordedRequest> asked = server.Requests();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].Header("Range"), "");
  // Both later requests name the same offset: the silent attempt brought no bytes, so it must
  // neither move the offset nor throw the first part away.
  for (int i = 1; i < 3; ++i) EXPECT_EQ(asked[i].Header("Range"), "bytes=12000-");
  // Comparing the whole file shows that the two parts were joined without a gap or an overlap.
  EXPECT_EQ(qx::test::ReadFile(d->GetLocalFilePath("r1")), qx::test::ReadFile(packagetest::Packages() + "/video.mp4"));
}

// A disk that fills up under a video: the courseware is not marked downloaded with a short
// file, and a Start with room again fetches the rest.
TEST_F(DownloadQueue, AVideoCutShortByAFullDiskIsNotDownloaded) {
  // Above what the user database and its log reach, so only the video meets the limit.
  const std::string video = std::string("\x00\x00\x00\x18" "ftypmp42", 12) + std::string(6000000, 'v');
  // The video is 12 + 6000000 = 6000012 bytes, 1012 more than the limit below. The length 12 is
  // given because the header starts with zero bytes, and its literal is split because the f of
  // ftyp would otherwise be read as a further hex digit.
  ASSERT_TRUE(qx::test::WriteFile(packagetest::Packages() + "/long.mp4", video));
  d->Append(Course("A", {{"f1", "long.mp4", 1}}));
  {
    // The limit lasts until the end of this block, so the Start after it has room again.
    qx::test::FileSizeLimit full(5999000);
    ASSERT_TRUE(full.Set());
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !listener.finishes.empty(); }, 20));
  }
  EXPECT_EQ(listener.finishes, std::vector<int>{RESULT_FAILED});
  EXPECT_EQ(WareOf(0, 0).checkstatus, QXCourseDownload::MARK_CHOSEN);
  EXPECT_FALSE(d->isComplete(0, 0));
  EXPECT_FALSE(d->IsDonwloaded(WareOf(0, 0)));
  ASSERT_TRUE(d->Start(0));
  ASSERT_TRUE(WaitStatus(0, QXCourseDownload::STATUS_COMPLETE));
  EXPECT_TRUE(d->isComplete(0, 0));
  // Compared inside EXPECT_TRUE so that a mismatch does not print millions of characters.
  EXPECT_TRUE(qx::test::ReadFile(d->GetLocalFilePath("f1")) == video);
}

TEST_F(DownloadQueue, AReloadFetchesNothingUntilStart) {
  QXCourseInfo course = Course("A", {{"l1", "nested.zip", 1}});
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  // Goes around Append, which would start the download at once, and leaves a chosen courseware
  // that is known only to the database.
  ASSERT_TRUE(d->DoPutItem(nullptr, db, course));
  ASSERT_TRUE(d->LoadFromFile());
  // Gives an unwanted request time to go out; checking the count right after the load would prove
  // nothing.
  qx::RunLoop::Main().RunFor(0.2);
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_WAITING);
  ASSERT_TRUE(d->Start(0));
  ASSERT_TRUE(WaitStatus(0, QXCourseDownload::STATUS_COMPLETE));
  EXPECT_EQ(FilesAsked(), std::vector<std::string>{"nested.zip"});
}

TEST_F(DownloadQueue, TheSessionIdGoesOnlyToTheLearningHost) {
  QXNetConnMgr::Instance()->SetLearningServer("http://127.0.0.1:" + std::to_string(server.Port()));
  const std::string elsewhere = "http://localhost:" + std::to_string(server.Port());
  d->Append(Course("A", {{"s1", "nested.zip", 1}}));
  d->Append(Course("B", {{"s2", "dirs.zip", 1}}, elsewhere));
  ASSERT_TRUE(WaitStatus(1, QXCourseDownload::STATUS_COMPLETE));
  std::vector<qx::test::RecordedRequest> asked = server.Requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Param("sid"), "S1");
  EXPECT_FALSE(asked[1].HasParam("sid"));
  EXPECT_TRUE(d->isComplete(0, 0));  // found under the name without the id
  EXPECT_TRUE(d->isComplete(1, 0));
}

TEST_F(DownloadQueue, DeletingTheCourseBeingUnpackedKeepsTheOthers) {
  // How far the worker has got when the course is deleted varies from run to run, so the race is
  // tried several times. Ids carry the round number, which keeps the rows and folders of one round
  // apart from the next.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    d->Clear();
    const std::string x = "X" + std::to_string(round), y = "Y" + std::to_string(round);
    const std::string xw = x + "w", yw = y + "w";
    // Round by round the deleted course stands first, or after a finished one.
    if (round % 2) d->Append(Course(("P" + std::to_string(round)).c_str(), {}));
    // The index is 0 in even rounds and 1 in odd ones, where an empty course was put in front.
    const int xi = d->Append(Course(x.c_str(), {{xw.c_str(), "nested.zip", 1}}));
    d->Append(Course(y.c_str(), {{yw.c_str(), "dirs.zip", 1}}));
    // The mark turns to downloaded before unpacking is over, which is the moment the deletion is
    // meant to hit.
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil(
        [&] { return WareOf(xi, 0).checkstatus == QXCourseDownload::MARK_DOWNLOADED; }, 20));
    d->Delete(xi);  // its worker is still unpacking, or its result still on the way
    // Deleting moves the next course down, so the same index now stands for Y.
    ASSERT_TRUE(WaitStatus(xi, QXCourseDownload::STATUS_COMPLETE));
    QXCourseInfo e;
    ASSERT_TRUE(d->GetItem(xi, e));
    EXPECT_EQ(e.ClassItem().id, y);
    EXPECT_TRUE(d->isComplete(xi, 0));
    EXPECT_TRUE(Rows(("SELECT id FROM download_class WHERE id = '" + x + "'").c_str()).empty());
    EXPECT_TRUE(Rows(("SELECT id FROM download_courseware WHERE setid = '" + x + "'").c_str()).empty());
    // Y must hold its own result: downloaded (2), unpacked (1) and the entry page of dirs.zip. The
    // page of nested.zip here would mean that the late result of X was written to the wrong
    // course.
    EXPECT_EQ(Rows(("SELECT checkstatus, decompressed, entryfilepath FROM download_courseware WHERE id = '" + yw + "'").c_str()),
              std::vector<std::string>{"2|1|web/win/page.html?lang=zh"});
  }
}

TEST_F(DownloadQueue, AReloadWhileUnpackingDropsTheResult) {
  d->Append(Course("A", {{"r1", "nested.zip", 1}, {"r2", "dirs.zip", 1}}));
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil(
      [&] { return WareOf(0, 0).checkstatus == QXCourseDownload::MARK_DOWNLOADED; }, 20));
  ASSERT_TRUE(d->LoadFromFile());  // the worker is still on the old queue's package
  // Joining ends the worker, and the loop run after it gives a result already on its way the
  // chance to arrive and be ignored.
  d->JoinUnpacking();
  qx::RunLoop::Main().RunFor(0.2);
  EXPECT_EQ(d->GetCurrent(), -1);
  // dirs.zip was not asked for, so the dropped result did not move the queue on either.
  EXPECT_EQ(FilesAsked(), std::vector<std::string>{"nested.zip"});
  // The first package is stored as downloaded but not unpacked, "2|0", and the second as merely
  // chosen, "1|0". This is the state Start has to continue from.
  EXPECT_EQ(Rows("SELECT checkstatus, decompressed FROM download_courseware ORDER BY _id"),
            (std::vector<std::string>{"2|0", "1|0"}));
  // Start unpacks the stored file again, without fetching it, then goes on.
  ASSERT_TRUE(d->Start(0));
  ASSERT_TRUE(WaitStatus(0, QXCourseDownload::STATUS_COMPLETE));
  // The record of requests was not cleared, so nested.zip appearing once proves that it was not
  // fetched a second time.
  EXPECT_EQ(FilesAsked(), (std::vector<std::string>{"nested.zip", "dirs.zip"}));
  EXPECT_TRUE(d->isComplete(0, 0));
  EXPECT_TRUE(d->isComplete(0, 1));
}

TEST_F(DownloadQueue, AppendingAgainMovesACourseOnlyForNewCoursewares) {
  // The coursewares here are all unchosen, so Append starts nothing and the order of the queue can
  // be checked on its own.
  QXCourseInfo a = Course("A", {{"m1", "nested.zip", 0}});
  EXPECT_EQ(d->Append(a), 0);
  EXPECT_EQ(d->Append(Course("B", {{"m2", "nested.zip", 0}})), 1);
  // The same course with nothing new keeps its place, and Append returns its existing index.
  EXPECT_EQ(d->Append(a), 0);
  // m3 is new, so A leaves index 0 and goes to the end. B moves down to 0 and A is now at 1, with
  // m1 kept once.
  EXPECT_EQ(d->Append(Course("A", {{"m1", "nested.zip", 0}, {"m3", "dirs.zip", 0}})), 1);
  QXCourseInfo e;
  ASSERT_TRUE(d->GetItem(1, e));
  EXPECT_EQ(std::string(e.ClassItem().id), "A");
  EXPECT_EQ(e.CoursewareCount(), 2);
  EXPECT_EQ(Rows("SELECT id FROM download_class ORDER BY _id"), (std::vector<std::string>{"B", "A"}));
  // An index out of range is ignored. Deleting index 0 afterwards removes B and leaves A alone at
  // 0, so index 1 has no status.
  d->Delete(7);
  d->Delete(0);
  EXPECT_EQ(d->GetItemCount(), 1);
  EXPECT_EQ(d->Status(1), QXCourseDownload::STATUS_NONE);
  // m1 is still queued with A but was never fetched, so it has no path, just like the empty id.
  EXPECT_EQ(d->GetLocalFilePath("m1"), "");
  EXPECT_EQ(d->GetLocalFilePath(""), "");
}

}  // namespace
