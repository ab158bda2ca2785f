// QXQuestionDetailView: the list inside the question detail screen: the question (with the
// follow and answer buttons and the composer's place), a title, the best answer, the paged
// answers and a load-more row; likes, best-answer marks, follows and picture taps. The
// screen owns the detail handler and the picture loader and forwards their replies here
// (OnDetailFinish, OnBestAnswerFinish). Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXAnswerTableViewCell.h"
#include "iphone/Classes/QXRefreshMoreView.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxquestiondetail.h"

class QXQuestionDetailView;
class QXWebImage;
class QXQuestionTableViewCell;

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

class QXQuestionDetailView : public QXRefreshMoreView, public AKButtonDelegate {
 public:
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
};
