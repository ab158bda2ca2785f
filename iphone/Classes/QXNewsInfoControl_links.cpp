// The content page's links. A link of the system's own scheme names an item by id; it is
// taken only from a page of the learning server (another site's page could otherwise make
// the client fetch and open what it likes) and only with a plain id, which the handlers
// percent-encode into the request. Every handler is made on the first link of its kind and
// carries this screen as its user data until the screen detaches it; the exam, practice and
// Q&A lists are shared with the screens they are handed to, so they live while those do.

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXItemLink.h"
#include "iphone/Classes/QXNavgateItem.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXPlayerControl.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/network/qxurl.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

namespace {

// Decides what a tapped link in the page does: play media, fetch and open an item, or load as an
// ordinary page. shouldStartLoadWithRequest sorts the links and hands them to openPlayer or
// openItemLink. The latter starts a fetch by id with a listener and this screen as raw user data.
// When the fetch succeeds, the listener calls the matching goto method through its stored member
// pointer, and that method reads the item at index 0 and pushes its page. detachItemHandlers has
// to run before the screen goes, or a late answer would call into a destroyed object.
bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

// ---- Listeners.

void QXGotoItemListener::OnUpdateDataProgress(void*, int) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "QXClassInfoBrowserListener OnUpdateDataProgress");
}

// The cast must name QXGotoItemScreen, the type openerData() converted to before the pointer
// became void*. The screen has two bases, so casting straight to the derived class could give a
// wrong address. On success the indicator is left to the opener, which dismisses it first thing; a
// failure, or a success without user data, dismisses it here.
void QXGotoItemListener::OnUpdateDataFinish(void* userData, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "QXClassInfoBrowserListener OnUpdateDataFinish");
  if (result == RESULT_OK && userData) (static_cast<QXGotoItemScreen*>(userData)->*open_)();
  else tool::DisimissActivityIndicator();
}

// ---- The load decision.

std::string QXNewsInfoControl::LinkId(const std::string& url) {
  return qx::itemlink::LinkId(url);
}

// Returning true lets the web view load the address; false means the tap was dealt with here or
// dropped. Only clicked links are sorted, so the page's own first load and other navigation types
// pass straight through.
bool QXNewsInfoControl::shouldStartLoadWithRequest(WebView& wv, const std::string& url,
                                                   WebNavigationType type) {
  tool::DisimissActivityIndicator();
  if (type != WebNavigationType::LinkClicked) return true;
  const std::string scheme = qx::itemlink::SchemeOf(url);
  const bool media = (url.size() >= 4 && (EndsWith(url, "3mv") || EndsWith(url, "mp4"))) ||
                     url.find("flag=course&_cwid=") != std::string::npos;
  if (media) {
    // A media link under another scheme is neither played nor loaded. Since this test comes before
    // the one for "rvq", an item link that looks like media ends here too.
    if (scheme == "http" || scheme == "https") openPlayer(url);
    return false;
  }
  if (scheme != "rvq") return true;
  // The page shown, not the link, says where the link comes from.
  QXUrl page{QXString(wv.url().c_str())};
  if (page.Parse() && QXNetConnMgr::Instance()->IsLearningServer(page) &&
      (page.Scheme().Utf8() == "http" || page.Scheme().Utf8() == "https")) {
    openItemLink(url);
  } else {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "item link refused: the page is not the learning server's");
  }
  return false;
}

// The class id and type flag are handed over before startPlay. The flag is "1" only when sflag is
// exactly "course"; any other value, the empty one included, gives "2".
void QXNewsInfoControl::openPlayer(const std::string& url) {
  auto player = ViewController::make<QXPlayerControl>();
  player->setClassid(classid);
  player->setTypeFlag(sflag == "course" ? "1" : "2");
  player->startPlay(url);
  player->setTitle(title());
  player->setHidesBottomBarWhenPushed(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(player, true);
}

// Parse splits the link into a kind, in host, and an id, and turns away what it can't accept
// before any handler is made. Each branch then follows one order: listener, list, user data,
// request. The listeners are members because the lists keep only raw pointers to them.
void QXNewsInfoControl::openItemLink(const std::string& url) {
  std::string host, id;
  if (!qx::itemlink::Parse(url, &host, &id)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "item link refused: unknown kind or not a plain id");
    return;
  }
  // Stays false when the request could not be started or no branch matches, so the end of the
  // method takes the indicator down instead of showing one that no answer would ever dismiss.
  bool sent = false;
  // A course needs no fetch here: a record holding just the id and the flag "course" is enough to
  // open the detail screen, hence the early return. snprintf cuts an id longer than the field and
  // still terminates it.
  if (host == "gotoclass") {
    TClassItem course;
    std::snprintf(course.id, sizeof course.id, "%s", id.c_str());
    std::snprintf(course.flag, sizeof course.flag, "%s", "course");
    auto detail = ViewController::make<QXCourseDetailControl>();
    detail->setInfo(&course);
    if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
    return;
  } else if (host == "gotocourseware" || host == "gotonews") {
    const bool courseware = host == "gotocourseware";
    if (courseware && !m_pGotoCoursewareListener)
      m_pGotoCoursewareListener = std::make_unique<QXGotoCoursewareListener>();
    if (!courseware && !m_pQXGotoNewsListener)
      m_pQXGotoNewsListener = std::make_unique<QXGotoNewsListener>();
    // One browser serves both courseware and news, and it keeps the listener of whichever kind
    // came first. That works because gotoNews forwards to gotoCourseware, so both listeners end in
    // the same opener; giving the two different behaviour would require setting the listener on
    // each request.
    if (!tempBrowser) {
      // The cast gives both arms of the conditional a common type; the two listener classes are
      // unrelated to each other and would not compile without it.
      tempBrowser = std::make_unique<QXBrowser>(
          courseware ? static_cast<IMUpdateDataListener*>(m_pGotoCoursewareListener.get())
                     : m_pQXGotoNewsListener.get());
    }
    tempBrowser->SetUserData(openerData());
    sent = courseware ? tempBrowser->RequestCoursewareById(id.c_str())
                      : tempBrowser->RequestNewsById(id.c_str());
  } else if (host == "gotoexercise") {
    if (!m_pQXGotoExerciseListener) m_pQXGotoExerciseListener = std::make_unique<QXGotoExerciseListener>();
    if (!m_pExerciselist) m_pExerciselist = std::make_shared<QXExerciseList>();
    // Set again on each request rather than once at creation, because the list is shared with the
    // page it was handed to and this answer must come back to this screen. The exam and Q&A
    // branches do the same.
    m_pExerciselist->SetListener(m_pQXGotoExerciseListener.get());
    m_pExerciselist->SetUserData(openerData());
    sent = m_pExerciselist->GetExerciseById(id.c_str());
  } else if (host == "gotoexam") {
    if (!m_pQXGotoExamListener) m_pQXGotoExamListener = std::make_unique<QXGotoExamListener>();
    if (!m_pExamlist) m_pExamlist = std::make_shared<QXExamList>();
    m_pExamlist->SetListener(m_pQXGotoExamListener.get());
    m_pExamlist->SetUserData(openerData());
    sent = m_pExamlist->GetExamById(id.c_str());
  } else if (host == "gotosurvey") {
    if (!m_pQXGotoSurveyListener) m_pQXGotoSurveyListener = std::make_unique<QXGotoSurveyListener>();
    // The survey list takes its listener at construction and is owned by this screen alone:
    // gotoSurvey passes on only a dictionary made from the item, not the list.
    if (!m_pSurveylist) m_pSurveylist = std::make_unique<QXSurveyList>(m_pQXGotoSurveyListener.get());
    m_pSurveylist->SetUserData(openerData());
    sent = m_pSurveylist->GetSurveyById(id.c_str());
  } else if (host == "gotoqa") {
    if (!m_pQXGotoQAListener) m_pQXGotoQAListener = std::make_unique<QXGotoQAListener>();
    if (!m_pQAlist) m_pQAlist = std::make_shared<QXQAList>();
    m_pQAlist->SetListener(m_pQXGotoQAListener.get(), nullptr, nullptr);
    m_pQAlist->SetUserData(openerData());
    sent = m_pQAlist->GetQuestionbyId(id.c_str());
  }
  if (sent) tool::ShowActivityIndicator(view());
  else tool::DisimissActivityIndicator();
}

// Each handler is cancelled first, then loses its listener and its user data. This matters most
// for the exam, practice and Q&A lists: a page that shares one can keep it alive after this screen
// and its listeners are destroyed, and the list would then hold dangling pointers.
void QXNewsInfoControl::detachItemHandlers() {
  if (tempBrowser) {
    tempBrowser->Cancel();
    tempBrowser->SetListener(nullptr, nullptr);
    tempBrowser->SetUserData(nullptr);
  }
  // Accepts null, since a list exists only once a link of its kind was followed. The browser and
  // the Q&A list are handled apart because their SetListener takes two and three arguments.
  auto detach = [](QXHandlerBase* h) {
    if (!h) return;
    h->Cancel();
    h->SetListener(nullptr);
    h->SetUserData(nullptr);
  };
  detach(m_pExerciselist.get());
  detach(m_pExamlist.get());
  detach(m_pSurveylist.get());
  if (m_pQAlist) {
    m_pQAlist->Cancel();
    m_pQAlist->SetListener(nullptr, nullptr, nullptr);
    m_pQAlist->SetUserData(nullptr);
  }
}

// ---- The openers.

void QXNewsInfoControl::gotoCourseware() {
  tool::DisimissActivityIndicator();
  TCoursewareItem record;
  // GetItem fills the record through a base pointer, but the object is a full TCoursewareItem,
  // which is what the router receives for news as well. Without an item the method ends silently,
  // where the exam, practice and survey openers show an alert.
  TBrowserItem* p = &record;
  if (!tempBrowser || !tempBrowser->GetItem(0, p)) return;
  QXNavgateItem router;
  router.NavgateItem(this, &record);
}

void QXNewsInfoControl::gotoNews() { gotoCourseware(); }

void QXNewsInfoControl::gotoExam() {
  tool::DisimissActivityIndicator();
  TExamListItem exam;
  if (!m_pExamlist || !m_pExamlist->GetItem(0, exam)) {
    tool::ShowAlert(qx::LocalizedString("no_question"));
    return;
  }
  auto page = ViewController::make<QXIntrodocutionViewController>();
  page->setHidesBottomBarWhenPushed(true);
  page->setItemDic(QXIntrodocutionViewController::ExamDictionary(exam));
  // Hands over shared ownership of the list together with the row of the exam, 0, as a fetch by id
  // is read from the first place. The practice opener does the same in two calls.
  page->setHanlder(m_pExamlist, 0);
  if (NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}

void QXNewsInfoControl::gotoExercise() {
  tool::DisimissActivityIndicator();
  TExerciseListItem practice;
  if (!m_pExerciselist || !m_pExerciselist->GetItem(0, practice)) {
    tool::ShowAlert(qx::LocalizedString("no_question"));
    return;
  }
  auto page = ViewController::make<QXIntrodocutionViewController>();
  page->setHidesBottomBarWhenPushed(true);
  page->setItemDic(QXIntrodocutionViewController::PracticeDictionary(practice));
  page->setExerciseList(m_pExerciselist);
  page->setNRow(0);
  if (NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}

void QXNewsInfoControl::gotoSurvey() {
  tool::DisimissActivityIndicator();
  TSurveyListItem survey{};
  if (!m_pSurveylist || !m_pSurveylist->GetItem(0, survey)) {
    tool::ShowAlert(qx::LocalizedString("no_question"));
    return;
  }
  auto page = ViewController::make<QXIntrodocutionViewController>();
  page->setHidesBottomBarWhenPushed(true);
  page->setItemDic(QXIntrodocutionViewController::SurveyDictionary(survey));
  if (NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}

void QXNewsInfoControl::gotoQA() {
  tool::DisimissActivityIndicator();
  TQAItem question;
  if (!m_pQAlist || !m_pQAlist->GetItem(0, question)) return;
  auto detail = ViewController::make<QXQuestionDetailControl>();
  // The question and the borrowed list are both in place before detail->view() is called further
  // down.
  detail->SetQuestionItem(&question);
  // The detail screen borrows the list; this screen, below it on the stack, keeps it.
  detail->m_pQalist = m_pQAlist.get();
  // The signed-in user's own question gets a fixed title. For someone else's, the first "%@" of
  // the localized text is replaced by the asker's full name: "%@ asks" with the name Li becomes
  // "Li asks". A text without the placeholder is used unchanged.
  const bool mine = question.questioner_username == QXSettings::GetInstance()->GetUserName();
  detail->setTitle(mine ? qx::LocalizedString("myquestion")
                        : [&] {
                            std::string f = qx::LocalizedString("someone_question");
                            const size_t at = f.find("%@");
                            if (at != std::string::npos) f.replace(at, 2, question.questioner_fullname);
                            return f;
                          }());
  detail->setHidesBottomBarWhenPushed(true);
  qx::UserDefaults::Standard().SetString("isFirstResponder", "1");
  detail->view()->setBackgroundColor(Color::clear());
  if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
}
