// The control editor base and the control style editor, with the writers of borders,
// backgrounds and text styles that every control kind and the Forms part share.
//
// Writing stops at the first failure: an attribute whose start, value or end fails answers its
// own site code; an element or nested writer that answers a plain failure answers the site of
// that call, and any other code travels up as it is.
#include "engine/editing/CXPLControlEditors.h"

#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLFormEditors.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>

namespace {

// Runs start, value and end as one chain and answers the same site for a failure in any of the
// three, dropping the writer's own code. The type of value picks the WriteValue overload, which is
// why callers wrap keywords in CUnicodeString and cast the text size to double.
template <typename V>
long CtlAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc == 0 ? 0 : site;
}

// The colour goes out as the text Color2Str makes of it, so a failure here is reported like that
// of any other string attribute.
long CtlColorAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const __DK_COLOR& color,
                       long site) {
  CUnicodeString text;
  Color2Str(color, text);
  return CtlAttribute(writer, name, text, site);
}

// Used after element calls and nested writers, so the most exact code survives. If the width of a
// border's top line fails, WriteFormBorderLineStyle answers 20370103, and WriteFormBorder passes
// that on instead of its own 20370198.
long CtlStep(long rc, long site) { return DKSiteCode(rc, site); }

// The keyword and site of a line type that is written (None, Dash); null for any other.
const wchar_t* DashKeyword(DK_DASHSTYLE_TYPE type, long noneSite, long dashSite, long& site) {
  site = 0;
  if (type == 0) {
    site = noneSite;
    return L"None";
  }
  if (type == 2) {
    site = dashSite;
    return L"Dash";
  }
  // Type 1 ends here too, so callers must test for it first: it is the type they express by
  // leaving the attribute out.
  return nullptr;
}

// The last kind that can have a maker. The table is indexed by the kind itself, so slot 0 stays
// empty; a kind added above this one is ignored on registration and gets the plain editor until
// this bound is raised.
constexpr XEK_CONTROL_TYPE kMaxControlKind = XEK_CONTROL_LISTBOX;
XPLEditorMaker g_controlMakers[kMaxControlKind + 1] = {};

}  // namespace

// ---- Makers

void XPLSetControlEditorMaker(XEK_CONTROL_TYPE kind, XPLEditorMaker maker) {
  if (kind >= 1 && kind <= kMaxControlKind) g_controlMakers[kind] = maker;
}

// Chooses by the target's real type: a control gets its kind's maker, a control with no maker or a
// kind out of range gets the plain control editor, and a target that is no control gets a base
// unit editor. The new here does not throw, so the answer may be null and has to be tested.
CXPLEditorObject* XPLMakeControlEditor(CXPLObject* target) {
  if (auto* control = dynamic_cast<CXPLControl*>(target)) {
    const XEK_CONTROL_TYPE kind = control->GetControlType();
    if (kind >= 1 && kind <= kMaxControlKind && g_controlMakers[kind])
      return g_controlMakers[kind](target);
    return new (std::nothrow) CXPLControlEditor(target);
  }
  return new (std::nothrow) CXPLBaseUnitEditor(target);
}

// ---- CXPLControlEditor

CXPLControl* CXPLControlEditor::Control() const { return dynamic_cast<CXPLControl*>(GetTarget()); }

// The casts matter because the class has two bases: each interface sits at its own address inside
// the object, and a bare this turned into void* could point at the wrong one.
void* CXPLControlEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  if (id == XEK_IID_IXEKGraphicUnitEditor) return static_cast<IXEKGraphicUnitEditor*>(this);
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

long CXPLControlEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                        const __XPLPAGEMOVEVAR& var) {
  CXPLControl* control = Control();
  if (control) {
    // Empty slots are skipped. The first caption that fails ends the move, leaving the captions
    // before it already changed and both the binding and the base unit untouched.
    for (const auto& ref : control->m_caption.m_pTextObjs) {
      if (!ref) continue;
      CXPLEditorObject* editor = ref->GetEditorObj();
      if (!editor) return DKR_OUTOFMEMORY;
      if (long rc = editor->DoChangeForMove(param, var)) return rc;
    }
    // Runs only when the move carries a rename table. The result is not looked at, so a binding
    // that RefreshBinding cannot split stays as it was and the move goes on.
    if (!control->m_strBinding.IsEmpty() && param.m_pFormRenames)
      RefreshBinding(*param.m_pFormRenames);
  }
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

// Builds the text that RefreshBinding later splits again: form "Order" with path "/data/total"
// becomes "Order:/data/total". Refused input leaves the old binding in place and sends no change
// notice.
void CXPLControlEditor::SetBinding(IXEKForm* form, const wchar_t* xpath) {
  CXPLControl* control = Control();
  if (!control || !form || !xpath || !*xpath) return;
  CUnicodeString binding(form->GetName() ? form->GetName() : L"");
  binding += L":";
  binding += xpath;
  control->m_strBinding = binding;
  OnChange();
}

long CXPLControlEditor::SetValue(const CUnicodeString&) { return 0; }

void CXPLControlEditor::SetWidth(double width) {
  CXPLControl* control = Control();
  if (!control) return;
  control->m_dWidth = width;
  OnChange();
  // The two size setters are the ones here that send this second notice. The size is stored before
  // both, so a boundary measured in answer to them already uses the new value.
  OnBoundsChange();
}

void CXPLControlEditor::SetHeight(double height) {
  CXPLControl* control = Control();
  if (!control) return;
  control->m_dHeight = height;
  OnChange();
  OnBoundsChange();
}

void CXPLControlEditor::SetDisabled(bool disabled) {
  CXPLControl* control = Control();
  if (!control) return;
  control->m_bDisabled = disabled;
  OnChange();
}

void CXPLControlEditor::SetStyleName(const wchar_t* name) {
  CXPLControl* control = Control();
  if (!control) return;
  control->m_strStyleName = name ? name : L"";
  OnChange();
}

void CXPLControlEditor::SetPromptText(const wchar_t* text) {
  CXPLControl* control = Control();
  if (!control) return;
  control->m_strPromptText = text ? text : L"";
  OnChange();
}

// Gets or makes: an existing border is returned unchanged and without a change notice. The control
// keeps ownership, so the pointer is good only until RemoveBorder; null means no control or no
// memory.
CXPLFormBorder* CXPLControlEditor::CreateBorder() {
  CXPLControl* control = Control();
  if (!control) return nullptr;
  if (!control->m_pBorder) {
    control->m_pBorder.reset(new (std::nothrow) CXPLFormBorder());
    if (!control->m_pBorder) return nullptr;
    // Parented, so that a change made through the border's own editor reaches the page.
    control->m_pBorder->SetParent(control);
    OnChange();
  }
  return control->m_pBorder.get();
}

// Frees the border, so pointers handed out by CreateBorder end here. Without a border nothing
// changes and no notice is sent.
void CXPLControlEditor::RemoveBorder() {
  CXPLControl* control = Control();
  if (!control || !control->m_pBorder) return;
  control->m_pBorder.reset();
  OnChange();
}

// Works in two steps, the background and then its colour, because a background may exist without a
// colour. Each step notifies only when it made something. The control owns the result.
__XPL_FORMBACKGROUND* CXPLControlEditor::CreateBackground() {
  CXPLControl* control = Control();
  if (!control) return nullptr;
  if (!control->m_pBackground) {
    control->m_pBackground.reset(new (std::nothrow) __XPL_FORMBACKGROUND());
    if (!control->m_pBackground) return nullptr;
    OnChange();
  }
  __XPL_FORMBACKGROUND* background = control->m_pBackground.get();
  if (!background->m_color.m_pValue) {
    background->m_color.m_pValue.reset(new (std::nothrow) __DK_COLOR());
    // Here the background exists but its colour could not be made, so a result that is not null
    // does not promise a colour. Callers test m_pValue as well, as SetBackgroundColor does.
    if (!background->m_color.m_pValue) return background;
    __DK_RGBCOLOR black;
    RGB2DKColor(black, *background->m_color.m_pValue);
    OnChange();
  }
  return background;
}

// The value is converted into the existing colour object, so pointers to it stay good. On a
// control with no background the call sends three change notices: one for the background, one for
// its first colour and one for the colour set here.
void CXPLControlEditor::SetBackgroundColor(const __DK_ARGBCOLOR& color) {
  __XPL_FORMBACKGROUND* background = CreateBackground();
  if (!background || !background->m_color.m_pValue) return;
  ARGB2DKColor(color, *background->m_color.m_pValue);
  OnChange();
}

// Caption is cleared first, so every failing path leaves it null. The new reference gets its
// parent and id before it joins the list, and is held by a local owner until then.
long CXPLControlEditor::AddCaption(IXEKGraphicRef*& caption) {
  caption = nullptr;
  CXPLControl* control = Control();
  if (!control) return DKR_OUTOFMEMORY;
  std::unique_ptr<CXPLGraphicRef> ref(new (std::nothrow) CXPLGraphicRef());
  if (!ref) return DKR_OUTOFMEMORY;
  ref->SetParent(control);
  // A control without a parser context still gets its caption, but no fresh id is assigned to it.
  if (CXPLParserContext* context = control->GetParserContext())
    ref->SetID(context->AssignGraphicRefID());
  // Growing the list can throw, unlike the allocations above. The exception becomes the out of
  // memory code here, and the reference is freed by its owner.
  try {
    control->m_caption.m_pTextObjs.push_back(std::move(ref));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // Read back from the list, since ref was moved from and no longer holds the object. The control
  // owns it; the caller must not delete it.
  caption = control->m_caption.m_pTextObjs.back().get();
  OnChange();
  return 0;
}

// The text goes to the form's data and not into the control, so no change notice is sent for the
// control here. A Forms object whose editor is missing or of another type is answered as out of
// memory.
long CXPLControlEditor::SetBindingValue(const CUnicodeString& path, const CUnicodeString& value) {
  CXPLForms* forms = XPLFindForms(GetTarget());
  if (!forms || path.IsEmpty()) return XPLR_CED_NOFORMS;
  auto* editor = dynamic_cast<CXPLFormsEditor*>(forms->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  return DKSiteCode(editor->SetBindingValue(path, value), XPLR_CED_SETVALUE);
}

long CXPLControlEditor::RefreshBinding(const XPL_FORMRENAMES& renames) {
  CXPLControl* control = Control();
  if (!control || control->m_strBinding.IsEmpty()) return 0;
  const CUnicodeString& binding = control->m_strBinding;
  const int colon = binding.Find(L':');
  // There must be text on both sides of the colon. In ":x" it stands at 0, and in "Form:" it
  // stands at 4 with a length of 5, so 4 + 1 reaches the end; both are refused.
  if (colon <= 0 || colon + 1 >= static_cast<int>(binding.Length())) return XPLR_CED_BADBINDING;
  auto it = renames.find(binding.Left(static_cast<unsigned>(colon)));
  // A form that was not renamed is the normal case, not an error: the binding stays and no notice
  // is sent.
  if (it == renames.end()) return 0;
  // Built in a string of its own because binding refers to the member itself; writing into the
  // member now would destroy the path that is still to be copied. With "Form1:/a/b" and Form1
  // renamed to Form2, the colon is at 5 of 10 characters, Mid takes 10 - 5 - 1 = 4 from place 6,
  // and the result is "Form2:/a/b".
  CUnicodeString rebound = it->second;
  rebound += L":";
  rebound += binding.Mid(static_cast<unsigned>(colon + 1), binding.Length() - colon - 1);
  control->m_strBinding = rebound;
  OnChange();
  return 0;
}

// Must run while the control's start tag is still open, so before WriteControlElements: XML
// attributes cannot follow child content.
long CXPLControlEditor::WriteControlAttributes(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                               KTVF_VERSION version) {
  CXPLControl* control = Control();
  if (!writer || !control) return DKR_INVALIDARG;
  long rc = WriteGraphicUnitAttributes(writer, subset, version);
  if (rc != 0) return CtlStep(rc, XPLR_CED_ATTRS);
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes; a
  // plain "<= 0" would let NaN through. The graphic unit's attributes are already written by then.
  if (!(control->m_dWidth > 0) || !(control->m_dHeight > 0)) return XPLR_CTRL_BADSIZE;
  if ((rc = CtlAttribute(writer, L"Width", control->m_dWidth, XPLR_CED_WIDTH)) != 0) return rc;
  if ((rc = CtlAttribute(writer, L"Height", control->m_dHeight, XPLR_CED_HEIGHT)) != 0) return rc;
  // From here on an attribute appears only when it says something: an enabled control, or one with
  // an empty style name or prompt, simply lacks it.
  if (control->m_bDisabled &&
      (rc = CtlAttribute(writer, L"Disabled", true, XPLR_CED_DISABLED)) != 0)
    return rc;
  if (!control->m_strStyleName.IsEmpty() &&
      (rc = CtlAttribute(writer, L"StyleName", control->m_strStyleName, XPLR_CED_STYLENAME)) != 0)
    return rc;
  if (!control->m_strPromptText.IsEmpty() &&
      (rc = CtlAttribute(writer, L"PromptText", control->m_strPromptText, XPLR_CED_PROMPT)) != 0)
    return rc;
  return 0;
}

// A failure returns at once and closes nothing, so elements opened so far stay open and the output
// cannot be continued as a well-formed document.
long CXPLControlEditor::WriteControlElements(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                             KTVF_VERSION version) {
  CXPLControl* control = Control();
  if (!writer || !control) return DKR_INVALIDARG;
  long rc = WriteGraphicUnitElements(writer, subset, version);
  if (rc != 0) return CtlStep(rc, XPLR_CED_ELEMS);
  if ((rc = writer->WriteStartElement(L"Caption")) != 0)
    return CtlStep(rc, XPLR_CED_CAPTION_START);
  // An empty slot is an error here, although DoChangeForMove skips it: without a reference there
  // is no editor to write the "TextObj" element.
  for (const auto& ref : control->m_caption.m_pTextObjs) {
    // A reference's editor writes it as a page block does (IXPLGraphicRefContent).
    auto* editor = ref ? dynamic_cast<IXPLGraphicRefContent*>(ref->GetEditorObj()) : nullptr;
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = writer->WriteStartElement(L"TextObj")) != 0)
      return CtlStep(rc, XPLR_CED_TEXTOBJ_START);
    if ((rc = editor->Write(writer, subset, version)) != 0) return CtlStep(rc, XPLR_CED_TEXTOBJ);
    if ((rc = writer->WriteEndElement(L"TextObj")) != 0) return CtlStep(rc, XPLR_CED_TEXTOBJ_END);
  }
  if ((rc = writer->WriteEndElement(L"Caption")) != 0) return CtlStep(rc, XPLR_CED_CAPTION_END);
  // Border and background are optional on a control, unlike on a control style, where Write
  // demands them.
  if (control->m_pBorder) {
    rc = CXPLControlStyleEditor::WriteFormBorder(L"Border", control->m_pBorder.get(), writer,
                                                 subset, version);
    if (rc != 0) return CtlStep(rc, XPLR_CED_BORDER);
  }
  if (control->m_pBackground) {
    rc = CXPLControlStyleEditor::WriteFormBackground(L"Background", control->m_pBackground.get(),
                                                     writer, subset, version);
    if (rc != 0) return CtlStep(rc, XPLR_CED_BACKGROUND);
  }
  return 0;
}

// ---- CXPLControlStyleEditor

CXPLControlStyle* CXPLControlStyleEditor::Style() const {
  return dynamic_cast<CXPLControlStyle*>(GetTarget());
}

void* CXPLControlStyleEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKControlStyleEditor) return static_cast<IXEKControlStyleEditor*>(this);
  CXPLControlStyle* style = Style();
  if (id == XEK_IID_IXEKControlStyle)
    return style ? static_cast<IXEKControlStyle*>(style) : nullptr;
  return style ? style->QueryInterface(id) : nullptr;
}

void CXPLControlStyleEditor::SetName(const wchar_t* name) {
  CXPLControlStyle* style = Style();
  if (!style) return;
  // Assigning may give the name a new buffer while the index still points at the old one, so the
  // rebuild has to follow directly, before a style is looked up by name.
  style->m_strName = name ? name : L"";
  // The Forms object's index is keyed by the name's own buffer.
  if (auto* forms = dynamic_cast<CXPLForms*>(style->GetParent())) forms->IndexNames();
  OnChange();
}

long CXPLControlStyleEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                             const __XPLPAGEMOVEVAR& var) {
  CXPLControlStyle* style = Style();
  if (style && style->m_pTextStyle) {
    // The size is divided by the ratio: 12 with a ratio of 2 becomes 6. The test is made on the
    // float that is the divisor, so a ratio that rounds to zero in the cast also leaves the size
    // alone.
    const float ratio = static_cast<float>(param.m_dUnitRatio);
    if (ratio != 0) style->m_pTextStyle->m_fSize /= ratio;
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

// Supplies the five parts that Write requires and keeps those already present, so it can be called
// again. A part that could not be allocated stays null and shows up later as that part's missing
// code from Write.
void CXPLControlStyleEditor::InitControlStyle() {
  CXPLControlStyle* style = Style();
  if (!style) return;
  // Borders also need the style as their parent, which the backgrounds and the text style are not
  // given.
  auto border = [style](std::unique_ptr<CXPLFormBorder>& slot) {
    if (slot) return;
    slot.reset(new (std::nothrow) CXPLFormBorder());
    if (slot) slot->SetParent(style);
  };
  border(style->m_pBorder);
  border(style->m_pUIBorder);
  if (!style->m_pBackground) style->m_pBackground.reset(new (std::nothrow) __XPL_FORMBACKGROUND());
  if (!style->m_pUIBackground)
    style->m_pUIBackground.reset(new (std::nothrow) __XPL_FORMBACKGROUND());
  if (!style->m_pTextStyle) style->m_pTextStyle.reset(new (std::nothrow) __XPL_FORMTEXTSTYLE());
}

long CXPLControlStyleEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                   KTVF_VERSION version) {
  CXPLControlStyle* style = Style();
  if (!writer || !style) return DKR_INVALIDARG;
  // Checked before anything is written, because a style is referred to by its name.
  if (style->m_strName.IsEmpty()) return XPLR_STYLE_NONAME;
  long rc = CtlAttribute(writer, L"Name", style->m_strName, XPLR_CSE_NAME);
  if (rc != 0) return rc;
  // Each part is tested just before its turn, not all at the start. A style that lacks only its
  // text style therefore fails after its name and four parts have been written.
  if (!style->m_pBorder) return XPLR_CSE_NOBORDER;
  rc = WriteFormBorder(L"Border", style->m_pBorder.get(), writer, subset, version);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_BORDER);
  if (!style->m_pBackground) return XPLR_CSE_NOBACKGROUND;
  rc = WriteFormBackground(L"Background", style->m_pBackground.get(), writer, subset, version);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_BACKGROUND);
  if (!style->m_pUIBorder) return XPLR_CSE_NOUIBORDER;
  rc = WriteFormBorder(L"UIBorder", style->m_pUIBorder.get(), writer, subset, version);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_UIBORDER);
  if (!style->m_pUIBackground) return XPLR_CSE_NOUIBACKGROUND;
  rc = WriteFormBackground(L"UIBackground", style->m_pUIBackground.get(), writer, subset,
                           version);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_UIBACKGROUND);
  if (!style->m_pTextStyle) return XPLR_CSE_NOTEXTSTYLE;
  rc = WriteFormTextStyle(L"TextStyle", style->m_pTextStyle.get(), writer, subset, version);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_TEXTSTYLE);
  return 0;
}

long CXPLControlStyleEditor::WriteFormBorderLineStyle(const wchar_t* name,
                                                      const __XPL_FORMBORDERLINESTYLE* style,
                                                      IEosXMLSAXWriter* writer, KTVF_SUBSET,
                                                      KTVF_VERSION) {
  if (!style || !writer) return DKR_INVALIDARG;
  long rc = writer->WriteStartElement(name);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_LINE_START);
  if ((rc = CtlAttribute(writer, L"LineWidth", style->m_dWidth, XPLR_CSE_LINE_WIDTH)) != 0)
    return rc;
  if ((rc = CtlColorAttribute(writer, L"Color", style->m_color, XPLR_CSE_LINE_COLOR)) != 0)
    return rc;
  // Type 1 is the default and is expressed by the missing attribute. Type 0 gives "None", 2 gives
  // "Dash", and any other value, such as 3, stops the writing after width and colour are out.
  if (style->m_nDashStyle != 1) {
    long site = 0;
    const wchar_t* keyword =
        DashKeyword(style->m_nDashStyle, XPLR_CSE_LINE_NONE, XPLR_CSE_LINE_DASH, site);
    if (!keyword) return XPLR_CSE_LINE_BADTYPE;
    if ((rc = CtlAttribute(writer, L"Type", CUnicodeString(keyword), site)) != 0) return rc;
  }
  rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : CtlStep(rc, XPLR_CSE_LINE_END);
}

long CXPLControlStyleEditor::WriteFormBorder(const wchar_t* name, const CXPLFormBorder* border,
                                             IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                             KTVF_VERSION version) {
  if (!border || !writer) return DKR_INVALIDARG;
  long rc = writer->WriteStartElement(name);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_BORDER_START);
  // Raised is the default and writes nothing, leaving rc at 0 from the start element. The other
  // two cases leave their result in rc for the single test after the switch.
  switch (border->m_nAppearance) {
    case DK_FORMBORDER_RAISED: break;
    case DK_FORMBORDER_SUNKEN:
      rc = CtlAttribute(writer, L"Appearance", CUnicodeString(L"Sunken"), XPLR_CSE_BORDER_SUNKEN);
      break;
    case DK_FORMBORDER_FLAT:
      rc = CtlAttribute(writer, L"Appearance", CUnicodeString(L"Flat"), XPLR_CSE_BORDER_FLAT);
      break;
    default: return XPLR_CSE_BORDER_BADAPPEARANCE;
  }
  if (rc != 0) return rc;
  if ((rc = CtlAttribute(writer, L"LineWidth", border->m_dWidth, XPLR_CSE_BORDER_WIDTH)) != 0)
    return rc;
  if ((rc = CtlColorAttribute(writer, L"Color", border->m_color, XPLR_CSE_BORDER_COLOR)) != 0)
    return rc;
  if (border->m_nDashStyle != 1) {
    long site = 0;
    const wchar_t* keyword =
        DashKeyword(border->m_nDashStyle, XPLR_CSE_BORDER_NONE, XPLR_CSE_BORDER_DASH, site);
    if (!keyword) return XPLR_CSE_BORDER_BADTYPE;
    if ((rc = CtlAttribute(writer, L"Type", CUnicodeString(keyword), site)) != 0) return rc;
  }
  struct Side {
    const wchar_t* name;
    const __XPL_FORMBORDERLINESTYLE* style;
    long site;
  };
  // The table fixes the order of the side elements and pairs each side with its own site. A side
  // without a style is left out of the XML.
  const Side sides[] = {
      {L"Top", border->m_pTop.get(), XPLR_CSE_BORDER_TOP},
      {L"Bottom", border->m_pBottom.get(), XPLR_CSE_BORDER_BOTTOM},
      {L"Left", border->m_pLeft.get(), XPLR_CSE_BORDER_LEFT},
      {L"Right", border->m_pRight.get(), XPLR_CSE_BORDER_RIGHT},
  };
  for (const Side& side : sides) {
    if (!side.style) continue;
    rc = WriteFormBorderLineStyle(side.name, side.style, writer, subset, version);
    if (rc != 0) return CtlStep(rc, side.site);
  }
  rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : CtlStep(rc, XPLR_CSE_BORDER_END);
}

long CXPLControlStyleEditor::WriteFormBackground(const wchar_t* name,
                                                 const __XPL_FORMBACKGROUND* background,
                                                 IEosXMLSAXWriter* writer, KTVF_SUBSET,
                                                 KTVF_VERSION) {
  if (!background || !writer) return DKR_INVALIDARG;
  long rc = writer->WriteStartElement(name);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_BG_START);
  // The colour is a child element with a "Value" attribute, not an attribute as on borders. A
  // background with no colour, image or shading becomes an empty element.
  if (background->m_color.m_pValue) {
    if ((rc = writer->WriteStartElement(L"Color")) != 0)
      return CtlStep(rc, XPLR_CSE_BG_COLOR_START);
    rc = CtlColorAttribute(writer, L"Value", *background->m_color.m_pValue,
                           XPLR_CSE_BG_COLOR_VALUE);
    if (rc != 0) return rc;
    if ((rc = writer->WriteEndElement(L"Color")) != 0) return CtlStep(rc, XPLR_CSE_BG_COLOR_END);
  }
  // Writes an id as the text of a small element. Unlike CtlStep it answers its site for every
  // failure, whatever code the writer gave.
  auto idElement = [writer](const wchar_t* element, long id, long site) {
    long r = writer->WriteStartElement(element);
    if (r == 0) r = writer->WriteValue(id);
    if (r == 0) r = writer->WriteEndElement(element);
    return r == 0 ? 0 : site;
  };
  // The unit pointer decides whether the element appears, but the number comes from the id field,
  // so the two must be kept in step. An id without a unit is not written; the shading below
  // follows the same rule.
  if (background->m_pImageUnit &&
      (rc = idElement(L"Image", background->m_nImageID, XPLR_CSE_BG_IMAGE)) != 0)
    return rc;
  if (background->m_pShadingUnit &&
      (rc = idElement(L"Shading", background->m_nShadingID, XPLR_CSE_BG_SHADING)) != 0)
    return rc;
  rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : CtlStep(rc, XPLR_CSE_BG_END);
}

long CXPLControlStyleEditor::WriteFormTextStyle(const wchar_t* name,
                                                const __XPL_FORMTEXTSTYLE* style,
                                                IEosXMLSAXWriter* writer, KTVF_SUBSET,
                                                KTVF_VERSION) {
  if (!style || !writer) return DKR_INVALIDARG;
  long rc = writer->WriteStartElement(name);
  if (rc != 0) return CtlStep(rc, XPLR_CSE_TS_START);
  // Left is the horizontal default and is left out, while further down the vertical default is
  // Middle. Changing either default here would change the meaning of files that lack the
  // attribute.
  if (style->m_nHAlign != DK_FORM_HALIGN_LEFT) {
    struct HAlign {
      int value;
      const wchar_t* text;
      long site;
    };
    static const HAlign kHAlign[] = {
        {DK_FORM_HALIGN_MIDDLE, L"Middle", XPLR_CSE_TS_MIDDLE},
        {DK_FORM_HALIGN_RIGHT, L"Right", XPLR_CSE_TS_RIGHT},
        {DK_FORM_HALIGN_JUSTIFY, L"Justify", XPLR_CSE_TS_JUSTIFY},
    };
    const HAlign* found = nullptr;
    for (const HAlign& h : kHAlign)
      if (h.value == style->m_nHAlign) found = &h;
    // A value outside the table is refused instead of dropped, since a missing attribute would be
    // taken as Left.
    if (!found) return XPLR_CSE_TS_BADHALIGN;
    if ((rc = CtlAttribute(writer, L"HAlign", CUnicodeString(found->text), found->site)) != 0)
      return rc;
  }
  if (style->m_nVAlign != DK_FORM_VALIGN_MIDDLE) {
    if (style->m_nVAlign == DK_FORM_VALIGN_TOP)
      rc = CtlAttribute(writer, L"VAlign", CUnicodeString(L"Top"), XPLR_CSE_TS_TOP);
    else if (style->m_nVAlign == DK_FORM_VALIGN_BOTTOM)
      rc = CtlAttribute(writer, L"VAlign", CUnicodeString(L"Bottom"), XPLR_CSE_TS_BOTTOM);
    else
      return XPLR_CSE_TS_BADVALIGN;
    if (rc != 0) return rc;
  }
  if (!style->m_strFont.IsEmpty() &&
      (rc = CtlAttribute(writer, L"Font", style->m_strFont, XPLR_CSE_TS_FONT)) != 0)
    return rc;
  // Size and colour have no default that is left out, so both are written for every text style; an
  // empty font name is the one that is omitted.
  if ((rc = CtlAttribute(writer, L"Size", static_cast<double>(style->m_fSize), XPLR_CSE_TS_SIZE)) !=
      0)
    return rc;
  if ((rc = CtlColorAttribute(writer, L"Color", style->m_color, XPLR_CSE_TS_COLOR)) != 0) return rc;
  rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : CtlStep(rc, XPLR_CSE_TS_END);
}
