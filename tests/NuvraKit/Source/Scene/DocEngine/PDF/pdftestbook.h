// A started PDF engine and a temporary folder for the adapter's tests, with the books they use.
#pragma once
#include <gtest/gtest.h>

#include "platform/pdf/dpkdoc.h"
#include "platform/ui/screen.h"
#include "tests/platform/pdf/testpdf.h"
#include "tests/support/testenv.h"

class PDFBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, DPK_Initialize(L"/res/"));
    qx::ui::Screen::set({768, 1024}, 2);
  }
  void TearDown() override {
    qx::ui::Screen::reset();
    DPK_Destroy();
  }
  std::string Book(const std::string& name, const qx::testpdf::Doc& doc) {
    std::string path = dir_ / name;
    EXPECT_TRUE(qx::testpdf::Write(path, doc));
    return path;
  }

  qx::test::TempDir dir_;
};
