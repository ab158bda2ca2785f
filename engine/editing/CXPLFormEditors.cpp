// The forms, form and form border editors.
//
// Design note: a form's data parts are named after the form ("<name>_Data.xml" beside the
// Forms part), so every road that gives a form a name (creation, renaming, a copy from another
// document) checks it with the one check the toolkit uses (XPLIsSafeFormName) before a location
// can be made. The Forms part is rebuilt from the objects on each flush; the data parts go into
// the package while it is written, but the part itself is stored only when the whole of it was
// written, so a failed flush leaves the stored Forms part as it was.
#include "engine/editing/CXPLFormEditors.h"

#include "engine/base/DKFile.h"
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/model/resource/XPLFormDataLoc.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>

namespace {

// What a new form's default data holds until a caller gives it some: an empty root, so that
// the stored part is a well-formed document that every reader (and a copy) takes back.
constexpr char kEmptyFormData[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FormData/>";

// Keeps the forms' name indexes in step after a change to a list or to a name.
void Reindex(CXPLObject* object) {
  // The cast lets callers pass any parent: null or an object that is not a forms list is passed
  // over.
  if (auto* forms = dynamic_cast<CXPLForms*>(object)) forms->IndexNames();
}

// These streams are released by their own Destroy, so a plain unique_ptr with delete would not do.
struct StreamDeleter {
  void operator()(CEosDynamicMemoryStream* stream) const { stream->Destroy(); }
};
using MemoryStream = std::unique_ptr<CEosDynamicMemoryStream, StreamDeleter>;

// The caller must have checked index. The object is moved out before its slot is erased, so it
// outlives its place in the list and the caller decides when it is destroyed.
template <typename T>
std::unique_ptr<T> TakeAt(std::vector<std::unique_ptr<T>>& list, unsigned index) {
  std::unique_ptr<T> taken = std::move(list[index]);
  list.erase(list.begin() + index);
  return taken;
}

// New data replaces the holder only once it parsed: bytes that do not lose the data there was.
long ReplaceData(std::unique_ptr<CXPLFormData>& holder, CXPLParserContext* context,
                 const unsigned char* data, long length) {
  // Parsing goes into a fresh object and not into the holder, whose old content would otherwise be
  // gone before an error is known.
  std::unique_ptr<CXPLFormData> parsed(new (std::nothrow) CXPLFormData());
  if (!parsed) return DKR_OUTOFMEMORY;
  long rc = parsed->SetFormData(context, data, length);
  if (rc == 0) holder = std::move(parsed);
  return rc;
}

// A location is ours to delete only when it is exactly the road map's name for this form's
// data beside the Forms part.
bool IsOwnDataLoc(const CUnicodeString& location, const CUnicodeString& formsLoc,
                  const CUnicodeString& name, bool isDefault) {
  // An unsafe name could lead the built path out of the folder, so it is refused before any
  // comparison.
  if (location.IsEmpty() || formsLoc.IsEmpty() || !XPLIsSafeFormName(name)) return false;
  const int slash = formsLoc.ReverseFind(L'/');
  if (slash < 0) return false;
  // Takes the folder with its slash and adds the name and the fixed ending. With the Forms part at
  // "/Doc/Forms.xml" and a form "Order", only "/Doc/Order_Data.xml" matches, or
  // "/Doc/Order_DefaultData.xml" for default data.
  CUnicodeString expected = formsLoc.Left(static_cast<unsigned>(slash + 1));
  expected += name;
  expected += isDefault ? L"_DefaultData.xml" : L"_Data.xml";
  return location == expected;
}

// The copy shares nothing with the source: the four sides are separate objects, each duplicated if
// present and left null if not. The parent is set to the new style, so the border belongs to this
// document's tree.
std::unique_ptr<CXPLFormBorder> CopyBorder(const CXPLFormBorder* from, CXPLObject* parent) {
  if (!from) return nullptr;
  std::unique_ptr<CXPLFormBorder> to(new (std::nothrow) CXPLFormBorder());
  if (!to) return nullptr;
  to->m_nDashStyle = from->m_nDashStyle;
  to->m_color = from->m_color;
  to->m_dWidth = from->m_dWidth;
  to->m_nAppearance = from->m_nAppearance;
  auto side = [](const std::unique_ptr<__XPL_FORMBORDERLINESTYLE>& s) {
    return s ? std::unique_ptr<__XPL_FORMBORDERLINESTYLE>(new (std::nothrow)
                                                               __XPL_FORMBORDERLINESTYLE(*s))
             : nullptr;
  };
  to->m_pTop = side(from->m_pTop);
  to->m_pBottom = side(from->m_pBottom);
  to->m_pLeft = side(from->m_pLeft);
  to->m_pRight = side(from->m_pRight);
  to->SetParent(parent);
  return to;
}

// The units a source style's background resolved to belong to the source document: the copy
// keeps their ids only.
std::unique_ptr<__XPL_FORMBACKGROUND> CopyBackground(const __XPL_FORMBACKGROUND* from) {
  if (!from) return nullptr;
  std::unique_ptr<__XPL_FORMBACKGROUND> to(new (std::nothrow) __XPL_FORMBACKGROUND());
  if (!to) return nullptr;
  // Copied field by field because the color value hangs on a pointer the background owns; it needs
  // an object of its own in the copy.
  to->m_nImageID = from->m_nImageID;
  to->m_nShadingID = from->m_nShadingID;
  to->m_color.m_nIndex = from->m_color.m_nIndex;
  if (from->m_color.m_pValue)
    to->m_color.m_pValue.reset(new (std::nothrow) __DK_COLOR(*from->m_color.m_pValue));
  return to;
}

}  // namespace

// ---- CXPLFormsEditor

CXPLForms* CXPLFormsEditor::Forms() const { return dynamic_cast<CXPLForms*>(GetTarget()); }

// Asks for the forms list only after the editor's own interface was ruled out. Other ids go to the
// list, and without a list the answer is null.
void* CXPLFormsEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKFormsEditor) return static_cast<IXEKFormsEditor*>(this);
  CXPLForms* forms = Forms();
  if (id == XEK_IID_IXEKForms) return forms ? static_cast<IXEKForms*>(forms) : nullptr;
  return forms ? forms->QueryInterface(id) : nullptr;
}

template <typename Taken>
CUnicodeString CXPLFormsEditor::FreeName(const CUnicodeString& name, Taken taken) {
  // Returns the name itself if it is free, else the first free one with a number. The number is
  // always put on the original name: with "Order" and "Order-1" taken the result is "Order-2", not
  // "Order-1-1".
  CUnicodeString candidate = name;
  for (unsigned n = 1; taken(candidate); ++n) {
    candidate = name;
    candidate += L"-";
    CUnicodeString number;
    number.Format(L"%u", n);
    candidate += number;
  }
  return candidate;
}

// Null stands for every refusal: no list, an empty, used or unsafe name, or no memory. The form is
// built completely while the local pointer owns it and joins the list last, so a failure on the
// way leaves the list unchanged.
IXEKForm* CXPLFormsEditor::CreateFormByName(const wchar_t* name) {
  CXPLForms* forms = Forms();
  if (!forms || !name || !*name || forms->GetFormByName(name)) return nullptr;
  // Refused before the form, and so any location, exists.
  if (!XPLIsSafeFormName(CUnicodeString(name))) return nullptr;
  std::unique_ptr<CXPLForm> form(new (std::nothrow) CXPLForm());
  if (!form) return nullptr;
  auto* editor = dynamic_cast<CXPLFormEditor*>(form->GetEditorObj());
  if (!editor) return nullptr;
  if (CXPLParserContext* context = forms->GetParserContext())
    form->SetID(context->AssignUnitID());
  // Name and parent must be set before InitDefaultFormData: it returns at once for a form without
  // a name, and the data location is built from that name.
  form->m_strName = name;
  form->SetParent(forms);
  editor->InitDefaultFormData();
  try {
    forms->m_pForms.push_back(std::move(form));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The index is rebuilt before the notice, so a listener that looks the new form up by name finds
  // it.
  forms->IndexNames();
  OnChange();
  return forms->m_pForms.back().get();
}

// The form leaves the list and the index first, but stays alive and keeps its parent pointer until
// its data is deleted: PermanentDeleteData needs the parent to learn where the Forms part lies.
long CXPLFormsEditor::RemoveFormByIndex(unsigned index) {
  CXPLForms* forms = Forms();
  if (!forms || index >= forms->m_pForms.size()) return DKR_FAILED;
  std::unique_ptr<CXPLForm> form = TakeAt(forms->m_pForms, index);
  forms->IndexNames();
  if (form) {
    if (auto* editor = dynamic_cast<CXPLFormEditor*>(form->GetEditorObj()))
      editor->PermanentDeleteData();
  }
  form.reset();
  OnChange();
  return 0;
}

// Compares the names in the list exactly, case included, and removes the first match. The loop
// returns right after the removal, so the shifted list is not walked further.
long CXPLFormsEditor::RemoveFormByName(const wchar_t* name) {
  CXPLForms* forms = Forms();
  if (!name || !forms || forms->m_pForms.empty()) return DKR_FAILED;
  for (unsigned i = 0; i < forms->m_pForms.size(); ++i) {
    const wchar_t* own = forms->m_pForms[i] ? forms->m_pForms[i]->GetName() : nullptr;
    if (own && std::wcscmp(own, name) == 0) return RemoveFormByIndex(i);
  }
  return DKR_FAILED;
}

// Follows CreateFormByName, with two differences: a style has no data part, so its name is not
// checked for use in a location, and it gets no unit id.
CXPLControlStyle* CXPLFormsEditor::CreateControlStyleByName(const wchar_t* name) {
  CXPLForms* forms = Forms();
  if (!forms || !name || !*name || forms->GetControlStyleByName(name)) return nullptr;
  std::unique_ptr<CXPLControlStyle> style(new (std::nothrow) CXPLControlStyle());
  if (!style) return nullptr;
  auto* editor = dynamic_cast<CXPLControlStyleEditor*>(style->GetEditorObj());
  if (!editor) return nullptr;
  // The parent is set before InitControlStyle fills in the defaults, so the style already belongs
  // to the list at that point.
  style->m_strName = name;
  style->SetParent(forms);
  editor->InitControlStyle();
  try {
    forms->m_pStyles.push_back(std::move(style));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  forms->IndexNames();
  OnChange();
  return forms->m_pStyles.back().get();
}

// Nothing lies in the package for a style alone, so taking it out of the list is enough; the next
// flush writes the Forms part without it.
long CXPLFormsEditor::RemoveControlStyleByIndex(unsigned index) {
  CXPLForms* forms = Forms();
  if (!forms || index >= forms->m_pStyles.size()) return DKR_FAILED;
  std::unique_ptr<CXPLControlStyle> style = TakeAt(forms->m_pStyles, index);
  forms->IndexNames();
  style.reset();
  OnChange();
  return 0;
}

long CXPLFormsEditor::RemoveControlStyleByName(const wchar_t* name) {
  CXPLForms* forms = Forms();
  if (!name || !forms || forms->m_pStyles.empty()) return DKR_FAILED;
  for (unsigned i = 0; i < forms->m_pStyles.size(); ++i) {
    const wchar_t* own = forms->m_pStyles[i] ? forms->m_pStyles[i]->GetName() : nullptr;
    if (own && std::wcscmp(own, name) == 0) return RemoveControlStyleByIndex(i);
  }
  return DKR_FAILED;
}

long CXPLFormsEditor::SetBindingValue(const wchar_t* path, const wchar_t* value) {
  return SetBindingValue(CUnicodeString(path ? path : L""), CUnicodeString(value ? value : L""));
}

// GetFormByBindingPath splits the path: it returns the form and puts the rest, the place inside
// the form's data, into xpath.
long CXPLFormsEditor::SetBindingValue(const CUnicodeString& path, const CUnicodeString& value) {
  CXPLForms* forms = Forms();
  if (!forms) return DKR_FAILED;
  CUnicodeString xpath;
  CXPLForm* form = forms->GetFormByBindingPath(path, xpath);
  if (!form) return DKR_FAILED;
  auto* editor = dynamic_cast<CXPLFormEditor*>(form->GetEditorObj());
  if (!editor) return DKR_FAILED;
  // A form may have had no data of its own until now; the holder has to exist before a value can
  // be set in it.
  long rc = editor->InitFormData();
  if (rc != 0) return rc;
  CXPLFormData* data = form->GetFormDataObj();
  if (!data) return 0;
  rc = data->SetTextOfXPath(xpath, value);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_BINDING_SET);
  // The notice comes from the form's editor, since the form's data changed and not the list.
  editor->OnChange();
  return 0;
}

// Stops at the first failure and keeps what was copied up to then. A caller that wants all or
// nothing notes both counts beforehand and passes them to DropCopiesAfter.
long CXPLFormsEditor::CopyForms(CXPLForms* source, XPL_FORMSCOPYRENAMES& renames) {
  CXPLForms* forms = Forms();
  // Each copy appends to this list: copying it into itself would never end.
  if (!forms || !source || source == forms) return DKR_INVALIDARG;
  // Forms and styles get separate rename lists, because a form and a style may have the same name
  // without being in each other's way.
  const unsigned formCount = source->GetFormCount();
  for (unsigned i = 0; i < formCount; ++i) {
    CXPLForm* form = source->GetFormByIndex(i);
    if (!form) return XPLR_FMED_COPY_NOFORM;
    long rc = CopyForm(form, renames.m_forms);
    if (rc != 0) return DKSiteCode(rc, XPLR_FMED_COPY_FORM);
  }
  const unsigned styleCount = source->GetControlStyleCount();
  for (unsigned i = 0; i < styleCount; ++i) {
    CXPLControlStyle* style = source->GetControlStyleByIndex(i);
    if (!style) return XPLR_FMED_COPY_NOSTYLE;
    long rc = CopyControlStyle(style, renames.m_styles);
    if (rc != 0) return rc;
  }
  OnChange();
  return 0;
}

long CXPLFormsEditor::CopyForm(CXPLForm* source, XPL_FORMRENAMES& renames) {
  CXPLForms* forms = Forms();
  if (!forms || !source) return DKR_INVALIDARG;
  const CUnicodeString sourceName = source->m_strName;
  // A name from another document is checked like one given here.
  if (!XPLIsSafeFormName(sourceName)) return XPLR_FMED_BADNAME;
  const CUnicodeString name = FreeName(
      sourceName, [forms](const CUnicodeString& n) { return forms->GetFormByName(n.GetBuffer()); });
  // Only changed names are recorded, so a name missing from the list means the copy kept it.
  // Whatever refers to the source's forms by name can be matched through this list.
  if (!(name == sourceName)) renames.emplace(sourceName, name);
  // The copy starts as an ordinary new form, with a fresh id, a location from its new name and the
  // empty default data, which the form editor's CopyForm then replaces.
  IXEKForm* made = CreateFormByName(name.GetBuffer());
  auto* form = static_cast<CXPLForm*>(made);
  auto* editor = form ? dynamic_cast<CXPLFormEditor*>(form->GetEditorObj()) : nullptr;
  if (!editor) return DKR_OUTOFMEMORY;
  long rc = editor->CopyForm(source);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_COPYFORM);
  OnChange();
  return 0;
}

long CXPLFormsEditor::CopyControlStyle(CXPLControlStyle* source, XPL_FORMRENAMES& renames) {
  CXPLForms* forms = Forms();
  if (!forms || !source) return DKR_INVALIDARG;
  const CUnicodeString sourceName = source->m_strName;
  const CUnicodeString name = FreeName(sourceName, [forms](const CUnicodeString& n) {
    return forms->GetControlStyleByName(n.GetBuffer());
  });
  if (!(name == sourceName)) renames.emplace(sourceName, name);
  // A copy rather than the source object: the source document keeps what it lists.
  std::unique_ptr<CXPLControlStyle> style(new (std::nothrow) CXPLControlStyle());
  if (!style) return DKR_OUTOFMEMORY;
  style->m_strName = name;
  style->SetParent(forms);
  // Each part is duplicated, with the new style as parent of the borders, so later changes or the
  // closing of the source document do not reach the copy.
  style->m_pBorder = CopyBorder(source->m_pBorder.get(), style.get());
  style->m_pUIBorder = CopyBorder(source->m_pUIBorder.get(), style.get());
  style->m_pBackground = CopyBackground(source->m_pBackground.get());
  style->m_pUIBackground = CopyBackground(source->m_pUIBackground.get());
  if (source->m_pTextStyle) {
    style->m_pTextStyle.reset(new (std::nothrow) __XPL_FORMTEXTSTYLE(*source->m_pTextStyle));
    if (!style->m_pTextStyle) return DKR_OUTOFMEMORY;
  }
  try {
    forms->m_pStyles.push_back(std::move(style));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  forms->IndexNames();
  OnChange();
  return 0;
}

// Relies on copies being added at the end of both lists. With 2 forms before the copy and 5 after
// it, a formCount of 2 destroys the last three. Lists that are no longer than the count stay as
// they are.
void CXPLFormsEditor::DropCopiesAfter(unsigned formCount, unsigned styleCount) {
  CXPLForms* forms = Forms();
  if (!forms) return;
  if (forms->m_pForms.size() > formCount) forms->m_pForms.resize(formCount);
  if (forms->m_pStyles.size() > styleCount) forms->m_pStyles.resize(styleCount);
  // Needed even though nothing was added: the name index would otherwise still lead to destroyed
  // objects.
  forms->IndexNames();
}

// Builds the part's text in a memory stream and stores it afterwards if needed. Only subset 16
// with a version above 0x100 has forms; other combinations are refused before anything is written.
long CXPLFormsEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version) {
  if (subset != 16) return XPLR_ED_NOSUBSET;
  if (version <= 0x100) return XPLR_ED_NOVERSION;
  CXPLForms* forms = Forms();
  if (!forms || forms->m_strLocation.IsEmpty()) return XPLR_FMED_FLUSH_NOLOC;
  MemoryStream stream(new (std::nothrow) CEosDynamicMemoryStream());
  if (!stream) return XPLR_FMED_FLUSH_STREAM;
  // Written on every flush: the modified data parts are stored on the way.
  long rc = SaveToXML(stream.get(), 16, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_FLUSH_XML);
  CXPLParserContext* context = forms->GetParserContext();
  // An unchanged part is not stored again and its new text is dropped. SaveToXML still had to run,
  // as a form's data may have changed while the list did not.
  if (Flags().IsCreated() || Flags().IsChanged() || (context && context->IsForceSave())) {
    if (!context) return XPLR_FMED_FLUSH_STORE;
    // Deflated text like its data parts: the document toolkit reads the part as text and
    // patches a new data location into it.
    rc = context->ReplaceFile(forms->m_strLocation, stream.get(), DK_DECORATION_ZLIB);
    if (rc != 0) return DKSiteCode(rc, XPLR_FMED_FLUSH_STORE);
  }
  // During a save under another name the saved notice is held back, so the editor's change state
  // is not settled by it.
  if (!context || !context->IsSaveAs()) OnSaveToContainer();
  return 0;
}

long CXPLFormsEditor::SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!stream) return DKR_INVALIDARG;
  CXPLForms* forms = Forms();
  if (!forms) return DKR_INVALIDARG;
  // The writer is told where the Forms part lies; the form editor's Write uses it to turn the data
  // locations into relative ones.
  std::unique_ptr<IEosXMLSAXWriter> writer(
      IEosXMLSAXWriter::CreateXMLSAXWriter(stream, forms->m_strLocation));
  if (!writer) return XPLR_FMED_XML_WRITER;
  IEosXMLSAXWriter* w = writer.get();
  long rc = w->WriteStartDocument(nullptr);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_XML_STARTDOC);
  if ((rc = w->WriteStartElement(L"Forms")) != 0) return DKSiteCode(rc, XPLR_FMED_XML_START);
  // An empty list cannot be written. The start tag already in the stream does no harm, because
  // FlushData drops the stream on any error.
  if (forms->m_pForms.empty()) return XPLR_FMED_XML_NOFORMS;
  // The caller's side of each element is here, its start and end tag; the form's editor writes
  // what lies between and stores the form's modified data parts.
  for (const auto& form : forms->m_pForms) {
    auto* editor = form ? dynamic_cast<CXPLFormEditor*>(form->GetEditorObj()) : nullptr;
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = w->WriteStartElement(L"Form")) != 0) return DKSiteCode(rc, XPLR_FMED_XML_FORM_START);
    if ((rc = editor->Write(w, subset, version)) != 0) return DKSiteCode(rc, XPLR_FMED_XML_FORM);
    if ((rc = w->WriteEndElement(L"Form")) != 0) return DKSiteCode(rc, XPLR_FMED_XML_FORM_END);
  }
  for (const auto& style : forms->m_pStyles) {
    auto* editor = style ? dynamic_cast<CXPLControlStyleEditor*>(style->GetEditorObj()) : nullptr;
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = w->WriteStartElement(L"ControlStyle")) != 0)
      return DKSiteCode(rc, XPLR_FMED_XML_STYLE_START);
    if ((rc = editor->Write(w, subset, version)) != 0) return DKSiteCode(rc, XPLR_FMED_XML_STYLE);
    if ((rc = w->WriteEndElement(L"ControlStyle")) != 0)
      return DKSiteCode(rc, XPLR_FMED_XML_STYLE_END);
  }
  if ((rc = w->WriteEndElement(L"Forms")) != 0) return DKSiteCode(rc, XPLR_FMED_XML_END);
  if ((rc = w->WriteEndDocument()) != 0) return DKSiteCode(rc, XPLR_FMED_XML_ENDDOC);
  return 0;
}

// ---- CXPLFormEditor

CXPLForm* CXPLFormEditor::Form() const { return dynamic_cast<CXPLForm*>(GetTarget()); }

void* CXPLFormEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKFormEditor) return static_cast<IXEKFormEditor*>(this);
  CXPLForm* form = Form();
  if (id == XEK_IID_IXEKForm) return form ? static_cast<IXEKForm*>(form) : nullptr;
  if (id == XEK_IID_IXEKBaseUnit) return form ? form->QueryInterface(id) : nullptr;
  return CXPLBaseUnitEditor::QueryInterface(id);
}

// The checks come before the change, so a refused name leaves the form as it was. Giving a form
// the name it already has is allowed, because the holder found is then the form itself.
long CXPLFormEditor::SetName(const wchar_t* name) {
  CXPLForm* form = Form();
  if (!form) return DKR_INVALIDARG;
  const CUnicodeString text(name ? name : L"");
  if (!XPLIsSafeFormName(text)) return XPLR_FMED_BADNAME;
  // Two forms of one name would share their data parts.
  if (auto* forms = dynamic_cast<CXPLForms*>(form->GetParent())) {
    CXPLForm* holder = forms->GetFormByName(text.GetBuffer());
    if (holder && holder != form) return DKR_INVALIDARG;
  }
  form->m_strName = text;
  // The list looks forms up through its index, which still has the old name until it is rebuilt.
  Reindex(form->GetParent());
  OnChange();
  return 0;
}

// The form reports through created whether it made something new; only then is there a change to
// announce, even if the call as a whole returned an error.
long CXPLFormEditor::InitFormData() {
  CXPLForm* form = Form();
  if (!form) return DKR_INVALIDARG;
  bool created = false;
  long rc = form->InitFormData(created);
  if (created) OnChange();
  return rc;
}

// Can be called again at any time: a form with a default data holder is left alone. It returns
// nothing, so callers look for the holder, or the location, to learn whether it worked.
void CXPLFormEditor::InitDefaultFormData() {
  CXPLForm* form = Form();
  if (!form || form->GetDefaultFormDataObj() || form->m_strName.IsEmpty()) return;
  if (!XPLIsSafeFormName(form->m_strName)) return;
  CXPLParserContext* context = form->GetParserContext();
  std::unique_ptr<CXPLFormData> data(new (std::nothrow) CXPLFormData());
  if (!data) return;
  // Marks the holder modified, so that the first save stores the part.
  data->SetFormData(context, reinterpret_cast<const unsigned char*>(kEmptyFormData),
                    static_cast<long>(sizeof(kEmptyFormData) - 1));
  // The size given above leaves out the string's closing zero, which is no part of the XML text.
  form->m_pDefaultFormDataObj = std::move(data);
  // A location the form already has is kept. Without a context there is no road map to make one;
  // the data is then in memory only and Write tries again for the location's sake only if the
  // holder is missing.
  if (form->m_defaultFormData.GetLocation().IsEmpty() && context) {
    CUnicodeString location;
    if (XPLMakeFormDataLoc(context->RoadMap(), form->m_strName, true, location) == 0) {
      form->m_defaultFormData = location.GetBuffer();
      OnChange();
    }
  }
}

// InitFormData runs first so that there is a holder to replace. The new bytes are parsed by
// ReplaceData, and bytes that cannot be parsed leave the earlier data and send no notice from
// here.
long CXPLFormEditor::SetFormData(const unsigned char* data, long length) {
  CXPLForm* form = Form();
  if (!form) return DKR_INVALIDARG;
  long rc = InitFormData();
  if (rc != 0) return rc;
  if (!form->GetFormDataObj()) return XPLR_FMED_SETDATA_NOHOLDER;
  rc = ReplaceData(form->m_pFormDataObj, form->GetParserContext(), data, length);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_SETDATA);
  OnChange();
  return 0;
}

long CXPLFormEditor::SetDefaultFormData(const unsigned char* data, long length) {
  CXPLForm* form = Form();
  if (!form) return DKR_INVALIDARG;
  InitDefaultFormData();
  if (!form->GetDefaultFormDataObj()) return XPLR_FMED_SETDEFAULT_NOHOLDER;
  long rc = ReplaceData(form->m_pDefaultFormDataObj, form->GetParserContext(), data, length);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_SETDEFAULT);
  OnChange();
  return 0;
}

// Deletes the stored parts only if both the forms list and a destination container are known; the
// data in memory is dropped in either case. Removing a form is the use for it, as nothing brings
// the data back.
long CXPLFormEditor::PermanentDeleteData() {
  CXPLForm* form = Form();
  if (!form) return 0;
  auto* forms = dynamic_cast<CXPLForms*>(form->GetParent());
  CXPLParserContext* context = form->GetParserContext();
  IEosContainer* container = context ? context->DestContainer() : nullptr;
  if (forms && container) {
    const CUnicodeString data = form->m_formData.GetLocation();
    const CUnicodeString defaults = form->m_defaultFormData.GetLocation();
    // The last argument picks the ending to compare with, so a location is tested as form data or
    // as default data and never as the other.
    if (IsOwnDataLoc(data, forms->m_strLocation, form->m_strName, false))
      container->DeleteFile(data.GetBuffer());
    if (IsOwnDataLoc(defaults, forms->m_strLocation, form->m_strName, true))
      container->DeleteFile(defaults.GetBuffer());
  }
  form->m_pFormDataObj.reset();
  form->m_pDefaultFormDataObj.reset();
  return 0;
}

// The form data is optional and copied only if the source has a holder for it. The default data is
// required: if it cannot be read or set, the copy fails.
long CXPLFormEditor::CopyForm(CXPLForm* source) {
  if (!source || !Form()) return DKR_INVALIDARG;
  // The source's data as it stands in memory: values set since it was saved, or data never
  // saved at all, are not in its package. A holder without a document has only its part.
  auto read = [source](const CXPLFormData* data, bool isDefault,
                       std::unique_ptr<unsigned char[]>& bytes, long& length) -> long {
    if (data && data->Document()) return data->GetFormData(bytes, length);
    __DKFILEINFO info;
    long rc = isDefault ? source->GetDefaultFormData(info) : source->GetFormData(info);
    if (rc != 0) return rc;
    // The buffer filled in by the source now belongs to bytes, which frees it as an array on every
    // way out.
    bytes.reset(info.data);
    length = info.length;
    return 0;
  };
  std::unique_ptr<unsigned char[]> bytes;
  long length = 0;
  if (source->GetFormDataObj() && read(source->GetFormDataObj(), false, bytes, length) == 0) {
    long rc = SetFormData(bytes.get(), length);
    if (rc != 0) return DKSiteCode(rc, XPLR_FMED_COPY_DATA);
  }
  // bytes and length are used again here; the form data was already parsed into this form, so
  // overwriting them loses nothing.
  long rc = read(source->GetDefaultFormDataObj(), true, bytes, length);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_COPY_GETDEFAULT);
  rc = SetDefaultFormData(bytes.get(), length);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_COPY_SETDEFAULT);
  OnChange();
  return 0;
}

long CXPLFormEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  CXPLForm* form = Form();
  if (!writer || !form) return DKR_INVALIDARG;
  long rc = WriteBaseUnitAttributes(writer);
  if (rc != 0) return DKSiteCode(rc, XPLR_FMED_WRITE_ID);
  // The name is checked again at writing because it may have come from a loaded file and not
  // through SetName. A missing name and an unsafe one give different codes.
  if (form->m_strName.IsEmpty()) return XPLR_FORM_NONAME;
  if (!XPLIsSafeFormName(form->m_strName)) return XPLR_FMED_BADNAME;
  rc = writer->WriteStartAttribute(L"Name");
  if (rc == 0) rc = writer->WriteValue(form->m_strName);
  if (rc == 0) rc = writer->WriteEndAttribute();
  if (rc != 0) return XPLR_FMED_WRITE_NAME;
  if (!form->GetDefaultFormDataObj()) InitDefaultFormData();
  const CUnicodeString defaultLoc = form->m_defaultFormData.GetLocation();
  if (defaultLoc.IsEmpty()) return XPLR_FORM_NODEFAULTDATA;
  CXPLParserContext* context = form->GetParserContext();
  const bool forced = context && context->IsForceSave();
  // location is taken by value since AbsToRelLoc rewrites it: the element gets the relative form,
  // while SaveFormData below still needs the full one.
  auto locElement = [writer](const wchar_t* name, CUnicodeString location, long site) {
    writer->AbsToRelLoc(location);
    long r = writer->WriteStartElement(name);
    if (r == 0) r = writer->WriteValue(location);
    if (r == 0) r = writer->WriteEndElement(name);
    return r == 0 ? 0 : site;
  };
  if ((rc = locElement(L"DefaultFormData", defaultLoc, XPLR_FMED_WRITE_DEFAULTLOC)) != 0) return rc;
  CXPLFormData* defaults = form->GetDefaultFormDataObj();
  // Unmodified data is already in the package and is skipped, unless the context forces a full
  // save.
  if (defaults && (defaults->IsModified() || forced)) {
    rc = defaults->SaveFormData(context, defaultLoc);
    if (rc != 0) return DKSiteCode(rc, XPLR_FMED_WRITE_DEFAULTDATA);
  }
  const CUnicodeString dataLoc = form->m_formData.GetLocation();
  // A form without its own data has no location, and then the element is left out; only the
  // default data is required.
  if (!dataLoc.IsEmpty()) {
    if ((rc = locElement(L"FormData", dataLoc, XPLR_FMED_WRITE_DATALOC)) != 0) return rc;
    CXPLFormData* data = form->GetFormDataObj();
    if (data && (data->IsModified() || forced)) {
      rc = data->SaveFormData(context, dataLoc);
      if (rc != 0) return DKSiteCode(rc, XPLR_FMED_WRITE_DATA);
    }
  }
  return 0;
}

// ---- CXPLFormBorderEditor

CXPLFormBorder* CXPLFormBorderEditor::Border() const {
  return dynamic_cast<CXPLFormBorder*>(GetTarget());
}

// The border may also be asked for its own interface through the editor; without a border both
// that and any other id give null.
void* CXPLFormBorderEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKFormBorderEditor) return static_cast<IXEKFormBorderEditor*>(this);
  CXPLFormBorder* border = Border();
  if (id == XEK_IID_IXEKFormBorder) return border ? static_cast<IXEKFormBorder*>(border) : nullptr;
  return border ? border->QueryInterface(id) : nullptr;
}

// Like the other setters here it stores the value as given and does nothing at all, not even a
// notice, when the target is no border.
void CXPLFormBorderEditor::SetAppearance(DK_FORMBORDER_APPEARANCE_TYPE appearance) {
  if (CXPLFormBorder* border = Border()) {
    border->m_nAppearance = appearance;
    OnChange();
  }
}

void CXPLFormBorderEditor::SetLineWidth(double width) {
  if (CXPLFormBorder* border = Border()) {
    border->m_dWidth = width;
    OnChange();
  }
}

void CXPLFormBorderEditor::SetLineColor(const __DK_ARGBCOLOR& color) {
  if (CXPLFormBorder* border = Border()) {
    // The caller's ARGB value is converted into the color object the border already has, not put
    // in its place.
    ARGB2DKColor(color, border->m_color);
    OnChange();
  }
}

void CXPLFormBorderEditor::SetLineType(DK_DASHSTYLE_TYPE type) {
  if (CXPLFormBorder* border = Border()) {
    border->m_nDashStyle = type;
    OnChange();
  }
}

// Shared by the four side setters. A side is made on its first use and changed in place later; if
// there is no memory for it, the border stays unchanged and no notice is sent.
void CXPLFormBorderEditor::SetSide(std::unique_ptr<__XPL_FORMBORDERLINESTYLE>& side,
                                   const __XEK_FORMBORDER_LINESTYLE& style) {
  if (!side) {
    side.reset(new (std::nothrow) __XPL_FORMBORDERLINESTYLE());
    if (!side) return;
  }
  side->m_dWidth = style.width;
  side->m_nDashStyle = style.type;
  ARGB2DKColor(style.color, side->m_color);
  OnChange();
}

void CXPLFormBorderEditor::SetTop(const __XEK_FORMBORDER_LINESTYLE& style) {
  // side is passed as a reference to the border's own pointer, so that SetSide can fill it in when
  // the border had no line on that side.
  if (CXPLFormBorder* border = Border()) SetSide(border->m_pTop, style);
}
void CXPLFormBorderEditor::SetBottom(const __XEK_FORMBORDER_LINESTYLE& style) {
  if (CXPLFormBorder* border = Border()) SetSide(border->m_pBottom, style);
}
void CXPLFormBorderEditor::SetLeft(const __XEK_FORMBORDER_LINESTYLE& style) {
  if (CXPLFormBorder* border = Border()) SetSide(border->m_pLeft, style);
}
void CXPLFormBorderEditor::SetRight(const __XEK_FORMBORDER_LINESTYLE& style) {
  if (CXPLFormBorder* border = Border()) SetSide(border->m_pRight, style);
}
