// Form controls: the common CXPLControl (size, caption, border, background, binding) and its
// nine kinds with the records they hold, the read interfaces they hand out (IXEKControl and one
// per kind), their checks after parsing and their drawing; and the forms part's CXPLForm,
// CXPLForms and CXPLControlStyle.
#pragma once
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/interactive/CXPLForms.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/units/CXPLGraphicRef.h"

#include <map>
#include <memory>
#include <vector>

struct __DKFILEINFO;

/// GetControlType values.
typedef int XEK_CONTROL_TYPE;
enum : int {
  XEK_CONTROL_BUTTON = 1,
  XEK_CONTROL_IMAGEFIELD = 2,
  XEK_CONTROL_CHECKBOX = 3,
  XEK_CONTROL_RADIOGROUP = 4,
  XEK_CONTROL_RADIO = 5,
  XEK_CONTROL_TEXTFIELD = 6,
  XEK_CONTROL_RICHTEXTFIELD = 7,
  XEK_CONTROL_DROPDOWNLIST = 8,
  XEK_CONTROL_LISTBOX = 9,
};

class CXPLFontEngineImpl;
class CXPLResource;
class ICPKOutputSystem;
class IMPFontEngine;
struct __DK_FONT;

// Form controls' answers beyond the post-parse checks above.
enum : long {
  XPLR_CTRL_BADCAPTION = 1160,          // a caption that is no text unit; logged and dropped
  XPLR_CTRL_NOFORMS = 20320092,         // GetValue: no forms in the document, or no binding
  XPLR_CTRL_VALUE = 20320093,           // GetValue: the forms answered a plain failure
  XPLR_CTRL_UNITPOSTPARSE = 20320187,   // the graphic unit's own post-parse failed
  XPLR_RADIOGROUP_NULLRADIO = 20340339,
  XPLR_RADIOGROUP_RADIO = 20340340,     // a radio's post-parse failed
  XPLR_RADIOGROUP_POSTPARSE = 20340344,
  XPLR_TEXTFIELD_VALUE = 20340478,      // MeasureText could not read the value
  XPLR_TEXTFIELD_FONT = 20340520,       // MeasureText could not load the face
  XPLR_TEXTFIELD_LAYOUT = 20340549,
  XPLR_TEXTFIELD_NOENUM = 20340551,
  XPLR_DROPDOWN_POSTPARSE = 20340663,
  XPLR_LISTBOX_POSTPARSE = 20340839,
  XPLR_CTRLSTYLE_BACKGROUND = 20360067,    // a background's image or shading is missing
  XPLR_CTRLSTYLE_UIBACKGROUND = 20360068,
};

// Keyword values of the records below.
enum : int {
  DK_FORMBORDER_RAISED = 0,
  DK_FORMBORDER_SUNKEN = 1,
  DK_FORMBORDER_FLAT = 2,
  DK_FORM_HALIGN_LEFT = 0,
  DK_FORM_HALIGN_MIDDLE = 1,
  DK_FORM_HALIGN_RIGHT = 2,
  DK_FORM_HALIGN_JUSTIFY = 3,
  DK_FORM_VALIGN_TOP = 0,
  DK_FORM_VALIGN_MIDDLE = 1,
  DK_FORM_VALIGN_BOTTOM = 2,
  DK_CHECKBOX_SOLIDCIRCLE = 0,
  DK_CHECKBOX_SOLIDSQUARE = 1,
  DK_CHECKBOX_SUNKENCIRCLE = 2,
  DK_CHECKBOX_SUNKENSQUARE = 3,
  DK_CHECKMARK_CHECK = 0,
  DK_CHECKMARK_CROSS = 1,
  DK_CHECKMARK_STAR = 2,
  DK_CHECKMARK_CIRCLE = 3,
};

/// XPL_CHECKBOX_VALUE_TYPE: what a check box shows.
enum : int { XPL_CHECKBOX_OFF = 0, XPL_CHECKBOX_ON = 1, XPL_CHECKBOX_NEUTRAL = 2 };

/// One side of a form border, as the public getters hand it out.
struct __XEK_FORMBORDER_LINESTYLE {
  double width = 0;
  __DK_ARGBCOLOR color;
  DK_DASHSTYLE_TYPE type = 1;
};

/// A text style as the public getters hand it out; font points into the style.
struct __XEK_TEXTSTYLEINFO {
  int32_t hAlign = 0;
  int32_t vAlign = 1;
  const wchar_t* font = nullptr;
  double size = 0;
  __DK_ARGBCOLOR color;
};

/// Opaque black RGB: what a border or a text style without "Color" draws in.
__DK_COLOR XPLFormDefaultColor();

/// One side of a form border: kept and handed out, never drawn.
struct __XPL_FORMBORDERLINESTYLE {
  DK_DASHSTYLE_TYPE m_nDashStyle = 1;  // Solid
  __DK_COLOR m_color = XPLFormDefaultColor();
  double m_dWidth = 0;
};

class IXEKFormBorder {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFormBorder() = default;
  virtual DK_FORMBORDER_APPEARANCE_TYPE GetAppearance() const = 0;
  virtual double GetLineWidth() const = 0;
  virtual long GetLineColor(__DK_ARGBCOLOR& color) const = 0;
  virtual DK_DASHSTYLE_TYPE GetLineType() const = 0;
  /// DKR_FAILED without that side's record.
  virtual long GetTop(__XEK_FORMBORDER_LINESTYLE& out) const = 0;
  virtual long GetBottom(__XEK_FORMBORDER_LINESTYLE& out) const = 0;
  virtual long GetLeft(__XEK_FORMBORDER_LINESTYLE& out) const = 0;
  virtual long GetRight(__XEK_FORMBORDER_LINESTYLE& out) const = 0;
};

/// A border draws as one solid outline of its colour and width; the dash type and the sides
/// are only kept.
class CXPLFormBorder : public CXPLObject, public IXEKFormBorder {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FORMBORDER; }
  XPL_ANSWER_READ_INTERFACE(CXPLObject, IXEKFormBorder, XEK_IID_IXEKFormBorder,
                            XEK_IID_IXEKFormBorderEditor)

  DK_FORMBORDER_APPEARANCE_TYPE GetAppearance() const override { return m_nAppearance; }
  double GetLineWidth() const override { return m_dWidth; }
  long GetLineColor(__DK_ARGBCOLOR& color) const override {
    return DKColor2ARGB(m_color, color);
  }
  DK_DASHSTYLE_TYPE GetLineType() const override { return m_nDashStyle; }
  long GetTop(__XEK_FORMBORDER_LINESTYLE& out) const override {
    return Side(m_pTop.get(), out);
  }
  long GetBottom(__XEK_FORMBORDER_LINESTYLE& out) const override {
    return Side(m_pBottom.get(), out);
  }
  long GetLeft(__XEK_FORMBORDER_LINESTYLE& out) const override {
    return Side(m_pLeft.get(), out);
  }
  long GetRight(__XEK_FORMBORDER_LINESTYLE& out) const override {
    return Side(m_pRight.get(), out);
  }

  DK_DASHSTYLE_TYPE m_nDashStyle = 1;  // Solid
  __DK_COLOR m_color = XPLFormDefaultColor();
  double m_dWidth = 0;
  DK_FORMBORDER_APPEARANCE_TYPE m_nAppearance = DK_FORMBORDER_RAISED;
  std::unique_ptr<__XPL_FORMBORDERLINESTYLE> m_pTop;  // each null when absent
  std::unique_ptr<__XPL_FORMBORDERLINESTYLE> m_pBottom;
  std::unique_ptr<__XPL_FORMBORDERLINESTYLE> m_pLeft;
  std::unique_ptr<__XPL_FORMBORDERLINESTYLE> m_pRight;

 private:
  static long Side(const __XPL_FORMBORDERLINESTYLE* side, __XEK_FORMBORDER_LINESTYLE& out);
};

/// The fill of a control box or input area. Only the colour is drawn; a control style binds
/// the image and shading units, a control keeps their ids alone.
struct __XPL_FORMBACKGROUND {
  /// DKR_FAILED without a colour value.
  long GetColor(__DK_ARGBCOLOR& out) const;

  long m_nImageID = 0;     // an image unit's id, 0 without one
  long m_nShadingID = 0;   // a shading unit's id, 0 without one
  __DK_COLORDATA m_color;  // filled in place
  CXPLBaseUnit* m_pImageUnit = nullptr;    // bound by a control style; borrowed
  CXPLBaseUnit* m_pShadingUnit = nullptr;  // likewise
};

struct __XPL_FORMTEXTSTYLE {
  /// Fills the public record; its font points into this style.
  void GetInfo(__XEK_TEXTSTYLEINFO& out) const;

  __DK_COLOR m_color = XPLFormDefaultColor();
  float m_fSize = 10.0f;  // points
  CUnicodeString m_strFont;  // empty: the font engine's default face
  DK_FORM_TEXTVALIGN_TYPE m_nVAlign = DK_FORM_VALIGN_MIDDLE;
  DK_FORM_TEXTHALIGN_TYPE m_nHAlign = DK_FORM_HALIGN_LEFT;
};

/// A control's caption: the graphic references that draw it.
class __XPL_FORMCAPTION : public CXPLObject {
 public:
  // Out of line, where the references are complete.
  __XPL_FORMCAPTION();
  ~__XPL_FORMCAPTION() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FORMCAPTION; }

  std::vector<std::unique_ptr<CXPLGraphicRef>> m_pTextObjs;
};

/// What every control hands out (id 30).
class IXEKControl {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKControl() = default;
  virtual XEK_CONTROL_TYPE GetControlType() const = 0;
  /// The text at the binding path (null for an empty text); it belongs to the document's
  /// forms and lasts until the next value query on them. 0, XPLR_CTRL_NOFORMS without forms
  /// or binding, XPLR_CTRL_VALUE, or the forms' own code.
  virtual long GetValue(const wchar_t*& value) const = 0;
  virtual const wchar_t* GetBinding() const = 0;
  virtual double GetWidth() const = 0;
  virtual double GetHeight() const = 0;
  virtual bool GetDisabled() const = 0;
  virtual const wchar_t* GetStyleName() const = 0;
  virtual const wchar_t* GetPromptText() const = 0;
  virtual unsigned GetCaptionCount() const = 0;
  /// The caption reference's interface; null for an index not below the count.
  virtual IXEKGraphicRef* GetCaption(unsigned index) const = 0;
  virtual IXEKFormBorder* GetBorder() const = 0;
  /// DKR_FAILED without a background or a background colour.
  virtual long GetBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
};

/// The base of the nine kinds. A control never keeps its value: every drawing reads it again
/// through the binding ("form:path"). Drawing runs on the page's thread; text layout holds the
/// document font engine's lock for writing. Its interface parts are IXEKBaseUnit,
/// IXEKGraphicUnit and IXEKControl in that order; a kind adds its own after them.
class CXPLControl : public CXPLGraphicUnit, public IXEKControl {
 public:
  static constexpr uint32_t s_clrDefBorder = 0xFF000000u;
  static constexpr uint32_t s_clrDefBorderHL = 0xFFFFFFFFu;
  static constexpr uint32_t s_clrDefBorderShadow = 0xFF808080u;
  static constexpr uint32_t s_clrDefBackground = 0xFFF0F0F0u;
  static constexpr uint32_t s_clrDefCheck = 0xFF000000u;
  static constexpr uint32_t s_clrDefNeutralCheck = 0xFF808080u;
  static constexpr uint32_t s_clrDefTextColor = 0xFF000000u;
  static const wchar_t* const s_szDefFontName;  // kept; drawing asks the font engine instead
  static constexpr float s_fDefBorderWidth = 1.0f;  // also the inset of text and buttons
  static constexpr float s_fDefFontSize = 10.0f;    // points

  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_CONTROL; }
  /// 30 IXEKControl, 110 the control editor's interface, the rest as a graphic unit answers.
  void* QueryInterface(XEK_IID id) override;
  XEK_CONTROL_TYPE GetControlType() const override = 0;
  /// Requires a positive size (1165) and, but for buttons and radio buttons, a binding
  /// (1164), both logged; then registers the unit and resolves the captions.
  virtual long PostParse(CXPLBaseUnitCollection* collection);
  /// (0, 0, Width, Height) whatever the parameter; 1.
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  /// Binds the caption references; those that are not text units are dropped with 1160.
  void UpdateResource(CXPLResource* resource) override;

  long GetValue(const wchar_t*& value) const override;
  const wchar_t* GetBinding() const override { return m_strBinding.GetBufferOrNull(); }
  double GetWidth() const override { return m_dWidth; }
  double GetHeight() const override { return m_dHeight; }
  bool GetDisabled() const override { return m_bDisabled; }
  const wchar_t* GetStyleName() const override { return m_strStyleName.GetBufferOrNull(); }
  const wchar_t* GetPromptText() const override { return m_strPromptText.GetBufferOrNull(); }
  unsigned GetCaptionCount() const override {
    return static_cast<unsigned>(m_caption.m_pTextObjs.size());
  }
  CXPLGraphicRef* GetCaption(unsigned index) const override {
    return index < GetCaptionCount() ? m_caption.m_pTextObjs[index].get() : nullptr;
  }
  CXPLFormBorder* GetBorder() const override { return m_pBorder.get(); }
  long GetBackgroundColor(__DK_ARGBCOLOR& color) const override;
  CXPLResource* GetResource() const { return m_pResource; }

  /// Fills the box and strokes the border under the matrix; Raised and Sunken add a white and
  /// a lightened edge inside the outline. Uses nothing of the control it is called on.
  static void InternalDrawBkAndBorder(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                                      const __DK_BOX& box, const __XPL_FORMBACKGROUND* background,
                                      const CXPLFormBorder* border);

  double m_dWidth = 0;
  double m_dHeight = 0;
  bool m_bDisabled = false;
  CUnicodeString m_strBinding;
  CUnicodeString m_strStyleName;
  CUnicodeString m_strPromptText;
  __XPL_FORMCAPTION m_caption;  // filled in place
  std::unique_ptr<CXPLFormBorder> m_pBorder;
  std::unique_ptr<__XPL_FORMBACKGROUND> m_pBackground;

 protected:
  long Fail(long code);
  /// The frame every drawing kind shares: clip to the control box, the unit's alpha through
  /// an off-screen helper, background, border and captions, then DrawContent when visible.
  void DrawFramed(ICPKOutputSystem* device, const __DK_MATRIX& matrix);
  virtual void DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
    (void)device;
    (void)matrix;
  }
  void DrawCommonParts(ICPKOutputSystem* device, const __DK_MATRIX& matrix);
  void DrawCaption(ICPKOutputSystem* device, const __DK_MATRIX& matrix);
  /// Lays the text out in the box (control units) and draws it; a failure draws less.
  void DrawText(ICPKOutputSystem* device, const __DK_MATRIX& matrix, const __DK_BOX& box,
                const CUnicodeString& text, const __XPL_FORMTEXTSTYLE* style, bool multipleLine,
                double lineGap);
  /// The box, its background and border (squares) or circle, and the mark for the state.
  void DrawCheckBox(ICPKOutputSystem* device, const __DK_MATRIX& matrix, const __DK_BOX& box,
                    const __XPL_FORMBACKGROUND* background, const CXPLFormBorder* border,
                    int shape, int mark, int state);
  /// A font size in points as document units of this control's document.
  double FontSizeInDocUnits(double points) const;
  /// The style's size in document units, or the default size's.
  double TextSizeInDocUnits(const __XPL_FORMTEXTSTYLE* style) const;
  /// Binds actions and captions against the collection's resource, as a radio needs.
  long BindToCollection(CXPLBaseUnitCollection* collection);

 private:
  CXPLResource* m_pResource = nullptr;  // borrowed
};

/// The members the kinds with an input field of their own share.
struct XPLInputField {
  const __DK_BOX& GetUIBoundary() const { return m_inputBox; }
  CXPLFormBorder* GetUIBorder() const { return m_pInputBorder.get(); }
  long GetUIBackgroundColor(__DK_ARGBCOLOR& color) const;

  __DK_BOX m_inputBox;
  std::unique_ptr<CXPLFormBorder> m_pInputBorder;
  std::unique_ptr<__XPL_FORMBACKGROUND> m_pInputBackground;
};

/// A kind's interface I whose input-area getters the input field answers.
template <typename I>
struct XPLInputFieldFace : public I, public XPLInputField {
  using XPLInputField::GetUIBoundary;
  /// Copies the input area's corners.
  void GetUIBoundary(__DK_BOX& box) const override { box = m_inputBox; }
  CXPLFormBorder* GetUIBorder() const override { return XPLInputField::GetUIBorder(); }
  /// DKR_FAILED without a background or a background colour.
  long GetUIBackgroundColor(__DK_ARGBCOLOR& color) const override {
    return XPLInputField::GetUIBackgroundColor(color);
  }
};

/// A list kind's interface I whose input-area getters the input field answers: the field that
/// shows the chosen item (its text style is the kind's own).
template <typename I>
struct XPLListFieldFace : public I, public XPLInputField {
  using XPLInputField::GetUIBoundary;
  void GetUIBoundary(__DK_BOX& box) const override { box = m_inputBox; }
  CXPLFormBorder* GetInputFieldBorder() const override { return m_pInputBorder.get(); }
  long GetInputFieldBackgroundColor(__DK_ARGBCOLOR& color) const override {
    return XPLInputField::GetUIBackgroundColor(color);
  }
};

class IXEKButton {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKButton() = default;
  virtual DK_BUTTON_HIGHLIGHTING_TYPE GetHighlighting() const = 0;
};

class IXEKImageField {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKImageField() = default;
  virtual void GetUIBoundary(__DK_BOX& box) const = 0;
  virtual bool GetScaleToFit() const = 0;
  virtual bool GetAnisotropic() const = 0;
  virtual IXEKFormBorder* GetUIBorder() const = 0;
  virtual long GetUIBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
};

class IXEKCheckBox {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKCheckBox() = default;
  virtual void GetUIBoundary(__DK_BOX& box) const = 0;
  virtual DK_CHECKBOX_SHAPE_TYPE GetShape() const = 0;
  virtual DK_CHECKBOX_MARK_TYPE GetMark() const = 0;
  virtual bool GetAllowNeutral() const = 0;
  // Each null when empty.
  virtual const wchar_t* GetOnValue() const = 0;
  virtual const wchar_t* GetOffValue() const = 0;
  virtual const wchar_t* GetNeutralValue() const = 0;
  virtual IXEKFormBorder* GetUIBorder() const = 0;
  virtual long GetUIBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
};

class IXEKRadio {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRadio() = default;
  virtual void GetUIBoundary(__DK_BOX& box) const = 0;
  virtual const __DK_POS& GetPos() const = 0;
  /// The value that selects this radio (not the bound value); null when empty.
  virtual const wchar_t* GetValue() const = 0;
  virtual DK_RADIO_SHAPE_TYPE GetShape() const = 0;
  virtual DK_RADIO_MARK_TYPE GetMark() const = 0;
  virtual IXEKFormBorder* GetUIBorder() const = 0;
  virtual long GetUIBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
};

class IXEKRadioGroup {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRadioGroup() = default;
  virtual unsigned GetRadioCount() const = 0;
  /// Null past the last radio.
  virtual IXEKRadio* GetRadioByIndex(unsigned index) const = 0;
};

class IXEKTextField {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTextField() = default;
  virtual void GetUIBoundary(__DK_BOX& box) const = 0;
  virtual bool GetEchoChar() const = 0;
  virtual bool GetReadOnly() const = 0;
  virtual bool GetNumberOnly() const = 0;
  virtual bool GetMultipleLine() const = 0;
  virtual bool GetVertical() const = 0;
  virtual bool GetRightToLeft() const = 0;
  virtual double GetLineSpacing() const = 0;
  virtual int GetMaxChars() const = 0;
  virtual IXEKFormBorder* GetUIBorder() const = 0;
  virtual long GetUIBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
  /// DKR_FAILED without a text style.
  virtual long GetTextStyle(__XEK_TEXTSTYLEINFO& out) const = 0;
  /// The height the value needs inside the input area, in document units: the font size + 2
  /// without a value, the last line's bottom + 2 with one, 0 when it exceeds maxHeight (when
  /// that is above 0) or lays out nothing. 0 or an XPLR_TEXTFIELD_* code (height untouched).
  virtual long MeasureText(double maxHeight, double& height) = 0;
};

/// Nothing of its own to hand out.
class IXEKRichTextField {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRichTextField() = default;
};

class IXEKDropdownList {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDropdownList() = default;
  virtual void GetUIBoundary(__DK_BOX& box) const = 0;
  virtual bool GetReadOnly() const = 0;
  virtual double GetItemHeight() const = 0;
  virtual unsigned GetItemsCount() const = 0;
  /// Both null past the last item.
  virtual void GetItem(unsigned index, const wchar_t*& text, const wchar_t*& value) const = 0;
  virtual IXEKFormBorder* GetInputFieldBorder() const = 0;
  virtual long GetInputFieldBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
  virtual long GetInputFieldTextStyle(__XEK_TEXTSTYLEINFO& out) const = 0;
};

class IXEKListBox {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKListBox() = default;
  virtual void GetUIBoundary(__DK_BOX& box) const = 0;
  virtual bool GetMultipleSelection() const = 0;
  virtual double GetItemHeight() const = 0;
  virtual unsigned GetItemsCount() const = 0;
  /// Both null past the last item.
  virtual void GetItemByIndex(unsigned index, const wchar_t*& text,
                              const wchar_t*& value) const = 0;
  virtual IXEKFormBorder* GetInputFieldBorder() const = 0;
  virtual long GetInputFieldBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
  virtual long GetInputFieldTextStyle(__XEK_TEXTSTYLEINFO& out) const = 0;
};

/// Draws its frame alone: background, border and captions.
class CXPLButton : public CXPLControl, public IXEKButton {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKButton, XEK_IID_IXEKButton,
                            XEK_IID_IXEKButtonEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_BUTTON; }
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) override {
    DrawFramed(device, matrix);
  }
  DK_BUTTON_HIGHLIGHTING_TYPE GetHighlighting() const override { return m_nHighlighting; }

  DK_BUTTON_HIGHLIGHTING_TYPE m_nHighlighting = 1;  // Inverted
};

/// Shows a value "[type]:Base64" as a picture stretched into the input area.
class CXPLImageField : public CXPLControl, public XPLInputFieldFace<IXEKImageField> {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKImageField, XEK_IID_IXEKImageField,
                            XEK_IID_IXEKImageFieldEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_IMAGEFIELD; }
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) override {
    DrawFramed(device, matrix);
  }
  bool GetScaleToFit() const override { return m_bScaleToFit; }
  bool GetAnisotropic() const override { return m_bAnisotropic; }

  // Limits on a value's picture, checked before anything of that size is allocated.
  static constexpr size_t kMaxDecodedBytes = 16u << 20;
  static constexpr size_t kMaxEncodedChars = kMaxDecodedBytes / 3 * 4 + 4;  // text after "]:"

  bool m_bReadOnly = false;
  bool m_bScaleToFit = false;
  bool m_bAnisotropic = false;

 protected:
  void DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) override;
};

class CXPLCheckBox : public CXPLControl, public XPLInputFieldFace<IXEKCheckBox> {
 public:
  CXPLCheckBox();
  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKCheckBox, XEK_IID_IXEKCheckBox,
                            XEK_IID_IXEKCheckBoxEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_CHECKBOX; }
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) override {
    DrawFramed(device, matrix);
  }
  DK_CHECKBOX_SHAPE_TYPE GetShape() const override { return m_nShape; }
  DK_CHECKBOX_MARK_TYPE GetMark() const override { return m_nMark; }
  bool GetAllowNeutral() const override { return m_bThreeState; }
  const wchar_t* GetOnValue() const override { return m_strOnValue.GetBufferOrNull(); }
  const wchar_t* GetOffValue() const override { return m_strOffValue.GetBufferOrNull(); }
  const wchar_t* GetNeutralValue() const override { return m_strNeutralValue.GetBufferOrNull(); }

  CUnicodeString m_strOnValue;
  CUnicodeString m_strOffValue;
  CUnicodeString m_strNeutralValue;
  bool m_bThreeState = false;  // kept: a neutral value draws neutral regardless
  DK_CHECKBOX_MARK_TYPE m_nMark = DK_CHECKMARK_CHECK;
  DK_CHECKBOX_SHAPE_TYPE m_nShape = DK_CHECKBOX_SOLIDSQUARE;

 protected:
  void DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) override;
};

/// A radio lives in its group's list, not in the collection; the group draws it.
class CXPLRadio : public CXPLControl, public XPLInputFieldFace<IXEKRadio> {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKRadio, XEK_IID_IXEKRadio,
                            XEK_IID_IXEKRadioEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_RADIO; }
  using CXPLControl::PostParse;
  /// Post-parse hook of a radio button: it is finished with its group's collection later.
  virtual long PostParse() { return DKR_OK; }
  /// Binds actions and captions against the collection's resource; no checks, and the
  /// radio is not registered.
  long DoPostParse(CXPLBaseUnitCollection* collection) { return BindToCollection(collection); }
  /// Placed by Pos under the group's matrix, selected or not.
  void DrawInGroup(ICPKOutputSystem* device, const __DK_MATRIX& groupMatrix, bool selected);
  const __DK_POS& GetPos() const override { return m_position; }
  using CXPLControl::GetValue;  // the bound value
  const wchar_t* GetValue() const override { return m_strValue.GetBufferOrNull(); }
  DK_RADIO_SHAPE_TYPE GetShape() const override { return m_nShape; }
  DK_RADIO_MARK_TYPE GetMark() const override { return m_nMark; }

  DK_RADIO_MARK_TYPE m_nMark = DK_CHECKMARK_CIRCLE;
  DK_RADIO_SHAPE_TYPE m_nShape = DK_CHECKBOX_SOLIDCIRCLE;
  CUnicodeString m_strValue;
  __DK_POS m_position;
  bool m_bSelected = false;  // set by the group just before the radio draws
};

class CXPLRadioGroup : public CXPLControl, public IXEKRadioGroup {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKRadioGroup, XEK_IID_IXEKRadioGroup,
                            XEK_IID_IXEKRadioGroupEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_RADIOGROUP; }
  /// A group without buttons fails (1161, logged); else finishes each button, then itself.
  long PostParse(CXPLBaseUnitCollection* collection) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) override {
    DrawFramed(device, matrix);
  }
  unsigned GetRadioCount() const override { return static_cast<unsigned>(m_pRadios.size()); }
  CXPLRadio* GetRadioByIndex(unsigned index) const override {
    return index < GetRadioCount() ? m_pRadios[index].get() : nullptr;
  }

  std::vector<std::unique_ptr<CXPLRadio>> m_pRadios;

 protected:
  /// Every radio whose Value equals the bound value draws selected.
  void DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) override;
};

class CXPLTextField : public CXPLControl, public XPLInputFieldFace<IXEKTextField> {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKTextField, XEK_IID_IXEKTextField,
                            XEK_IID_IXEKTextFieldEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_TEXTFIELD; }
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) override {
    DrawFramed(device, matrix);
  }
  long MeasureText(double maxHeight, double& height) override;
  bool GetEchoChar() const override { return m_bEchoChar; }
  bool GetReadOnly() const override { return m_bReadOnly; }
  bool GetNumberOnly() const override { return m_bNumberOnly; }
  bool GetMultipleLine() const override { return m_bMultipleLine; }
  bool GetVertical() const override { return m_bVertical; }
  bool GetRightToLeft() const override { return m_bRightToLeft; }
  double GetLineSpacing() const override { return m_dLineGap; }
  int GetMaxChars() const override { return m_nMaxLength; }
  long GetTextStyle(__XEK_TEXTSTYLEINFO& out) const override;

  int m_nMaxLength = -1;   // kept: drawing does not cut the value
  double m_dLineGap = 1.0;
  bool m_bEchoChar = false, m_bReadOnly = false, m_bNumberOnly = false;
  bool m_bMultipleLine = false, m_bVertical = false, m_bRightToLeft = false;
  std::unique_ptr<__XPL_FORMTEXTSTYLE> m_pTextStyle;

 protected:
  void DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) override;
};

/// Kept; draws nothing at all, and its interface hands out nothing of its own.
class CXPLRichTextField : public CXPLControl, public IXEKRichTextField, public XPLInputField {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKRichTextField, XEK_IID_IXEKRichTextField,
                            XEK_IID_IXEKRichTextFieldEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_RICHTEXTFIELD; }
  bool m_bReadOnly = false;
  bool m_bMultipleLine = false;
  XPL_RICHEDITCONTENTTYPE m_nContentType = 0;
};

struct __XPL_CTRL_LISTITEM {
  CUnicodeString m_strText;
  CUnicodeString m_strValue;  // the item's 1-based position when the document gives none
};

struct __XPL_CTRL_LISTITEMS {
  size_t Count() const { return m_pItems.size(); }

  double m_dItemHeight = 0;  // as the document gives it; 0: one font size
  std::vector<std::unique_ptr<__XPL_CTRL_LISTITEM>> m_pItems;
};

/// The list kinds' getters over their items record.
struct XPLListItems {
  static size_t Count(const __XPL_CTRL_LISTITEMS* items) { return items ? items->Count() : 0; }
  static __XPL_CTRL_LISTITEM* At(const __XPL_CTRL_LISTITEMS* items, size_t index) {
    return index < Count(items) ? items->m_pItems[index].get() : nullptr;
  }
  /// Both null when the index is out of range.
  static void Get(const __XPL_CTRL_LISTITEMS* items, size_t index, const wchar_t*& text,
                  const wchar_t*& value);
};

class CXPLListBox : public CXPLControl, public XPLListFieldFace<IXEKListBox> {
 public:
  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKListBox, XEK_IID_IXEKListBox,
                            XEK_IID_IXEKListBoxEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_LISTBOX; }
  long PostParse(CXPLBaseUnitCollection* collection) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) override {
    DrawFramed(device, matrix);
  }
  bool GetMultipleSelection() const override { return m_bMultipleSelection; }
  /// The record's height; when that is 0, the row height of the last drawing (0 before one).
  double GetItemHeight() const override;
  unsigned GetItemsCount() const override {
    return static_cast<unsigned>(XPLListItems::Count(m_pItems.get()));
  }
  __XPL_CTRL_LISTITEM* GetListItem(size_t index) const {
    return XPLListItems::At(m_pItems.get(), index);
  }
  void GetItemByIndex(unsigned index, const wchar_t*& text, const wchar_t*& value) const override {
    XPLListItems::Get(m_pItems.get(), index, text, value);
  }
  long GetInputFieldTextStyle(__XEK_TEXTSTYLEINFO& out) const override;

  bool m_bMultipleSelection = false;
  std::unique_ptr<__XPL_CTRL_LISTITEMS> m_pItems;
  std::unique_ptr<__XPL_FORMTEXTSTYLE> m_pTextStyle;

 protected:
  /// One row per item, one item height apart; the value is not read.
  void DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) override;

 private:
  // The row height drawn when the record gives none. Kept here, not in the record, so that
  // drawing never changes what an editor writes back.
  double m_dDrawnItemHeight = 0;
};

class CXPLDropdownList : public CXPLControl, public XPLListFieldFace<IXEKDropdownList> {
 public:
  static constexpr uint32_t s_clrDefButton = 0xFFDCDCDCu;

  XPL_ANSWER_READ_INTERFACE(CXPLControl, IXEKDropdownList, XEK_IID_IXEKDropdownList,
                            XEK_IID_IXEKDropdownListEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_DROPDOWNLIST; }
  long PostParse(CXPLBaseUnitCollection* collection) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) override {
    DrawFramed(device, matrix);
  }
  bool GetReadOnly() const override { return m_bReadOnly; }
  double GetItemHeight() const override { return m_pItems ? m_pItems->m_dItemHeight : 0; }
  unsigned GetItemsCount() const override {
    return static_cast<unsigned>(XPLListItems::Count(m_pItems.get()));
  }
  __XPL_CTRL_LISTITEM* GetListItem(size_t index) const {
    return XPLListItems::At(m_pItems.get(), index);
  }
  void GetItem(unsigned index, const wchar_t*& text, const wchar_t*& value) const override {
    XPLListItems::Get(m_pItems.get(), index, text, value);
  }
  long GetInputFieldTextStyle(__XEK_TEXTSTYLEINFO& out) const override;

  bool m_bReadOnly = true;
  std::unique_ptr<__XPL_FORMTEXTSTYLE> m_pTextStyle;
  std::unique_ptr<__XPL_CTRL_LISTITEMS> m_pItems;

 protected:
  /// The last item matching the value, then the button with its arrow over it.
  void DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) override;
};

/// A named look of the Forms part: stored, resolved and handed out, never applied.
class CXPLControlStyle : public CXPLObject, public IXEKControlStyle {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTROLSTYLE; }
  XPL_ANSWER_READ_INTERFACE(CXPLObject, IXEKControlStyle, XEK_IID_IXEKControlStyle,
                            XEK_IID_IXEKControlStyleEditor)

  /// Binds both backgrounds' image and shading units: 0, or XPLR_CTRLSTYLE_BACKGROUND /
  /// XPLR_CTRLSTYLE_UIBACKGROUND when a named unit is missing (or no resource is given).
  long UpdateResource(CXPLResource* resource);
  const wchar_t* GetName() const override { return m_strName.GetBufferOrNull(); }
  CXPLFormBorder* GetBorder() const override { return m_pBorder.get(); }
  CXPLFormBorder* GetUIBorder() const override { return m_pUIBorder.get(); }
  long GetBackgroundColor(__DK_ARGBCOLOR& color) const override;
  long GetUIBackgroundColor(__DK_ARGBCOLOR& color) const override;
  long GetTextStyle(__XEK_TEXTSTYLEINFO& out) const override;

  CUnicodeString m_strName;
  std::unique_ptr<__XPL_FORMTEXTSTYLE> m_pTextStyle;
  std::unique_ptr<__XPL_FORMBACKGROUND> m_pBackground;
  std::unique_ptr<CXPLFormBorder> m_pBorder;
  std::unique_ptr<__XPL_FORMBACKGROUND> m_pUIBackground;
  std::unique_ptr<CXPLFormBorder> m_pUIBorder;
};

class CXPLForm : public CXPLBaseUnit, public IXEKForm {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_FORM; }
  void* QueryInterface(XEK_IID id) override;
  /// Also makes the form the parent of its data file.
  long SetParent(CXPLObject* parent) override;
  /// Post-parse hook (CXPLForms.cpp): no name 1141, logged; a name that cannot name a data
  /// part XPLR_FORM_BADNAME (XPLIsSafeFormName). Either drops the form.
  long PostParse();

  // Form data (CXPLForms.cpp).
  /// The name's buffer, null when empty.
  const wchar_t* GetName() const override { return m_strName.GetBufferOrNull(); }
  /// Gives the form empty form data when it has none; created tells that a new FormData
  /// location was made, which the caller must record in the Forms part. 0, 8, or, with
  /// nothing made, XPLR_FORM_BADNAME or 5 (no road map).
  long InitFormData(bool& created);
  CXPLFormData* GetFormDataObj() const { return m_pFormDataObj.get(); }
  CXPLFormData* GetDefaultFormDataObj() const { return m_pDefaultFormDataObj.get(); }
  /// The stored bytes of the FormData (DefaultFormData) part, not the DOM in memory; 1
  /// without a data object. Free with FreeFormData.
  long GetFormData(__DKFILEINFO& info) override;
  long GetDefaultFormData(__DKFILEINFO& info) override;
  long FreeFormData(__DKFILEINFO& info) override;

  CUnicodeString m_strName;
  CXPLContainerFile m_dataLoc;  // "DataLoc"
  CXPLContainerFile m_dataSchema;       // "DataSchema"; empty without one
  CXPLContainerFile m_defaultFormData;  // "DefaultFormData"
  CXPLContainerFile m_formData;         // "FormData"; empty without one
  std::unique_ptr<CXPLFormData> m_pFormDataObj;         // null without form data
  std::unique_ptr<CXPLFormData> m_pDefaultFormDataObj;  // null without default data
};

class CXPLForms : public CXPLObject, public IXEKForms {
 public:
  CXPLForms() = default;
  CXPLForms(CXPLObject* parent, const CUnicodeString& location);
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FORMS; }
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

  // Reading and lookups (CXPLForms.cpp).
  /// A new, empty Forms part at the road map's "Forms.xml".
  explicit CXPLForms(CXPLObject* parent);
  /// Reads the part once (later calls answer 0 and change nothing), then names the forms and
  /// styles and loads each named form's data; control styles resolve against resource.
  /// XPLR_FORMS_NOFORM when no form is left.
  long Parse(CXPLResource* resource);
  /// Splits "name:rest" at the first ':' (one character at least on each side; rest is set
  /// before the lookup) and finds the form of that name, case-sensitive; null otherwise.
  CXPLForm* GetFormByBindingPath(const CUnicodeString& path, CUnicodeString& rest) const;
  /// The text bound to path in its form's data: 0 with value into this object (null when
  /// empty) until the next call; XPLR_FORMS_NOVALUE when nothing is there.
  long GetBindingValue(const wchar_t* path, const wchar_t*& value) override;
  int GetFormIndex(const CXPLForm* form) const;
  unsigned GetFormCount() const override { return static_cast<unsigned>(m_pForms.size()); }
  // The class, where IXEKForms gives the form's interface (the same object).
  CXPLForm* GetFormByIndex(unsigned index) const override;
  CXPLForm* GetFormByName(const wchar_t* name) const override;
  unsigned GetControlStyleCount() const override {
    return static_cast<unsigned>(m_pStyles.size());
  }
  CXPLControlStyle* GetControlStyleByIndex(unsigned index) const override;
  CXPLControlStyle* GetControlStyleByName(const wchar_t* name) const override;
  /// Keys both name indexes again from the lists (the first of a name wins), without loading
  /// or resolving anything: for editors, after a list or a name changed.
  void IndexNames();

  CUnicodeString m_strLocation;
  std::vector<std::unique_ptr<CXPLControlStyle>> m_pStyles;
  std::vector<std::unique_ptr<CXPLForm>> m_pForms;

 private:
  void InitMaps(CXPLResource* resource);

  struct NameLess {
    bool operator()(const wchar_t* a, const wchar_t* b) const;
  };
  std::map<const wchar_t*, CXPLForm*, NameLess> m_formsByName;  // into m_pForms' names
  std::map<const wchar_t*, CXPLControlStyle*, NameLess> m_stylesByName;
  CUnicodeString m_strBindingValue;
};
