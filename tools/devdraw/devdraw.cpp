// devdraw SCRIPT OUT.png: plays a script of output-device calls (DevDrawScript.h), with the
// unit-drawing commands of DevDrawUnits.h, and writes the page as a PNG. Exit 0, 1 for a
// script that cannot be played (reason on stderr, no PNG written), 2 for bad arguments, 3
// when a file cannot be read or written.
#include "tools/devdraw/DevDrawScript.h"
#include "tools/devdraw/DevDrawUnits.h"

#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr std::streamsize kMaxScriptBytes = 1 << 20;

bool WritePng(const devdraw::Picture& pic, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pic.pixels.data())),
      CAIRO_FORMAT_ARGB32, pic.width, pic.height, 4 * pic.width);
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: devdraw SCRIPT OUT.png\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "devdraw: cannot read %s\n", argv[1]);
    return 3;
  }
  std::string script;
  script.resize(kMaxScriptBytes + 1);
  in.read(&script[0], kMaxScriptBytes + 1);
  script.resize(static_cast<size_t>(in.gcount()));
  if (static_cast<std::streamsize>(script.size()) > kMaxScriptBytes) {
    std::fprintf(stderr, "devdraw: %s is larger than 1 MiB\n", argv[1]);
    return 1;
  }
  devdraw::Picture pic;
  std::string error;
  devdraw::Limits limits;
  limits.allowFiles = true;
  devdraw::UnitCommands units;
  limits.extra = &units;
  if (!devdraw::Play(script, pic, error, limits)) {
    std::fprintf(stderr, "devdraw: %s\n", error.c_str());
    return 1;
  }
  if (!WritePng(pic, argv[2])) {
    std::fprintf(stderr, "devdraw: cannot write %s\n", argv[2]);
    return 3;
  }
  return 0;
}
