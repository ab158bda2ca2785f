// Page parts coded ahead on a second processor while the resources are stored: every save
// (pages edited, pages copied in, a page edited again while the save runs, a disk that fills
// up part way, a cancel) answers the same code and leaves the same package, byte for byte,
// as the same save in a process held to one processor, which codes everything itself.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/editing/CXPLPageEditor.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/sxc/CSXCPrecoder.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/support/filesizelimit.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

using edit_test::EditingTest;

namespace {

int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Holds the calling process to the first processor it may use.
bool HoldToOneProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

// Gives page n of the document a box of its own through the page's editor, the page read as a
// drawing reads it.
long EditPage(CXPLDocument* doc, unsigned n, double width) {
  IXEKDoc* client = doc;
  auto* page = dynamic_cast<CXPLPage*>(client->GetPage(n));
  if (!page) return -1;
  long rc = page->Parse(XPL_PAGE_PARSED_RESOURCES);
  auto* editor = static_cast<IXEKPageEditor*>(page->QueryInterface(XEK_IID_IXEKPageEditor));
  const __DK_BOX box{0, 0, width, 400.0 + n};
  if (rc == 0) rc = editor ? editor->SetPageBox(1, box) : -1;
  client->ReleasePage(page);
  return rc;
}

// Edits a page when its store begins: after its part was coded ahead.
class EditAtPageStart : public IDKCBFileSave {
 public:
  EditAtPageStart(CXPLDocument* doc, unsigned page) : m_pDoc(doc), m_nPage(page) {}
  void PageStart(unsigned, unsigned number) override {
    if (number == m_nPage) rc = EditPage(m_pDoc, number, 777);
  }
  CXPLDocument* m_pDoc;
  unsigned m_nPage;
  long rc = -1;
};

class CancelAfter : public IDKCBFileSave {
 public:
  explicit CancelAfter(unsigned page) : m_nPage(page) {}
  void PageDone(unsigned, unsigned number) override { m_nLast = number; }
  int IsCancelled() override { return m_nLast >= m_nPage; }
  unsigned m_nPage;
  unsigned m_nLast = 0;
};

class PrecodeSaveTest : public EditingTest {
 public:
  // For the scenarios, which run in the tests' lambdas.
  using EditingTest::doc_;
  using EditingTest::path_;
  using EditingTest::Reopen;

 protected:
  // What a save did: its code, what it tells of itself, and the package it left.
  struct Outcome {
    std::string text;  // code and notes
    std::string package;
    size_t precoded = 0;
  };
  using Scenario = std::function<std::string(PrecodeSaveTest&)>;

  // Runs the scenario in a child process over its own copy of big.ktvf; one holds the child
  // to one processor.
  Outcome RunChild(const Scenario& scenario, bool one, const std::string& tag) {
    Outcome outcome;
    const std::string report = work_ / (tag + ".report");
    const pid_t pid = fork();
    if (pid == 0) {
      std::string text = "<no result>";
      size_t precoded = 0;
      // Every page text coded ahead is then coded by the coder, however fast this thread is.
      CSXCPrecoder::SetAskerWaitsForCoder(true);
      if (!one || HoldToOneProcessor()) {
        path_ = work_ / (tag + ".ktvf");
        if (qx::test::RunCommand("cp '" + ktvf_test::Fixtures() + "/big.ktvf' '" + path_ + "'",
                                 nullptr) == 0 &&
            Reopen()) {
          text = scenario(*this);
          Close();
        }
        precoded = CSXCPrecoder::GetTakenInProcess();
      }
      qx::test::WriteFile(report, std::to_string(precoded) + "\n" + text);
      _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tag;
    const std::string written = qx::test::ReadFile(report);
    const size_t line = written.find('\n');
    if (line == std::string::npos) return outcome;
    outcome.precoded = std::stoul(written.substr(0, line));
    outcome.text = written.substr(line + 1);
    outcome.package = qx::test::ReadFile(work_ / (tag + ".ktvf"));
    return outcome;
  }

  // The scenario with the pages coded ahead and without; both outcomes must agree. What the
  // scenario told.
  std::string Compare(const char* name, const Scenario& scenario, bool precodes) {
    SCOPED_TRACE(name);
    const Outcome ahead = RunChild(scenario, false, std::string(name) + "_ahead");
    const Outcome own = RunChild(scenario, true, std::string(name) + "_own");
    EXPECT_EQ(own.precoded, 0u);
    if (precodes) {
      EXPECT_GT(ahead.precoded, 0u) << "the pages were coded ahead: " << ahead.text;
    }
    EXPECT_EQ(ahead.text, own.text);
    EXPECT_FALSE(own.package.empty());
    EXPECT_TRUE(ahead.package == own.package)
        << ahead.package.size() << " bytes with the pages coded ahead, " << own.package.size()
        << " without";
    return own.text;
  }

  // Eight pages given boxes of their own.
  static long EditPages(PrecodeSaveTest& t) {
    for (unsigned n = 1; n <= 8; ++n) {
      const long rc = EditPage(t.doc_, n, 300 + n);
      if (rc != 0) return rc;
    }
    return 0;
  }
  static std::string BoxOf(PrecodeSaveTest& t, unsigned n) {
    __DK_BOX box{};
    IXEKDoc* client = t.doc_;
    auto* page = dynamic_cast<CXPLPage*>(client->GetPage(n));
    long rc = page ? page->Parse(XPL_PAGE_PARSED_RESOURCES) : -1;
    if (rc == 0) rc = page->GetPageBox(1, box);
    if (page) client->ReleasePage(page);
    return std::to_string(rc) + ":" + std::to_string(box.x1) + "x" + std::to_string(box.y1);
  }
};

}  // namespace

TEST_F(PrecodeSaveTest, SavesTheSameBytesAsOneProcessor) {
  if (Processors() < 2) GTEST_SKIP() << "one processor: nothing is coded ahead";
  Compare("edited", [](PrecodeSaveTest& t) {
    long rc = EditPages(t);
    if (rc == 0) rc = DocEditor(t.doc_)->Save(false);
    if (rc != 0 || !t.Reopen()) return "rc " + std::to_string(rc);
    return "saved " + BoxOf(t, 1) + " " + BoxOf(t, 8);
  }, true);
  Compare("copied", [](PrecodeSaveTest& t) {
    const std::wstring source = ktvf_test::Package("big.ktvf");
    long rc = DocEditor(t.doc_)->InsertPage(3, source.c_str(), 2, 6);
    if (rc == 0) rc = DocEditor(t.doc_)->Save(false);
    if (rc != 0 || !t.Reopen()) return "rc " + std::to_string(rc);
    return "saved " + std::to_string(t.doc_->GetPageCount());
  }, true);
}

// A page edited once its part was coded ahead is stored as it stands.
TEST_F(PrecodeSaveTest, APageEditedDuringTheSaveIsStoredAsItStands) {
  if (Processors() < 2) GTEST_SKIP() << "one processor: nothing is coded ahead";
  Compare("edited during the save", [](PrecodeSaveTest& t) {
    long rc = EditPages(t);
    EditAtPageStart edit(t.doc_, 5);
    if (rc == 0) rc = DocEditor(t.doc_)->Save(false, &edit);
    if (rc != 0 || edit.rc != 0 || !t.Reopen())
      return "rc " + std::to_string(rc) + " " + std::to_string(edit.rc);
    return "saved " + BoxOf(t, 4) + " " + BoxOf(t, 5);
  }, true);
}

// A disk that fills up at points along the save, and a cancel after the third page.
TEST_F(PrecodeSaveTest, AFullDiskOrACancelEndsTheSaveAlike) {
  if (Processors() < 2) GTEST_SKIP() << "one processor: nothing is coded ahead";
  int failed = 0;
  for (bool incremental : {true, false}) {
    for (long room : {10L, 4000L, 40000L, 400000L}) {
      const std::string name = std::string(incremental ? "appended" : "rewritten") +
                               " with room " + std::to_string(room);
      const std::string told = Compare(name.c_str(), [incremental, room](PrecodeSaveTest& t) {
        long rc = EditPages(t);
        if (rc != 0) return "edit " + std::to_string(rc);
        const long long size = static_cast<long long>(qx::test::ReadFile(t.path_).size());
        qx::test::FileSizeLimit limit(static_cast<rlim_t>(size + room));
        if (!limit.Set()) return std::string("no limit");
        rc = DocEditor(t.doc_)->Save(incremental);
        limit.Lift();
        std::string out = "rc " + std::to_string(rc) +
                          (t.doc_->IsModified() ? " modified" : " saved") + " " + BoxOf(t, 2);
        // A refused save loses no edit: saved again with room, the book read back from its
        // file holds it.
        if (rc != 0) {
          rc = DocEditor(t.doc_)->Save(incremental);
          if (rc != 0 || !t.Reopen()) return out + ", again rc " + std::to_string(rc);
          out += ", again read back " + BoxOf(t, 2);
        }
        return out;
      }, false);
      if (told.compare(0, 5, "rc 0 ") != 0) {
        ++failed;
        EXPECT_NE(told.find("again read back 0:302.000000x402.000000"), std::string::npos) << told;
      }
    }
  }
  EXPECT_GT(failed, 0) << "the disk filled up in some saves";
  const std::string cancelled = Compare("cancelled", [](PrecodeSaveTest& t) {
    long rc = EditPages(t);
    CancelAfter cancel(3);
    if (rc == 0) rc = DocEditor(t.doc_)->Save(true, &cancel);
    return "rc " + std::to_string(rc) + " after " + std::to_string(cancel.m_nLast) +
           (t.doc_->IsModified() ? " modified" : " saved");
  }, false);
  const std::string stopped = "rc " + std::to_string(XPLR_ED_CANCELLED) + " after 3 ";
  EXPECT_EQ(cancelled.compare(0, stopped.size(), stopped), 0) << cancelled;
}
