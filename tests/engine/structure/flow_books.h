// The flowing books of tests/engine/model/ktvf_fixtures.py (--flow), written once per test
// binary, what each should give, and an engine started with the structure layer.
#pragma once
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace flow_test {

constexpr unsigned kBigBook = 10000;  // paragraphs of flow.ktvf

inline const std::string& Books() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    int rc = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                      "/tests/engine/model/ktvf_fixtures.py " + made->path() +
                                      " --flow " + std::to_string(kBigBook),
                                  &out);
    EXPECT_EQ(0, rc) << out;
    return made;
  }();
  return dir->path();
}

/// The book's expected paragraph count (from NAME.json beside it).
inline unsigned ExpectedParagraphs(const std::string& name) {
  std::ifstream in(Books() + "/" + name + ".json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  const size_t at = json.find("\"paragraphs\": ");
  return at == std::string::npos ? 0u : static_cast<unsigned>(std::stoul(json.substr(at + 14)));
}

/// An engine with the structure layer, and one open document of a flowing book.
class FlowBook : public ::testing::Test {
 protected:
  void SetUp() override {
    XEKAddStartHook(XPLStructureStartHook());
    ASSERT_EQ(0, XEK_Initialize(ktvf_test::W(res_.path()).c_str(),
                                ktvf_test::W(work_.path()).c_str()));
  }
  void TearDown() override {
    Close();
    while (XEKStartCount() > 0) XEK_Destroy();
  }
  CXPLDocument* Open(const std::string& name) {
    Close();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(Books() + "/" + name).c_str(), 0)) << name;
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    return static_cast<CXPLDocument*>(doc);
  }
  /// Closes the file with its documents (and their structure roots).
  void Close() {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
  }
  static CXPLStructureRoot* Root(IXEKStructureDoc* doc) {
    return static_cast<CXPLStructureRoot*>(doc);
  }
  static CXPLStructureParser* Parser(CXPLStructureRoot* root) {
    return dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource());
  }

  qx::test::TempDir res_;
  qx::test::TempDir work_;
  CXPLKTVFFile* file_ = nullptr;
};

}  // namespace flow_test
