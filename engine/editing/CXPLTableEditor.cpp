// The table editor: the "Table" element's own attributes and children in their fixed order,
// the rows through CXPLTableRow::Write once each fits the grid.
#include "engine/editing/CXPLTableEditor.h"

#include "engine/base/DKValueText.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

namespace {

// One grid area as an element of its own; nothing for an absent area.
long WriteTableInfoItem(IEosXMLSAXWriter* w, const __XEK_TABLEGRIDRECTEX* area,
                        const wchar_t* name) {
  // The area's spans become Width and Height and its cell position X and Y, so an area at column
  // 0, row 1 that spans 3 columns and 1 row is written as Width 3, Height 1, X 0, Y 1.
  if (!area) return 0;
  if (long rc = w->WriteStartElement(name)) return DKSiteCode(rc, XPLR_TBED_INFO_START_ITEM);
  if (xpl_write::Attribute(w, L"Width", area->m_nColumnSpan)) return XPLR_TBED_INFO_WIDTH;
  if (xpl_write::Attribute(w, L"Height", area->m_nRowSpan)) return XPLR_TBED_INFO_HEIGHT;
  if (xpl_write::Attribute(w, L"X", area->m_nColumn)) return XPLR_TBED_INFO_X;
  if (xpl_write::Attribute(w, L"Y", area->m_nRow)) return XPLR_TBED_INFO_Y;
  if (long rc = w->WriteEndElement(name)) return DKSiteCode(rc, XPLR_TBED_INFO_END_ITEM);
  return 0;
}

long GroupAttribute(IEosXMLSAXWriter* w, const wchar_t* name, const DK_ARRAY* group,
                    long site) {
  // A missing group leaves the attribute out and counts as success. A writer failure is answered
  // with the caller's site code, which tells the two group attributes apart.
  if (!group) return 0;
  CUnicodeString text;
  Array2Str(*group, text);
  return xpl_write::TextAttribute(w, name, text.GetBuffer()) == 0 ? 0 : site;
}

// Nothing for an empty text; characters XML cannot carry become spaces.
long PlainTextElement(IEosXMLSAXWriter* w, const wchar_t* name, const CUnicodeString& text,
                      long site) {
  if (text.IsEmpty()) return 0;
  // The chain stops at the first call that fails, so no text follows a start tag that was refused;
  // all three steps share one site code.
  if (w->WriteStartElement(name) != 0 ||
      CXPLGraphicUnitEditor::WriteText(w, text.GetBuffer(), text.Length(), false) != 0 ||
      w->WriteEndElement(name) != 0)
    return site;
  return 0;
}

}  // namespace

// The cast is unchecked: the constructor takes any CXPLObject, so the editor must only be created
// for a CXPLTable.
CXPLTable* CXPLTableEditor::Table() const { return static_cast<CXPLTable*>(GetTarget()); }

void* CXPLTableEditor::QueryInterface(XEK_IID id) {
  // The result travels as void*, so the receiver has to cast it back to exactly the type named
  // here: CXPLObject* for the table, IXEKTableEditor* for the editor.
  if (id == XEK_IID_IXEKTable) return GetTarget() ? static_cast<CXPLObject*>(Table()) : nullptr;
  if (id == XEK_IID_IXEKTableEditor) return static_cast<IXEKTableEditor*>(this);
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

long CXPLTableEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                      const __XPLPAGEMOVEVAR& var) {
  CXPLTable* table = Table();
  if (table->m_pContent) {
    // Content without an editor is passed over here, whereas Write refuses a table whose content
    // has none.
    if (CXPLEditorObject* editor = table->m_pContent->GetEditorObj())
      if (long rc = editor->DoChangeForMove(param, var)) return rc;
  }
  for (const auto& row : table->m_pRows) {
    for (const auto& cell : row->m_pCells) {
      // The cell list may hold null entries, and a cell may have no content; neither stops the
      // walk.
      if (!cell || !cell->m_pContent) continue;
      if (CXPLEditorObject* editor = cell->m_pContent->GetEditorObj())
        if (long rc = editor->DoChangeForMove(param, var)) return rc;
    }
  }
  // The unit's own step is reached only when every content editor answered 0; the first other code
  // ends the walk.
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

long CXPLTableEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  CXPLTable* table = Table();
  // The caller has already opened the element. Attributes can only join a start tag that is still
  // open, so all of them, grid groups included, must be written before WriteGraphicUnitElements or
  // any other child.
  if (long rc = WriteGraphicUnitAttributes(w, subset, version))
    return DKSiteCode(rc, XPLR_TBED_WRITE_UNIT);
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(table->m_dWidth > 0) || !(table->m_dHeight > 0)) return XPLR_TBED_NOSIZE;
  if (xpl_write::Attribute(w, L"Width", table->m_dWidth)) return XPLR_TBED_WRITE_WIDTH;
  if (xpl_write::Attribute(w, L"Height", table->m_dHeight)) return XPLR_TBED_WRITE_HEIGHT;
  if (table->m_nGridV < 1 || table->m_nGridH < 1) return XPLR_TBED_NOGRID;
  if (xpl_write::Attribute(w, L"GridV", table->m_nGridV)) return XPLR_TBED_WRITE_GRIDV;
  if (xpl_write::Attribute(w, L"GridH", table->m_nGridH)) return XPLR_TBED_WRITE_GRIDH;
  if (long rc = GroupAttribute(w, L"GridVGroup", table->m_pGridVGroup.get(),
                               XPLR_TBED_WRITE_GRIDVGROUP))
    return rc;
  if (long rc = GroupAttribute(w, L"GridHGroup", table->m_pGridHGroup.get(),
                               XPLR_TBED_WRITE_GRIDHGROUP))
    return rc;
  if (long rc = WriteGraphicUnitElements(w, subset, version))
    return DKSiteCode(rc, XPLR_TBED_WRITE_ELEMENTS);
  if (long rc = PlainTextElement(w, L"Title", table->m_strTitle, XPLR_TBED_WRITE_TITLE)) return rc;
  if (long rc = PlainTextElement(w, L"Description", table->m_strDescription,
                                 XPLR_TBED_WRITE_DESCRIPTION))
    return rc;
  if (const __XPL_TABLEINFO* info = table->m_pInfo.get()) {
    // The wrapper element appears only when at least one area exists, so a table info with four
    // null areas writes nothing.
    if (info->m_pHeader || info->m_pFooter || info->m_pFirstCol || info->m_pLastCol) {
      if (long rc = w->WriteStartElement(L"TableInfo"))
        return DKSiteCode(rc, XPLR_TBED_WRITE_INFO_START);
      // The array fixes the order of the children and pairs each with its site code. With only a
      // header and a last column set, the output is Header, then LastCol.
      const struct {
        const __XEK_TABLEGRIDRECTEX* area;
        const wchar_t* name;
        long site;
      } items[] = {{info->m_pHeader.get(), L"Header", XPLR_TBED_WRITE_HEADER},
                   {info->m_pFooter.get(), L"Footer", XPLR_TBED_WRITE_FOOTER},
                   {info->m_pFirstCol.get(), L"FirstCol", XPLR_TBED_WRITE_FIRSTCOL},
                   {info->m_pLastCol.get(), L"LastCol", XPLR_TBED_WRITE_LASTCOL}};
      for (const auto& item : items)
        if (long rc = WriteTableInfoItem(w, item.area, item.name))
          return DKSiteCode(rc, item.site);
      if (long rc = w->WriteEndElement(L"TableInfo"))
        return DKSiteCode(rc, XPLR_TBED_WRITE_INFO_END);
    }
  }
  // Content is mandatory, unlike the title, description and table info, and both refusals come
  // before its start tag is written.
  if (!table->m_pContent) return XPLR_TBED_WRITE_NOCONTENT;
  // The cast gives null both for a missing editor and for one of another kind, so one code covers
  // the two cases.
  auto* content = dynamic_cast<CXPLContentEditor*>(table->m_pContent->GetEditorObj());
  if (!content) return XPLR_TBED_WRITE_NOCONTENTEDITOR;
  if (long rc = w->WriteStartElement(L"Content"))
    return DKSiteCode(rc, XPLR_TBED_WRITE_CONTENT_START);
  if (long rc = content->Write(w, subset, version)) return DKSiteCode(rc, XPLR_TBED_WRITE_CONTENT);
  if (long rc = w->WriteEndElement(L"Content")) return DKSiteCode(rc, XPLR_TBED_WRITE_CONTENT_END);
  if (table->m_pRows.empty()) return XPLR_TBED_NOROWS;
  for (const auto& row : table->m_pRows) {
    if (long rc = w->WriteStartElement(L"Row")) return DKSiteCode(rc, XPLR_TBED_WRITE_ROW_START);
    // The null test comes first, so CheckTableRowData never receives a null row. Each row is
    // checked just before it is written, which means earlier rows are already in the output when a
    // later one is refused.
    if (!row || table->CheckTableRowData(row.get()) != 0) return XPLR_TBED_BADROW;
    if (long rc = row->Write(w, subset, version)) return DKSiteCode(rc, XPLR_TBED_WRITE_ROW);
    if (long rc = w->WriteEndElement(L"Row")) return DKSiteCode(rc, XPLR_TBED_WRITE_ROW_END);
  }
  return 0;
}
