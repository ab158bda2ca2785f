// demo_files: draws the demo enterprise's pictures (the advert) into a folder, so the demo
// data set carries no binary files. Usage: demo_files DIR
#include <cstdio>
#include <string>

#include "platform/foundation/dataroot.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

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
  return 0;
}
