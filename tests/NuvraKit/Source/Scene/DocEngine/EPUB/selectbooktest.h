// Shared by the EPUB selection and catalogue tests: the book select_catalog_books.py writes
// (once per process), the kit started over the build's resource bundle, and that book opened
// through the EPUB kit's entry points.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/epub/EPKEntry.h"
#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace epub_select_test {

inline std::string Book() {
  static qx::test::TempDir* dir = new qx::test::TempDir();
  static bool made = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                              "/tests/NuvraKit/Source/Scene/DocEngine/EPUB/"
                                              "select_catalog_books.py " +
                                              dir->path(),
                                          nullptr) == 0;
  (void)made;
  return dir->path() + "/select.epub";
}

/// Starts the kit (and with it the EPUB kit) once per process.
inline bool StartKit() {
  static bool started = [] {
    static qx::test::TempDir* root = new qx::test::TempDir();
    qx::SetDataRoot(root->path());
    const char* bin = std::getenv("QX_BINARY_DIR");
    std::string bundle = std::string(bin ? bin : ".") + "/NuvraKitResources.bundle";
    setenv("QX_KIT_RESOURCE_DIR", bundle.c_str(), 1);
    QXKSettingData::destroy();
    return NuvraKit::initialize();
  }();
  return started;
}

struct BookDeleter {
  void operator()(IEPKBook* book) const { EPK_DeleteFile(book); }
};
using BookPtr = std::unique_ptr<IEPKBook, BookDeleter>;

/// The test book, open; null (with a failure) when it does not open.
inline BookPtr OpenBook() {
  std::unique_ptr<wchar_t[]> path(dk::CharToWChar(Book().c_str(), 0));
  BookPtr book(EPK_CreateFile(path.get()));
  long status = -1;
  if (!book || book->Open(&status) != 0) {
    ADD_FAILURE() << "the test book does not open";
    return nullptr;
  }
  return book;
}

}  // namespace epub_select_test
