/*
 * Builds the world each library test runs in and takes it down again. SetUp resets the shared user
 * interface state, the download queue, the cover folder and the book database, all of which
 * outlive a single test, and then opens a window. A test usually queues PageXml replies, writes
 * files with ServeBooks, shows a list and drives the main loop through RunUntil or WaitRows, since
 * loads finish only while that loop runs. TearDown removes the screens before it drains pending
 * work and closes the database.
 */
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

#include <jpeglib.h>
#include <stdio.h>

#include <cstdio>
#include <vector>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/alertview.h"

namespace qx::test {

// Red is fixed by the seed, green grows down the picture and blue grows across it, each wrapping
// at 256. Seed 1 starts at (53, 97, 31) in the top left corner.
std::string MakeJpegCover(int w, int h, unsigned seed) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The compressor keeps a pointer to err, so err has to live as long as c. The standard handler
  // ends the process on a fatal error, so there is no failure result to check.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With a null buffer the library allocates the memory itself and leaves it to the caller to
  // free. buf and size are final only after jpeg_finish_compress, so the copy is made after that
  // call.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      row[size_t(x) * 3] = static_cast<unsigned char>((seed * 53) % 256);
      row[size_t(x) * 3 + 1] = static_cast<unsigned char>((seed * 97 + y) % 256);
      row[size_t(x) * 3 + 2] = static_cast<unsigned char>((seed * 31 + x) % 256);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  free(buf);
  jpeg_destroy_compress(&c);
  return out;
}

std::string MakePngCover(int w, int h, unsigned seed) {
  qx::ui::Color color = qx::ui::Color::rgb255((seed * 53) % 256, (seed * 97) % 256, (seed * 31) % 256);
  return qx::ui::Image::withColor(color, qx::ui::Size(w, h))->pngData();
}

std::string Sqlite(const std::string& path, const std::string& sql) {
  std::string out;
  // The statement sits inside double quotes for the shell, so text in it must use single quotes.
  // Error output joins the normal output, which makes a failed query show up in the comparison.
  std::string cmd = "sqlite3 '" + path + "' \"" + sql + "\" 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void LibraryTest::SetUp() {
  NuvraTest::SetUp();
  qx::ui::Application::shared().reset();
  qx::ui::Screen::reset();
  qx::ui::Device::reset();
  qx::ui::NavigationBar::defaultLook() = qx::ui::NavigationBarLook();
  qx::ui::ClearScriptedAlertAnswers();
  UserDefaults::Standard().SetString("viewBundle", "redStyle.bundle");
  files_ = std::make_unique<TempDir>();
  platform_.SetFilesDir(files_->path());

  PLOV_CommonStuff::removeDir(BookCoverFolder());
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  queue->clearAll();
  queue->setMaxConcurrentCount(1);  // as at launch; clearing stops the queue
  queue->setDelegate(nullptr);
  PLOV_DownloadManager::setDefaultDelegate(nullptr);
  queue->setRequestTimeout(20);

  // The shared connection is closed before its file is deleted, and the folder must exist before
  // the script can create a new file there. The result of remove is ignored, because on a first
  // run there is nothing to delete.
  ZezizeBookDatabase::closeShared();
  ASSERT_TRUE(PLOV_CommonStuff::createDir(ZezizeBookDatabase::userDataFolder()));
  ::remove(ZezizeBookDatabase::databasePath().c_str());
  ASSERT_TRUE(ZezizeBookDatabaseFile::createFromScript(
      SourceDir() + "/iphone/Resources/BookDatabase_v1_0.sql", ZezizeBookDatabase::databasePath()));

  window_ = qx::ui::View::make<qx::ui::Window>();
  window_->setBackgroundColor(qx::ui::Color::whiteColor());
  window_->makeKeyAndVisible();
}

void LibraryTest::TearDown() {
  qx::ui::ModalChoiceView::dismissAll();
  // Detaching the root makes the list disappear while the queue and the database are still there
  // for it to use.
  if (window_) window_->setRootViewController(nullptr);
  nav_.reset();
  window_.reset();
  // Workers finish first and may post to the main loop, so the loop runs after them. Only then are
  // the queue cleared and the database closed, so late work does not meet a closed one.
  dispatch::WaitIdle();
  RunLoop::Main().RunPending();
  PLOV_DownloadManager::shareDownloadManager()->clearAll();
  PLOV_DownloadManager::shareDownloadManager()->setDelegate(nullptr);
  qx::ui::NavigationBar::defaultLook() = qx::ui::NavigationBarLook();
  ZezizeBookDatabase::closeShared();
  qx::ui::Application::shared().reset();
  NuvraTest::TearDown();
}

std::string LibraryTest::Id(int i) {
  char id[16];
  // Four digits is a minimum: 7 gives "M0007" and 12345 gives "M12345". Any int fits into the 16
  // bytes.
  std::snprintf(id, sizeof id, "M%04d", i);
  return id;
}

// `total` is written as given and not checked against the records, so a test can send a short
// page: PageXml(11, 7, 25) holds books 11 to 17 of 25. A count of 0 gives an empty record list.
std::string LibraryTest::PageXml(int first, int count, int total, bool content) const {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Result Code=\"0\">\n<TotalCount>" +
                    std::to_string(total) + "</TotalCount>\n<Records>\n";
  for (int i = first; i < first + count; ++i) {
    std::string n = std::to_string(i);
    xml += "<Record><Identifier>" + Id(i) + "</Identifier><CoverUrl>" +
           platform_.FileUrl("cover" + n + ".jpg") + "</CoverUrl><Title>书名 " + n +
           "</Title><Creator>作者 " + n + "</Creator><Publisher>出版社 " + n +
           "</Publisher><ISBN>978-7-0000-" + n + "</ISBN><Abstract>摘要 " + n + "</Abstract>";
    // Only the link to the book file depends on `content`; the cover link is there either way.
    if (content) {
      xml += "<ContentURI>" + platform_.FileUrl("book" + n + ".epub") + "</ContentURI>";
    }
    xml += "</Record>\n";
  }
  return xml + "</Records>\n</Result>\n";
}

void LibraryTest::ServeBooks(int n) {
  for (int i = 1; i <= n; ++i) {
    ASSERT_TRUE(WriteFile(*files_ / ("cover" + std::to_string(i) + ".jpg"), MakeJpegCover(60, 80, unsigned(i))));
    // Length and letter both follow the number, so files can be told apart: book 1 is 3007 bytes
    // of 'b', book 2 is 3014 bytes of 'c'.
    std::string body(3000 + size_t(i) * 7, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(WriteFile(*files_ / ("book" + std::to_string(i) + ".epub"), body));
  }
}

std::shared_ptr<KVNuvraBaseTableViewController> LibraryTest::ShowList() {
  auto list = std::make_shared<KVNuvraBaseTableViewController>();
  nav_ = std::make_shared<qx::ui::NavigationController>(list);
  nav_->navigationBar()->setTranslucent(false);  // as under the library's root screen
  window_->setRootViewController(nav_);
  qx::ui::UITestDriver::settle();
  return list;
}

bool LibraryTest::RunUntil(const std::function<bool()>& done, double seconds) {
  return RunLoop::Main().RunUntil(done, seconds);
}

bool LibraryTest::WaitRows(KVNuvraBaseTableViewController& list, int rows) {
  bool ok = RunUntil([&] {
    // The table and the list's own count are compared separately, so a table not yet reloaded, or
    // rows without books behind them, keep this waiting.
    return !list.activityView()->isAnimating() && list.innerTableView()->numberOfRowsInSection(0) == rows &&
           list.currentCount() == rows;
  });
  qx::ui::UITestDriver::settle();
  return ok;
}

void LibraryTest::PullPastEnd(KVNuvraBaseTableViewController& list) {
  qx::ui::TableView* table = list.innerTableView();
  table->layoutIfNeeded();
  // With 1000 points of content in a 460 point table the offset is 540 plus the pull distance. A
  // list that does not fill the table would give a negative value, so it stays at 0.
  double y = table->contentSize().height - table->bounds().size.height + KVNuvraBaseTableViewController::kPullDistance;
  table->setContentOffset(qx::ui::Point(0, y < 0 ? 0 : y));
}

std::string LibraryTest::PagesAsked() const {
  std::string pages;
  for (const RecordedRequest& r : platform_.Requests()) {
    // Detail, cover and book requests are passed over. A page asked for twice appears twice, as in
    // "1,1", so repeated loads are visible.
    if (r.Param("api") != "commendlist") continue;
    if (!pages.empty()) pages += ",";
    pages += r.Param("page");
  }
  return pages;
}

}  // namespace qx::test
