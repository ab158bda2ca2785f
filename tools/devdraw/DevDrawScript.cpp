// Script player: each line is split into words, checked (count, numbers finite and in range,
// sizes under the caps) and then turned into device calls.
#include "tools/devdraw/DevDrawScript.h"

#include "engine/page/device/ICPKOutputSystem.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace devdraw {
namespace {

// Plays a drawing script onto a bitmap device whose pixels are the caller's Picture. Play cuts the
// text into words and gives one line at a time to Line, which runs the page, pen, path, clip and
// image commands and hands other words to Fill, which in turn falls back on the extra commands.
// The checking helpers report through Fail, and the first false ends the script. The page command
// has to come first, because it creates the device the others draw with. The image ended or loaded
// last is shared state: image, mask and pattern work on it.
struct Player {
  Picture& pic;
  std::string& error;
  const Limits& limits;
  int lineNo = 0;
  long long pixels = 0;  // page and images so far
  // Its address is given to the device, so it is a member declared before dev and outlives it.
  __DK_OUTPUTBITMAP target;
  // Null until page has created it. Members are destroyed in reverse order, so the path and images
  // declared below go before the device.
  std::unique_ptr<ICPKOutputSystem> dev;
  std::unique_ptr<IDKOutputPath> path;
  // Raw handles from GetCurrentClip, used as a stack; unique_ptr cannot free them because
  // DestroyClip needs the device.
  std::vector<void*> clips;
  std::vector<std::unique_ptr<IDKOutputImage>> open;  // being drawn on
  std::vector<std::unique_ptr<IDKOutputImage>> done;  // ended, newest last
  // Borrowed from done, which never shrinks while the script plays, so the pointer stays valid.
  // Null until the first endimage or load.
  IDKOutputImage* last = nullptr;

  Player(Picture& p, std::string& e, const Limits& l) : pic(p), error(e), limits(l) {}
  ~Player() {
    // The body runs before the members are destroyed, so dev is still alive here. A clip can only
    // be saved once a device exists, so the loop never meets a null dev.
    for (void* c : clips) dev->DestroyClip(c);
  }

  // Returns false so that a caller can report and leave in one statement.
  bool Fail(const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  }

  // The sum only grows; nothing is given back when an image ends. With the default limits a 4096 x
  // 4096 surface costs 16,777,216 of 67,108,864 pixels, so four fit and a fifth fails. The cast
  // makes the product 64-bit before it can overflow.
  bool Budget(int w, int h) {
    pixels += static_cast<long long>(w) * h;
    return pixels <= limits.maxPixels ? true : Fail("pixel budget used up");
  }
  bool Number(const std::string& w, double& out) {
    char* end = nullptr;
    out = std::strtod(w.c_str(), &end);
    // The empty test is needed because strtod leaves end on the terminator for an empty word too.
    // "12x" stops at the x, and "nan" or "1e999" fail the finite test. The limit itself is still
    // accepted.
    if (w.empty() || *end != '\0' || !std::isfinite(out) || std::fabs(out) > limits.maxCoordinate) {
      return Fail("bad number '" + w + "'");
    }
    return true;
  }
  // Parses as a double first, so "1e3" counts as 1000 while "2.5" is refused. The range is checked
  // before the cast, since converting a double that does not fit an int is undefined.
  bool Int(const std::string& w, int& out, int lo, int hi) {
    double d;
    if (!Number(w, d)) return false;
    if (d != std::floor(d) || d < lo || d > hi) return Fail("'" + w + "' is not a whole number from " +
                                                           std::to_string(lo) + " to " +
                                                           std::to_string(hi));
    out = static_cast<int>(d);
    return true;
  }
  bool Color(const std::string& w, __DK_RGBQUAD& out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(w.c_str(), &end, 16);
    if (w.size() != 8 || *end != '\0') return Fail("bad colour '" + w + "' (AARRGGBB)");
    // The lowest byte goes in first: "FF102030" becomes {0x30, 0x20, 0x10, 0xFF}, that is blue,
    // green, red, alpha.
    out = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           static_cast<uint8_t>(v >> 24)};
    return true;
  }
  // Wants exactly count numbers after the first from words, so extra words fail as well as missing
  // ones. The caller's array must hold count values.
  bool Numbers(const std::vector<std::string>& w, size_t from, size_t count, double* out) {
    if (w.size() != from + count) {
      return Fail("'" + w[0] + "' takes " + std::to_string(count) + " numbers");
    }
    for (size_t i = 0; i < count; ++i) {
      if (!Number(w[from + i], out[i])) return false;
    }
    return true;
  }

  // Sets up the picture, the device and a first path, in that order. Options are read before
  // anything is allocated, so a bad one leaves the picture empty.
  bool Page(const std::vector<std::string>& w) {
    if (dev) return Fail("one page per script");
    if (w.size() < 3) return Fail("page takes a width and a height");
    int width, height, ppi = 96;
    bool alpha = false;
    if (!Int(w[1], width, 1, limits.maxSide) || !Int(w[2], height, 1, limits.maxSide)) return false;
    for (size_t i = 3; i < w.size(); ++i) {
      if (w[i] == "alpha") {
        // A "ppi" with no word after it fails this chain's second test and is reported as an
        // unknown option.
        alpha = true;
      } else if (w[i] == "ppi" && i + 1 < w.size()) {
        // The increment steps over the value, so the loop does not read it as an option of its
        // own.
        if (!Int(w[++i], ppi, 1, 10000)) return false;
      } else {
        return Fail("unknown page option '" + w[i] + "'");
      }
    }
    // Charged before the pixel vector is sized, so a refused page allocates nothing.
    if (!Budget(width, height)) return false;
    pic.width = width;
    pic.height = height;
    // Words are premultiplied ARGB: 0 is fully transparent, 0xFFFFFFFF opaque white.
    pic.pixels.assign(static_cast<size_t>(width) * height, alpha ? 0u : 0xFFFFFFFFu);
    target.width = width;
    target.height = height;
    target.format = alpha ? DK_BITMAP_ALPHA : DK_BITMAP_OPAQUE;
    target.rowBytes = 4 * width;
    target.resolution = ppi;
    // The device draws straight into this vector, so it must not be resized or reassigned while
    // the device lives.
    target.pixels = pic.pixels.data();
    ICPKOutputSystem* d = nullptr;
    long rc = ICPKOutputSystem::CreateDefaultOutputSystem(DK_OUTPUTDEV_BITMAP, &target, d);
    if (rc != DKR_OK) return Fail("device refused the page: " + std::to_string(rc));
    dev.reset(d);
    if (dev->BeginPage(DK_OUTPUTDEV_BITMAP, &target, false, nullptr, nullptr) != 1) {
      return Fail("BeginPage failed");
    }
    // Gives path commands something to add to before the script's first "path".
    path.reset(dev->CreatePath(nullptr));
    return true;
  }

  bool Pen(const std::vector<std::string>& w) {
    if (w.size() < 2) return Fail("pen takes a setting");
    IDKOutputPen* pen = dev->GetCurPen();
    const std::string& what = w[1];
    double v[1];
    int n;
    if (what == "width") {
      if (!Numbers(w, 2, 1, v)) return false;
      pen->SetPenWidth(v[0]);
    } else if (what == "color") {
      __DK_RGBQUAD c;
      // When the word count is wrong, Color is not called and error is still empty, so the general
      // message is used. When Color fails it has already set error, and that message is kept. This
      // relies on Play clearing error at the start; the same pattern recurs below.
      if (w.size() != 3 || !Color(w[2], c)) return error.empty() ? Fail("pen color takes a colour") : false;
      pen->SetPenColor(c);
    } else if (what == "cap" || what == "join") {
      if (w.size() != 3 || !Int(w[2], n, 0, 255)) return error.empty() ? Fail("takes a number") : false;
      if (what == "cap") pen->SetLineCap(n);
      else pen->SetLineJoin(n);
    } else if (what == "miter") {
      if (!Numbers(w, 2, 1, v)) return false;
      pen->SetLineMiterLimit(v[0]);
    } else if (what == "solid") {
      pen->SetDashStyle(DK_DASHSTYLE_SOLID);
    } else if (what == "dash") {
      if (w.size() < 4 || w.size() > 3 + 32) return Fail("pen dash takes an offset and 1 to 32 lengths");
      // Holds the offset and then the lengths. "pen dash 0 4 2" has five words and gives {0, 4,
      // 2}: offset 0 and a pattern of two lengths starting at d[1].
      std::vector<double> d(w.size() - 2);
      for (size_t i = 0; i < d.size(); ++i) {
        if (!Number(w[2 + i], d[i])) return false;
        // Index 0 is the offset, which may be negative or small. With the default minimum of 0,
        // this test still refuses negative lengths.
        if (i > 0 && d[i] < limits.minDash) return Fail("dash lengths below the minimum");
      }
      pen->SetDashStyle(DK_DASHSTYLE_CUSTOM);
      pen->SetDashPatternAndOffset(d.data() + 1, static_cast<int>(d.size() - 1), d[0]);
    } else {
      return Fail("unknown pen setting '" + what + "'");
    }
    return true;
  }

  // Runs one line of at least one word; Play skips empty ones. Returns false once a message is in
  // error.
  bool Line(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    double v[8];
    if (c == "page") return Page(w);
    // Guards every branch below, and Pen, Fill and the extra commands too, which use the device
    // without testing it.
    if (!dev) return Fail("'" + c + "' before page");
    if (c == "smooth") {
      int f;
      if (w.size() != 2 || !Int(w[1], f, 0, 255)) return error.empty() ? Fail("smooth takes flags") : false;
      dev->SetSmoothFlag(static_cast<uint32_t>(f));
    } else if (c == "brush") {
      __DK_RGBQUAD col;
      if (w.size() != 2 || !Color(w[1], col)) return error.empty() ? Fail("brush takes a colour") : false;
      dev->GetCurBrush()->SetBrushColor(col);
    } else if (c == "pen") {
      return Pen(w);
    } else if (c == "path") {
      if (w.size() != 1) return Fail("path takes nothing");
      // Fill, stroke and clip leave the current path in place, so one shape can be filled and then
      // stroked. Only this command starts a new one.
      path.reset(dev->CreatePath(nullptr));
    } else if (c == "move" || c == "line") {
      if (!Numbers(w, 1, 2, v)) return false;
      if (c == "move") path->MoveTo(v[0], v[1]);
      else path->Line(v[0], v[1]);
    } else if (c == "quad") {
      if (!Numbers(w, 1, 4, v)) return false;
      path->QuadraticBezier({v[0], v[1]}, {v[2], v[3]});
    } else if (c == "cubic") {
      if (!Numbers(w, 1, 6, v)) return false;
      path->Bezier({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
    } else if (c == "close") {
      if (w.size() != 1) return Fail("close takes nothing");
      path->CloseSubPath();
    } else if (c == "addline") {
      if (!Numbers(w, 1, 4, v)) return false;
      path->AddLine(v[0], v[1], v[2], v[3]);
    } else if (c == "rect" || c == "ellipse") {
      if (!Numbers(w, 1, 4, v)) return false;
      if (c == "rect") path->AddRectangle(v[0], v[1], v[2], v[3]);
      else path->AddEllipse(v[0], v[1], v[2], v[3]);
    } else if (c == "arc") {
      if (!Numbers(w, 1, 6, v)) return false;
      path->Arch({v[0], v[1], v[2], v[3]}, v[4], v[5], nullptr);
    } else if (c == "fillmode") {
      if (w.size() != 2 || (w[1] != "evenodd" && w[1] != "winding")) {
        return Fail("fillmode takes evenodd or winding");
      }
      path->SetFillMode(w[1] == "evenodd" ? DK_FILLMODE_EVENODD : DK_FILLMODE_WINDING);
    } else if (c == "fill" || c == "stroke") {
      if (w.size() != 1) return Fail("'" + c + "' takes nothing");
      if (c == "fill") dev->FillPath(path.get());
      else dev->StrokePath(path.get());
    } else if (c == "clip") {
      int mode;
      if (w.size() != 2 || !Int(w[1], mode, 0, 5)) return error.empty() ? Fail("clip takes a mode") : false;
      dev->ClipPath(path.get(), mode);
    } else if (c == "cliprect") {
      int mode;
      if (w.size() != 6) return Fail("cliprect takes four numbers and a mode");
      for (int i = 0; i < 4; ++i) {
        if (!Number(w[1 + i], v[i])) return false;
      }
      if (!Int(w[5], mode, 0, 5)) return false;
      dev->ClipRect({v[0], v[1], v[2], v[3]}, mode);
    } else if (c == "pushclip") {
      if (clips.size() >= kMaxDepth) return Fail("too many saved clips");
      // The stack holds the handle until popclip restores it; handles still here at the end are
      // destroyed with the player.
      clips.push_back(dev->GetCurrentClip());
    } else if (c == "popclip") {
      if (clips.empty()) return Fail("popclip without pushclip");
      dev->RestoreClip(clips.back());
      clips.pop_back();
    } else if (c == "beginimage") {
      int iw, ih;
      if (w.size() != 3) return Fail("beginimage takes a width and a height");
      if (!Int(w[1], iw, 1, limits.maxSide) || !Int(w[2], ih, 1, limits.maxSide)) return false;
      // Checked before the device is asked for the image, so an oversized request never reaches
      // it.
      if (!Budget(iw, ih)) return false;
      if (open.size() >= kMaxDepth) return Fail("images nested too deep");
      // Ended images are kept until the script is over, so this caps all images a script makes or
      // loads, not just those in use.
      if (open.size() + done.size() >= kMaxImages) return Fail("too many images");
      IDKOutputImage* img = dev->BeginDrawOnImage(iw, ih);
      if (!img) return Fail("BeginDrawOnImage failed");
      open.emplace_back(img);
    } else if (c == "endimage") {
      if (open.empty()) return Fail("endimage without beginimage");
      dev->EndDrawOnImage();
      // Images nest, so the one ended is the innermost, at the back of open. Moving the unique_ptr
      // does not move the image, so the pointer taken from done stays good.
      done.push_back(std::move(open.back()));
      open.pop_back();
      last = done.back().get();
    } else if (c == "image") {
      if (!last) return Fail("image before any endimage");
      // The command word, four box numbers and an opacity make 6 words; the six matrix numbers
      // make 12.
      if (w.size() != 6 && w.size() != 12) return Fail("image takes a box, an opacity and an optional matrix");
      for (int i = 0; i < 5; ++i) {
        if (!Number(w[1 + i], v[i])) return false;
      }
      __DK_BOX box{v[0], v[1], v[2], v[3]};
      float opacity = static_cast<float>(v[4]);
      __DK_MATRIX m;
      if (w.size() == 12) {
        double mv[6];
        if (!Numbers(w, 6, 6, mv)) return false;
        m = {static_cast<float>(mv[0]), static_cast<float>(mv[1]), static_cast<float>(mv[2]),
             static_cast<float>(mv[3]), static_cast<float>(mv[4]), static_cast<float>(mv[5])};
      }
      // Without a matrix in the script, m is not used and the device gets null.
      dev->OutputImage(last, box, opacity, w.size() == 12 ? &m : nullptr);
    } else {
      return Fill(w);
    }
    return true;
  }

  // Checks the length before sizing out, so the buffer is never larger than half the word. "0aff"
  // with bytes 2 gives 0x0a, 0xff.
  bool Hex(const std::string& w, std::vector<uint8_t>& out, size_t bytes) {
    if (w.size() != 2 * bytes) return Fail("expected " + std::to_string(bytes) + " hex bytes");
    out.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) {
      char pair[3] = {w[2 * i], w[2 * i + 1], 0};
      char* end = nullptr;
      out[i] = static_cast<uint8_t>(std::strtoul(pair, &end, 16));
      // strtoul would accept a sign, as in "+5", so the first character is tested by itself. A bad
      // second character leaves end short of the terminator.
      if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) {
        return Fail("bad hex '" + w + "'");
      }
    }
    return true;
  }

  // Decoded images, masks, shadings, patterns and glyphs.
  bool Fill(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    double v[12];
    int n[4];
    __DK_RGBQUAD col[3];
    if (c == "load") {
      if (!limits.allowFiles) return Fail("load is not allowed here");
      if (w.size() != 2) return Fail("load takes a path");
      if (open.size() + done.size() >= kMaxImages) return Fail("too many images");
      std::wstring path(w[1].begin(), w[1].end());
      IDKOutputImage* img = dev->CreateImage(path.c_str());
      if (!img) return Fail("cannot decode '" + w[1] + "'");
      // The size is known only after decoding, so the budget is charged here. The image has no
      // owner yet, hence the delete when it is refused.
      if (!Budget(img->GetWidth(), img->GetHeight())) {
        delete img;
        return false;
      }
      done.emplace_back(img);
      last = img;
    } else if (c == "mask") {
      if (!last) return Fail("mask before any image");
      if (w.size() != 5) return Fail("mask takes a width, a height, bits and hex bytes");
      if (!Int(w[1], n[0], 0, 256) || !Int(w[2], n[1], 0, 256) || !Int(w[3], n[2], 0, 32)) {
        return false;
      }
      std::vector<uint8_t> bytes;
      // Halving rounds down, so an odd number of digits fails in Hex: 5 digits ask for 2 bytes,
      // and 4 is not 5.
      if (!Hex(w[4], bytes, w[4].size() / 2)) return false;
      __DK_ALPHAARRAY a;
      a.width = n[0];
      a.height = n[1];
      a.bitsPerSample = n[2];
      a.data = bytes.data();
      // Tells the mask how many bytes the script gave, separately from the width, height and bits.
      a.length = static_cast<int32_t>(bytes.size());
      __DKDRAWMSKPARAM p;
      p.kind = DK_MASK_BYALPHAARRAY;
      p.alphaArray = &a;
      last->AddMask(p);
    } else if (c == "axial") {
      if (w.size() != 8 && w.size() != 10) return Fail("axial takes 7 or 9 values");
      for (int i = 0; i < 4; ++i) {
        if (!Number(w[1 + i], v[i])) return false;
      }
      if (!Color(w[5], col[0]) || !Color(w[6], col[1]) || !Int(w[7], n[0], 0, 3)) return false;
      __DK_ARSHADINGPARAMBASE p;
      p.start = {v[0], v[1]};
      p.end = {v[2], v[3]};
      p.startColor = col[0];
      p.endColor = col[1];
      p.extend = n[0];
      // In the short form, mapType and mapUnit stay as p was created.
      if (w.size() == 10) {
        if (!Int(w[8], p.mapType, 0, 2) || !Number(w[9], p.mapUnit)) return false;
      }
      dev->OutputAxialShading(p);
    } else if (c == "radial") {
      if (w.size() != 10 && w.size() != 12 && w.size() != 14) {
        return Fail("radial takes 9, 11 or 13 values");
      }
      for (int i = 0; i < 6; ++i) {
        if (!Number(w[1 + i], v[i])) return false;
      }
      if (!Color(w[7], col[0]) || !Color(w[8], col[1]) || !Int(w[9], n[0], 0, 3)) return false;
      __DK_RADIALSHADINGPARAM p;
      p.start = {v[0], v[1]};
      p.startRadius = v[2];
      p.end = {v[3], v[4]};
      p.endRadius = v[5];
      p.startColor = col[0];
      p.endColor = col[1];
      p.extend = n[0];
      // The optional values come in pairs, so a map type and unit can only follow an eccentricity
      // and angle.
      if (w.size() >= 12 && (!Number(w[10], p.eccentricity) || !Number(w[11], p.angle))) {
        return false;
      }
      if (w.size() == 14 && (!Int(w[12], p.mapType, 0, 2) || !Number(w[13], p.mapUnit))) {
        return false;
      }
      dev->OutputRadialShading(p);
    } else if (c == "tri") {
      if (w.size() != 10) return Fail("tri takes three points with their colours");
      __DK_TRISHADINGPARAM p;
      for (int i = 0; i < 3; ++i) {
        // Each vertex takes three words: for i = 1 these are words 4, 5 and 6.
        if (!Number(w[1 + 3 * i], p.vertex[i].x) || !Number(w[2 + 3 * i], p.vertex[i].y) ||
            !Color(w[3 + 3 * i], p.vertex[i].color)) {
          return false;
        }
      }
      dev->OutputTriShading(p);
    } else if (c == "pattern") {
      if (!last) return Fail("pattern before any image");
      if (w.size() != 10) return Fail("pattern takes steps, an origin, an area and a wrap");
      for (int i = 0; i < 8; ++i) {
        if (!Number(w[1 + i], v[i])) return false;
      }
      if (!Int(w[9], n[0], 0, 3)) return false;
      // v holds the two steps, the origin, then the four area numbers, in script order.
      dev->OutputPattern(last, v[0], v[1], {v[2], v[3]}, {v[4], v[5], v[6], v[7]}, n[0],
                         __DK_MATRIX());
    } else if (c == "gamma") {
      if (!Numbers(w, 1, 1, v)) return false;
      dev->SetTextGamma(v[0]);
    } else if (c == "glyph") {
      if (w.size() != 7) return Fail("glyph takes a position, a mode, a size and hex bytes");
      if (!Number(w[1], v[0]) || !Number(w[2], v[1]) || !Int(w[3], n[0], 0, 2) ||
          !Int(w[4], n[1], 1, 256) || !Int(w[5], n[2], 1, 256)) {
        return false;
      }
      std::vector<uint8_t> bytes;
      // Exactly one byte per pixel is required, so the buffer always covers pitch times height: a
      // 4 x 2 glyph needs 8 bytes, or 16 hex digits.
      if (!Hex(w[6], bytes, static_cast<size_t>(n[1]) * n[2])) return false;
      __DK_BITMAPGRAY8 g;
      g.mode = n[0];
      g.width = n[1];
      g.height = n[2];
      g.pitch = n[1];
      g.buffer = bytes.data();
      dev->OutputTextImgData(g, v[0], v[1]);
    } else {
      std::string why;
      // With no extra commands the result is 1, so the word is reported as unknown.
      const int rc = limits.extra ? limits.extra->Run(w, dev.get(), why) : 1;
      if (rc == 2) return Fail(why);
      if (rc != 0) return Fail("unknown command '" + c + "'");
    }
    return true;
  }
};

}  // namespace

// On failure the picture keeps what was drawn before the bad line; the caller must go by the
// result.
bool Play(const std::string& script, Picture& out, std::string& error, const Limits& limits) {
  error.clear();
  out = Picture();
  Player p(out, error, limits);
  std::istringstream in(script);
  std::string text;
  bool ok = true;
  while (ok && std::getline(in, text)) {
    // Blank and comment lines count too, so messages match the line numbers of the script text.
    ++p.lineNo;
    // Cuts at the first "#" even inside a word, so a file path cannot contain one.
    if (size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::istringstream words(text);
    std::vector<std::string> w;
    // Splits on any whitespace, which also drops the carriage return of a CRLF line.
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    ok = p.Line(w);
  }
  if (ok && !p.dev) {
    p.lineNo = std::max(p.lineNo, 1);
    ok = p.Fail("no page");
  }
  if (p.dev) {
    // Runs after a failure too. Images left open are ended innermost first, each before its object
    // is deleted, and all before the page ends.
    while (!p.open.empty()) {
      p.dev->EndDrawOnImage();
      p.open.pop_back();
    }
    p.dev->EndPage();
  }
  return ok;
}

}  // namespace devdraw
