// The SXC layer wired into the parser context as the engine's start-up does it: parts of a
// package stored as SXC, the schema embedded on save, then read by a fresh context, the
// first part through the package's schema and the next through the key the context keeps.
#include "engine/storage/CEosZPRContainer.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/sxc/CEosSXCStream.h"
#include "engine/xml/sxc/CSXCSAXReader.h"
#include "sxc_corpus.h"
#include "sxc_testutil.h"

#include <gtest/gtest.h>

using namespace sxctest;

namespace {

class Texts : public CEosXMLSAXContentHandler {
 public:
  long StartElement(const wchar_t*) override { ++elements; return 0; }
  long TextNode(__DK_VARIANT v) override {
    if (v.type == __DK_VARIANT::TEXT) text += v.pText;  // X and Y arrive as doubles
    return 0;
  }
  long elements = 0;
  std::wstring text;
};

const XPLSXCReaderMakers kMakers = {&SXCNewReaderFromChecksum, &SXCNewReaderFromSchemaStream,
                                    &SXCNewReaderFromSchemaPath, &SXCReaderChecksum};

}  // namespace

TEST(SXCReaderMakers, PackagePartsThroughTheParserContext) {
  SXCRegisterStreamMaker();
  CXPLParserContext::SetSXCReaderMakers(&kMakers);
  qx::test::TempDir dir;
  std::string folder = dir / "schema/Resource/BinarySchema";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "' '" + dir.path() + "/tmp'").c_str()), 0);
  qx::test::WriteFile(folder + "/KTVF_Full_v1.2.bsg", SchemaBytes());
  std::wstring temp = W(dir / "tmp"), schema = W(dir / "schema/"), file = W(dir / "doc.ktvf");
  auto open = [&]() {
    EOS_CONTAINER_PARAM p;
    p.tempFolder = temp.c_str();
    p.schemaFolder = schema.c_str();
    p.defaultEntryCompress = 3;
    IEosContainer* out = nullptr;
    EXPECT_EQ(IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, out), 0);
    return std::unique_ptr<IEosContainer>(out);
  };
  const std::string one = "<Doc ID=\"1\"><Para>first</Para></Doc>";
  const std::string two = "<Doc ID=\"2\"><Para>second</Para><Box ID=\"3\"><X>1</X><Y>2</Y></Box></Doc>";
  {
    std::unique_ptr<IEosContainer> c = open();
    ASSERT_EQ(c->Create(file.c_str(), 16, 0x0102, 4, 0), 0);
    __DKDECORATIONINFO steps[2];
    steps[0].code = DK_DECORATION_SXC;
    steps[1].code = DK_DECORATION_END;
    ASSERT_EQ(c->InsertFile(L"/one.xml", reinterpret_cast<const unsigned char*>(one.data()),
                            static_cast<long long>(one.size()), steps, 2, false), 0);
    ASSERT_EQ(c->InsertFile(L"/two.xml", reinterpret_cast<const unsigned char*>(two.data()),
                            static_cast<long long>(two.size()), steps, 2, false), 0);
    ASSERT_EQ(c->Save(false, false), 0);
  }
  {
    std::unique_ptr<IEosContainer> c = open();
    ASSERT_EQ(c->Load(file.c_str(), true), 0);
    CXPLParserContext context(L"/res");
    context.SetSourceContainer(c.get());
    struct Case { const wchar_t* part; long elements; const wchar_t* text; };
    const Case kCases[] = {{L"/one.xml", 2, L"first"}, {L"/two.xml", 5, L"second"}};
    for (const Case& k : kCases) {
      Texts texts;
      ASSERT_EQ(context.ParseXMLFile(k.part, &texts, nullptr), 0);
      EXPECT_EQ(texts.elements, k.elements);
      EXPECT_EQ(texts.text, k.text);
    }
    // The key kept is the package schema's own, not its MD5.
    ASSERT_NE(context.SchemaChecksum(), nullptr);
    std::string bsg = SchemaBytes();
    EXPECT_NE(std::memcmp(context.SchemaChecksum(), bsg.data() + 22, 16), 0);
  }
  CXPLParserContext::SetSXCReaderMakers(nullptr);
  IEosStream::RegisterSXCStreamMaker(nullptr);
}
