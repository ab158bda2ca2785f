// The survey handler. The status file holds one "question" element per survey with answers
// not yet committed; each save replaces that survey's items, so the file stays as large as
// the surveys in progress. The entry is removed only when the server accepts the commit: a
// commit that fails (offline, time-out, server error) leaves the answers to be sent again.
#include "libs/business_model/assessment/qxsurvey.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxstring.h"
#include "libs/tools/qxxmlguard.h"

namespace {

const char kStatusFile[] = "survey.xml";
// The root element matters here: SaveStatus and Printed insert into RootElement() without checking
// it for null, so a new file has to start with one.
const char kEmptyStatus[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><survey/>";

// A missing attribute reads the same as an empty one. Callers that must tell them apart, such as
// FindQuestion and OnCmdResult, ask Attribute() themselves.
std::string Attr(const TiXmlElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? v : "";
}

// A missing or non-numeric attribute gives 0, so an option saved without "selected" loads as not
// selected.
int IntAttr(const TiXmlElement* e, const char* name) {
  int v = 0;
  return e->QueryIntAttribute(name, &v) == TIXML_SUCCESS ? v : 0;
}

// The types for which SetAnswer keeps a single option selected. Every other type takes each
// option's flag on its own.
bool IsChoice(int type) { return type == 1 || type == 3; }

// Null passes, because the callers that accept null text store it as an empty string.
bool Utf8(const char* text) { return !text || IsValidUtf8(text, std::strlen(text)); }

}  // namespace

QXSurvey::QXSurvey(IMUpdateDataListener* list, IMSimpleResultListener* commit)
    : m_pListener(list), m_pResult(commit) {}

QXSurvey::~QXSurvey() { Clear(); }

void QXSurvey::Clear() {
  m_items.clear();
  m_pSession.reset();
  m_bCommitting = false;
}

// Refused while a commit is in flight, since Clear would drop the session that carries it. A
// non-UTF-8 id is refused too, because SaveStatus writes the id into the status file. The reply
// arrives in OnSessionCmd as command 310.
bool QXSurvey::GetSurvey(const char* id) {
  if (m_bCommitting || !Utf8(id)) return false;
  Clear();
  m_surveyId = id ? id : "";
  m_pSession.reset(new QXSession(this));
  m_pSession->Command(310, QXString(("&" + QXGlobal::Param("surveyid", m_surveyId)).c_str()));
  return true;
}

bool QXSurvey::GetItem(int i, TSurveyItem& out) const {
  if (i < 0 || i >= GetItemCount()) return false;
  out = m_items[i].item;
  return true;
}

// A negative index is set to 0 for good, not just for this call. Current() makes no such
// correction and gives null instead.
bool QXSurvey::GetCurItem(TSurveyItem& out) {
  if (m_nIndex < 0) m_nIndex = 0;
  return GetItem(m_nIndex, out);
}

bool QXSurvey::Prev() {
  if (m_nIndex <= 0) return false;
  --m_nIndex;
  return true;
}

// With three questions, index 2 is the last: 2 >= 3 - 1, so it stays. An empty list gives 0 >= -1
// and also returns false.
bool QXSurvey::Next() {
  if (m_nIndex >= GetItemCount() - 1) return false;
  ++m_nIndex;
  return true;
}

// The pointer goes into m_items and dies when the list is cleared or refilled, so use it at once
// and don't keep it.
QXSurvey::TSurveyItemOption* QXSurvey::Current() {
  if (m_nIndex < 0 || m_nIndex >= GetItemCount()) return nullptr;
  return &m_items[m_nIndex];
}

const QXSurvey::TSurveyItemOption* QXSurvey::Current() const {
  if (m_nIndex < 0 || m_nIndex >= GetItemCount()) return nullptr;
  return &m_items[m_nIndex];
}

int QXSurvey::GetItemOptionCount() const {
  const TSurveyItemOption* q = Current();
  return q ? static_cast<int>(q->options.size()) : 0;
}

bool QXSurvey::GetItemOption(int i, TSurveyOption& out) const {
  const TSurveyItemOption* q = Current();
  if (!q || i < 0 || i >= static_cast<int>(q->options.size())) return false;
  out = q->options[i];
  return true;
}

void QXSurvey::SetAnswer(const char* text) {
  if (!Utf8(text)) return;  // the status file could no longer be read
  if (TSurveyItemOption* q = Current()) q->item.answer = text ? text : "";
}

// For types 1 and 3 the flag is ignored and option i alone ends up selected; an i outside the list
// therefore deselects them all. For other types an i outside the list changes nothing.
void QXSurvey::SetAnswer(int i, signed char flag) {
  TSurveyItemOption* q = Current();
  if (!q) return;
  const int n = static_cast<int>(q->options.size());
  if (IsChoice(q->item.type)) {
    for (int k = 0; k < n; ++k) q->options[k].selected = k == i;
  } else if (i >= 0 && i < n) {
    q->options[i].selected = flag != 0;
  }
}

// A text question counts as achieved even with an empty answer; any other type needs at least one
// selected option.
bool QXSurvey::GetCurIsAchieve() const {
  const TSurveyItemOption* q = Current();
  if (!q) return false;
  if (q->item.type == 4) return true;
  for (const TSurveyOption& o : q->options)
    if (o.selected) return true;
  return false;
}

std::string QXSurvey::StatusPath() const {
  return QXGlobal::TheOne()->GetUserDir().Utf8() + kStatusFile;
}

namespace {

/// The status file at path parsed; false when missing (*missing set), too large or not
/// well-formed.
bool ReadStatus(const std::string& path, TiXmlDocument& doc, bool* missing) {
  // Only ENOENT counts as missing. LoadStatus starts a new file in that case alone, so a file that
  // exists but can't be opened is not replaced by an empty one.
  if (missing) *missing = false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (missing) *missing = errno == ENOENT;
    return false;
  }
  std::string text;
  // The size doubles as the failure mark: a failed seek, a file over kMaxStatusFile or a short
  // read leaves it at -1, and the parse at the end is skipped. A file of exactly kMaxStatusFile
  // bytes is still read.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size >= 0 && size <= QXSurvey::kMaxStatusFile && std::fseek(f, 0, SEEK_SET) == 0) {
    text.resize(static_cast<size_t>(size));
    if (size > 0 && std::fread(&text[0], 1, text.size(), f) != text.size()) size = -1;
  } else {
    size = -1;
  }
  std::fclose(f);
  return size >= 0 && qx::ParseXml(&doc, text.c_str());
}

// Uses the same parser as ReadStatus, so text that passes here is also well-formed for the next
// load.
bool ReadsBack(const std::string& text) {
  TiXmlDocument check;
  return qx::ParseXml(&check, text.c_str());
}

std::string Print(const TiXmlNode& node) {
  TiXmlPrinter printer;
  node.Accept(&printer);
  return printer.Str();
}

int Items(const TiXmlElement& question) {
  int n = 0;
  for (const TiXmlElement* i = question.FirstChildElement("item"); i;
       i = i->NextSiblingElement("item"))
    ++n;
  return n;
}

// The file as it will be written. Foreign content read from a damaged file may not print
// back as XML that reads; then only the "question" entries that do are kept (*pruned set),
// and the entry being saved keeps its id, index and items without the foreign rest.
std::string Printed(TiXmlDocument& doc, const TiXmlElement* own, bool* pruned) {
  *pruned = false;
  // The usual case ends here: the document prints and reads back whole, and nothing is left out.
  const std::string whole = Print(doc);
  if (ReadsBack(whole)) return whole;
  *pruned = true;
  TiXmlDocument clean;
  clean.Parse(kEmptyStatus, nullptr, TIXML_ENCODING_UTF8);
  TiXmlElement* root = doc.RootElement();
  for (TiXmlElement* q = root ? root->FirstChildElement("question") : nullptr; q;
       q = q->NextSiblingElement("question")) {
    // Each entry is tried alone, so one unreadable entry does not cost the others. InsertEndChild
    // stores a copy, which leaves doc as it was.
    if (ReadsBack(Print(*q))) {
      // own is compared by address, so it must point into doc itself and not to a copy of the
      // entry.
      clean.RootElement()->InsertEndChild(*q);
    } else if (q == own) {
      TiXmlElement mine("question");
      mine.SetAttribute("id", Attr(q, "id").c_str());
      mine.SetAttribute("index", IntAttr(q, "index"));
      for (TiXmlElement* i = q->FirstChildElement("item"); i; i = i->NextSiblingElement("item"))
        mine.InsertEndChild(*i);
      clean.RootElement()->InsertEndChild(mine);
    }
  }
  const std::string again = Print(clean);
  // An empty result means that even the reduced document does not read back; SaveFile then gives
  // up before touching the disk.
  return ReadsBack(again) ? again : std::string();
}

// Whether doc holds the entry as saved: its first one of that id, same index, as many items.
bool Holds(TiXmlDocument& doc, const TiXmlElement& own) {
  // Only the first entry with the id is judged, because that is the one FindQuestion will return.
  // Answers are not compared, only the index and the count: an entry saved with 5 items that reads
  // back with 4 fails.
  const std::string id = Attr(&own, "id");
  TiXmlElement* root = doc.RootElement();
  for (TiXmlElement* q = root ? root->FirstChildElement("question") : nullptr; q;
       q = q->NextSiblingElement("question")) {
    if (Attr(q, "id") != id) continue;
    return IntAttr(q, "index") == IntAttr(&own, "index") && Items(*q) == Items(own);
  }
  return false;
}

}  // namespace

bool QXSurvey::LoadFile(TiXmlDocument& doc, bool* missing) const {
  return ReadStatus(StatusPath(), doc, missing);
}

// The text goes to a ".tmp" file first and takes the real name only after it has been read back,
// so a failed or short write leaves the earlier file in place. Pass the entry just saved as own to
// have it checked; null skips that check, as after a removal.
bool QXSurvey::SaveFile(TiXmlDocument& doc, const TiXmlElement* own) const {
  bool pruned = false;
  const std::string text = Printed(doc, own, &pruned);
  if (text.empty()) return false;
  const std::string path = StatusPath();
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      std::remove(tmp.c_str());
      return false;
    }
  }
  // Read back as the next open reads it: a file that would not load (too large, the entry
  // lost) would drop the answers of every survey in progress.
  TiXmlDocument back;
  if (!ReadStatus(tmp, back, nullptr) || (own && !Holds(back, *own))) {
    std::remove(tmp.c_str());
    return false;
  }
  // When entries were left out, the earlier file is kept under the ".damaged" name instead of
  // being replaced. If the new file then can't take its place, the old one gets its name back.
  const std::string aside = path + ".damaged";
  if (pruned && std::rename(path.c_str(), aside.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (pruned) std::rename(aside.c_str(), path.c_str());
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// The result belongs to doc and is valid only while doc lives and the element is not removed. With
// duplicates the first entry wins.
TiXmlElement* QXSurvey::FindQuestion(TiXmlDocument& doc, const std::string& id) const {
  TiXmlElement* root = doc.RootElement();
  if (!root) return nullptr;
  for (TiXmlElement* q = root->FirstChildElement("question"); q;
       q = q->NextSiblingElement("question")) {
    const char* qid = q->Attribute("id");
    if (qid && id == qid) return q;
  }
  return nullptr;
}

// Shared by SaveItemStatus and CommitBody, so the status file and the posted body describe an
// answer alike. Unselected options are written as well, with "0", which lets a load also clear a
// selection.
bool QXSurvey::SetAnswerItem(const TSurveyItemOption& q, TiXmlElement* item) const {
  item->SetAttribute("type", q.item.type);
  if (q.item.type == 4) {
    item->SetAttribute("answer", q.item.answer.c_str());
    return true;
  }
  for (const TSurveyOption& o : q.options) {
    TiXmlElement option("option");
    option.SetAttribute("id", o.id);
    option.SetAttribute("selected", o.selected ? "1" : "0");
    item->InsertEndChild(option);
  }
  return true;
}

bool QXSurvey::SaveItemStatus(TiXmlElement* question) {
  for (const TSurveyItemOption& q : m_items) {
    TiXmlElement item("item");
    item.SetAttribute("id", q.item.id.c_str());
    SetAnswerItem(q, &item);
    question->InsertEndChild(item);
  }
  return true;
}

// Needs a status file that loads: a missing one makes this return false. LoadStatus creates it,
// and OnSessionCmd calls that once a survey with questions has arrived.
bool QXSurvey::SaveStatus() {
  TiXmlDocument doc;
  if (!LoadFile(doc)) return false;
  TiXmlElement* question = FindQuestion(doc, m_surveyId);
  if (!question) {
    TiXmlElement fresh("question");
    fresh.SetAttribute("id", m_surveyId.c_str());
    // TinyXML inserts a copy of fresh, so the work must go on with the returned node; changes to
    // fresh would not reach doc.
    question = doc.RootElement()->InsertEndChild(fresh)->ToElement();
    if (!question) return false;
  }
  // A second entry for the survey would be read as stale answers one day: drop it.
  for (TiXmlElement* q = question->NextSiblingElement("question"); q;) {
    // The next sibling is fetched first because RemoveChild deletes q.
    TiXmlElement* next = q->NextSiblingElement("question");
    const char* qid = q->Attribute("id");
    if (qid && m_surveyId == qid) doc.RootElement()->RemoveChild(q);
    q = next;
  }
  question->SetAttribute("index", m_nIndex);
  // The earlier items go: one set per survey, the newest.
  while (TiXmlElement* old = question->FirstChildElement("item")) question->RemoveChild(old);
  SaveItemStatus(question);
  return SaveFile(doc, question);
}

// Lays saved answers over the questions already in m_items, so it has to run after OnCmdResult.
// The question's type comes from the server's list, not from the file, and items whose id is no
// longer listed are skipped.
bool QXSurvey::LoadItemStatus(TiXmlElement* question) {
  if (!question) return false;
  // A saved index that is missing, negative or past the end falls back to 0, for example 7 when
  // the survey now has 5 questions.
  int index = 0;
  if (question->QueryIntAttribute("index", &index) != TIXML_SUCCESS || index < 0 ||
      index >= GetItemCount())
    index = 0;
  m_nIndex = index;
  std::unordered_map<std::string, size_t> byId;
  // Runs backwards so that the lowest position is written last. For ids a, b, a the map gets a=2,
  // b=1, then a=0.
  for (size_t i = m_items.size(); i-- > 0;) byId[m_items[i].item.id] = i;  // first one wins
  for (TiXmlElement* item = question->FirstChildElement("item"); item;
       item = item->NextSiblingElement("item")) {
    const char* id = item->Attribute("id");
    auto found = id ? byId.find(id) : byId.end();
    if (found == byId.end()) continue;
    TSurveyItemOption& q = m_items[found->second];
    if (q.item.type == 4) {
      q.item.answer = Attr(item, "answer");
      continue;
    }
    for (TiXmlElement* o = item->FirstChildElement(); o; o = o->NextSiblingElement("option")) {
      int oid = 0;
      if (o->QueryIntAttribute("id", &oid) != TIXML_SUCCESS) continue;
      for (TSurveyOption& option : q.options)
        if (option.id == oid) option.selected = IntAttr(o, "selected") != 0;
    }
  }
  return true;
}

// False also covers the ordinary case of a survey with no saved answers. A missing file is created
// empty and gives true when that save succeeds, though no answers were loaded.
bool QXSurvey::LoadStatus() {
  TiXmlDocument doc;
  bool missing = false;
  if (!LoadFile(doc, &missing)) {
    if (!missing) return false;
    TiXmlDocument empty;
    empty.Parse(kEmptyStatus, nullptr, TIXML_ENCODING_UTF8);
    return SaveFile(empty);
  }
  TiXmlElement* question = FindQuestion(doc, m_surveyId);
  if (!question) return false;
  return LoadItemStatus(question);
}

// Takes the id as a parameter because the commit reply removes the entry of m_commitId, while
// ClearStatus removes that of m_surveyId.
bool QXSurvey::RemoveEntry(const std::string& id) {
  TiXmlDocument doc;
  if (!LoadFile(doc)) return false;
  TiXmlElement* question = FindQuestion(doc, id);
  if (!question) return false;
  doc.RootElement()->RemoveChild(question);
  return SaveFile(doc);
}

bool QXSurvey::ClearStatus() { return RemoveEntry(m_surveyId); }

// Built from the answers in memory, not from the status file, so it also holds changes that were
// not saved. Unanswered questions are included.
std::string QXSurvey::CommitBody() const {
  TiXmlElement body("body");
  for (const TSurveyItemOption& q : m_items) {
    TiXmlElement item("item");
    item.SetAttribute("id", q.item.id.c_str());
    SetAnswerItem(q, &item);
    body.InsertEndChild(item);
  }
  TiXmlPrinter printer;
  body.Accept(&printer);
  return printer.Str();
}

// Without a session, or while one is running, this returns without calling the listener.
void QXSurvey::CommitAnswer() {
  if (!m_pSession || m_pSession->IsRunning()) return;
  const std::string body = CommitBody();
  const std::string params = "&" + QXGlobal::Param("surveyid", m_surveyId);
  // Both are set before the post because the reply may arrive inside CommandPost. Set afterwards,
  // the flag would stay up after such a reply and GetSurvey would keep refusing.
  m_bCommitting = true;
  m_commitId = m_surveyId;
  // Offline the session answers before returning; the reply handler clears the flag.
  m_pSession->CommandPost(320, params.c_str(), body.c_str(), static_cast<int>(body.size()));
}

void QXSurvey::OnCmdResult(TiXmlElement* root) {
  m_items.clear();
  if (!root) return;
  for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement("item")) {
    // An id that is not UTF-8 would make the status file unreadable: such a question has none.
    const char* id = e->Attribute("id");
    if (!id || !Utf8(id)) continue;
    TSurveyItemOption q;
    q.item.id = id;
    q.item.type = IntAttr(e, "type");
    q.item.category = Attr(e, "category");
    q.item.question = Attr(e, "question");
    // A text question keeps an empty option list, so SetAnswer with an option index has no effect
    // on it.
    if (q.item.type != 4) {
      for (TiXmlElement* o = e->FirstChildElement(); o; o = o->NextSiblingElement("option")) {
        TSurveyOption option;
        option.id = IntAttr(o, "id");
        option.description = Attr(o, "description");
        q.options.push_back(std::move(option));
      }
    }
    m_items.push_back(std::move(q));
  }
}

void QXSurvey::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  bool ok = false;
  if (code == 0 && root) {
    // Starts at -1 so that a reply without "errno" never passes as success. The reply must also
    // repeat the command number: one carrying no="310" does not confirm command 320.
    int err = -1;
    int replyNo = 0;
    root->QueryIntAttribute("no", &replyNo);
    ok = root->QueryIntAttribute("errno", &err) == TIXML_SUCCESS && err == 0 &&
         replyNo == static_cast<int>(no);
  }
  void* userData = m_pUserData;
  if (no == 320) {
    m_bCommitting = false;
    // Only a confirmed commit removes the saved answers. The outcome of the removal itself is not
    // reported; the listener hears the server's result.
    if (ok) RemoveEntry(m_commitId);
    if (m_pResult) m_pResult->OnRequestFinish(userData, ok ? RESULT_OK : RESULT_FAILED);
    return;
  }
  if (no != 310) return;
  int result = RESULT_FAILED;
  if (ok) {
    OnCmdResult(root);
    if (!m_items.empty()) {
      // The return value is ignored on purpose: having no saved answers is normal and the survey
      // is still usable.
      LoadStatus();
      result = RESULT_OK;
    } else {
      result = RESULT_EMPTY;
    }
  }
  // Nothing of this object is used after the listener call, here or in the commit branch; keep it
  // the last step.
  if (m_pListener) m_pListener->OnUpdateDataFinish(userData, result);
}
