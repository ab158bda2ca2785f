// What the flow structure editor tests share: the generated flowing books opened with the
// structure layer and the editors started (a private copy when the test saves), the editors
// of a structure and the paragraph numbering as names.
#pragma once
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLStoryEditors.h"
#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "tests/engine/editing/package_testutil.h"
#include "tests/engine/structure/flow_books.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace flow_edit_test {

inline std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

// The editors of flow objects, through their interfaces.
inline CXPLStructureRootEditor* Editor(CXPLStructureRoot* root) {
  return dynamic_cast<CXPLStructureRootEditor*>(root->GetEditorObj());
}
inline CXPLStoryEditor* Editor(IXEKStory* story) {
  return dynamic_cast<CXPLStoryEditor*>(
      static_cast<IXEKStoryEditor*>(story->QueryInterface(XEK_IID_IXEKStoryEditor)));
}
inline CXPLSectionEditor* Editor(IXEKSection* section) {
  return dynamic_cast<CXPLSectionEditor*>(
      static_cast<IXEKSectionEditor*>(section->QueryInterface(XEK_IID_IXEKSectionEditor)));
}
inline CXPLParagraphEditor* Editor(IXEKParagraph* paragraph) {
  return dynamic_cast<CXPLParagraphEditor*>(
      static_cast<IXEKParagraphEditor*>(paragraph->QueryInterface(XEK_IID_IXEKParagraphEditor)));
}


class FlowEditing : public flow_test::FlowBook {
 protected:
  void SetUp() override {
    // Parts are written as binary XML against the schema in the resource folder.
    const char* bin = std::getenv("QX_BINARY_DIR");
    const std::string folder = res_ / "Resource/BinarySchema";
    qx::test::RunCommand("mkdir -p '" + folder + "'", nullptr);
    for (const char* name : {"KTVF_Full_v1.1.bsg", "KTVF_Full_v1.2.bsg"})
      qx::test::RunCommand(std::string("cp '") + (bin ? bin : "") +
                               "/ktvf-resources/Schema.bsg' '" + folder + "/" + name + "'",
                           nullptr);
    XEKAddStartHook(XPLEditingStartHook());
    flow_test::FlowBook::SetUp();
  }

  /// Opens a copy of a book that the test may save.
  CXPLDocument* OpenCopy(const std::string& name) {
    copy_ = work_ / ("copy-" + name);
    qx::test::RunCommand("cp '" + flow_test::Books() + "/" + name + "' '" + copy_ + "'", nullptr);
    return OpenPath(copy_);
  }
  CXPLDocument* OpenPath(const std::string& path) {
    Close();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(path).c_str(), 0)) << path;
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    return static_cast<CXPLDocument*>(doc);
  }

  static CXPLStructureRoot* Stored(CXPLDocument* doc) {
    IXEKStructureDoc* structure = doc->GetStructureDoc();
    return structure ? Root(structure) : nullptr;
  }
  /// The paragraph numbering, by paragraph names, after reading to the end.
  static std::vector<std::string> Numbering(CXPLStructureRoot* root) {
    std::vector<std::string> names;
    CXPLStructureParser* parser = Parser(root);
    if (!parser || parser->ParseToEnd(nullptr) != 0) return names;
    for (unsigned i = 0; i < parser->GetParaCount(); ++i)
      names.push_back(Narrow(parser->GetRegistered(i)->GetName()));
    return names;
  }

  /// What a SaveToXML-style writer puts into a memory stream, as text; rc its answer.
  template <typename F>
  static std::string Produced(F&& write, long* rc) {
    auto* stream = new CEosDynamicMemoryStream();
    *rc = write(static_cast<IEosStream*>(stream));
    std::string out = edit_test::StreamText(stream);
    stream->Destroy();
    return out;
  }

  /// The whole decoded entry at location of the document's package, or "<none>".
  static std::string Entry(CXPLDocument* doc, const CUnicodeString& location) {
    IEosContainer* container = doc->GetParserContext()->DestContainer();
    long long size = 0;
    if (!container || container->ExtractFile(location.GetBuffer(), nullptr, size, 0, nullptr) != 0)
      return "<none>";
    std::string out(static_cast<size_t>(size), '\0');
    if (size > 0 &&
        container->ExtractFile(location.GetBuffer(), reinterpret_cast<unsigned char*>(&out[0]),
                               size, 0, nullptr) != 0)
      return "<none>";
    return out;
  }

  std::string copy_;
};

}  // namespace flow_edit_test
