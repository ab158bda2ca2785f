// demo_files: draws the demo enterprise's pictures (the advert, the home banner's and the
// courses' pictures, the trainings' pictures, a colleague's photo) and makes the demo course's
// coursewares (a 3mv video, a web page and its package) and the library's books (covers and
// small EPUB files, Chinese and one Japanese with ruby) into a folder, so the demo data set carries no binary files.
// Usage: demo_files DIR
extern "C" {
#include <libavutil/log.h>
}
#include <zlib.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/ui/ui.h"
#include "tools/mk3mv/mk3mv.h"

using namespace qx::ui;

namespace {

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void Put32(std::string& out, unsigned long v) {
  Put16(out, v & 0xffff);
  Put16(out, (v >> 16) & 0xffff);
}

// A zip of stored entries with a fixed date: enough for a courseware package.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  const unsigned kTime = 0x2083, kDate = 0x5022;  // 2020-01-02 04:04:06
  std::string out, central;
  for (const auto& [name, data] : entries) {
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size());
    const unsigned long offset = out.size();
    Put32(out, 0x04034b50);
    Put16(out, 10); Put16(out, 0); Put16(out, 0); Put16(out, kTime); Put16(out, kDate);
    Put32(out, crc); Put32(out, data.size()); Put32(out, data.size());
    Put16(out, name.size()); Put16(out, 0);
    out += name;
    out += data;
    Put32(central, 0x02014b50);
    Put16(central, 20); Put16(central, 10); Put16(central, 0); Put16(central, 0);
    Put16(central, kTime); Put16(central, kDate);
    Put32(central, crc); Put32(central, data.size()); Put32(central, data.size());
    Put16(central, name.size()); Put16(central, 0); Put16(central, 0); Put16(central, 0);
    Put16(central, 0); Put32(central, 0100644UL << 16); Put32(central, offset);
    central += name;
  }
  const unsigned long at = out.size();
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0); Put16(out, 0); Put16(out, entries.size()); Put16(out, entries.size());
  Put32(out, central.size()); Put32(out, at); Put16(out, 0);
  return out;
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
      {dir + "/demo_web.zip", StoredZip({{"web/index.html", page}, {"scorm.xml", manifest}})},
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

struct DemoBook {
  const char* id;
  const char* title;
  const char* author;
  Color colour;
  const char* language = "zh";
  // The chapters' paragraphs (XHTML inside <p>); empty: a line naming the book.
  std::vector<std::string> first = {}, second = {};
};

// A two-chapter EPUB: the mimetype first and stored, as readers expect.
std::string Epub(const DemoBook& b) {
  const std::string t = b.title, a = b.author, lang = b.language;
  auto chapter = [&](int n, const std::vector<std::string>& paragraphs) {
    std::string body;
    for (const std::string& p : paragraphs) body += "<p>" + p + "</p>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\""
           " xml:lang=\"" + lang + "\"><head><title>第" + std::to_string(n) + "章</title></head><body><h1>第" +
           std::to_string(n) + "章</h1>" + body + "</body></html>";
  };
  const std::vector<std::string> first =
      b.first.empty() ? std::vector<std::string>{t + "的第一章：目标、计划与回顾。"} : b.first;
  const std::vector<std::string> second =
      b.second.empty() ? std::vector<std::string>{"每天进步一点点。"} : b.second;
  const std::string opf =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
      "version=\"2.0\" unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:title>" + t + "</dc:title><dc:creator>" + a + "</dc:creator><dc:language>" + lang + "</dc:language>"
      "<dc:identifier id=\"id\">" + b.id + "</dc:identifier></metadata><manifest>"
      "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
      "<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"c2\" href=\"c2.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
      "<spine toc=\"ncx\"><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine></package>";
  const std::string ncx =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
      "version=\"2005-1\"><head><meta name=\"dtb:uid\" content=\"" + std::string(b.id) +
      "\"/></head><docTitle><text>" + t + "</text></docTitle><navMap>"
      "<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>第1章</text></navLabel><content src=\"c1.xhtml\"/></navPoint>"
      "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>第2章</text></navLabel><content src=\"c2.xhtml\"/></navPoint>"
      "</navMap></ncx>";
  return StoredZip({
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
       "</rootfiles></container>"},
      {"OEBPS/content.opf", opf},
      {"OEBPS/toc.ncx", ncx},
      {"OEBPS/c1.xhtml", chapter(1, first)},
      {"OEBPS/c2.xhtml", chapter(2, second)},
  });
}

// Japanese set in horizontal lines, every kanji with its reading above it.
std::string Ruby(const std::vector<std::pair<const char*, const char*>>& pieces) {
  std::string out;
  for (const auto& [base, reading] : pieces)
    out += *reading ? std::string("<ruby>") + base + "<rt>" + reading + "</rt></ruby>" : base;
  return out;
}

// A cover: the book's colour, its title and author in white.
bool Cover(const DemoBook& b, const std::string& path) {
  auto cover = View::make<View>(Rect(0, 0, 60, 80));
  cover->setBackgroundColor(b.colour);
  auto title = View::make<Label>(Rect(4, 16, 52, 40));
  title->setText(b.title);
  title->setNumberOfLines(2);
  title->setFont(Font::boldSystemFont(11));
  title->setTextColor(Color::whiteColor());
  title->setTextAlignment(TextAlignment::Center);
  cover->addSubview(title);
  auto author = View::make<Label>(Rect(4, 60, 52, 14));
  author->setText(b.author);
  author->setFont(Font::systemFont(8));
  author->setTextColor(Color::whiteColor());
  author->setTextAlignment(TextAlignment::Center);
  cover->addSubview(author);
  std::string error;
  if (!RenderViewToPng(*cover, path, 2, &error)) {
    std::fprintf(stderr, "demo_files: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// The library's books as its demo lists name them: book<i>.epub and cover<i>.png.
bool LibraryBooks(const std::string& dir) {
  const DemoBook books[] = {
      {"D0001", "高效能团队", "李明", Color::rgb255(41, 98, 160)},
      {"D0002", "沟通的艺术", "王芳", Color::rgb255(200, 20, 46)},
      {"D0003", "项目管理实务", "陈刚", Color::rgb255(46, 140, 84)},
      {"D0004", "春の海", "山田花子", Color::rgb255(142, 68, 173), "ja",
       {Ruby({{"春", "はる"}, {"の", ""}, {"海", "うみ"}, {"は", ""}, {"静", "しず"}, {"かに", ""},
              {"光", "ひか"}, {"り、", ""}, {"小", "ちい"}, {"さな", ""}, {"舟", "ふね"}, {"が", ""},
              {"遠", "とお"}, {"くへ", ""}, {"進", "すす"}, {"む。", ""}}),
        Ruby({{"朝", "あさ"}, {"の", ""}, {"光", "ひかり"}, {"が", ""}, {"波", "なみ"}, {"を", ""},
              {"照", "て"}, {"らし、", ""}, {"人々", "ひとびと"}, {"は", ""}, {"港", "みなと"}, {"で", ""},
              {"仕事", "しごと"}, {"を", ""}, {"始", "はじ"}, {"める。", ""}})},
       {Ruby({{"夜", "よる"}, {"の", ""}, {"空", "そら"}, {"に", ""}, {"星", "ほし"}, {"が", ""},
              {"輝", "かがや"}, {"く。", ""}})}},
  };
  int n = 0;
  for (const DemoBook& b : books) {
    const std::string stem = dir + "/", i = std::to_string(++n);
    if (!Cover(b, stem + "cover" + i + ".png")) return false;
    const std::string path = stem + "book" + i + ".epub";
    if (!qx::WriteFileAtomically(path, Epub(b), 0644)) {
      std::fprintf(stderr, "demo_files: cannot write %s\n", path.c_str());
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

// What the learning side's lists name: news<i>.png, course<i>.png, train<i>.png, avatar1.png.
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
  for (int i = 0; i < 3; ++i)
    if (!Picture(dir + "/train" + std::to_string(i + 1) + ".png", 148, 84, kColours[(i + 4) % 7]))
      return false;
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
