// demo_files: draws the demo enterprise's pictures (the advert, the home banner's and the
// courses' pictures, the trainings' pictures, a colleague's photo) and makes the demo course's
// coursewares (a 3mv video, a web page and its package) and the library's books with their
// covers (EPUB, Chinese and Japanese with ruby, plain text, PDF and KTVF) into a folder, so the
// demo data set carries no binary files.
// Usage: demo_files DIR
extern "C" {
#include <libavutil/log.h>
}
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/ui/ui.h"
#include "tools/demo/demobooks.h"
#include "tools/mk3mv/mk3mv.h"

using namespace qx::ui;

namespace {

// A short web page with a heading and one paragraph.
std::string Page(const std::string& title, const std::string& text) {
  return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title +
         "</h1><p>" + text + "</p></body></html>";
}

bool Coursewares(const std::string& dir) {
  av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are no news here
  qx::tools::Mk3mvOptions video;
  video.path = dir + "/demo.3mv";
  video.seconds = 12;
  std::string error;
  if (!qx::tools::Make3mv(video, &error)) {
    std::fprintf(stderr, "demo_files: %s: %s\n", video.path.c_str(), error.c_str());
    return false;
  }
  std::printf("%s\n", video.path.c_str());
  const std::string page =
      "<html><head><meta charset=\"utf-8\"><title>沟通的三个要点</title></head><body>"
      "<h1>沟通的三个要点</h1><p>倾听、提问、反馈。</p></body></html>";
  const std::string manifest =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><manifest><item href=\"web/index.html\" "
      "title=\"start\"/></manifest>";
  const std::pair<std::string, std::string> files[] = {
      {dir + "/demo_page.html", page},
      {dir + "/demo_web.zip", qx::demo::StoredZip({{"web/index.html", page}, {"scorm.xml", manifest}})},
      {dir + "/news1.html", Page("年终安全生产培训开始报名",
                                 "安全生产培训将于一月开班，请各部门在十二月底前组织报名。"
                                 "培训共两天，内容包括消防演练、用电安全与应急处置，结业考试合格后计入学分。")},
      {dir + "/news2.html", Page("新版学习平台上线",
                                 "新版学习平台已经上线：课程打开更快，视频可以下载离线观看，"
                                 "考试和调研的入口放到了首页。使用中遇到问题，请在问答里留言。"
                                 "</p><p>先试试课件<a href=\"rvq://gotocourseware?id=dw-2\">第二讲 沟通的三个要点</a>。")},
      {dir + "/news3.html", Page("优秀学员名单公布",
                                 "本季度共有十二位同事获得优秀学员称号，他们平均完成了八门课程。"
                                 "名单已在公司公告栏公布，祝贺大家，也欢迎更多同事加入学习。")},
      // The companion application's install page: a phone would install it from here.
      {dir + "/jq_install.html", Page("学习工具安装",
                                      "学习工具是平台的伴侣应用，提供离线笔记和课程提醒。"
                                      "在手机上打开本页即可安装；演示环境中没有可安装的应用。")},
  };
  for (const auto& [path, bytes] : files) {
    if (!qx::WriteFileAtomically(path, bytes, 0644)) {
      std::fprintf(stderr, "demo_files: cannot write %s\n", path.c_str());
      return false;
    }
    std::printf("%s\n", path.c_str());
  }
  return true;
}

// The library's books as its demo lists name them: book<i>.<kind> and cover<i>.png, one of
// each kind the reader opens, long enough to page through.
bool LibraryBooks(const std::string& dir) {
  using qx::demo::Book;
  using qx::demo::Write;
  const Book books[] = {
      {"D0001", "高效能团队", "李明", Color::rgb255(41, 98, 160), "zh", Write(qx::demo::TeamTopic(), 24, 1)},
      {"D0002", "沟通的艺术", "王芳", Color::rgb255(200, 20, 46), "zh", Write(qx::demo::CommunicationTopic(), 28, 2)},
      {"D0003", "项目管理实务", "陈刚", Color::rgb255(46, 140, 84), "zh", Write(qx::demo::ProjectTopic(), 20, 3)},
      {"D0004", "春の海", "山田花子", Color::rgb255(142, 68, 173), "ja", Write(qx::demo::JapaneseTopic(), 14, 4)},
      {"D0005", "学习型组织", "赵敏", Color::rgb255(211, 84, 0), "zh", Write(qx::demo::LearningTopic(), 32, 5)},
  };
  const char* const kKinds[] = {"epub", "txt", "pdf", "epub", "ktvf"};
  int n = 0;
  for (const Book& b : books) {
    const std::string stem = dir + "/", kind = kKinds[n], i = std::to_string(++n);
    const std::string path = stem + "book" + i + "." + kind;
    std::string error;
    bool written = qx::demo::WriteCover(b, stem + "cover" + i + ".png", &error);
    if (written && kind == "epub") written = qx::WriteFileAtomically(path, qx::demo::Epub(b), 0644);
    if (written && kind == "txt") written = qx::WriteFileAtomically(path, qx::demo::PlainText(b), 0644);
    if (written && kind == "pdf") written = qx::demo::WritePdf(b, path, &error);
    if (written && kind == "ktvf") written = qx::demo::WriteKtvf(b, path, &error);
    if (!written) {
      std::fprintf(stderr, "demo_files: cannot write %s %s\n", path.c_str(), error.c_str());
      return false;
    }
    std::printf("%s\n", path.c_str());
  }
  return true;
}

bool Render(View& view, const std::string& path) {
  std::string error;
  if (!RenderViewToPng(view, path, 2, &error)) {
    std::fprintf(stderr, "demo_files: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

// A picture of a news item, course or class: its colour with two lighter discs. The screens
// lay the title over or beside it, so the picture carries none.
bool Picture(const std::string& path, double w, double h, const Color& colour) {
  auto pic = View::make<View>(Rect(0, 0, w, h));
  pic->setBackgroundColor(colour);
  pic->setClipsToBounds(true);
  const double big = h * 1.1, small = h * 0.6;
  auto disc = View::make<View>(Rect(w * 0.62, -h * 0.35, big, big));
  disc->setBackgroundColor(Color::rgba(1, 1, 1, 0.14));
  disc->setCornerRadius(big / 2);
  pic->addSubview(disc);
  auto second = View::make<View>(Rect(w * 0.08, h * 0.55, small, small));
  second->setBackgroundColor(Color::rgba(1, 1, 1, 0.1));
  second->setCornerRadius(small / 2);
  pic->addSubview(second);
  return Render(*pic, path);
}

// What the learning side's lists name: news1-3.png, course1-9.png, train1-5.png, avatar1.png,
// and the mark of the courses on management, mark7.png, under whose picture the card writes
// the mark's first character.
bool LearningPictures(const std::string& dir) {
  const Color kColours[] = {Color::rgb255(41, 98, 160), Color::rgb255(200, 20, 46),
                            Color::rgb255(46, 140, 84),  Color::rgb255(142, 68, 173),
                            Color::rgb255(211, 84, 0),   Color::rgb255(22, 160, 133),
                            Color::rgb255(52, 73, 94)};
  for (int i = 0; i < 3; ++i)
    if (!Picture(dir + "/news" + std::to_string(i + 1) + ".png", 320, 128, kColours[i]))
      return false;
  for (int i = 0; i < 9; ++i)
    if (!Picture(dir + "/course" + std::to_string(i + 1) + ".png", 148, 84, kColours[(i + 2) % 7]))
      return false;
  for (int i = 0; i < 5; ++i)
    if (!Picture(dir + "/train" + std::to_string(i + 1) + ".png", 148, 84, kColours[(i + 4) % 7]))
      return false;
  auto mark = View::make<View>(Rect(0, 0, 29, 29));
  mark->setBackgroundColor(Color::rgb255(200, 20, 46));
  mark->setCornerRadius(14.5);
  if (!Render(*mark, dir + "/mark7.png")) return false;
  // A colleague's photo: a round face in the demo user's colour with the family name.
  auto photo = View::make<View>(Rect(0, 0, 105, 105));
  photo->setBackgroundColor(Color::rgb255(41, 98, 160));
  auto name = View::make<Label>(Rect(0, 0, 105, 105));
  name->setText("演");
  name->setFont(Font::boldSystemFont(48));
  name->setTextColor(Color::whiteColor());
  name->setTextAlignment(TextAlignment::Center);
  photo->addSubview(name);
  return Render(*photo, dir + "/avatar1.png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_files DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!qx::MakeDirs(dir)) {
    std::fprintf(stderr, "demo_files: cannot make %s\n", dir.c_str());
    return 1;
  }
  auto advert = View::make<View>(Rect(0, 0, 320, 568));
  advert->setBackgroundColor(Color::rgb255(200, 20, 46));
  auto band = View::make<View>(Rect(0, 180, 320, 200));
  band->setBackgroundColor(Color::rgba(1, 1, 1, 0.15));
  advert->addSubview(band);
  auto title = View::make<Label>(Rect(0, 220, 320, 50));
  title->setText("演示企业大学");
  title->setFont(Font::boldSystemFont(32));
  title->setTextColor(Color::whiteColor());
  title->setTextAlignment(TextAlignment::Center);
  advert->addSubview(title);
  auto slogan = View::make<Label>(Rect(0, 290, 320, 30));
  slogan->setText("学习让工作更好");
  slogan->setFont(Font::systemFont(15));
  slogan->setTextColor(Color::whiteColor());
  slogan->setTextAlignment(TextAlignment::Center);
  advert->addSubview(slogan);
  std::string error;
  std::string path = dir + "/advert1.png";
  if (!RenderViewToPng(*advert, path, 2, &error)) {
    std::fprintf(stderr, "demo_files: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return Coursewares(dir) && LibraryBooks(dir) && LearningPictures(dir) ? 0 : 1;
}
