// Content records filled from reply elements, and a record's own rating and comment
// requests answered by the loopback server.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

// The whole document is returned because its elements belong to it. Callers must keep it alive
// while they read the root element.
std::unique_ptr<TiXmlDocument> Parse(const std::string& xml) {
  auto doc = std::make_unique<TiXmlDocument>();
  doc->Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  return doc;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RecordXml, ItemElementsFillCourseRecords) {
  struct Case {
    const char* name;
    std::string item;
    // Null marks the long title, whose expected value is computed in the loop.
    const char* title;
    int vc;
    int progress;
  };
  const std::string chinese = Repeat("\xE4\xB8\xAD", 40);  // 120 bytes
  const Case kCases[] = {
      {"no title empties it", "<item id=\"a\" vc=\"3\"/>", "", 3, 0},
      {"no vc keeps it", "<item id=\"a\" title=\"T\"/>", "T", 9, 0},
      {"vc not a number keeps it", "<item id=\"a\" title=\"T\" vc=\"x\"/>", "T", 9, 0},
      {"progress truncated", "<item id=\"a\" title=\"T\" studyprogress=\"0.756\"/>", "T", 9, 75},
      {"long title cut at a character", "<item id=\"a\" title=\"" + chinese + "\"/>",
       nullptr, 9, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TClassItem r;
    // The preset values tell a field that is kept from one that is reset. Without its attribute,
    // title goes from "old" to empty and studyprogress from 50 to 0, while vc stays 9. The
    // isheaditem flag is not taken from the element and has to survive.
    std::strcpy(r.title, "old");
    r.vc = 9;
    r.studyprogress = 50;
    r.isheaditem = true;
    auto doc = Parse(c.item);
    ASSERT_NE(doc->RootElement(), nullptr);
    r = static_cast<const TiXmlElement*>(doc->RootElement());
    // Each character takes 3 bytes, so 99 bytes are 33 whole characters. The next would end at
    // byte 102, and a cut inside it would leave broken UTF-8.
    if (c.title) EXPECT_STREQ(r.title, c.title);
    else EXPECT_EQ(std::string(r.title), chinese.substr(0, 99));
    EXPECT_EQ(r.vc, c.vc);
    // A fraction becomes a whole percentage by truncation: 0.756 gives 75, not 76.
    EXPECT_EQ(r.studyprogress, c.progress);
    EXPECT_TRUE(r.isheaditem);
    EXPECT_STREQ(r.id, "a");
  }
}

TEST(RecordXml, CoursewareElementsReadTheirOwnFields) {
  struct Case {
    const char* name;
    const char* item;
    bool learned;
    bool decompressed;
    int model;
  };
  // An islearned value of "2" does not count as learned; "1" does. The html item with a zipurl
  // starts out as not decompressed, while the video without one is ready at once.
  const Case kCases[] = {
      {"html page still to unpack",
       "<item id=\"w\" type=\"text/html\" setid=\"c\" islearned=\"1\" zipurl=\"z\" model=\"2\"/>",
       true, false, 2},
      {"video needs no unpacking", "<item id=\"w\" type=\"video/mp4\" islearned=\"2\" model=\"1\"/>",
       false, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TCoursewareItem w;
    auto doc = Parse(c.item);
    w = static_cast<const TiXmlElement*>(doc->RootElement());
    EXPECT_EQ(w.islearned, c.learned);
    EXPECT_EQ(w.decompressed, c.decompressed);
    EXPECT_EQ(w.model, c.model);
  }
  // Two records with the same id are equal even though their titles differ.
  TCoursewareItem a, b;
  std::strcpy(a.id, "same");
  std::strcpy(b.id, "same");
  std::strcpy(b.title, "other title");
  EXPECT_TRUE(a == b);
}

// One object plays both listener roles and keeps the answers in separate lists, so a test can see
// which role was called. Prepare passes its address as user data, which both callbacks compare
// with this.
struct Listener : IMUpdateDataListener, IMRatingListener {
  struct Rating { int value, result; };
  std::vector<Rating> ratings;
  std::vector<int> updates;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* ud, int r) override {
    EXPECT_EQ(ud, this);
    updates.push_back(r);
  }
  void OnRating(void* ud, int value, int r) override {
    EXPECT_EQ(ud, this);
    ratings.push_back({value, r});
  }
  // Both lists are counted so that an answer sent to the wrong role still ends the wait and then
  // fails at a precise check, instead of running into the time limit.
  size_t Count() const { return ratings.size() + updates.size(); }
};

class RecordRequestTest : public bmtest::ServerTest {
 protected:
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return listener.Count() >= n; }, 10);
  }
  // Also stores the record as a row in the course table, which a later comment has to update. The
  // id is copied into a fixed array and must fit it.
  void Prepare(TBrowserItem& r, const char* id) {
    std::strcpy(r.id, id);
    std::strcpy(r.flag, "course");
    r.SetListener(&listener, &listener);
    r.SetUserData(&listener);
    ASSERT_TRUE(qxcontent::SaveRecord(qxcontent::OpenCourseAll(), r));
  }
  Listener listener;
};

TEST_F(RecordRequestTest, RatingRepliesReachTheRatingListener) {
  struct Case {
    const char* name;
    bool course;  // 250, else 251
    int err;
    bool ratedBefore;
    int reply, value, result, pv;
  };
  // A successful rating passes on the value from the reply; a failure gives 0 even though the
  // reply says 3. Code -14 is passed through for command 250 but becomes -1 for 251. A success
  // raises pv from 0 to 1 unless the record was already rated.
  const Case kCases[] = {
      {"course rated", true, 0, false, 4, 4, 0, 1},
      {"rated before: pv once", true, 0, true, 4, 4, 0, 0},
      {"course rated already", true, -14, false, 3, 0, -14, 0},
      {"courseware -14 is a failure", false, -14, false, 3, 0, -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Assigning a fresh listener empties its lists but keeps its address, which is what the
    // records and the user data refer to.
    listener = Listener();
    server.ClearRequests();
    TClassItem r;
    r.israted = c.ratedBefore;
    Prepare(r, "c&1=2");
    int no = c.course ? 250 : 251;
    server.QueueReply(std::to_string(no),
                      Reply(no, c.err, "rating=\"" + std::to_string(c.reply) + "\""));
    ASSERT_TRUE(c.course ? r.Rating() : r.RatingCourseinfo());
    // Rating is refused while RatingCourseinfo is open too, so the two share one request slot.
    EXPECT_FALSE(r.Rating());  // one request at a time
    ASSERT_TRUE(Wait(1));
    ASSERT_EQ(listener.ratings.size(), 1u);
    EXPECT_EQ(listener.ratings[0].value, c.value);
    EXPECT_EQ(listener.ratings[0].result, c.result);
    EXPECT_TRUE(listener.updates.empty());
    EXPECT_EQ(r.pv, c.pv);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.LastRequest().Param("id"), "c&1=2");  // encoded whole
  }
}

TEST_F(RecordRequestTest, CommentsArriveAsFormsAndCountOnce) {
  TClassItem r;
  Prepare(r, "c2");
  server.QueueReply("241", Reply(241, 0));
  ASSERT_TRUE(r.SendComment("nice \xE4\xB8\xAD", 1));
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(listener.updates, std::vector<int>{0});
  qx::test::RecordedRequest req = server.LastRequest();
  EXPECT_TRUE(req.multipart_ok);
  ASSERT_NE(req.FindPart("content"), nullptr);
  EXPECT_EQ(req.FindPart("content")->content, "nice \xE4\xB8\xAD");
  EXPECT_EQ(req.Param("flag"), "course");
  EXPECT_EQ(req.Param("enablesyncqa"), "1");
  EXPECT_EQ(r.commentcount, 1);
  // The count has to rise in the stored row as well as in the object, so it is read back into a
  // separate record.
  TClassItem stored;
  ASSERT_TRUE(qxcontent::ReadRecord(qxcontent::OpenCourseAll(), "c2", stored));
  EXPECT_EQ(stored.commentcount, 1);

  // Refused calls: a null text, a plain TBrowserItem, and a courseware record flagged as news
  // although it has an id.
  EXPECT_FALSE(r.SendComment(nullptr, 0));
  TBrowserItem plain;
  EXPECT_FALSE(plain.SendComment("x", 0));
  TCoursewareItem news;
  std::strcpy(news.id, "w");
  std::strcpy(news.flag, "news");
  EXPECT_FALSE(news.SendComment("x", 0));
}

TEST_F(RecordRequestTest, AFailedCommentAfterARatingReachesTheUpdateListener) {
  TClassItem r;
  Prepare(r, "c3");
  server.QueueReply("250", Reply(250, 0, "rating=\"5\""));
  ASSERT_TRUE(r.Rating());
  ASSERT_TRUE(Wait(1));
  // The same record sent a rating before, so the answer must be routed by the request now open and
  // not by the earlier one. The wait is for two because the rating is still counted, and the
  // server's -3 arrives as RESULT_FAILED.
  server.QueueReply("241", Reply(241, -3));
  ASSERT_TRUE(r.SendComment("text", 0));
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ(listener.ratings.size(), 1u);
  EXPECT_EQ(listener.updates, std::vector<int>{RESULT_FAILED});
}

TEST_F(RecordRequestTest, RefreshReadsTheStoredRowOnlyWhenThereIsOne) {
  TClassItem r;
  EXPECT_FALSE(r.Refresh());  // no id
  std::strcpy(r.id, "missing");
  std::strcpy(r.title, "mine");
  // Refresh returns true even when no row is stored and the fields stay as they were. A true
  // result therefore does not mean that anything was read.
  EXPECT_TRUE(r.Refresh());
  EXPECT_STREQ(r.title, "mine");
  TClassItem stored;
  std::strcpy(stored.id, "missing");
  std::strcpy(stored.title, "stored");
  ASSERT_TRUE(qxcontent::SaveRecord(qxcontent::OpenCourseAll(), stored));
  EXPECT_TRUE(r.Refresh());
  EXPECT_STREQ(r.title, "stored");
}

}  // namespace
