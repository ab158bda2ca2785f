// Upload jobs: command, encoded query and form fields of each preparing operation.
#include "libs/business_model/account/qxfileinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks what each preparing operation puts into an upload job, without sending anything: the
// command, the query with its values percent-encoded, and the form fields in order. This helper
// flattens the form to text, with @ marking a file and = marking plain text, so "pic@/p/a.jpg" is
// a file field and "desc=desc" a text field. Further tests cover a refused preparation, copies and
// long values.
std::vector<std::string> Fields(const QXFileInfo& job) {
  std::vector<std::string> out;
  const QXList<FormData>& form = job.GetForm();
  for (int i = 0; i < form.size(); ++i)
    out.push_back(form.at(i).key + (form.at(i).type == FormData::TYPE_FILE ? "@" : "=") + form.at(i).value);
  return out;
}

TEST(AccountFileInfo, PreparedJobs) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain pointer. The one for a new room returns true
    // itself, so that all rows can be checked alike.
    bool (*prepare)(QXFileInfo&);
    int command;
    const char* params;
    std::vector<std::string> fields;
  };
  // Query values are encoded and form values are not: category "c&1" is c%261 in the query but
  // stays c&1 in categorytitle. An empty or null picture path adds no pic field.
  const Case kCases[] = {
      {"new room with picture",
       [](QXFileInfo& j) { j.CreateNewRoom("读书 会&x", "desc", "/p/a.jpg", 1); return true; }, 810,
       "flag=1&name=%E8%AF%BB%E4%B9%A6%20%E4%BC%9A%26x", {"pic@/p/a.jpg", "desc=desc"}},
      {"question without picture",
       [](QXFileInfo& j) { return j.AskQuestion("c&1", 1, 20, "why?", "", "e7"); }, 940,
       "categoryid=c%261&anonymous=1&value=20", {"content=why?", "categorytitle=c&1", "expertsid=e7"}},
      {"question with picture",
       [](QXFileInfo& j) { return j.AskQuestion("c1", 0, 0, "q", "/p/q.png", ""); }, 940,
       "categoryid=c1&anonymous=0&value=0", {"pic@/p/q.png", "content=q", "categorytitle=c1", "expertsid="}},
      {"answer", [](QXFileInfo& j) { return j.AnswerQuestion("q 9", 0, "because", nullptr); }, 941,
       "questionid=q%209&anonymous=0", {"content=because"}},
      {"head photo", [](QXFileInfo& j) { return j.UpheadPhoto("/p/h.png"); }, 601, "", {"pic@/p/h.png"}},
      {"chat picture", [](QXFileInfo& j) { return j.UpLoadMessageWithPicture("/p/c.png"); }, 803, "",
       {"pic@/p/c.png"}},
      {"group header", [](QXFileInfo& j) { return j.UpLoadGroupHeader("g/1", "/p/g.png"); }, 804, "id=g%2F1",
       {"pic@/p/g.png"}},
      {"image without picture", [](QXFileInfo& j) { return j.UploadImage(nullptr, 700); }, 700, "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXFileInfo job;
    job.UpheadPhoto("/p/earlier.png");  // preparing again replaces everything
    EXPECT_TRUE(c.prepare(job));
    EXPECT_EQ(job.GetCommand(), c.command);
    EXPECT_EQ(job.GetParams(), c.params);
    EXPECT_EQ(Fields(job), c.fields);
  }
}

TEST(AccountFileInfo, GroupHeaderWithoutGroupLeavesTheJobAsItWas) {
  QXFileInfo job;
  job.UpheadPhoto("/p/h.png");
  EXPECT_FALSE(job.UpLoadGroupHeader("", "/p/g.png"));
  EXPECT_FALSE(job.UpLoadGroupHeader(nullptr, "/p/g.png"));
  // Command 601 and its picture come from UpheadPhoto, so a refusal has to be decided before
  // anything in the job changes.
  EXPECT_EQ(job.GetCommand(), 601);
  EXPECT_EQ(Fields(job), std::vector<std::string>{"pic@/p/h.png"});
}

TEST(AccountFileInfo, CopiesAreIndependent) {
  QXFileInfo a;
  a.AnswerQuestion("1", 0, "first", nullptr);
  int data = 0;
  a.SetUserData(&data);
  QXFileInfo b = a;
  b.AnswerQuestion("2", 1, "second", "/p/x.png");
  EXPECT_EQ(Fields(a), std::vector<std::string>{"content=first"});
  // The pointer came over with the copy and outlasts the new preparation of b.
  EXPECT_EQ(b.GetUserData(), &data);
  EXPECT_EQ(b.GetForm().size(), 2);
}

TEST(AccountFileInfo, LongValuesAreSentWhole) {
  // The letter x needs no encoding, so the id must appear in the query exactly as it stands, all
  // 2000 characters.
  std::string id(2000, 'x');
  QXFileInfo job;
  job.AnswerQuestion(id.c_str(), 0, "c", nullptr);
  EXPECT_EQ(job.GetParams(), "questionid=" + id + "&anonymous=0");
}

}  // namespace
