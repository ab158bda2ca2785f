// The knowledge base's pages are made from its questions on every request, as its web
// application would render them: plain HTML with headings, bold authors, links and forms,
// every text a user typed escaped. The sign-in (uid and enc) travels in each link's query and
// in each form's hidden fields.
#include "tools/demo/demokms.h"

#include <ctime>
#include <utility>

#include "libs/tools/qxmd5.h"
#include "platform/foundation/text.h"

namespace qx::demo {

namespace {

// Serves a small question-and-answer site from memory. Respond takes the page name from the path,
// checks the sign-in, then locks mu_ and lets one page builder render the current questions_.
// Answering and asking change questions_ first and then render the question, so the user sees the
// result at once. The builders and find take no lock themselves and rely on Respond holding it.
// Nothing is written to disk, so a new object starts again from the questions in the constructor.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the length limits count
  // characters, not bytes: "学分" is six bytes but counts as 2.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  // A non-blank character was found above, so the second search succeeds too. For " ab " the first
  // is at 1 and the last at 2, giving a length of 2.
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string NameOf(const std::string& uid) { return uid == "demo" ? "演示 用户" : uid; }

// The title is escaped here, but the body goes in as it is, so callers must escape every user text
// they put into it.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + XmlEscaped(title) + "</title></head>\n<body>\n" +
         body + "</body></html>\n";
}

}  // namespace

DemoKnowledgeBase::DemoKnowledgeBase(std::string suffix) : suffix_(std::move(suffix)) {
  // The questions the demo's colleagues asked before the user came.
  auto add = [this](const char* author, const char* uid, const char* date, const char* title,
                    std::vector<Answer> answers) {
    Question q;
    q.id = nextId_++;
    q.author = author;
    q.uid = uid;
    q.date = date;
    q.title = title;
    q.answers = std::move(answers);
    // Each question goes to the front, so the calls below run from oldest to newest and the pages
    // list the newest first. Respond inserts new questions the same way.
    questions_.insert(questions_.begin(), std::move(q));
  };
  add("李娜", "lina", "2026-12-01", "学分在哪里查看？",
      {{"林老师", "lin", "2026-12-01", "在“我的”页面头像下方可以看到当前学分，点进学习记录能看到每门课的学分。"}});
  add("赵强", "zhaoqiang", "2026-12-06", "信息安全课程的练习题在哪里？",
      {{"演示 用户", "demo", "2026-12-06", "在“考试”页面切换到“练习”，第二个就是信息安全练习。"}});
  add("演示 用户", "demo", "2026-12-08", "考试没有通过可以补考吗？",
      {{"培训部", "train", "2026-12-08", "每场考试可以参加两次，以最高分为准；第二次考试前建议先做一遍练习。"}});
  add("王磊", "wanglei", "2026-12-12", "课程视频可以下载到手机上看吗？",
      {{"林老师", "lin", "2026-12-12", "可以。在课程详情页点底部的下载按钮，下载完成后在“我的下载”里离线观看。"}});
  add("张敏", "zhangmin", "2026-12-15", "新员工入职培训需要带什么材料？",
      {{"林老师", "lin", "2026-12-15", "带身份证复印件和一寸照片两张，培训当天上午九点在三楼会议室签到。"},
       {"人力资源部", "hr", "2026-12-15", "工牌会在签到时发放，请提前十分钟到场。"}});
}

// The result is meant for an href attribute: the values are URL-escaped and the separator is
// already written as &amp;.
std::string DemoKnowledgeBase::Sign::query() const { return "enc=" + UrlQueryEscaped(enc) + "&amp;uid=" + UrlQueryEscaped(uid); }

// Submitting a GET form replaces the query of its action address, so the sign-in has to travel as
// fields instead.
std::string DemoKnowledgeBase::Sign::hidden() const {
  return "  <input type=\"hidden\" name=\"enc\" value=\"" + XmlEscaped(enc) +
         "\">\n  <input type=\"hidden\" name=\"uid\" value=\"" + XmlEscaped(uid) + "\">\n";
}

// The pointer refers to an element of questions_, so the caller must hold mu_ while using it and
// look the question up again after an insertion.
const DemoKnowledgeBase::Question* DemoKnowledgeBase::find(int id) const {
  for (const Question& q : questions_)
    if (q.id == id) return &q;
  return nullptr;
}

bool DemoKnowledgeBase::Respond(const qx::test::RecordedRequest& r, qx::test::MadeReply* out) {
  const std::string root = kRoot;
  // Paths outside the knowledge base are left to other handlers. From here on the result is always
  // true, with errors sent as pages with a 404 or 403 status.
  if (r.path.rfind(root, 0) != 0) return false;
  const std::string page = r.path.substr(root.size());
  out->content_type = "text/html; charset=utf-8";
  const std::string uid = r.Param("uid");
  const std::string signedText = uid + suffix_;
  // The "enc" parameter must equal the MD5 of the uid followed by the suffix. With an empty suffix
  // nobody is signed in, since the uid alone would then be enough to compute it.
  const bool signedIn = !suffix_.empty() && !uid.empty() &&
                        r.Param("enc") == MD5Hex(signedText.data(), signedText.size(), true);
  const bool known = page == "index.jsp" || page == "my.jsp" || page == "q.jsp" || page == "ask.jsp" ||
                     page == "answer.jsp";
  // This comes before the sign-in check, so an unknown page gives 404 whether or not the user is
  // signed in.
  if (!known) {
    out->status = 404;
    out->body = "<html><body><p>没有这个页面。</p></body></html>";
    return true;
  }
  if (!signedIn) {
    out->status = 403;
    out->body = Page("问答", "<p>登录已失效，请重新进入问答。</p>\n");
    return true;
  }
  const Sign sign{r.Param("enc"), uid};
  // Held until the reply is built, because the page builders walk questions_ while another request
  // could be adding to it.
  std::lock_guard<std::mutex> hold(mu_);
  if (page == "index.jsp") {
    out->body = indexPage(sign);
  } else if (page == "my.jsp") {
    out->body = myPage(sign);
  } else if (page == "q.jsp") {
    const int id = std::atoi(r.Param("id").c_str());
    // questionPage uses the question without a null check, so an unknown id has to be caught here.
    // A missing or non-numeric id reaches this point as 0.
    if (!find(id)) {
      out->status = 404;
      out->body = Page("问答", "<p>这个问题不存在。</p>\n");
    } else {
      out->body = questionPage(id, sign, "");
    }
  } else if (page == "answer.jsp") {
    const int id = std::atoi(r.Param("id").c_str());
    const std::string text = Trimmed(r.Param("content"));
    // find is const and returns a const pointer. The cast is legal because this method is not
    // const and questions_ itself is not a const object.
    Question* q = const_cast<Question*>(find(id));
    if (!q) {
      out->status = 404;
      out->body = Page("问答", "<p>这个问题不存在。</p>\n");
    } else if (text.empty() || CodePoints(text) > kMaxText) {
      out->body = questionPage(id, sign, text.empty() ? "请输入回答内容。" : "回答太长了。");
    } else {
      // Answers are appended, so the first one stays at the front, which is the one the index page
      // previews.
      q->answers.push_back({NameOf(uid), uid, Today(), text});
      out->body = questionPage(id, sign, "回答成功。");
    }
  } else {  // ask.jsp: the form, or, with a title, the question asked
    // The presence of the parameter separates opening the form from sending it: no "title" shows
    // the blank form, while an empty or blank "title" brings the form back with a note.
    const bool sent = r.HasParam("title");
    const std::string title = Trimmed(r.Param("title")), text = Trimmed(r.Param("content"));
    if (!sent) {
      out->body = askPage(sign, "", "", "");
    } else if (title.empty()) {
      out->body = askPage(sign, "请输入问题标题。", title, text);
    } else if (CodePoints(title) > kMaxTitle || CodePoints(text) > kMaxText) {
      // An over-long entry is not echoed; the form comes back with both fields empty.
      out->body = askPage(sign, "标题或内容太长了。", "", "");
    } else if (questions_.size() >= kMaxQuestions) {
      // When the list is full nothing is stored, and the typed title and text are put back into
      // the form so they can be sent again.
      out->body = askPage(sign, "问题太多，请稍后再问。", title, text);
    } else {
      Question q;
      q.id = nextId_++;
      q.author = NameOf(uid);
      q.uid = uid;
      q.date = Today();
      q.title = title;
      q.text = text;
      questions_.insert(questions_.begin(), std::move(q));
      // The question was moved into the list, so its id is read from the front element, where it
      // was just inserted.
      out->body = questionPage(questions_.front().id, sign, "提问成功。");
    }
  }
  return true;
}

std::string DemoKnowledgeBase::indexPage(const Sign& sign) const {
  std::string body = "<h2>全部问题</h2>\n<p><a href=\"ask.jsp?" + sign.query() + "\">我要提问</a> · <a href=\"my.jsp?" + sign.query() +
                     "\">我的问答</a></p>\n";
  // Titles, names and answers are escaped because users can supply them. Dates go in directly,
  // since they come from Today or the constructor.
  for (const Question& q : questions_) {
    body += "<div class=\"q\">\n  <h3><a href=\"q.jsp?id=" + std::to_string(q.id) + "&amp;" + sign.query() + "\">" +
            XmlEscaped(q.title) + "</a></h3>\n  <p class=\"meta\">" + XmlEscaped(q.author) + " · " + q.date + " · " +
            std::to_string(q.answers.size()) + " 个回答</p>\n";
    if (!q.answers.empty())
      body += "  <p class=\"a\"><b>" + XmlEscaped(q.answers.front().author) + "：</b>" + XmlEscaped(q.answers.front().text) +
              "</p>\n";
    body += "</div>\n";
  }
  return Page("问答", body);
}

// One pass over the questions fills both lists, comparing uids instead of display names. An empty
// list is replaced by a short sentence.
std::string DemoKnowledgeBase::myPage(const Sign& sign) const {
  const std::string& uid = sign.uid;
  std::string asked, answered;
  for (const Question& q : questions_) {
    const std::string link = "<h3><a href=\"q.jsp?id=" + std::to_string(q.id) + "&amp;" + sign.query() + "\">" + XmlEscaped(q.title) +
                             "</a></h3>\n";
    if (q.uid == uid)
      asked += "<div class=\"q\">\n  " + link + "  <p class=\"meta\">" + q.date + " · " +
               std::to_string(q.answers.size()) + " 个回答</p>\n</div>\n";
    // Each of the user's answers gets its own entry, so a question answered twice appears twice,
    // and a user who answers their own question sees it in both lists.
    for (const Answer& a : q.answers) {
      if (a.uid != uid) continue;
      answered += "<div class=\"q\">\n  " + link + "  <p class=\"meta\">" + XmlEscaped(q.author) + " · " + q.date +
                  "</p>\n  <p class=\"a\"><b>我：</b>" + XmlEscaped(a.text) + "</p>\n</div>\n";
    }
  }
  std::string body = "<p><a href=\"index.jsp?" + sign.query() + "\">全部问题</a> · <a href=\"ask.jsp?" + sign.query() +
                     "\">我要提问</a></p>\n<h2>我的提问</h2>\n";
  body += asked.empty() ? "<p>还没有提过问题。</p>\n" : asked;
  body += "<h2>我的回答</h2>\n";
  body += answered.empty() ? "<p>还没有回答过问题。</p>\n" : answered;
  return Page("我的问答", body);
}

// The id must belong to an existing question, and mu_ must be held by the caller. The note is the
// outcome of the last action; an empty one leaves its paragraph out.
std::string DemoKnowledgeBase::questionPage(int id, const Sign& sign, const std::string& note) const {
  const Question* q = find(id);
  std::string body = "<p><a href=\"index.jsp?" + sign.query() + "\">全部问题</a> · <a href=\"my.jsp?" + sign.query() +
                     "\">我的问答</a></p>\n";
  if (!note.empty()) body += "<p><b>" + XmlEscaped(note) + "</b></p>\n";
  body += "<h2>" + XmlEscaped(q->title) + "</h2>\n<p class=\"meta\">" + XmlEscaped(q->author) + " · " + q->date + "</p>\n";
  if (!q->text.empty()) body += "<p>" + XmlEscaped(q->text) + "</p>\n";
  body += "<h3>" + std::to_string(q->answers.size()) + " 个回答</h3>\n";
  for (const Answer& a : q->answers)
    body += "<p class=\"a\"><b>" + XmlEscaped(a.author) + "：</b>" + XmlEscaped(a.text) + "</p>\n";
  // The question's id travels as a hidden field beside the sign-in, which is how answer.jsp knows
  // where the answer belongs.
  body += "<form action=\"answer.jsp\" method=\"get\">\n  <input type=\"hidden\" name=\"id\" value=\"" +
          std::to_string(q->id) + "\">\n" + sign.hidden() +
          "  <textarea name=\"content\" placeholder=\"写下你的回答\"></textarea>\n"
          "  <button type=\"submit\">回答</button>\n</form>\n";
  return Page(q->title, body);
}

// Serves both the first opening, with all three texts empty, and a refused entry, where the note
// gives the reason and the fields can be filled again. Title and text are escaped because one
// lands in an attribute and the other inside the textarea.
std::string DemoKnowledgeBase::askPage(const Sign& sign, const std::string& note, const std::string& title,
                                       const std::string& text) const {
  std::string body = "<p><a href=\"index.jsp?" + sign.query() + "\">全部问题</a></p>\n<h2>我要提问</h2>\n";
  if (!note.empty()) body += "<p><b>" + XmlEscaped(note) + "</b></p>\n";
  body += "<form action=\"ask.jsp\" method=\"get\">\n" + sign.hidden() + "  <p>问题标题</p>\n  <input type=\"text\" name=\"title\" value=\"" + XmlEscaped(title) +
          "\" placeholder=\"一句话说清你的问题\">\n  <p>问题描述</p>\n  <textarea name=\"content\">" + XmlEscaped(text) +
          "</textarea>\n  <button type=\"submit\">提交问题</button>\n</form>\n";
  return Page("我要提问", body);
}

}  // namespace qx::demo
