// QXIntrodocutionViewController: the page shown before an exam, a practice set or a survey:
// its figures, a start button whose caption says what pressing it does, its category, dates,
// marks and description, and the ranking (exam) or wrong-question (practice) bar button. It
// keeps itself current from the answering screen's notices. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/observation.h"

class QXExamList;
class QXExercise;
class QXExerciseList;
struct TExamListItem;
struct TExerciseListItem;
struct TSurveyListItem;
namespace qx { struct Notification; }
namespace qx::ui { class Button; class Control; class ScrollView; }

class QXIntrodocutionViewController : public QXViewController {
 public:
  using ItemDic = std::map<std::string, std::string>;

  // Tags by which the actions find the page's views again.
  static constexpr int kStartTag = 2013;
  static constexpr int kRateTag = 100000;
  static constexpr int kAnsweredTag = 100001;
  static constexpr int kExamCountTag = 210000;
  static constexpr int kCategoryTag = 50001;
  static constexpr int kDescriptionTag = 50007;
  /// A category text up to this wide keeps the date on its row.
  static constexpr double kCategoryRowWidth = 140;
  /// What the information labels move up when a completed exam hides its start button.
  static constexpr double kHiddenStartShift = 45;

  // ---- The one builder of each kind's dictionary, for every opener.
  static ItemDic ExamDictionary(const TExamListItem& exam);
  static ItemDic PracticeDictionary(const TExerciseListItem& practice);
  static ItemDic SurveyDictionary(const TSurveyListItem& survey);

  QXIntrodocutionViewController();
  ~QXIntrodocutionViewController() override;
  const char* className() const override { return "QXIntrodocutionViewController"; }

  // ---- Given by the opener before the view loads.
  void setItemDic(const ItemDic& dic) { itemDic = dic; }
  /// The exam list holding the record and its row. The borrowed form is for a list that
  /// outlives the page (the list screen below it); the shared one keeps the list alive.
  void setHanlder(QXExamList* handler, int row);
  void setHanlder(std::shared_ptr<QXExamList> handler, int row);
  /// The practice list whose record at nRow the page reloads; shared with the opener.
  void setExerciseList(std::shared_ptr<QXExerciseList> list);
  void setNRow(int row) { nRow = row; }

  void viewDidLoad() override;

  // ---- Actions and notices.
  void startBtnPressed(qx::ui::Control* sender);
  void gotoRank(qx::ui::Control* sender);
  void gotoWrong(qx::ui::Control* sender);
  /// Rebuilds the wrong-question bar button; shown only while there are wrong questions.
  void refreshWrongCount(const qx::Notification* n);
  void continuePractice(const qx::Notification* n);
  /// An exam left unfinished: the list record (or, without one, the page) keeps the time and
  /// index.
  void examback(const qx::Notification& n);
  void completeexam(const qx::Notification& n);
  void refreshFrameLabel();
  void refreshExerciseList();
  /// Back through a new exam tab when the page was pushed straight over the drawer.
  void gotoBack() override;

  ItemDic itemDic;
  std::shared_ptr<qx::ui::ScrollView> mScrollView;
  std::unique_ptr<QXExercise> m_pExercise;
  QXExamList* m_pExamList = nullptr;          // not owned unless examListRef_ holds it
  QXExerciseList* m_pExerciseList = nullptr;  // shared with the opener
  int nRow = 0;
  int nCurindex = 0;
  int nLastTime = 0;
  int nWrongCount = 0;

 protected:
  std::string item(const char* key) const;
  /// The leading integer of a value; 0 for none or a missing key.
  int number(const char* key) const;
  double pageWidth() const;

 private:
  void writeAnsweredLabel();
  /// The practice correct rate; `wholeRateHighlighted` after a refresh.
  void writeRateLabel(int right, bool wholeRateHighlighted);
  void writeExamCountLabel();
  void hideStartForCompletedExam();
  void push(const std::shared_ptr<qx::ui::ViewController>& vc);

  std::shared_ptr<QXExamList> examListRef_;
  std::shared_ptr<QXExerciseList> exerciseListRef_;
  qx::ui::Observations observations_;
};
