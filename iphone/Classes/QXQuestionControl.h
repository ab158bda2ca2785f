// QXQuestionControl: the ask-a-question screen: a category (required), up to 200 characters,
// "@" mentions of experts picked from the staff directory, anonymity, an offer of points
// within the user's balance and one picture; the question is queued as an upload and the
// screen goes back. A failed upload keeps the whole draft for the next ask screen. Main thread.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

class CheckBoxButton;
class ImageRightButton;
class QXQACategory;
class QXTableView;
class QXTextView;
namespace qx::ui { class ImageView; }

/// The category tree's answer: the list is sized and shown, or the error is shown.
class QXQCategoryUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int progress) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// Everything a question is made of; a queued job owns one until its result.
struct QXQuestionDraft {
  std::string categoryid, categorytitle;
  std::string text;
  std::map<std::string, std::string> experts;            // id -> "@" + name
  std::map<std::string, qx::ui::TextRange> expertRanges;  // id -> where that mention stands
  bool anonymous = false;
  int creditnum = 0;
  std::string picture;  // the job's own file; "" without a picture
};

/// The result of one question upload; its user data is the job's draft, which the call
/// consumes: success removes the picture file, failure keeps the draft for the next screen.
class QXQuestionUploadListener final : public IMSimpleResultListener {
 public:
  static QXQuestionUploadListener* Shared();
  void OnRequestFinish(void* userData, int result) override;
};

class QXQuestionControl : public QXViewController,
                          public qx::ui::TextViewDelegate,
                          public qx::ui::TableViewDataSource,
                          public qx::ui::TableViewDelegate,
                          public qx::ui::ActionSheetDelegate,
                          public qx::ui::ImagePickerControllerDelegate {
 public:
  static constexpr size_t kMaxLength = 200;        // UTF-16 units
  static constexpr double kPictureSide = 1200;     // a stored picture's longer side at most
  static constexpr double kCategoryRow = 44;
  static constexpr double kCategoryListMax = 220;  // five rows; the rest scroll
  static constexpr int kOffers = 9;                // 5, 10, ... 45 points

  QXQuestionControl();
  ~QXQuestionControl() override;
  const char* className() const override { return "QXQuestionControl"; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  /// The expert picker's choice: appends "@name " and tracks it as a mention of `id`.
  virtual void getExpertsName(const std::string& name, const std::string& id);

  // ---- Actions.
  void commitquestion();
  void gotoqcategory();
  /// Tag 1 opens the expert picker, tag 2 toggles the points panel.
  void segselected(int tag);
  void gotoexpertsControl();
  void uploadimage();
  void ShowImageView();
  /// An offer button (tag 1..9): 5 × tag points, refused above the balance.
  void didSelectCredit(int tag);
  void loadTableList();
  void ShowCategoryError(int result);
  void ImageDelect();
  /// Ends editing; an empty question enters the placeholder state.
  void endQuestionEditing();
  /// The size a picture of `px` pixels is stored at.
  static qx::ui::Size FittedPictureSize(qx::ui::Size px);
  /// Drafts of failed uploads waiting for an ask screen (oldest first).
  static size_t WaitingDrafts();
  static void ClearWaitingDrafts();
  /// A failed job gives its draft back (the listener calls this).
  static void KeepDraft(std::unique_ptr<QXQuestionDraft> draft);

  // ---- Delegates.
  bool textViewShouldBeginEditing(qx::ui::TextView& tv) override;
  bool shouldChangeTextInRange(qx::ui::TextView& tv, qx::ui::TextRange range, const std::string& text) override;
  void textViewDidChange(qx::ui::TextView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void actionSheetClickedButtonAtIndex(qx::ui::ActionSheet& sheet, int index) override;
  void imagePickerDidFinishPicking(qx::ui::ImagePickerController& picker, const qx::ui::ImagePtr& image) override;
  void imagePickerControllerDidCancel(qx::ui::ImagePickerController& picker) override;

  // ---- State, read by tests and goldens.
  const std::string& categoryid() const { return categoryid_; }
  const std::string& imagepath() const { return imagepath_; }
  int creditnum() const { return creditnum_; }
  bool isBeyond() const { return isBeyond_; }
  const std::map<std::string, std::string>& expertsDict() const { return expertsDict_; }
  const std::map<std::string, qx::ui::TextRange>& expertsNameLocDict() const { return expertsNameLocDict_; }
  QXTextView* textquestion() const { return textquestion_.get(); }
  qx::ui::Label* words_Num() const { return words_Num_.get(); }
  ImageRightButton* categoryButton() const { return categoryButton_.get(); }
  QXTableView* categoryList() const { return categoryList_.get(); }
  CheckBoxButton* anonymity_btn() const { return anonymity_btn_.get(); }
  qx::ui::ImageView* thumbnail() const { return thumbnail_.get(); }
  qx::ui::View* creditView() const { return creditView_.get(); }
  qx::ui::Button* offerButton() const { return offerButton_.get(); }
  qx::ui::Button* submitButton() const { return submitButton_.get(); }
  /// The offer button of `tag` (1..9) once the panel was opened, else null.
  qx::ui::Button* creditButton(int tag) const;

 private:
  void buildForm();
  void showcreditview();
  void openCreditView();
  void setFormHidden(bool hidden);
  void closeCategoryList();
  void updateWordCount();
  void colourMentions();
  void setPicture(const std::string& path, qx::ui::ImagePtr image);
  void dropPicture();
  void fitQuestionHeight();
  void restoreDraft(const QXQuestionDraft& draft);
  /// Forgets mentions whose range no longer lies inside the question.
  void dropMentionsOutsideText();
  qx::ui::ViewController* presenter();

  std::string categoryid_, categorytitle_;
  std::string imagepath_;
  int creditnum_ = 0;
  size_t input_words_num = 0;
  bool isBeyond_ = false;
  std::map<std::string, std::string> expertsDict_;
  std::map<std::string, qx::ui::TextRange> expertsNameLocDict_;
  QXQACategory* m_pQcategory = nullptr;  // process-wide, not owned
  std::unique_ptr<QXQCategoryUpdateDataListener> m_pUpdataDataListerner;
  bool categoryLoaded_ = false;

  std::shared_ptr<qx::ui::View> background_;
  std::shared_ptr<qx::ui::View> categoryBar_;
  std::shared_ptr<ImageRightButton> categoryButton_;
  std::shared_ptr<qx::ui::View> questionBox_;
  std::shared_ptr<QXTextView> textquestion_;
  std::shared_ptr<qx::ui::Label> words_Num_;
  std::shared_ptr<qx::ui::ImageView> thumbnail_;
  std::shared_ptr<qx::ui::Button> pictureButton_;
  std::shared_ptr<CheckBoxButton> anonymity_btn_;
  std::shared_ptr<qx::ui::Button> expertsButton_;
  std::shared_ptr<qx::ui::Button> offerButton_;
  std::shared_ptr<qx::ui::View> creditView_;
  std::shared_ptr<qx::ui::Label> pointsLabel_;
  std::shared_ptr<QXTableView> categoryList_;
  std::shared_ptr<qx::ui::Button> submitButton_;
};
