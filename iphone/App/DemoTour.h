// DemoTour: the screens behind the main frame's badges, shortcuts and lists, visited once by
// the headless run as a person would tap them: each list must show content ("tour FAILED: "
// in the log otherwise), a badge's screen must list as many items as the badge promised,
// columns of one tab must not all show the same list, and what a person does there (an exam
// or a survey handed in, a comment written, a sign-in, a search) must show its outcome.
#pragma once
#include <functional>
#include <string>

namespace qx::ui {
class NavigationController;
class View;
class ViewController;
}  // namespace qx::ui
class QXExamControl;
class QXExamInfoControl;
class QXMainControl;

class DemoTour {
 public:
  /// What the run gives the tour: a picture of the screen and a line in its log.
  class Host {
   public:
    virtual ~Host() = default;
    virtual void Shot(const std::string& name) = 0;
    virtual void Note(const std::string& line) = 0;
    /// Notices the tour expects (a success message): logged without failing the run.
    virtual void ExpectNotice(const std::string& text) = 0;
  };

  DemoTour(Host& host, QXMainControl& tabs) : host_(host), tabs_(tabs) {}
  /// Every tab's screens in turn; the tab shown before is selected again afterwards.
  void Run();

  /// Rows of the visible tables (and items of visible collections) below `root`.
  static int VisibleRows(qx::ui::View* root);
  /// The first visible text below `root` that says a list is empty; "" when none does.
  static std::string EmptyText(qx::ui::View* root);

 private:
  void HomeShortcuts();
  void MyCentre();
  void Columns(qx::ui::NavigationController* nav, const char* tab);
  void OpenFirstRow(qx::ui::NavigationController* nav, qx::ui::View* list, const std::string& name);
  void LibraryNotice();
  void Groups();
  // What a person does beyond looking (DemoTour_tasks.cpp).
  void ExamHandIn();
  void Practice();
  void Comments();
  void ClassInformation();
  void LibrarySearch();
  void Titles();
  void SignIn();
  void SurveyAnswer();
  void QuestionsAndAnswers();
  void MarksAndLinks();
  void Photo();
  void PushNotice();

  /// The home tab's shortcut in that column and row, once the tab has its data; null when none.
  qx::ui::View* HomeShortcut(int column, int row);
  QXExamControl* OpenExamTab();
  /// Taps `target`, noting where a tap that would miss it goes.
  void Tap(qx::ui::View* target, const std::string& what);
  /// Waits for an alert, takes its picture and taps its button; false when none came.
  bool AnswerAlert(const std::string& name, int button);
  void CloseGuide(QXExamInfoControl* paper, const std::string& name);
  void Click(qx::ui::View* target);
  void ChooseOption(QXExamInfoControl* paper, int row, const std::string& name);

  /// Waits for `nav`'s top screen to list something, takes its picture and checks it against
  /// `badge` (-1: no badge, at least one row).
  void CheckList(qx::ui::NavigationController* nav, const std::string& name, int badge);
  /// Waits for the top screen's web page, takes its picture, fails on an empty page.
  void CheckPage(qx::ui::NavigationController* nav, const std::string& name);
  void Back(qx::ui::NavigationController* nav, qx::ui::ViewController* to);
  void Fail(const std::string& why);

  Host& host_;
  QXMainControl& tabs_;
};
