// Comments and replies. Each handler has one session, and the session names the command a
// reply answers: the reply is reported once, to that command's listener, and a reply whose
// root names another command is refused (7) rather than taken for it.
#include "libs/business_model/content/qxcomment.h"

#include <tinyxml.h>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxtraincommon.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// Command numbers sent through the session and matched against the "no" of each reply. QXComment
// uses 240, 241 and 243, QXRepalycomment 242 and 244.
enum { kList = 240, kPost = 241, kReply = 242, kLike = 243, kReplyList = 244 };

// N is deduced from the array, so the copy limit always matches the field. A missing attribute
// leaves the field as it was, which is empty for a new item.
template <size_t N>
void Text(const TiXmlElement* e, const char* name, char (&field)[N]) {
  if (const char* v = e->Attribute(name)) qxcontent::CopyText(field, N, v);
}

// The fields both records share; fullname falls back to the user name.
template <typename T>
void ReadCommon(T& item, const TiXmlElement* e) {
  Text(e, "username", item.username);
  Text(e, "fullname", item.fullname);
  Text(e, "headimage", item.headimage);
  Text(e, "department", item.department);
  Text(e, "datetime", item.datetime);
  Text(e, "comment", item.comment);
  Text(e, "id", item.id);
  e->QueryIntAttribute("reply", &item.reply);
  // Must follow the reads of both names: only a missing or empty fullname takes the user name.
  if (!item.fullname[0]) qxcontent::CopyText(item.fullname, sizeof item.fullname, item.username);
}

// "flag=..&id=..", each value encoded, then the extra pairs; empty values are left out.
std::string Params(const char* flag, const char* id, std::initializer_list<std::pair<const char*, const char*>> more) {
  // flag and id are written even when empty; only the extra pairs are dropped for a null or empty
  // value.
  std::string p = QXGlobal::Param("flag", flag) + "&" + QXGlobal::Param("id", id);
  for (const auto& kv : more)
    if (kv.second && *kv.second) p += "&" + QXGlobal::Param(kv.first, kv.second);
  return p;
}

// The shared reply checks: 0 with the root to read on, or the code to report.
int Check(unsigned int code, TiXmlDocument* doc, int command, TiXmlElement** root) {
  *root = nullptr;
  // A transfer failure is settled first, as there is then no reply to judge. On every failing path
  // *root stays null, which callers use as their sign not to touch their items.
  if (code != 0) return qxtrain::TransportResult(code);
  TiXmlElement* r = doc ? doc->RootElement() : nullptr;
  int err = 0, no = 0;
  if (!r || r->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) return RESULT_OTHER_COMMAND;
  // The server's errno is tested before "no", so an error reply is reported with its own code even
  // when it names no command.
  if (err != 0) return err;
  if (r->QueryIntAttribute("no", &no) != TIXML_SUCCESS || no != command) return RESULT_OTHER_COMMAND;
  *root = r;
  return RESULT_OK;
}

// "pageno" becomes the current page; count and totalcount (both non-zero) give the pages.
void ReadPaging(const TiXmlElement* root, int pageSize, int* pageNo, int* pageCount) {
  int count = 0, total = 0;
  root->QueryIntAttribute("count", &count);
  root->QueryIntAttribute("totalcount", &total);
  root->QueryIntAttribute("pageno", pageNo);
  // Rounds up: with 30 per page, 61 comments give 2 + 1 = 3 pages and 60 give 2. If either count
  // is missing or zero, the previous page count stands.
  if (count > 0 && total > 0) *pageCount = total / pageSize + (total % pageSize ? 1 : 0);
}

QXList<FormData> ContentForm(const char* content) {
  QXList<FormData> form;
  form.append(FormData("content", content, FormData::TYPE_TEXT));
  return form;
}

}  // namespace

// ---- TCommentItem

bool TCommentItem::GetChildItem(int index, TCommentItem& out) const {
  if (index < 0 || index >= GetChildItemCount()) return false;
  out = replies[index];
  return true;
}

// ---- QXComment

QXComment::QXComment(IMUpdateDataListener* update, IMSimpleResultListener* simple, IMRatingListener* rating)
    : m_pUpdate(update), m_pSimple(simple), m_pRating(rating) {}

// Cancels while the members still exist, since the session holds a pointer to this object as its
// listener.
QXComment::~QXComment() { Cancel(); }

// Creates the session on first use and then keeps it. Cancel and IsRunning test the pointer
// instead, so they never create one.
QXSession* QXComment::Session() {
  if (!m_pSession) m_pSession.reset(new QXSession(this));
  return m_pSession.get();
}

void QXComment::Cancel() {
  if (m_pSession) m_pSession->Cancel();
}

bool QXComment::RequestCommentList(const char* flag, const char* id, const char* cwid) {
  if (!flag || !id || Session()->IsRunning()) return false;
  m_params = Params(flag, id, {{"cwid", cwid}});
  // With both numbers at 0, RequestMore refuses and IsEnd is true until page 1 has been read.
  // m_items is left alone, so a failed request keeps the old comments.
  m_nPageNo = 0;
  m_nPageCount = 0;
  return CurrentComment(1);
}

// Does not advance m_nPageNo; only a good reply does. If page 2 fails, m_nPageNo is still 1 and
// RequestMore asks for page 2 again.
bool QXComment::CurrentComment(int pageno) {
  const std::string paged = m_params + "&pageno=" + std::to_string(pageno) + "&pagesize=" + std::to_string(m_nPageSize);
  Session()->Command(kList, QXString(paged.c_str()));
  return true;
}

bool QXComment::RequestMore() {
  if (m_nPageCount <= 1 || Session()->IsRunning() || m_nPageNo >= m_nPageCount) return false;
  return CurrentComment(m_nPageNo + 1);
}

bool QXComment::GetItem(int index, TCommentItem& out) const {
  if (index < 0 || index >= GetItemCount()) return false;
  out = m_items[index];
  return true;
}

bool QXComment::SendComment(const char* flag, const char* id, const char* cwid, const char* content,
                            signed char enablesyncqa) {
  if (!flag || !id || !content || Session()->IsRunning()) return false;
  // Any non-zero flag is sent as 1. The text "0" is not empty, so Params keeps the pair when the
  // flag is off.
  const std::string sync = std::to_string(enablesyncqa ? 1 : 0);
  const std::string params = Params(flag, id, {{"enablesyncqa", sync.c_str()}, {"cwid", cwid}});
  Session()->CommandPost(kPost, params.c_str(), ContentForm(content), "");
  return true;
}

bool QXComment::CommentLike(const char* flag, const char* id, const char* cwid, const char* replyid) {
  if (!flag || !id || !replyid || Session()->IsRunning()) return false;
  const std::string params = Params(flag, id, {{"replyid", replyid}, {"cwid", cwid}});
  // Kept for OnSessionCmd, which finds the liked comment by it. It is set after the running check,
  // so a refused call cannot change the id of a like still under way.
  m_likedId = replyid;
  Session()->Command(kLike, QXString(params.c_str()));
  return true;
}

void QXComment::DoItem(TCommentItem& item, const TiXmlElement* e, int depth) {
  if (!e) return;
  ReadCommon(item, e);
  e->QueryIntAttribute("pv", &item.pv);
  int liked = 0;
  if (e->QueryIntAttribute("isliked", &liked) == TIXML_SUCCESS) item.isliked = liked != 0;
  // Ends the recursion: items at depth 0 to 31 are read, and the children of one at depth 31 are
  // dropped.
  if (depth + 1 >= TCommentItem::kMaxDepth) return;
  for (const TiXmlElement* c = e->FirstChildElement("item"); c; c = c->NextSiblingElement("item")) {
    // The reply is added first and filled in place. The recursion only grows that reply's own
    // list, so the reference from back() stays valid.
    item.replies.emplace_back();
    DoItem(item.replies.back(), c, depth + 1);
  }
}

void QXComment::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  const int command = static_cast<int>(no);
  TiXmlElement* root = nullptr;
  int result = Check(code, doc, command, &root);
  int value = 0;
  if (root && command == kList) {
    ReadPaging(root, m_nPageSize, &m_nPageNo, &m_nPageCount);
    // Page 1 replaces the list and later pages are appended to it.
    if (m_nPageNo == 1) m_items.clear();
    for (const TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      m_items.emplace_back();
      DoItem(m_items.back(), e);
    }
    // Judged on the whole list, not on this page: an empty page 2 after a filled page 1 still
    // gives RESULT_OK.
    result = m_items.empty() ? RESULT_EMPTY : RESULT_OK;
  } else if (root && command == kLike) {
    root->QueryIntAttribute("pv", &value);
    // Searches the listed comments only, not their nested replies. When the id is not in the list,
    // nothing changes here but the listener still gets the server's total.
    for (TCommentItem& c : m_items) {
      if (m_likedId != c.id) continue;
      c.isliked = 1;
      ++c.pv;  // the local count; the server's total goes to the listener
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Like %s success ", c.id);
      break;
    }
  }
  // Reached on failure too, and only after the items and page numbers are updated, so the listener
  // sees the new state.
  Report(command, result, value);
}

// Picks the listener by command; a null listener is skipped.
void QXComment::Report(int command, int result, int value) {
  void* ud = m_pUserData;
  if (command == kList) {
    if (m_pUpdate) m_pUpdate->OnUpdateDataFinish(ud, result);
  } else if (command == kPost) {
    if (m_pSimple) m_pSimple->OnRequestFinish(ud, result);
  } else if (command == kLike) {
    // The rating is 0 unless the like succeeded.
    if (m_pRating) m_pRating->OnRating(ud, result == RESULT_OK ? value : 0, result);
  }
}

// ---- QXRepalycomment

QXRepalycomment::QXRepalycomment(IMUpdateDataListener* update, IMSimpleResultListener* simple)
    : m_pUpdate(update), m_pSimple(simple) {}

QXRepalycomment::~QXRepalycomment() { Cancel(); }

QXSession* QXRepalycomment::Session() {
  if (!m_pSession) m_pSession.reset(new QXSession(this));
  return m_pSession.get();
}

void QXRepalycomment::Cancel() {
  if (m_pSession) m_pSession->Cancel();
}

bool QXRepalycomment::RequestRepalyCommentList(const char* flag, const char* id) {
  if (!flag || !id || Session()->IsRunning()) return false;
  m_params = Params(flag, id, {});
  m_nPageNo = 0;
  m_nPageCount = 0;
  return CurrentRepalyComment(1);
}

// Adds the paging to the stored m_params, so every page repeats the flag and id of the first
// request.
bool QXRepalycomment::CurrentRepalyComment(int pageno) {
  const std::string paged = m_params + "&pageno=" + std::to_string(pageno) + "&pagesize=" + std::to_string(m_nPageSize);
  Session()->Command(kReplyList, QXString(paged.c_str()));
  return true;
}

bool QXRepalycomment::RequestMore() {
  // With 3 pages this allows pages 2 and 3, then answers false.
  if (m_nPageCount <= 1 || Session()->IsRunning() || m_nPageNo >= m_nPageCount) return false;
  return CurrentRepalyComment(m_nPageNo + 1);
}

bool QXRepalycomment::GetItem(int index, TRepalymentItem& out) const {
  if (index < 0 || index >= GetItemCount()) return false;
  out = m_items[index];
  return true;
}

bool QXRepalycomment::ReplyComment(const char* flag, const char* id, const char* cwid, const char* replyid,
                                   const char* content) {
  // Null content is refused, but an empty string is sent.
  if (!flag || !id || !replyid || !content || Session()->IsRunning()) return false;
  const std::string params = Params(flag, id, {{"replyid", replyid}, {"cwid", cwid}});
  Session()->CommandPost(kReply, params.c_str(), ContentForm(content), "");
  return true;
}

void QXRepalycomment::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  const int command = static_cast<int>(no);
  TiXmlElement* root = nullptr;
  int result = Check(code, doc, command, &root);
  if (root && command == kReplyList) {
    ReadPaging(root, m_nPageSize, &m_nPageNo, &m_nPageCount);
    if (m_nPageNo == 1) m_items.clear();
    // Reads direct children only, so "item" elements nested inside a reply are ignored.
    for (const TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      m_items.emplace_back();
      ReadCommon(m_items.back(), e);
    }
    result = m_items.empty() ? RESULT_EMPTY : RESULT_OK;
  }
  void* ud = m_pUserData;
  // A posted reply only reports its result; m_items stays unchanged until the list is requested
  // again.
  if (command == kReplyList) {
    if (m_pUpdate) m_pUpdate->OnUpdateDataFinish(ud, result);
  } else if (command == kReply) {
    if (m_pSimple) m_pSimple->OnRequestFinish(ud, result);
  }
}
