// Form data and binding paths from outside bytes, through the road a document takes: the
// input's binding paths (lines up to its first NUL byte) and form data part (the rest) are put
// in a one-page package whose Forms part names form "f" with that data and form "g" without
// any. The document reads its forms; each path is read, set and read again, and form "g" is
// given the bytes whole. Whatever the input: data that does not read leaves no document, a
// value set reads back, and form data saved into the package loads again.
//
// An input whose first byte is kImageMode is instead an image field's value (UTF-8) for the
// decode the field draws with: what it gives back is within the caps and reads as a picture.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLForms.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/device/ImageDecoders.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr size_t kMaxPaths = 16;
// A control character: no form name holds one, so no binding-path input is lost to this mode.
constexpr uint8_t kImageMode = 0x01;

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return u.GetBuffer() ? std::wstring(u.GetBuffer(), u.Length()) : std::wstring();
}

const char kMain[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<__main Version=\"1.2\" PhysicalModel=\"ZPR\" "
    "SubsetType=\"KTVF_Full\"><DocBody><DocInfo><DocID>FUZZ</DocID><Title>Fuzz</Title>"
    "</DocInfo><DocRoot>Doc_1/Document.xml</DocRoot></DocBody></__main>";
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document><CommonData><MaxUnitID>1000"
    "</MaxUnitID><PageArea><PhysicalBox>0 0 2100 2970</PhysicalBox></PageArea></CommonData>"
    "<Pages><PageSet Count=\"1\"><Page ID=\"1\" BaseLoc=\"Pages/Page_1.xml\"/></PageSet>"
    "</Pages><Forms>Forms.xml</Forms></Document>";
const char kPage[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Page><Content><Layer><PageBlock ID=\"2\"/>"
    "</Layer></Content></Page>";
const char kForms[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Forms><Form ID=\"900\" Name=\"f\">"
    "<DefaultFormData>Default.xml</DefaultFormData><FormData>f_Data.xml</FormData></Form>"
    "<Form ID=\"901\" Name=\"g\"><DefaultFormData>Default.xml</DefaultFormData></Form></Forms>";
const char kDefault[] = "<d><v>default</v></d>";

bool WritePackage(const std::wstring& path, const std::string& data) {
  qx::fuzz::Remove(qx::fuzz::TempDir() + "/forms.ktvf");
  static const std::wstring tmp = W(qx::fuzz::TempDir());
  EOS_CONTAINER_PARAM param;
  param.tempFolder = tmp.c_str();
  param.schemaFolder = tmp.c_str();
  param.noPathTree = true;
  IEosContainer* raw = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, raw) != 0) return false;
  std::unique_ptr<IEosContainer> c(raw);
  if (c->Create(path.c_str(), 16, 0x0102, 4, 0) != 0) return false;
  const struct {
    const wchar_t* path;
    const char* text;
    size_t size;
  } parts[] = {{L"/__main.xml", kMain, sizeof kMain - 1},
               {L"/Doc_1/Document.xml", kDocument, sizeof kDocument - 1},
               {L"/Doc_1/Pages/Page_1.xml", kPage, sizeof kPage - 1},
               {L"/Doc_1/Forms.xml", kForms, sizeof kForms - 1},
               {L"/Doc_1/Default.xml", kDefault, sizeof kDefault - 1},
               {L"/Doc_1/f_Data.xml", data.data(), data.size()}};
  for (const auto& p : parts) {
    if (c->InsertFile(p.path, reinterpret_cast<const unsigned char*>(p.text),
                      static_cast<long long>(p.size), nullptr, 0, false) != 0)
      return false;
  }
  return c->Save(true, false) == 0;
}

void Exercise(CXPLDocument* doc, const std::vector<std::string>& paths, const std::string& data) {
  auto* forms = static_cast<CXPLForms*>(doc->GetFormsObject());
  if (!forms) __builtin_trap();  // the Forms part itself is always good
  CXPLParserContext* context = doc->GetParserContext();
  for (const std::string& text : paths) {
    const std::wstring path = W(text);
    const wchar_t* value = nullptr;
    forms->GetBindingValue(path.c_str(), value);
    CUnicodeString rest;
    CXPLForm* form = forms->GetFormByBindingPath(CUnicodeString(path.c_str()), rest);
    if (!form) continue;
    bool created = false;
    if (form->InitFormData(created) != 0) __builtin_trap();  // "f" and "g" are good names
    if (form->GetFormDataObj()->SetTextOfXPath(rest, L"set") != 0) continue;
    if (forms->GetBindingValue(path.c_str(), value) != 0 || !value ||
        std::wcscmp(value, L"set") != 0)
      __builtin_trap();
    // What is saved loads again, with the value in it.
    const CUnicodeString& location = form->m_formData.GetLocation();
    if (form->GetFormDataObj()->SaveFormData(context, location) != 0) __builtin_trap();
    CXPLFormData reloaded;
    CUnicodeString back;
    if (reloaded.LoadFormData(context, location) != 0 ||
        reloaded.GetTextOfXPath(rest, back) != 0 || back != L"set")
      __builtin_trap();
  }
  CXPLForm* g = forms->GetFormByName(L"g");
  bool created = false;
  if (!g || g->InitFormData(created) != 0) __builtin_trap();
  long rc = g->GetFormDataObj()->SetFormData(
      context, reinterpret_cast<const unsigned char*>(data.data()), static_cast<long>(data.size()));
  if ((rc == 0) != (g->GetFormDataObj()->Document() != nullptr)) __builtin_trap();
}

void DecodeImage(const std::string& text) {
  const std::wstring value = W(text);
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;
  if (XPLDecodeImageValue(value.c_str(), bytes, size) != 0) {
    if (bytes || size) __builtin_trap();
    return;
  }
  DecodedBitmap bounds;
  if (!bytes || size == 0 || size > CXPLImageField::kMaxDecodedBytes ||
      !DecodeImageBytes(bytes.get(), size, true, bounds) ||
      !ImageSizeAllowed(bounds.width, bounds.height))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  if (size > 0 && data[0] == kImageMode) {
    DecodeImage(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
  }
  static const bool started = [] {
    static const std::wstring res = W(qx::fuzz::TempDir() + "/res");
    static const std::wstring work = W(qx::fuzz::TempDir());
    XPLRegisterForms();
    return XEK_Initialize(res.c_str(), work.c_str()) == 0;
  }();
  if (!started) __builtin_trap();
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
  const std::string head(bytes, nul ? nul : bytes + size);
  const std::string part = nul ? std::string(nul + 1, bytes + size) : std::string();
  std::vector<std::string> paths;
  for (size_t start = 0; start <= head.size() && paths.size() < kMaxPaths;) {
    const size_t end = head.find('\n', start);
    paths.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  static const std::wstring path = W(qx::fuzz::TempDir() + "/forms.ktvf");
  if (!WritePackage(path, part)) return 0;

  IXEKKTVFFile* file = nullptr;
  if (XEK_CreateKTVFFile(file) != 0) __builtin_trap();
  IXEKDoc* opened = nullptr;
  if (file->Open(path.c_str(), 0) == 0 && file->OpenDoc(opened, 0) == 0)
    Exercise(static_cast<CXPLDocument*>(opened), paths, part);
  XEK_DestroyKTVFFile(file);
  return 0;
}
