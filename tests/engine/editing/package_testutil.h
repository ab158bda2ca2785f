// What the editor tests of document information, container files and extension parts share:
// a started engine with the editors registered, a private copy of a fixture package opened
// on its first document, whole entries of its package, and an XML writer's output.
#pragma once
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace edit_test {

class PackageTest : public ktvf_test::PackageCopy {
 protected:
  void SetUp() override {
    XEKAddStartHook(XPLEditingStartHook());
    ktvf_test::PackageCopy::SetUp();
  }
  CXPLParserContext* Context() const { return doc_->GetParserContext(); }
  /// The whole decoded entry of a container, or "<none>".
  static std::string Entry(IEosContainer* container, const CUnicodeString& location) {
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
  std::string Entry(const CUnicodeString& location) const {
    return Entry(Context()->DestContainer(), location);
  }
  /// Stores bytes at a location of the open package (not committed).
  void Put(const CUnicodeString& location, const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ASSERT_EQ(0, Context()->ReplaceFile(location, data, static_cast<long long>(bytes.size()),
                                        DK_DECORATION_ZLIB));
  }

  /// A new empty package in the working folder, as a save as writes into.
  std::unique_ptr<IEosContainer> NewPackage(const std::string& name) {
    const std::wstring temp = ktvf_test::W(work_.path());
    const std::wstring schema = ktvf_test::W(res_.path() + "/");
    EOS_CONTAINER_PARAM p;
    p.tempFolder = temp.c_str();
    p.schemaFolder = schema.c_str();
    IEosContainer* made = nullptr;
    EXPECT_EQ(0, IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, made));
    std::unique_ptr<IEosContainer> package(made);
    if (package) {
      EXPECT_EQ(0, package->Create(ktvf_test::W(work_ / name).c_str(), 16, 0x102, 4, 0));
    }
    return package;
  }
};

/// Everything written to a memory stream, as text.
inline std::string StreamText(CEosDynamicMemoryStream* stream) {
  std::string out;
  stream->Open(DK_OPENMODE_READ);
  out.resize(static_cast<size_t>(stream->GetLength()));
  long long got = 0;
  if (!out.empty())
    stream->GetData(reinterpret_cast<unsigned char*>(&out[0]), static_cast<long long>(out.size()),
                    got);
  stream->Close();
  return out;
}

/// What fill writes inside an element named root, without declaration or byte-order mark.
inline std::string Written(const wchar_t* root, const std::function<long(IEosXMLSAXWriter*)>& fill,
                           long* rc) {
  auto* stream = new CEosDynamicMemoryStream();
  {
    std::unique_ptr<IEosXMLSAXWriter> writer(
        IEosXMLSAXWriter::CreateXMLSAXWriter(stream, CUnicodeString(L"/__main.xml")));
    XMLSAXDocumentParam param;
    param.noBOM = 1;
    param.noDeclaration = 1;
    writer->WriteStartDocument(&param);
    writer->WriteStartElement(root);
    *rc = fill(writer.get());
    writer->WriteEndElement(root);
    writer->WriteEndDocument();
  }
  std::string out = StreamText(stream);
  stream->Destroy();
  return out;
}

}  // namespace edit_test
