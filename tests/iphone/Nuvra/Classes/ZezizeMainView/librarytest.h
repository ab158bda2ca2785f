// Shared by the library screen tests: the platform's loopback servers with generated pages,
// covers and books served as files, a fresh book database from the bundle's template, an
// empty download queue and cover folder, and a window with the phone's screen.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Nuvra/Libs/NuvraPlatform/nuvratest.h"

namespace qx::test {

/// A JPEG of w x h pixels whose colour follows `seed`.
std::string MakeJpegCover(int w, int h, unsigned seed);
/// A PNG of w x h pixels of one colour.
std::string MakePngCover(int w, int h, unsigned seed);
/// What `sqlite3 <path> <sql>` prints, rows as "a|b" per line, the last newline cut.
std::string Sqlite(const std::string& path, const std::string& sql);

class LibraryTest : public NuvraTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Book i's identifier "M%04d".
  static std::string Id(int i);
  /// A page of `count` books from `first` (1-based) of a list of `total`; with `content`
  /// every book names its file and cover for download.
  std::string PageXml(int first, int count, int total, bool content = true) const;
  /// Serves cover<i>.jpg and book<i>.epub for books 1..n.
  void ServeBooks(int n);
  /// The list inside a navigation controller in the window, appeared (first page asked).
  std::shared_ptr<KVNuvraBaseTableViewController> ShowList();
  /// Runs the loop until the list shows `rows` rows and nothing is loading.
  bool WaitRows(KVNuvraBaseTableViewController& list, int rows);
  /// Pulls the table 20 points past its last row.
  void PullPastEnd(KVNuvraBaseTableViewController& list);
  /// The page parameters of the list requests, in order ("1,2,3").
  std::string PagesAsked() const;
  bool RunUntil(const std::function<bool()>& done, double seconds = 20);

  std::unique_ptr<TempDir> files_;
  std::shared_ptr<qx::ui::Window> window_;
  std::shared_ptr<qx::ui::NavigationController> nav_;
};

}  // namespace qx::test
