// DemoComments: the colleagues' comments are made from a fixed table when the server starts,
// so every run shows the same ones; what the user writes is kept until the server ends.
#include "tools/demo/democomments.h"

#include <dirent.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/foundation/fileio.h"
#include "tools/demo/demofixtures.h"

namespace qx::demo {
namespace {

constexpr int kCommentPage = 30;  // the client's page when it names none
constexpr size_t kLongestText = 200;  // characters: the platform's limit, which the client shows too

struct Author {
  const char* username;
  const char* fullname;
  const char* department;
};
constexpr Author kAuthors[] = {{"lin", "林老师", "培训部"},   {"wangfang", "王芳", "人力资源部"},
                               {"zhangwei", "张伟", "市场部"}, {"lina", "李娜", "信息部"},
                               {"chengang", "陈刚", "财务部"}, {"zhaomin", "赵敏", "销售部"}};
constexpr const char* kTexts[] = {
    "讲得很清楚，例子也贴近工作。", "第二部分的方法我已经在团队里试了，效果不错。",
    "希望能多一些练习题。",         "内容实用，推荐给新同事。",
    "节奏有点快，准备再看一遍。",   "结尾的总结很有帮助。",
    "有没有配套的讲义可以下载？",   "期待下一期的内容。"};
constexpr const char* kReplyTexts[] = {"同意，我也觉得很有收获。", "讲义在课程资料里可以找到。",
                                       "一起加油！"};
// Everything posted through 241 and 242 is signed with this user, whatever the request says about
// its sender.
const Author kUser = {"demo", "演示 用户", "培训部"};

// Every fixture file of the folder (not its subfolders), in name order.
std::vector<std::string> FixtureFiles(const std::string& dir) {
  std::vector<std::string> files;
  // A folder that cannot be opened gives an empty list, and Load then succeeds with no comments
  // seeded.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order, so the names are sorted to make it the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

// Visits the element, its following siblings and everything below them, a parent before its
// children. Records nested in other records are therefore visited too, and a null element ends the
// walk.
void EachRecord(TiXmlElement* e, const std::function<void(TiXmlElement*)>& each) {
  for (; e; e = e->NextSiblingElement()) {
    if (e->Attribute("flag") && e->Attribute("id")) each(e);
    EachRecord(e->FirstChildElement(), each);
  }
}

// With a positive fallback the result is at least 1, which List and Replies rely on when they
// compute page - 1.
int PageParam(const test::RecordedRequest& request, const char* name, int fallback) {
  const int v = std::atoi(request.Param(name).c_str());
  return v > 0 ? v : fallback;
}

// A "content" part takes precedence, even an empty one; the plain parameter is read only when
// there is no such part.
std::string Content(const test::RecordedRequest& request) {
  if (const test::RecordedPart* part = request.FindPart("content")) return part->content;
  return request.Param("content");
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "你好" has six bytes and counts
// as 2.
size_t Characters(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

bool Blank(const std::string& text) {
  // all_of is true for an empty range, so empty text is blank as well.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
}

}  // namespace

bool DemoComments::Load(std::string* error) {
  // Counts are gathered over all the files before anything is seeded, because several records can
  // name the same item. If they say 3 and 5, the item gets 5 comments once, not 8. The map's key
  // order also fixes which comment numbers each item receives.
  std::map<std::string, int> counts;
  for (const std::string& file : FixtureFiles(fixtures_)) {
    std::string body;
    // An unreadable file is passed over, while one that does not parse stops the load.
    if (!ReadWholeFile(file, &body)) continue;
    std::unique_ptr<TiXmlDocument> doc = ParseReply(body);
    if (!doc) {
      *error = "malformed fixture " + file;
      return false;
    }
    EachRecord(doc->RootElement(), [&](TiXmlElement* e) {
      const int n = IntAttr(*e, "commentcount", 0);
      int& kept = counts[Key(Attr(*e, "flag"), Attr(*e, "id"))];
      kept = std::max(kept, n);
    });
  }
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& [key, n] : counts) Seed(key, n);
  return true;
}

void DemoComments::Seed(const std::string& key, int count) {
  // Creates the thread even for a count of 0, so Recount knows the item.
  Thread& thread = threads_[key];
  for (int i = 0; i < count; ++i) {
    // The number comes from one counter shared by all items. That keeps comment ids unique across
    // threads, which Find depends on, and lets the authors and texts rotate from item to item.
    const int n = next_++;
    const Author& a = kAuthors[n % std::size(kAuthors)];
    Comment c;
    c.id = "cm-" + std::to_string(n);
    c.username = a.username;
    c.fullname = a.fullname;
    c.department = a.department;
    c.headimage = n % std::size(kAuthors) == 0 ? "@BASE_URL@/files/avatar1.png" : "";
    char when[32];
    // The remainders keep the day in 1 to 28, the hour in 8 to 17 and the minute below 60: n = 30
    // gives day 3, 08:30. The zero padding gives every time the same width, so comparing the
    // strings compares the times.
    std::snprintf(when, sizeof when, "2026-12-%02d %02d:%02d", 1 + n % 28, 8 + n % 10, (n * 7) % 60);
    c.datetime = when;
    c.comment = kTexts[n % std::size(kTexts)];
    c.pv = (n * 3) % 7;
    // The first comment of an item has a short conversation under it.
    for (int r = 0; i == 0 && r < 2; ++r) {
      // The offsets 1 and 2 stay below the number of authors, so the two repliers differ from each
      // other and from the comment's author.
      const Author& by = kAuthors[(n + r + 1) % std::size(kAuthors)];
      c.replies.push_back({c.id + "-" + std::to_string(r + 1), by.username, by.fullname,
                           kReplyTexts[(n + r) % std::size(kReplyTexts)], c.datetime});
    }
    thread.push_back(std::move(c));
  }
  // The platform lists an item's comments newest first, as a new one joins them.
  std::stable_sort(thread.begin(), thread.end(), [](const Comment& a, const Comment& b) { return a.datetime > b.datetime; });
}

std::string DemoComments::ItemKey(const test::RecordedRequest& request) {
  // A courseware request carries its course in "id" and itself in "cwid", so "cwid" wins: flag 1,
  // id 7, cwid 9 gives "1/9". Without it the item is "id".
  const std::string cwid = request.Param("cwid");
  return Key(request.Param("flag"), cwid.empty() ? request.Param("id") : cwid);
}

// Searches every thread, because the requests name a comment without its item. The pointer leads
// into a thread's vector, so use it only while mu_ is held and before that thread grows.
DemoComments::Comment* DemoComments::Find(const std::string& id) {
  for (auto& [key, thread] : threads_)
    for (Comment& c : thread)
      if (c.id == id) return &c;
  return nullptr;
}

bool DemoComments::Changed() const {
  // Only Post sets the flag. Replies and likes leave it alone, as they do not alter the number of
  // comments.
  std::lock_guard<std::mutex> lock(mu_);
  return changed_;
}

bool DemoComments::Recount(TiXmlElement* root) const {
  std::lock_guard<std::mutex> lock(mu_);
  bool changed = false;
  EachRecord(root, [&](TiXmlElement* e) {
    // A record without the attribute is not given one.
    if (!e->Attribute("commentcount")) return;
    auto t = threads_.find(Key(Attr(*e, "flag"), Attr(*e, "id")));
    // Uses find rather than [], so an item without a thread keeps the count its record carries.
    // Replies are not part of the number.
    if (t == threads_.end() || IntAttr(*e, "commentcount") == static_cast<int>(t->second.size())) return;
    e->SetAttribute("commentcount", static_cast<int>(t->second.size()));
    changed = true;
  });
  return changed;
}

bool DemoComments::Respond(const test::RecordedRequest& request, test::MadeReply* answer) {
  // The handlers below take mu_ themselves. Locking it here as well would deadlock, as std::mutex
  // is not recursive.
  const std::string no = request.Command();
  if (no == "240") Answer(answer, List(request));
  else if (no == "241") Answer(answer, Post(request));
  else if (no == "242") Answer(answer, ReplyTo(request));
  else if (no == "243") Answer(answer, Like(request));
  else if (no == "244") Answer(answer, Replies(request));
  else return false;
  return true;
}

std::string DemoComments::List(const test::RecordedRequest& request) {
  const int page = PageParam(request, "pageno", 1), size = PageParam(request, "pagesize", kCommentPage);
  TiXmlElement root("root");
  root.SetAttribute("no", "240");
  root.SetAttribute("errno", 0);
  std::lock_guard<std::mutex> lock(mu_);
  // An item not seen before gets an empty thread here, and so an empty page instead of an error.
  // The reference is read until the loop ends, hence the lock held to the return.
  const Thread& thread = threads_[ItemKey(request)];
  // With 65 comments and a size of 30, page 3 runs from 60 to 65, so "count" is 5 and "totalcount"
  // 65; page 4 is empty.
  const size_t from = std::min(thread.size(), static_cast<size_t>(page - 1) * size);
  const size_t to = std::min(thread.size(), from + size);
  root.SetAttribute("count", static_cast<int>(to - from));
  root.SetAttribute("totalcount", static_cast<int>(thread.size()));
  root.SetAttribute("pageno", page);
  for (size_t i = from; i < to; ++i) {
    const Comment& c = thread[i];
    TiXmlElement item("item");
    item.SetAttribute("id", c.id.c_str());
    item.SetAttribute("username", c.username.c_str());
    item.SetAttribute("fullname", c.fullname.c_str());
    item.SetAttribute("headimage", c.headimage.c_str());
    item.SetAttribute("department", c.department.c_str());
    item.SetAttribute("datetime", c.datetime.c_str());
    item.SetAttribute("comment", c.comment.c_str());
    item.SetAttribute("pv", c.pv);
    // The full number of replies, although at most two are nested below; 244 pages through all of
    // them.
    item.SetAttribute("reply", static_cast<int>(c.replies.size()));
    item.SetAttribute("isliked", c.liked ? 1 : 0);
    // The list shows the first two replies under a comment.
    for (size_t r = 0; r < c.replies.size() && r < 2; ++r) {
      TiXmlElement brief("item");
      brief.SetAttribute("id", c.replies[r].id.c_str());
      brief.SetAttribute("username", c.replies[r].username.c_str());
      brief.SetAttribute("fullname", c.replies[r].fullname.c_str());
      brief.SetAttribute("comment", c.replies[r].comment.c_str());
      item.InsertEndChild(brief);
    }
    // InsertEndChild stores a copy, so the item must be complete, nested replies included, before
    // this call.
    root.InsertEndChild(item);
  }
  return PrintReply(root);
}

std::string DemoComments::Post(const test::RecordedRequest& request) {
  const std::string text = Content(request);
  // The limit is in characters, so 200 Chinese characters pass although they take 600 bytes. "id"
  // is required even when "cwid" names the item.
  if (request.Param("flag").empty() || request.Param("id").empty() || Blank(text) || Characters(text) > kLongestText)
    return EmptyReply("241", -1);
  std::lock_guard<std::mutex> lock(mu_);
  Comment c;
  c.id = "cm-" + std::to_string(next_++);
  c.username = kUser.username;
  c.fullname = kUser.fullname;
  c.department = kUser.department;
  c.datetime = NowText();
  c.comment = text;
  Thread& thread = threads_[ItemKey(request)];
  // Goes to the front without a sort, so the user's comment comes first even when a seeded one
  // bears a later time.
  thread.insert(thread.begin(), std::move(c));
  changed_ = true;
  return EmptyReply("241", 0);
}

std::string DemoComments::ReplyTo(const test::RecordedRequest& request) {
  const std::string text = Content(request);
  if (Blank(text) || Characters(text) > kLongestText) return EmptyReply("242", -1);
  std::lock_guard<std::mutex> lock(mu_);
  Comment* c = Find(request.Param("replyid"));
  if (!c) return EmptyReply("242", -1);
  // The suffix continues the seeded numbering: after two replies the next id ends in "-3". Replies
  // are never removed, so the size gives a fresh number, and appending keeps them oldest first.
  c->replies.push_back({c->id + "-" + std::to_string(c->replies.size() + 1), kUser.username, kUser.fullname, text,
                        NowText()});
  return EmptyReply("242", 0);
}

// One like per user and comment: a second one is refused, as the platform does.
std::string DemoComments::Like(const test::RecordedRequest& request) {
  std::lock_guard<std::mutex> lock(mu_);
  Comment* c = Find(request.Param("replyid"));
  // One flag per comment is enough because there is a single user. A reply's id is refused too,
  // since Find looks at comments only.
  if (!c || c->liked) return EmptyReply("243", -1);
  c->liked = true;
  ++c->pv;
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root no=\"243\" errno=\"0\" pv=\"" + std::to_string(c->pv) +
         "\"/>\n";
}

std::string DemoComments::Replies(const test::RecordedRequest& request) {
  const int page = PageParam(request, "pageno", 1), size = PageParam(request, "pagesize", kCommentPage);
  TiXmlElement root("root");
  root.SetAttribute("no", "244");
  root.SetAttribute("errno", 0);
  std::lock_guard<std::mutex> lock(mu_);
  // Here the comment is named by "id", not by "replyid" as in 242 and 243. An unknown one gives a
  // total of 0, so the loop never runs and the null pointer is not followed.
  const Comment* c = Find(request.Param("id"));
  const size_t total = c ? c->replies.size() : 0;
  const size_t from = std::min(total, static_cast<size_t>(page - 1) * size);
  const size_t to = std::min(total, from + size);
  root.SetAttribute("count", static_cast<int>(to - from));
  root.SetAttribute("totalcount", static_cast<int>(total));
  root.SetAttribute("pageno", page);
  for (size_t i = from; i < to; ++i) {
    const Reply& r = c->replies[i];
    TiXmlElement item("item");
    item.SetAttribute("id", r.id.c_str());
    item.SetAttribute("username", r.username.c_str());
    item.SetAttribute("fullname", r.fullname.c_str());
    item.SetAttribute("datetime", r.datetime.c_str());
    item.SetAttribute("comment", r.comment.c_str());
    item.SetAttribute("reply", 0);
    root.InsertEndChild(item);
  }
  return PrintReply(root);
}

}  // namespace qx::demo
