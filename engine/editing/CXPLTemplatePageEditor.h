// CXPLTemplatePageEditor: the editor of a template page (editor id 153): its name and whether it
// is drawn in front of or behind the pages naming it. Its entry in the document part is written
// by the document editor; its content is a page of its own, edited through that page's editor.
#pragma once
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>

class CXPLPage;
class CXPLTemplatePage;

class IXEKTemplatePageEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTemplatePageEditor() = default;
  /// Null is an empty name.
  virtual long SetName(const wchar_t* name) = 0;
  /// Stored as given: 0 in front of the pages, anything else behind them.
  virtual long SetZOrder(XEK_TEMPLATEPAGEZORDER_TYPE zOrder) = 0;
};

/// A unit editor: the template page takes a new id when it moves into another document, and
/// answers 102 like every unit's editor.
class CXPLTemplatePageEditor : public CXPLBaseUnitEditor,
                               public IXEKTemplatePageEditor,
                               public IXPLPartFlush {
 public:
  explicit CXPLTemplatePageEditor(CXPLObject* target);
  ~CXPLTemplatePageEditor() override;
  using CXPLEditorObject::OnChange;

  /// 153 this editor's interface, 76 the template page (null without one), the rest as the
  /// base unit editor answers.
  void* QueryInterface(XEK_IID id) override;
  long SetName(const wchar_t* name) override;
  long SetZOrder(XEK_TEMPLATEPAGEZORDER_TYPE zOrder) override;

  /// The page of a template made in memory (its part not in the package yet), owned from here.
  void AttachPage(std::unique_ptr<CXPLPage> page);
  /// The attached page, else the one the template read; null before either.
  CXPLPage* GetPageObj() const;
  /// The template's page through its editor, when it has one.
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, CXPLFontDownloader* fonts) override;

 private:
  CXPLTemplatePage* TemplatePage() const;

  std::unique_ptr<CXPLPage> m_pPage;
};
