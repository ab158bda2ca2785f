// QXCardViewController: the answer card over the answering screen: the set's questions by
// number, jumping back to one, and the commit.
// Partial: what the answering screen hands it, taking over the handler's listeners, the
// commit and its result notice; the card's page comes with its own subsystem.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXViewController.h"
#include "libs/business_model/qxhandler.h"

class QXCardViewController;
class QXWrongQuestion;

/// Hands a commit made from the card back to the card (the handler's user data).
class QXCardViewControllerSimpleResultListener : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXCardViewController : public QXViewController {
 public:
  const char* className() const override { return "QXCardViewController"; }
  /// Takes the handler's user data and listeners, so a commit from here reports here.
  void viewDidLoad() override;

  /// The handler is borrowed from the answering screen below, which outlives the card.
  void setHandler(QXWrongQuestion* handler, const std::string& questionType,
                  const std::string& questionId);
  void setOper(const std::string& oper) { m_oper = oper; }
  void setPassTime(int seconds) { m_passTime = seconds; }

  /// Commits the set through its handler.
  void commit();
  /// A question number was chosen: back to the answering screen at that index.
  void gotoIndex(int index);
  /// A committed exam posts "completeexam".
  void sendResult(int result);

  QXWrongQuestion* handler() const { return m_pHandler; }
  const std::string& questionType() const { return m_type; }
  const std::string& questionId() const { return m_id; }
  const std::string& oper() const { return m_oper; }
  int passTime() const { return m_passTime; }

 private:
  QXWrongQuestion* m_pHandler = nullptr;
  std::string m_type, m_id, m_oper;
  int m_passTime = 0;
  std::unique_ptr<QXCardViewControllerSimpleResultListener> m_pSimpleListener;
};
