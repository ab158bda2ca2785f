// New-content notices. A request is refused while another is in flight, before anything
// changes, so every accepted one is answered exactly once and no screen waits for a reply
// that will never come. The notice's keys come from outside and must have the plain id form.
#include "libs/business_model/content/qxnewcontent.h"

#include <tinyxml.h>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxpushid.h"
#include "libs/tools/qxlogger.h"

namespace {

enum { kNewContentNo = 230 };

// ReadItem takes the kind and the id rule from the row, but chooses the record to build by its own
// chain of type names, so a new row needs a look at both.
struct KindRow {
  const char* type;
  int kind;
  bool needsId;
};
// In the order the types are tested.
const KindRow kKinds[] = {
    {"course", QXGetNewContent::kCourse, false},       {"news", QXGetNewContent::kNews, false},
    {"train_survey", QXGetNewContent::kTrainSurvey, true}, {"train", QXGetNewContent::kTrain, false},
    {"train_audit", QXGetNewContent::kTrainAudit, false}, {"train_score", QXGetNewContent::kTrainScore, false},
    {"train_all", QXGetNewContent::kTrainAll, false},  {"train_unaudit", QXGetNewContent::kTrainUnaudit, false},
    {"exam", QXGetNewContent::kExam, true},            {"train_exam", QXGetNewContent::kNone, true},
    {"exercise", QXGetNewContent::kExercise, true},    {"survey", QXGetNewContent::kSurvey, true},
    {"qa", QXGetNewContent::kQuestion, true},
};

// N is deduced from the array, so the bound passed on follows the field's declared size, 20 for
// type and 250 for desc. An absent attribute leaves the field as it was.
template <size_t N>
void ReadAttr(const TiXmlElement* e, const char* name, char (&field)[N]) {
  if (const char* v = e->Attribute(name)) qxcontent::CopyText(field, N, v);
}

void Str(const TiXmlElement* e, const char* name, std::string& field) {
  if (const char* v = e->Attribute(name)) field = v;
}

void Int(const TiXmlElement* e, const char* name, int32_t& field) {
  int v = 0;
  if (e->QueryIntAttribute(name, &v) == TIXML_SUCCESS) field = v;
}

// Some attributes do not share their field's name: "question_icon" fills questioner_icon, "url"
// fills pic_url and "Thumurl" fills thumburl. XML names are case-sensitive, so the capital T
// matters.
void ReadQuestion(const TiXmlElement* e, TQAItem& q) {
  Str(e, "id", q.id);
  Str(e, "question", q.question);
  Str(e, "categorytitle", q.categorytitle);
  Str(e, "questioner_username", q.questioner_username);
  Str(e, "questioner_fullname", q.questioner_fullname);
  Str(e, "question_icon", q.questioner_icon);
  Str(e, "pubdate", q.pubdate);
  Int(e, "vc", q.vc);
  Int(e, "pv", q.pv);
  Int(e, "answercount", q.answercount);
  Int(e, "value", q.value);
  Str(e, "url", q.pic_url);
  Str(e, "Thumurl", q.thumburl);
}

}  // namespace

QXGetNewContent* QXGetNewContent::GetInstance() {
  static QXGetNewContent* the = new QXGetNewContent();  // lives for the process
  return the;
}

QXGetNewContent::~QXGetNewContent() { Cancel(); }

bool QXGetNewContent::GetNewContent(const char* cmdkeys, const char* cmdtype) {
  if (IsRunning()) return false;
  // A null becomes the empty string, which skips the id test below, so the request still goes out
  // with an empty cmdkeys.
  const std::string keys = cmdkeys ? cmdkeys : "";
  if (!keys.empty() && !qxpush::IsPlainPushId(keys)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "new content: notice keys are not a plain id; nothing sent");
    return false;
  }
  return Send(QXGlobal::Param("cmdtype", cmdtype ? cmdtype : "") + "&" + QXGlobal::Param("cmdkeys", keys));
}

bool QXGetNewContent::Update() {
  if (IsRunning()) return false;
  return Send("");
}

// Callers must have tested IsRunning first, because the items held are dropped at once. The
// session is made on first use and then reused.
bool QXGetNewContent::Send(const std::string& params) {
  m_items.clear();
  if (!m_pSession) m_pSession.reset(new QXSession(this));
  m_pSession->Command(kNewContentNo, QXString(params.c_str()));
  return true;
}

void QXGetNewContent::Cancel() {
  if (m_pSession) m_pSession->Cancel();
}

const TNewContentItem* QXGetNewContent::At(int i) const {
  return i >= 0 && i < GetItemCount() ? m_items[i].get() : nullptr;
}

int QXGetNewContent::GetItemType(int i) const {
  const TNewContentItem* it = At(i);
  return it ? it->kind : kNone;
}

int QXGetNewContent::GetBrowserItemModel(int i) const {
  const TNewContentItem* it = At(i);
  return it ? it->model : -1;
}

bool QXGetNewContent::GetBrowserItem(int i, TBrowserItem& record) const {
  const TNewContentItem* it = At(i);
  if (!it || !it->browser) return false;
  record = *it->browser;  // the caller's record type decides what is copied
  return true;
}

bool QXGetNewContent::GetSurveyItem(int i, TSurveyListItem& record) const {
  const TNewContentItem* it = At(i);
  if (!it || !it->survey) return false;
  record = *it->survey;
  return true;
}

bool QXGetNewContent::GetExamItem(int i, TExamListItem& record) const {
  const TNewContentItem* it = At(i);
  if (!it || !it->exam) return false;
  record = *it->exam;
  return true;
}

bool QXGetNewContent::GetExerciseItem(int i, TExerciseListItem& record) const {
  const TNewContentItem* it = At(i);
  if (!it || !it->exercise) return false;
  record = *it->exercise;
  return true;
}

bool QXGetNewContent::GetQuestionItem(int i, TQAItem& record) const {
  const TNewContentItem* it = At(i);
  if (!it || !it->qa) return false;
  record = *it->qa;
  return true;
}

bool QXGetNewContent::GetTrainItem(int i, TTrainItemList& record) const {
  const TNewContentItem* it = At(i);
  if (!it || !it->train) return false;
  record = *it->train;
  return true;
}

// Expects a fresh item, since fields without an attribute are not reset. False makes OnSessionCmd
// drop the element; a type not in kKinds answers true and keeps its texts with kind 0.
bool QXGetNewContent::ReadItem(const TiXmlElement* e, TNewContentItem& item) {
  ReadAttr(e, "tx_type", item.type);
  ReadAttr(e, "tx_title", item.title);
  ReadAttr(e, "tx_desc", item.desc);
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "stype==%s", item.type);
  const KindRow* row = nullptr;
  for (const KindRow& k : kKinds) {
    if (std::string(item.type) == k.type) {
      row = &k;
      break;
    }
  }
  if (!row) return true;  // listed, without a record
  if (row->needsId && !e->Attribute("id")) return false;
  // For "train_exam" this is kNone, the same answer as for an unlisted type; what tells them apart
  // is that GetExamItem succeeds.
  item.kind = row->kind;
  const std::string type = row->type;
  if (type == "course") {
    // Filled through the TClassItem pointer because the assignment is looked up by static type;
    // after the move into browser it would be TBrowserItem's. The object is later deleted through
    // that base, which needs a virtual destructor.
    auto course = std::make_unique<TClassItem>();
    *course = e;
    item.browser = std::move(course);
  } else if (type == "news") {
    item.browser = std::make_unique<TBrowserItem>();
    *item.browser = e;
  } else if (type == "train_survey" || type == "survey") {
    item.survey = std::make_unique<TSurveyListItem>();
    QXReadSurveyItem(e, *item.survey);
  } else if (type == "exam" || type == "train_exam") {
    item.exam = std::make_unique<TExamListItem>();
    *item.exam = e;
  } else if (type == "exercise") {
    item.exercise = std::make_unique<TExerciseListItem>();
    *item.exercise = e;
  } else if (type == "qa") {
    item.qa = std::make_unique<TQAItem>();
    ReadQuestion(e, *item.qa);
  } else {
    // Takes what the branches above leave: train, train_audit, train_score, train_all and
    // train_unaudit. A new kKinds row without a branch of its own would also end up here as a
    // training class.
    item.train = std::make_unique<TTrainItemList>();
    *item.train = e;
  }
  return true;
}

void QXGetNewContent::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  int result = RESULT_FAILED;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  int err = -1, replyNo = 0;
  m_items.clear();
  // Tested left to right, so root is known to be non-null before its attributes are read. A root
  // with errno="0" and no="230" gets through; errno="5", or a missing "no", leaves RESULT_FAILED
  // and an empty list.
  if (code == 0 && root && root->QueryIntAttribute("errno", &err) == TIXML_SUCCESS && err == 0 &&
      root->QueryIntAttribute("no", &replyNo) == TIXML_SUCCESS && replyNo == kNewContentNo && no == kNewContentNo) {
    // The first child answers whatever its name; after it only "item" siblings do.
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement("item")) {
      auto item = std::make_unique<TNewContentItem>();
      // A dropped element does not fail the reply. A news item and an "exam" without an id give
      // one entry and RESULT_OK; that exam alone would give RESULT_EMPTY.
      if (ReadItem(e, *item)) m_items.push_back(std::move(item));
    }
    result = m_items.empty() ? RESULT_EMPTY : RESULT_OK;
  }
  if (IMUpdateDataListener* l = m_pListener) l->OnUpdateDataFinish(m_pUserData, result);
}
