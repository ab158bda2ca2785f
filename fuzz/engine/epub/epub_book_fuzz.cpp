// An EPUB book of outside bytes, opened as the reader opens one: the bytes are the file handed to
// EPK_CreateFile; when the book opens, the first page of its first chapter is built into the
// in-memory document and drawn on a small bitmap. Whatever the bytes: a failed open reports its
// code in the status too and leaves no chapters, an open book has chapters, a fetched page draws
// or fails cleanly, and after EPK_DeleteFile nothing the book extracted remains in the kit's
// working folder.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EPKEntry.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr double kPageMm[2] = {60, 80};
constexpr int kDpi = 48;

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

bool FolderEmpty(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return true;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(d);
  return empty;
}

const std::string& KitWork() {
  static const std::string work = qx::fuzz::TempDir() + "/kit";
  return work;
}

bool Start() {
  EPKAddEngineStartHooks();
  static const std::wstring res = W(qx::fuzz::TempDir() + "/res");
  static const std::wstring work = W(qx::fuzz::TempDir() + "/engine");
  mkdir((qx::fuzz::TempDir() + "/engine").c_str(), 0700);
  if (XEK_Initialize(res.c_str(), work.c_str()) != 0) return false;
  XEK_RegisterFontFaceName(L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
  return EPK_Initialize(res.c_str(), W(KitWork()).c_str()) == 0;
}

void DrawLastPage(CEPKBook& book) {
  auto* doc = dynamic_cast<CXPLDocument*>(book.GetDoc());
  if (!doc) __builtin_trap();  // an open book has its document
  const int width = static_cast<int>(kPageMm[0] * kDpi / 25.4);
  const int height = static_cast<int>(kPageMm[1] * kDpi / 25.4);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xffffffffu);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.format = DK_BITMAP_ALPHA;
  bitmap.rowBytes = width * 4;
  bitmap.resolution = kDpi;
  bitmap.pixels = pixels.data();
  __DK_RENDERINFO info;
  info.pageNum = static_cast<int32_t>(doc->GetPageCount());
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  info.deviceTarget = &bitmap;
  info.renderBox = __DK_BOX{0, 0, book.MMToKTVFUnit(kPageMm[0]), book.MMToKTVFUnit(kPageMm[1])};
  info.zoomX = info.zoomY = 1;
  doc->RenderPage(&info, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) __builtin_trap();
  const std::string path = qx::fuzz::WriteTemp("book.epub", data, size);
  IEPKBook* made = EPK_CreateFile(W(path).c_str());
  if (!made) __builtin_trap();  // the kit is started
  auto* book = static_cast<CEPKBook*>(made);
  __EKLAYOUTPARAM param;
  param.portraitBox = __DK_BOX{0, 0, kPageMm[0], kPageMm[1]};
  param.portraitMargin.top = param.portraitMargin.left = 3;
  if (book->SetDefaultLayoutParam(&param) != 0) __builtin_trap();
  long status = -1;
  const long rc = book->Open(&status);
  if (status != rc) __builtin_trap();
  if (rc != 0) {
    if (book->GetChapterCount() != 0 || book->GetChapter(1) || book->GetBookInfo())
      __builtin_trap();
  } else {
    if (book->GetChapterCount() < 1 || !book->GetChapter(1)) __builtin_trap();
    __DKFILEINFO* cover = nullptr;
    long coverPage = 0;
    if (book->GetCover(cover, coverPage) != 0) __builtin_trap();
    if (cover && cover->length < 0) __builtin_trap();
    book->ReleaseCoverFileInfo(cover);
    CEPKChapter* chapter = book->GetChapter(1);
    __EKPARSELAYOUTRESULT result;
    CXPLObject* page = chapter->GetPage(1, &result);
    if (page) {
      DrawLastPage(*book);
      chapter->AutoReleasePage(page);
    }
  }
  EPK_DeleteFile(made);
  // Extracted pictures and fonts go with their book.
  if (!FolderEmpty(KitWork())) __builtin_trap();
  qx::fuzz::Remove(path);
  return 0;
}
