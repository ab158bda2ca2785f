// The forms part and form data on a copy of a fixture package: the document reads its Forms
// part through the registered seam; binding paths split at their first colon and find forms
// by exact name; values are read, set, given a new data part and saved; names that could
// name a part outside the document folder get no data location on either road (the forms
// object or the document toolkit); data declaring a DTD is refused.
#include "engine/interactive/CXPLForms.h"

#include "engine/interactive/CXPLControls.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/model/signature/XPLSignCrypto.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/dom/CXMLDOMDocument.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kStyle[] =
    "<Border/><Background/><UIBorder/><UIBackground/><TextStyle Font='f' Size='1'/>";

std::string Form(int id, const std::string& name, const std::string& data,
                 const std::string& defaults = "Default.xml") {
  std::string xml = "<Form ID='" + std::to_string(id) + "' Name='" + name +
                    "'><DefaultFormData>" + defaults + "</DefaultFormData>";
  if (!data.empty()) xml += "<FormData>" + data + "</FormData>";
  return xml + "</Form>";
}

class FormsTest : public ktvf_test::PackageCopy {
 protected:
  void SetUp() override {
    PackageCopy::SetUp();
    XPLRegisterForms();
  }

  /// Opens a copy of the fixture whose document names a Forms part holding body, with the
  /// given parts beside it, and enables the parse log.
  void OpenWith(const std::string& body,
                const std::vector<std::pair<std::wstring, std::string>>& parts) {
    ASSERT_NE(nullptr, Open("v12_full.ktvf"));
    std::string document = Part(doc_->m_strDocLoc);
    document.insert(document.rfind("</Document>"), "<Forms>Forms.xml</Forms>");
    Put(doc_->m_strDocLoc, document);
    Put(At(L"Forms.xml"), "<Forms>" + body + "</Forms>");
    Put(At(L"Default.xml"), "<d><v>default</v><only>default</only></d>");
    for (const auto& p : parts) Put(At(p.first.c_str()), p.second);
    ASSERT_NE(nullptr, Reopen());
    doc_->GetParserContext()->Logger().SetEnabled(true);
  }
  CXPLForms* Forms() { return static_cast<CXPLForms*>(doc_->GetFormsObject()); }
  std::vector<long> LoggedCodes() {
    CXPLParserLogger& logger = doc_->GetParserContext()->Logger();
    std::vector<long> codes;
    for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
      __XEK_VERIFYRESULT result;
      logger.GetLog(i, result);
      codes.push_back(result.code);
      CXPLParserLogger::FreeResult(result);
    }
    return codes;
  }
  bool Logged(long code) {
    std::vector<long> codes = LoggedCodes();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }

  void Put(const CUnicodeString& location, const std::string& bytes) {
    CXPLParserContext* context = doc_->GetParserContext();
    ASSERT_EQ(0, context->ReplaceFile(location, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<long long>(bytes.size()), DK_DECORATION_ZLIB));
    ASSERT_EQ(0, context->DestContainer()->Save(true, false));
  }
  std::string Part(const CUnicodeString& location) {
    unsigned char* bytes = nullptr;
    long long length = 0;
    if (doc_->GetParserContext()->ExtractFileToMemory(location, bytes, length, false) != 0)
      return "<none>";
    std::unique_ptr<unsigned char[]> hold(bytes);
    return std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  }
  CUnicodeString At(const wchar_t* name) const { return doc_->m_strBaseLoc + name; }
};

std::string Str(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return text ? out : "<null>";
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (24 - 8 * i));
}

void PutChunk(std::string& png, const char* kind, const std::string& body) {
  const std::string chunk = kind + body;
  Put32(png, static_cast<uint32_t>(body.size()));
  png += chunk;
  Put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()),
                                         static_cast<uInt>(chunk.size()))));
}

/// An RGB PNG whose header claims w × h, holding at most 2 × 2 red pixels.
std::string Png(uint32_t w, uint32_t h) {
  std::string ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  ihdr += std::string("\x08\x02\0\0\0", 5);
  std::string rows;
  for (uint32_t y = 0; y < std::min(h, 2u); ++y) {
    rows += '\0';
    for (uint32_t x = 0; x < std::min(w, 2u); ++x) rows += "\xff\0\0";
  }
  uLongf size = compressBound(rows.size());
  std::string idat(size, '\0');
  compress(reinterpret_cast<Bytef*>(&idat[0]), &size, reinterpret_cast<const Bytef*>(rows.data()),
           rows.size());
  idat.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", idat);
  PutChunk(png, "IEND", "");
  return png;
}

std::wstring Base64(const std::string& bytes) {
  CUnicodeString out;
  CXSLStdInfoCoder::EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()), out);
  return std::wstring(out.GetBuffer(), out.Length());
}

}  // namespace

TEST(ImageValueTest, DecodesWithinTheCapsOrRefusesWithItsReason) {
  const std::string photo = Png(2, 2);
  const struct {
    const char* name;
    std::wstring value;
    long code;
  } kRows[] = {
      {"photo", L"[png]:" + Base64(photo), 0},
      {"untyped", Base64(photo), XPLR_IMAGEVALUE_NOTYPE},
      {"no data", L"[png]:", XPLR_IMAGEVALUE_NOTYPE},
      {"unclosed type", L"[png:" + Base64(photo), XPLR_IMAGEVALUE_NOTYPE},
      {"not base64", L"[png]:****", XPLR_IMAGEVALUE_BASE64},
      {"not ascii", L"[png]:\u00e9AAA", XPLR_IMAGEVALUE_BASE64},
      {"not a picture", L"[png]:" + Base64("hello, world"), XPLR_IMAGEVALUE_IMAGE},
      {"huge claim", L"[png]:" + Base64(Png(100000, 100000)), XPLR_IMAGEVALUE_IMAGE},
      // Refused by its length alone, before any byte of it is decoded.
      {"too long", L"[png]:" + std::wstring(CXPLImageField::kMaxEncodedChars, L'A'),
       XPLR_IMAGEVALUE_TOOLONG},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[1]);
    size_t size = 7;
    EXPECT_EQ(row.code, XPLDecodeImageValue(row.value.c_str(), bytes, size));
    if (row.code == 0) {
      ASSERT_NE(nullptr, bytes);
      EXPECT_EQ(photo, std::string(reinterpret_cast<char*>(bytes.get()), size));
    } else {
      EXPECT_EQ(nullptr, bytes);
      EXPECT_EQ(0u, size);
    }
  }
}

TEST_F(FormsTest, BindingPathsSplitAtTheFirstColonAndNameFormsExactly) {
  OpenWith(Form(901, "f", "f.xml") + Form(902, "F", "F.xml") + Form(903, "plain", "") +
               Form(904, "a", "a.xml"),
           {{L"f.xml", "<d><v>lower</v><e></e><a>x</a></d>"},
            {L"F.xml", "<d><v>upper</v></d>"},
            {L"a.xml", "<d><v>a</v></d>"}});
  CXPLForms* forms = Forms();
  ASSERT_NE(nullptr, forms);
  EXPECT_EQ(4u, forms->GetFormCount());

  struct Split {
    const char* name;
    const wchar_t* path;
    const wchar_t* form;  // null: none
    const wchar_t* rest;  // what rest holds afterwards
  };
  const Split kSplits[] = {
      {"path with a slash", L"f:/d/v", L"f", L"/d/v"},
      {"relative path", L"f:d", L"f", L"d"},
      {"no name", L":/d", nullptr, L"<untouched>"},
      {"no path", L"f:", nullptr, L"<untouched>"},
      {"second colon stays in the rest", L"f:a:b", L"f", L"a:b"},
      {"other case, other form", L"F:/d/v", L"F", L"/d/v"},
      {"unknown name still sets rest", L"g:/d/v", nullptr, L"/d/v"},
      {"no colon", L"f", nullptr, L"<untouched>"},
  };
  for (const Split& c : kSplits) {
    SCOPED_TRACE(c.name);
    CUnicodeString rest(L"<untouched>");
    CXPLForm* form = forms->GetFormByBindingPath(CUnicodeString(c.path), rest);
    EXPECT_EQ(c.form ? forms->GetFormByName(c.form) : nullptr, form);
    EXPECT_EQ(rest, c.rest);
  }

  struct Value {
    const char* name;
    const wchar_t* path;
    long rc;
    const char* value;
  };
  const Value kValues[] = {
      {"lower-case form", L"f:/d/v", 0, "lower"},
      {"upper-case form", L"F:/d/v", 0, "upper"},
      {"empty text", L"f:/d/e", 0, "<null>"},
      {"missing node", L"f:/d/missing", XPLR_FORMS_NOVALUE, "<null>"},
      {"unknown form", L"g:/d/v", XPLR_FORMS_NOVALUE, "<null>"},
      {"no form data, though the default data has it", L"plain:/d/only", XPLR_FORMS_NOVALUE,
       "<null>"},
      {"no path", L"f:", XPLR_FORMS_NOVALUE, "<null>"},
  };
  for (const Value& c : kValues) {
    SCOPED_TRACE(c.name);
    const wchar_t* value = L"stale";
    EXPECT_EQ(c.rc, forms->GetBindingValue(c.path, value));
    EXPECT_EQ(c.value, Str(value));
  }
  ASSERT_NE(nullptr, forms->GetFormByName(L"plain"));
  EXPECT_NE(nullptr, forms->GetFormByName(L"plain")->GetDefaultFormDataObj());
  EXPECT_EQ(nullptr, forms->GetFormByName(L"plain")->GetFormDataObj());

  // Read once: a second Parse neither reads again nor drops what was set in memory.
  ASSERT_EQ(0, forms->GetFormByName(L"f")->GetFormDataObj()->SetTextOfXPath(L"/d/v", L"set"));
  EXPECT_EQ(0, forms->Parse(doc_->GetResourceCollection()));
  EXPECT_EQ(4u, forms->GetFormCount());
  const wchar_t* value = nullptr;
  EXPECT_EQ(0, forms->GetBindingValue(L"f:/d/v", value));
  EXPECT_EQ("set", Str(value));
  EXPECT_EQ(forms, doc_->GetFormsObject());
}

// The maps: the first form of a name wins and the later one keeps no data; a style whose
// background names a unit the resources lack is invalid, a second style of a name is refused;
// both stay reachable by index.
TEST_F(FormsTest, MapsLogDuplicatesAndInvalidStyles) {
  OpenWith(Form(911, "dup", "one.xml") + Form(912, "dup", "two.xml") +
               "<ControlStyle Name='s'>" + kStyle + "</ControlStyle>" +
               "<ControlStyle Name='bad'><Border/><Background><Image>987654</Image></Background>"
               "<UIBorder/><UIBackground/><TextStyle Font='f' Size='1'/></ControlStyle>" +
               "<ControlStyle Name='s'>" + kStyle + "</ControlStyle>",
           {{L"one.xml", "<d><v>one</v></d>"}, {L"two.xml", "<d><v>two</v></d>"}});
  CXPLForms* forms = Forms();
  ASSERT_NE(nullptr, forms);
  for (long code : {XPLR_FORM_DUPNAME, XPLR_STYLE_INVALID, XPLR_STYLE_DUPNAME}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(Logged(code));
  }
  ASSERT_EQ(2u, forms->GetFormCount());
  EXPECT_EQ(forms->GetFormByIndex(0), forms->GetFormByName(L"dup"));
  EXPECT_EQ(nullptr, forms->GetFormByIndex(1)->GetFormDataObj());
  const wchar_t* value = nullptr;
  EXPECT_EQ(0, forms->GetBindingValue(L"dup:/d/v", value));
  EXPECT_EQ("one", Str(value));
  ASSERT_EQ(3u, forms->GetControlStyleCount());
  EXPECT_EQ(forms->GetControlStyleByIndex(0), forms->GetControlStyleByName(L"s"));
  EXPECT_EQ(nullptr, forms->GetControlStyleByName(L"bad"));
  EXPECT_NE(nullptr, forms->GetControlStyleByIndex(1));
  EXPECT_EQ(nullptr, forms->GetControlStyleByIndex(3));
}

// Callers reach the forms through the interface ids alone: each answers its own interface
// pointer, whose slots reach the same forms and data as the classes.
TEST_F(FormsTest, InterfaceIdsAnswerTheFormsInterfaces) {
  OpenWith(Form(931, "f", "one.xml") + Form(932, "g", ""), {{L"one.xml", "<d><v>one</v></d>"}});
  CXPLForms* forms = Forms();
  ASSERT_NE(nullptr, forms);
  auto* iforms = static_cast<IXEKForms*>(forms->QueryInterface(XEK_IID_IXEKForms));
  ASSERT_EQ(static_cast<IXEKForms*>(forms), iforms);
  EXPECT_EQ(static_cast<CXPLObject*>(forms), forms->QueryInterface(XEK_IID_OBJECT));
  // Without the editing layer the forms' editor is the plain one, which has no interface.
  EXPECT_EQ(nullptr, forms->QueryInterface(XEK_IID_IXEKFormsEditor));
  EXPECT_TRUE(forms->HasEditor());
  EXPECT_EQ(nullptr, forms->QueryInterface(XEK_IID_IXEKForm));

  EXPECT_EQ(2u, iforms->GetFormCount());
  const wchar_t* value = nullptr;
  EXPECT_EQ(0, iforms->GetBindingValue(L"f:/d/v", value));
  EXPECT_EQ("one", Str(value));
  IXEKForm* iform = iforms->GetFormByName(L"f");
  ASSERT_NE(nullptr, iform);
  EXPECT_EQ(iform, iforms->GetFormByIndex(0));
  EXPECT_EQ(nullptr, iforms->GetFormByName(L"F"));
  EXPECT_EQ(nullptr, iforms->GetFormByIndex(2));
  CXPLForm* form = forms->GetFormByName(L"f");
  EXPECT_EQ(iform, form->QueryInterface(XEK_IID_IXEKForm));
  EXPECT_EQ(static_cast<IXEKBaseUnit*>(form), form->QueryInterface(XEK_IID_IXEKBaseUnit));
  EXPECT_EQ(iform, iform->QueryInterface(XEK_IID_IXEKForm));
  EXPECT_EQ("f", Str(iform->GetName()));

  __DKFILEINFO info;
  ASSERT_EQ(0, iform->GetFormData(info));
  EXPECT_EQ("<d><v>one</v></d>",
            std::string(reinterpret_cast<char*>(info.data), static_cast<size_t>(info.length)));
  EXPECT_EQ(0, iform->FreeFormData(info));
  EXPECT_EQ(1, iforms->GetFormByName(L"g")->GetFormData(info));  // no form data
  EXPECT_EQ(0, iform->GetDefaultFormData(info));
  EXPECT_EQ("<d><v>default</v><only>default</only></d>",
            std::string(reinterpret_cast<char*>(info.data), static_cast<size_t>(info.length)));
  EXPECT_EQ(0, iform->FreeFormData(info));
}

// A value set on a form without form data makes "<name>_Data.xml" in the document folder;
// saved, the part holds the document made from the path. The toolkit's road makes the same
// part and names it in the Forms part.
TEST_F(FormsTest, SettingWithoutDataMakesANewDataPart) {
  OpenWith(Form(921, "Survey", ""), {});
  CXPLForms* forms = Forms();
  ASSERT_NE(nullptr, forms);
  CUnicodeString rest;
  CXPLForm* form = forms->GetFormByBindingPath(L"Survey:/Answers/Q[2]", rest);
  ASSERT_NE(nullptr, form);
  bool created = false;
  ASSERT_EQ(0, form->InitFormData(created));
  EXPECT_TRUE(created);
  EXPECT_EQ(At(L"Survey_Data.xml"), form->m_formData.GetLocation());
  ASSERT_EQ(0, form->GetFormDataObj()->SetTextOfXPath(rest, L"yes"));
  EXPECT_TRUE(form->GetFormDataObj()->IsModified());
  ASSERT_EQ(0, form->InitFormData(created));
  EXPECT_FALSE(created);
  const wchar_t* value = nullptr;
  ASSERT_EQ(0, forms->GetBindingValue(L"Survey:/Answers/Q[2]", value));
  EXPECT_EQ("yes", Str(value));
  ASSERT_EQ(0, form->GetFormDataObj()->SaveFormData(doc_->GetParserContext(),
                                                    form->m_formData.GetLocation()));
  const std::string saved = Part(At(L"Survey_Data.xml"));
  EXPECT_NE(std::string::npos, saved.find("<Answers>")) << saved;
  EXPECT_NE(std::string::npos, saved.find("<Q>yes</Q>")) << saved;

  // What a form hands out is the stored part, not the document in memory.
  __DKFILEINFO info;
  ASSERT_EQ(0, form->GetFormData(info));
  EXPECT_EQ(saved, std::string(reinterpret_cast<char*>(info.data), info.length));
  EXPECT_EQ(0, form->FreeFormData(info));
  EXPECT_EQ(nullptr, info.data);

  // The toolkit on a fresh copy: the same location, named in the Forms part, data saved.
  OpenWith(Form(921, "Survey", ""), {});
  CXPLDocumentToolkit toolkit(doc_);
  ASSERT_EQ(0, toolkit.SetBindingValue(L"Survey:/Answers/Q[2]", L"yes"));
  EXPECT_NE(std::string::npos,
            Part(At(L"Forms.xml")).find("<FormData>Survey_Data.xml</FormData>"));
  ASSERT_EQ(0, toolkit.Save(true));
  EXPECT_NE(std::string::npos, Part(At(L"Survey_Data.xml")).find("<Q>yes</Q>"));
}

TEST_F(FormsTest, DataObjectsReadWriteAndRefuse) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLParserContext* context = doc_->GetParserContext();

  CXPLFormData empty;
  CUnicodeString text;
  EXPECT_EQ(XPLR_FORMDATA_NOPATH, empty.GetTextOfXPath(L"/d", text));
  ASSERT_EQ(0, empty.SaveFormData(context, At(L"Empty.xml")));
  EXPECT_EQ(std::string(R"(<?xml version="1.0" encoding="UTF-8" ?>)"), Part(At(L"Empty.xml")));
  EXPECT_EQ(39u, Part(At(L"Empty.xml")).size());
  EXPECT_EQ(XPLR_FORMDATA_SAVE_ARGS, empty.SaveFormData(nullptr, At(L"Empty.xml")));
  EXPECT_EQ(XPLR_FORMDATA_SAVE_ARGS, empty.SaveFormData(context, CUnicodeString()));
  EXPECT_FALSE(empty.IsModified());

  struct Bytes {
    const char* name;
    std::string xml;
    long rc;
  };
  const Bytes kBytes[] = {
      {"plain data", "<d><v>1</v></d>", 0},
      {"not XML", "<d><v>", XPLR_FORMDATA_SET_XML},
      {"a DTD with an external entity",
       "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><d><v>&e;</v></d>",
       XPLR_FORMDATA_SET_XML},
      {"an internal DTD", "<!DOCTYPE d [<!ELEMENT d ANY>]><d/>", XPLR_FORMDATA_SET_XML},
      {"over the size cap", "<d>" + std::string(CEosXMLParser::kMaxBytes, 'x') + "</d>",
       XPLR_FORMDATA_SET_XML},
  };
  for (const Bytes& c : kBytes) {
    SCOPED_TRACE(c.name);
    CXPLFormData data;
    EXPECT_EQ(c.rc, data.SetFormData(context, reinterpret_cast<const unsigned char*>(c.xml.data()),
                                     static_cast<long>(c.xml.size())));
    EXPECT_EQ(c.rc == 0, data.Document() != nullptr);
    EXPECT_EQ(c.rc == 0, data.IsModified());
  }
  CXPLFormData data;
  EXPECT_EQ(XPLR_FORMDATA_SET_ARGS, data.SetFormData(context, nullptr, 4));
  EXPECT_NE(0, data.LoadFormData(context, At(L"Missing.xml")));
  EXPECT_EQ(nullptr, data.Document());
  EXPECT_EQ(XPLR_FORMDATA_LOAD_ARGS, data.LoadFormData(context, CUnicodeString()));

  // Paths: a new document takes the first step as its root; an index beyond what one call
  // may create fails without leaving a document behind.
  EXPECT_EQ(DKR_FAILED, data.SetTextOfXPath(L"/d/item[5000]", L"x"));
  EXPECT_EQ(nullptr, data.Document());
  EXPECT_EQ(DKR_FAILED, data.SetTextOfXPath(CUnicodeString(), L"x"));
  ASSERT_EQ(0, data.SetTextOfXPath(L"/d/a[3]", L"third"));
  EXPECT_EQ(0, data.GetTextOfXPath(L"/d/a[3]", text));
  EXPECT_EQ(text, L"third");
  EXPECT_EQ(DKR_FAILED, data.GetTextOfXPath(L"/d/a[4]", text));
  EXPECT_EQ(DKR_FAILED, data.GetTextOfXPath(L"/other", text));
}

// Form names become file names. A Forms part whose only form has such a name is dropped; a
// form given one in memory, and the toolkit asked to set its data, make no location.
TEST_F(FormsTest, UnsafeNamesGetNoDataLocation) {
  struct Name {
    const char* name;
    const wchar_t* text;
    bool safe;
  };
  const Name kNames[] = {
      {"plain", L"Survey", true},
      {"dot inside", L"a.b", true},
      {"CJK", L"\x95ee\x5377", true},
      {"climbing", L"../x", false},
      {"two dots alone", L"..", false},
      {"slash", L"a/b", false},
      {"backslash", L"a\\b", false},
      {"colon", L"a:b", false},
      {"tab", L"a\tb", false},
      {"C1 control", L"a\x85" L"b", false},
      {"empty", L"", false},
  };
  for (const Name& c : kNames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.safe, XPLIsSafeFormName(CUnicodeString(c.text)));
  }

  OpenWith(Form(931, "../x", ""), {});
  EXPECT_EQ(nullptr, Forms());
  EXPECT_TRUE(Logged(XPLR_FORMS_NOFORM));

  // The document toolkit reads the Forms part itself; it refuses the name before any change.
  const std::string formsPart = Part(At(L"Forms.xml"));
  CXPLDocumentToolkit toolkit(doc_);
  EXPECT_EQ(XPLR_FORM_BADNAME, toolkit.SetBindingValue(L"../x:/d/v", L"1"));
  unsigned char bytes[] = "<d/>";
  EXPECT_EQ(XPLR_FORM_BADNAME, toolkit.SetFormData(L"../x", bytes, 4));
  EXPECT_FALSE(toolkit.Changed());
  EXPECT_EQ(formsPart, Part(At(L"Forms.xml")));
  EXPECT_EQ("<none>", Part(doc_->m_strBaseLoc + L"../x_Data.xml"));

  CXPLForms forms(doc_);
  CXPLForm form;
  form.SetParent(&forms);
  form.m_strName = L"../x";
  bool created = true;
  EXPECT_EQ(XPLR_FORM_BADNAME, form.InitFormData(created));
  EXPECT_FALSE(created);
  EXPECT_EQ(nullptr, form.GetFormDataObj());
  EXPECT_TRUE(form.m_formData.GetLocation().IsEmpty());
  CUnicodeString loc;
  EXPECT_EQ(XPLR_FORM_BADNAME,
            XPLMakeFormDataLoc(doc_->GetParserContext()->RoadMap(), L"../x", loc));
}

// Data parts that do not read leave their form without data (logged); the form stays.
TEST_F(FormsTest, BrokenDataPartsLeaveTheFormWithoutData) {
  OpenWith(Form(941, "dtd", "dtd.xml") + Form(942, "broken", "broken.xml") +
               Form(943, "gone", "gone.xml") + Form(944, "nodefault", "", "nodefault.xml"),
           {{L"dtd.xml", "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><d><v>&e;</v></d>"},
            {L"broken.xml", "<d><v>"}});
  CXPLForms* forms = Forms();
  ASSERT_NE(nullptr, forms);
  EXPECT_EQ(4u, forms->GetFormCount());
  for (const wchar_t* name : {L"dtd", L"broken", L"gone"}) {
    SCOPED_TRACE(Str(name));
    CXPLForm* form = forms->GetFormByName(name);
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(nullptr, form->GetFormDataObj());
    const wchar_t* value = nullptr;
    EXPECT_EQ(XPLR_FORMS_NOVALUE,
              forms->GetBindingValue((std::wstring(name) + L":/d/v").c_str(), value));
  }
  EXPECT_EQ(nullptr, forms->GetFormByName(L"nodefault")->GetDefaultFormDataObj());
  EXPECT_TRUE(Logged(XPLR_FORM_BADDATA));
  EXPECT_TRUE(Logged(XPLR_FORM_BADDEFAULTDATA));
}

// A control reads its value through the document's forms (tests/engine/interactive/
// form_fixtures.py): a book without a Forms part has none to give.
TEST_F(FormsTest, ControlsReadTheirValueThroughTheDocumentsForms) {
  qx::test::TempDir dir;
  std::string out;
  ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                        "/tests/engine/interactive/form_fixtures.py " + dir.path(),
                                    &out))
      << out;
  struct Case {
    const char* name;
    const char* book;
    long unit;
    long rc;
    const char* value;
  };
  const Case kCases[] = {
      {"bound value", "forms.ktvf", 20, 0, "yes"},
      {"the other case's form", "forms.ktvf", 21, 0, "lower"},
      {"missing node", "forms.ktvf", 22, XPLR_FORMS_NOVALUE, "<null>"},
      {"form without data", "forms.ktvf", 23, XPLR_FORMS_NOVALUE, "<null>"},
      {"unknown form", "forms.ktvf", 24, XPLR_FORMS_NOVALUE, "<null>"},
      {"no Forms part", "controls.ktvf", 20, XPLR_CTRL_NOFORMS, "<null>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    path_ = dir / c.book;
    ASSERT_NE(nullptr, Reopen());
    auto* control = dynamic_cast<CXPLControl*>(
        XPLLookUpBaseUnit(doc_->GetResourceCollection(), c.unit, XEK_UNIT_CONTROL));
    ASSERT_NE(nullptr, control);
    const wchar_t* value = L"stale";
    EXPECT_EQ(c.rc, control->GetValue(value));
    EXPECT_EQ(c.value, Str(value));
  }
}
