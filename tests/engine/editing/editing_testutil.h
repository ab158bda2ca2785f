// What the file, document and save tests share: a started engine whose resource folder holds
// the part schema (the binary XML parts are written against it), and the independent
// checker's view of a package file.
#pragma once
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "tests/engine/editing/package_testutil.h"

#include <cstdlib>
#include <string>

namespace edit_test {

inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  int rc = qx::test::RunCommand(command + " 2>&1", &out);
  if (status) *status = rc;
  return out;
}

inline std::string Binary() {
  const char* bin = std::getenv("QX_BINARY_DIR");
  return bin ? bin : "";
}

inline std::string PkgCheck(const std::string& args, int* status = nullptr) {
  return Shell("python3 -B " + qx::test::SourceDir() + "/tools/pkgcheck/pkgcheck.py " + args, status);
}

/// Part at location of a package file, binary XML expanded to text through the sxc tool.
inline std::string PartText(const std::string& package, const std::string& location,
                            const std::string& work) {
  const std::string raw = work + "/part.bin", text = work + "/part.xml";
  const std::string cat = "python3 -B " + qx::test::SourceDir() + "/tools/pkgcheck/pkgcheck.py cat ";
  int rc = 0;
  Shell(cat + "'" + package + "' '" + location + "' > '" + raw + "'", &rc);
  if (rc == 0) return qx::test::ReadFile(raw);
  // The checker leaves binary XML coded: the sxc tool expands it.
  Shell(cat + "--raw '" + package + "' '" + location + "' > '" + raw + "'", &rc);
  if (rc != 0) return "<no part>";
  Shell(Binary() + "/tools/sxc/sxc expand " + Binary() + "/ktvf-resources/Schema.bsg '" + raw +
            "' '" + text + "'",
        &rc);
  return rc == 0 ? qx::test::ReadFile(text) : "<not binary XML>";
}

/// A started engine with the editors and the schema in its resource folder.
class EditingTest : public PackageTest {
 protected:
  void SetUp() override {
    const std::string folder = res_ / "Resource/BinarySchema";
    const std::string schema = Binary() + "/ktvf-resources/Schema.bsg";
    Shell("mkdir -p '" + folder + "'");
    for (const char* name : {"KTVF_Full_v1.0.bsg", "KTVF_Full_v1.1.bsg", "KTVF_Full_v1.2.bsg"})
      Shell("cp '" + schema + "' '" + folder + "/" + name + "'");
    PackageTest::SetUp();
  }
  void TearDown() override {
    made_.reset();
    PackageTest::TearDown();
  }
  /// Removes the engine's schema files: a package must then carry its own.
  void DropEngineSchema() { Shell("rm -rf '" + (res_ / "Resource") + "'"); }

  static CXPLKTVFFileEditor* FileEditor(CXPLKTVFFile* file) {
    return dynamic_cast<CXPLKTVFFileEditor*>(file->GetEditorObj());
  }
  static CXPLDocumentEditor* DocEditor(CXPLDocument* doc) {
    return dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  }
  /// A new file object without a package (destroyed at the end of the test).
  CXPLKTVFFile* NewFile() {
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    made_.reset(static_cast<CXPLKTVFFile*>(file));
    return made_.get();
  }

  struct FileDeleter {
    void operator()(CXPLKTVFFile* f) const { XEK_DestroyKTVFFile(f); }
  };
  std::unique_ptr<CXPLKTVFFile, FileDeleter> made_;
};

}  // namespace edit_test
