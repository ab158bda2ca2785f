// QXQuestionDetailView: the list inside the question detail screen: the question (with the
// follow and answer buttons and the composer's place), a title, the best answer, the paged
// answers and a load-more row; likes, best-answer marks, follows and picture taps. The
// screen owns the detail handler and the picture loader and forwards their replies here
// (OnDetailFinish, OnBestAnswerFinish). The question row also holds the answer composer:
// text with its counter, a picture from the album or the camera, anonymity, and the upload.
// Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXAnswerTableViewCell.h"
#include "iphone/Classes/QXRefreshMoreView.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxquestiondetail.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/controllers/textfield.h"

class QXQuestionDetailView;
class QXWebImage;
class QXQuestionTableViewCell;
class CheckBoxButton;

/// Follow replies: success flips the view's follow state.
class QXQuestionRatingListener final : public IMRatingListener {
 public:
  void OnRating(void* userData, int pv, int result) override;
};

/// Like replies: success fetches the answers again, anything else undoes the shown like.
class QXAnswerDetailRatingListener final : public IMRatingListener {
 public:
  void OnRating(void* userData, int pv, int result) override;
};

/// The result of one answer upload. Its user data is the job's own record (text, picture
/// file, anonymity, the composer that sent it), which the call consumes: the picture file is
/// removed, and on failure the composer, when it still exists, gets the answer back.
class QXAnswerUploadListener final : public IMSimpleResultListener {
 public:
  static QXAnswerUploadListener* Shared();
  void OnRequestFinish(void* userData, int result) override;
};

class QXQuestionDetailView : public QXRefreshMoreView,
                             public AKButtonDelegate,
                             public qx::ui::TextViewDelegate,
                             public qx::ui::ActionSheetDelegate,
                             public qx::ui::ImagePickerControllerDelegate {
 public:
  static constexpr int kShadeTag = 2015;
  static constexpr size_t kMaxAnswerLength = 200;  // UTF-16 units
  static constexpr double kPictureSide = 1200;     // a picked picture's longer side at most
  static constexpr double kJpegQuality = 0.8;
  static constexpr double kKeyboardSeconds = 0.3;
  static constexpr int kQuestionCellTag = 2013;
  static constexpr int kComposerTag = 2014;
  static constexpr int kStripTag = 2022;
  static constexpr double kComposerHeight = 115;
  /// The like reply's code for an answer the user liked before.
  static constexpr int kAlreadyLiked = -14;

  explicit QXQuestionDetailView(const qx::ui::Rect& frame);
  ~QXQuestionDetailView() override;
  const char* className() const override { return "QXQuestionDetailView"; }

  void setQuestionid(const std::string& id) { questionid_ = id; }
  const std::string& questionid() const { return questionid_; }
  void SetQuestionItem(const TQAItem* item) { if (item) curqaItem = *item; }
  void setQuestionDetail(QXQuestionDetail* detail) { m_pQuestionDetail = detail; }
  void SetWegImage(QXWebImage* web) { m_pWebImage = web; }
  void setIsOpen(bool open) { isOpen_ = open; }
  bool isOpen() const { return isOpen_; }
  /// The opener's question-list handler (borrowed); none makes the view use its own.
  void setQalist(QXQAList* list) { m_pQalist = list; }
  QXQAList* qalist() const { return m_pQalist; }

  void LoadData();
  void RefreshList() override { LoadData(); }
  bool RefreshMore() override;
  /// Redraws; the composer keeps the keyboard across the reload.
  void GetBrowserList() override;
  /// The screen's handler finished a page: ends the waiting, redraws.
  void OnDetailFinish(int result);
  /// The screen's handler finished a best-answer mark.
  void OnBestAnswerFinish(int result);

  int AttentionStatus() const { return curqaItem.attention; }
  void AttentionSuccess();
  void showAttentionErr();
  const TQAItem& question() const { return curqaItem; }

  static float GetCellHeight(const TAnswerItem& item, int width, QXWebImage* shareImage);
  static float GetHeight(int width, const std::string& text);
  void SetCellInfo(QXAnswerTableViewCell& cell, const TAnswerItem& item, QXWebImage* shareImage);

  void ShowImageView(const std::string& url, const std::string& thumbURL);
  /// The composer's attached picture, which the viewer may delete for this view.
  void ShowImageView();
  void setComposerImage(qx::ui::ImagePtr image) { composerImage_ = std::move(image); }

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  void pressQuestionImg();
  void pressImg(qx::ui::Button& sender, qx::ui::Point inTable);
  void doLike(qx::ui::Button& sender);
  void doSetBest(qx::ui::Button& sender);
  void onAttention();
  void didSelectButtonControl(AKButton& button, const qx::ui::Touch& event) override;

  qx::ui::Button* attentionbtn() const { return attentionbtn_.get(); }
  AKButton* akbtn() const { return akbtn_.get(); }
  qx::ui::TableViewCell* questioncell() const { return questioncell_.get(); }

  // ---- The answer composer.
  qx::ui::TextView* textanswer() const { return textanswer_.get(); }
  qx::ui::Label* words_Num() const { return words_Num_.get(); }
  qx::ui::ImageView* imageView1() const { return imageView1_.get(); }
  qx::ui::Button* photo_btn() const { return photo_btn_.get(); }
  CheckBoxButton* anonymity_btn() const { return anonymity_btn_.get(); }
  qx::ui::Button* submit_btn() const { return submit_btn_.get(); }
  qx::ui::View* shadeView() const { return shadeView_.get(); }
  bool isBeyond() const { return isBeyond_; }
  size_t input_words_num() const { return input_words_num_; }
  const std::string& imagepath() const { return imagepath_; }
  qx::ui::Point pointView() const { return point_view; }
  double keyboardHeight() const { return keyboardHeight_; }

  void didTapShadeView();
  void SetPlaceholder();
  bool textViewShouldBeginEditing(qx::ui::TextView& tv) override;
  void textViewDidEndEditing(qx::ui::TextView& tv) override;
  void textViewDidChange(qx::ui::TextView& tv) override;
  bool shouldChangeTextInRange(qx::ui::TextView& tv, qx::ui::TextRange range, const std::string& text) override;
  void keyboardWillShow(const qx::Notification& n);
  void keyboardWillHide(const qx::Notification& n);

  void uploadimage();
  void actionSheetClickedButtonAtIndex(qx::ui::ActionSheet& sheet, int index) override;
  void gotoPicture();
  void gotoPhoto();
  void imagePickerDidFinishPicking(qx::ui::ImagePickerController& picker, const qx::ui::ImagePtr& image) override;
  void imagePickerControllerDidCancel(qx::ui::ImagePickerController& picker) override;
  /// The size a picked picture is stored at: longer side at most kPictureSide.
  static qx::ui::Size FittedPictureSize(qx::ui::Size pixels);
  static qx::ui::ImagePtr scaleFromImage(const qx::ui::ImagePtr& image, qx::ui::Size size);

  void commitanswer();
  /// The viewer deleted the attached picture: it is forgotten and its file removed.
  void ImageDelect();
  /// A failed upload's answer comes back; the picture file becomes the composer's again. A
  /// composer already holding new text keeps it and takes only the picture, unless it holds
  /// one of its own; the picture's file is never removed here.
  void RestoreAnswer(const std::string& text, const std::string& picture, bool anonymous);
  /// The like handler's reply, forwarded by its listener.
  void OnLikeFinish(int result);

 private:
  bool IsAsker() const;
  int ItemCount() const;
  bool HasBest() const;
  float QuestionHeight() const;
  float AnswerWidth() const;
  qx::ui::TableViewCellPtr QuestionRow();
  qx::ui::TableViewCellPtr TitleRow();
  qx::ui::TableViewCellPtr AnswerRow(int r);
  /// The answer a like or best-answer tag points at; false for the load-more slot.
  bool AnswerAt(int k, TAnswerItem& out) const;
  static int TagIndex(int tag);
  void BuildComposer(qx::ui::View& row, double q);
  void SetThumbnail(qx::ui::ImagePtr image);
  void DropPicture();
  qx::ui::ViewController* Presenter() const;

  QXWebImage* m_pWebImage = nullptr;
  QXQuestionDetail* m_pQuestionDetail = nullptr;
  std::unique_ptr<QXQuestionRatingListener> m_pQuestionRatingListener;
  std::unique_ptr<QXAnswerDetailRatingListener> m_pOneAnswerRatingListener;
  std::unique_ptr<QXQuestionDetail> likeDetail_;  // likes run on a handler of the view's own
  std::unique_ptr<QXQAList> ownQalist_;
  QXQAList* m_pQalist = nullptr;
  TQAItem curqaItem;
  TAnswerItem answeritem;
  std::string questionid_;
  bool isOpen_ = false;
  qx::ui::Point point_view;
  qx::ui::ImagePtr composerImage_;
  std::shared_ptr<qx::ui::TableViewCell> questioncell_;
  std::shared_ptr<qx::ui::Button> attentionbtn_;
  std::shared_ptr<AKButton> akbtn_;

  // The like shown before its reply, to undo when refused.
  std::weak_ptr<QXAnswerTableViewCell> likeCell_;
  int likeCount_ = 0;

  std::shared_ptr<qx::ui::TextView> textanswer_;
  std::shared_ptr<qx::ui::View> bg_view_;
  std::shared_ptr<qx::ui::Label> words_Num_;
  std::shared_ptr<qx::ui::ImageView> imageView1_;
  std::shared_ptr<qx::ui::Button> photo_btn_;
  std::shared_ptr<CheckBoxButton> anonymity_btn_;
  std::shared_ptr<qx::ui::Button> submit_btn_;
  std::shared_ptr<qx::ui::View> shadeView_;
  std::string imagepath_;  // a file of this composer's own until the answer is queued
  size_t input_words_num_ = 0;
  bool isBeyond_ = false;
  double keyboardHeight_ = 0;
  unsigned keyboardSerial_ = 0;  // a restore scheduled by a hide is dropped after a later show
};
