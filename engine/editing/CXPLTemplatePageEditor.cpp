/*
 * Changes a template page's name and z-order in place, reporting each change through OnChange, and
 * saves the page behind the template. A page handed to AttachPage belongs to this editor and takes
 * precedence over the template's own in GetPageObj, which FlushData uses to choose what to save.
 */
#include "engine/editing/CXPLTemplatePageEditor.h"

#include "engine/page/units/CXPLPageContent.h"

CXPLTemplatePageEditor::CXPLTemplatePageEditor(CXPLObject* target)
    : CXPLBaseUnitEditor(target) {}

CXPLTemplatePageEditor::~CXPLTemplatePageEditor() = default;

CXPLTemplatePage* CXPLTemplatePageEditor::TemplatePage() const {
  return static_cast<CXPLTemplatePage*>(GetTarget());
}

void* CXPLTemplatePageEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKTemplatePageEditor) return static_cast<IXEKTemplatePageEditor*>(this);
  if (id == XEK_IID_IXEKTemplatePage)
    return GetTarget() ? static_cast<IXEKTemplatePage*>(TemplatePage()) : nullptr;
  return CXPLBaseUnitEditor::QueryInterface(id);
}

long CXPLTemplatePageEditor::SetName(const wchar_t* name) {
  // A null name is stored as an empty one.
  TemplatePage()->m_strName = name ? name : L"";
  OnChange();
  return 0;
}

long CXPLTemplatePageEditor::SetZOrder(XEK_TEMPLATEPAGEZORDER_TYPE zOrder) {
  TemplatePage()->m_nZOrder = zOrder;
  OnChange();
  return 0;
}

void CXPLTemplatePageEditor::AttachPage(std::unique_ptr<CXPLPage> page) {
  // Replacing the pointer destroys any page attached before; attaching null makes GetPageObj fall
  // back to the template's page.
  m_pPage = std::move(page);
}

CXPLPage* CXPLTemplatePageEditor::GetPageObj() const {
  return m_pPage ? m_pPage.get() : TemplatePage()->GetPageObj();
}

long CXPLTemplatePageEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version,
                                       CXPLFontDownloader* fonts) {
  CXPLPage* page = GetPageObj();
  if (!page || !page->HasEditor()) return 0;
  auto* flush = dynamic_cast<IXPLPartFlush*>(page->GetEditorObj());
  // An editor that does not implement IXPLPartFlush counts as having nothing to save.
  return flush ? flush->FlushData(subset, version, fonts) : 0;
}
