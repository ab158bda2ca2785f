// demo_files: draws the demo enterprise's pictures (the advert) and makes the demo course's
// coursewares (a 3mv video, a web page and its package) into a folder, so the demo data set
// carries no binary files. Usage: demo_files DIR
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
  return Coursewares(dir) ? 0 : 1;
}
