// Table units: the grid offsets from weighted columns and rows, the checks after parsing,
// drawing each cell's content at its grid position, and writing rows and cells back.
#include "engine/base/DKGeometry.h"
#include "engine/base/DKResult.h"
#include "engine/model/base/XPLOwnedList.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parser/CXPLParserLogger.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <atomic>
#include <cmath>

namespace {

// More grid lines than any page can show; a larger count is refused before allocating.
constexpr int kMaxGridLines = 10000;

// Null until a writer is registered. It is atomic so that registering on one thread and writing
// cells on another do not race on the pointer.
std::atomic<XPLContentWriter> g_contentWriter{nullptr};

// One weight: its entry when readable and above 0, else 1.
double WeightAt(const DK_ARRAY* weights, int i) {
  // A list shorter than the grid is filled up with ones: weights 2 and 3 for three columns act as
  // 2, 3, 1.
  if (!weights || weights->Kind() != 1 || i >= weights->Size()) return 1;  // the default weight
  const wchar_t* token = (*weights)[i];
  if (!token || !*token) return 1;  // the default weight
  const double w = Str2Double(token);
  // Zero, negative and non-finite entries also become 1, so each weight is positive and no column
  // or row gets a zero or negative share.
  return std::isfinite(w) && w > 0 ? w : 1;
}

// Stops at the first failing call and returns its code; the attribute may then be left open, so
// callers give up on the element.
long WriteIntAttr(IEosXMLSAXWriter* w, const wchar_t* name, int value) {
  long rc = w->WriteStartAttribute(name);
  if (rc == 0) rc = w->WriteValue(value);
  if (rc == 0) rc = w->WriteEndAttribute();
  return rc;
}

long WriteTextAttr(IEosXMLSAXWriter* w, const wchar_t* name, const CUnicodeString& value) {
  long rc = w->WriteStartAttribute(name);
  if (rc == 0) rc = w->WriteValue(value);
  if (rc == 0) rc = w->WriteEndAttribute();
  return rc;
}

// Applies first, then second. The draw methods rely on this order to shift in table units before
// the outer matrix scales the result.
__DK_MATRIX Then(const __DK_MATRIX& first, const __DK_MATRIX& second) {
  __DK_MATRIX out;
  MatrixMulpy(first, second, out);
  return out;
}

}  // namespace

// The latest registration replaces the earlier one; registering null makes CXPLTableCell::Write
// fail again.
void XPLRegisterContentWriter(XPLContentWriter writer) { g_contentWriter.store(writer); }

// --- grid -----------------------------------------------------------------------------------

std::vector<float> CXPLTableCellPosCalculator::Offsets(double total, int count,
                                                       const DK_ARRAY* weights) {
  // Returns the start of each column or row, not the far edge. A total of 100 with weights 1, 1
  // and 2 has the sum 4 and gives 0, 25 and 50.
  std::vector<float> out;
  if (count < 1) return out;
  out.resize(static_cast<size_t>(count));
  std::vector<double> w(static_cast<size_t>(count));
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += w[static_cast<size_t>(i)] = WeightAt(weights, i);
  // Very small weights can still add up to almost nothing; the space is then split evenly instead
  // of dividing by that sum. Two weights of 0.00001 over 100 give 0 and 50.
  if (count >= 2 && std::fabs(sum) < 1e-4) {
    for (int i = 0; i < count; ++i)
      out[static_cast<size_t>(i)] = static_cast<float>(i * total / count);
    return out;
  }
  // The running position stays in double and is narrowed only when stored, so float rounding does
  // not build up along a long grid.
  double at = 0;
  for (int i = 0; i < count; ++i) {
    out[static_cast<size_t>(i)] = static_cast<float>(at);
    at += w[static_cast<size_t>(i)] * total / sum;
  }
  return out;
}

// Both offset lists are computed once here, so CalcPos only has to index them. A count below 1
// leaves its list empty, and CalcPos then refuses each index from 0 up on that axis.
CXPLTableCellPosCalculator::CXPLTableCellPosCalculator(double width, double height, int columns,
                                                       int rows, const DK_ARRAY* columnWeights,
                                                       const DK_ARRAY* rowWeights)
    : m_nColumns(columns),
      m_nRows(rows),
      m_vColumns(Offsets(width, columns, columnWeights)),
      m_vRows(Offsets(height, rows, rowWeights)) {}

long CXPLTableCellPosCalculator::CalcPos(int column, int row, __DK_MATRIX* m) const {
  // Only the upper bounds are checked, because a negative index is meaningful: it asks for no
  // shift on that axis. Rows pass -1 as the column and cells pass -1 as the row.
  if (!m || column >= m_nColumns || row >= m_nRows) return DKR_INVALIDARG;
  *m = __DK_MATRIX();
  m->e = column >= 0 ? m_vColumns[static_cast<size_t>(column)] : 0.0f;
  m->f = row >= 0 ? m_vRows[static_cast<size_t>(row)] : 0.0f;
  return 0;
}

// --- table ----------------------------------------------------------------------------------

long CXPLTable::CheckTableRowData(const CXPLTableRow* row) const {
  if (!row) return DKR_INVALIDARG;
  if (row->m_nHeight < 1 || row->m_nHeight > m_nGridH) return XPLR_TABLE_MAXHEIGHT;
  // The start is used directly as an index into the row offsets, so it must lie in 0..m_nGridH -
  // 1; the column test below does the same for the cells.
  if (row->m_nStartGridH < 0 || row->m_nStartGridH >= m_nGridH) return XPLR_TABLE_STARTGRIDH;
  for (const auto& cell : row->m_pCells)
    if (cell->m_nColumn < 0 || cell->m_nColumn >= m_nGridV) return XPLR_TABLE_STARTGRIDV;
  return 0;
}

long CXPLTable::PostParse(CXPLBaseUnitCollection* collection) {
  CXPLParserLogger* logger = GetLogger();
  auto fail = [&](long code) {
    if (logger) logger->AddError(code, static_cast<unsigned long>(GetID()));
    return code;
  };
  // The negated comparisons also refuse NaN, and isfinite refuses infinity, so the offsets are
  // computed from real sizes.
  if (!(m_dWidth > 0) || !(m_dHeight > 0) || !std::isfinite(m_dWidth) ||
      !std::isfinite(m_dHeight))
    return fail(XPLR_TABLE_SIZE);
  if (m_nGridV < 1 || m_nGridH < 1 || m_nGridV > kMaxGridLines || m_nGridH > kMaxGridLines)
    return fail(XPLR_TABLE_GRIDSIZE);
  // The table owns the calculator, while rows and cells hold plain pointers to it. Each parse
  // replaces it, so the loop below has to hand the new one out before anything is drawn.
  m_pCalc = std::make_unique<CXPLTableCellPosCalculator>(m_dWidth, m_dHeight, m_nGridV, m_nGridH,
                                                         m_pGridVGroup.get(), m_pGridHGroup.get());
  CXPLResource* resource = collection ? collection->GetResource() : nullptr;
  if (m_pContent) m_pContent->UpdateGraphicUnits(resource, logger);
  for (const auto& row : m_pRows) {
    row->SetPosCalculator(m_pCalc.get());
    row->UpdateCellContent(resource);
    // The first bad row ends the parse. Its specific code is replaced by one for the whole table,
    // which is logged under the table's id.
    if (CheckTableRowData(row.get()) != 0) return fail(XPLR_TABLE_ROWDATA);
  }
  CXPLGraphicUnit::PostParse(collection);
  return 0;
}

int CXPLTable::CalcBoundary(CXPLDrawParam*, __DK_BOX& box) {
  box = __DK_BOX{0, 0, m_dWidth, m_dHeight};
  return 1;  // measured (a flag, not a result code)
}

void CXPLTable::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                       CXPLDrawParam* param) {
  if (!device || GetInvisible()) return;
  CAutoClipper clip(device, matrix, m_dWidth, m_dHeight);
  // Declared after the clipper, so it is also destroyed before it and the clip outlives the layer.
  // Everything inside has to draw with the layer's matrix, not the one passed in.
  CContentDrawHelper layer(device, matrix, m_dWidth, m_dHeight, GetAlpha());
  const __DK_MATRIX& h = layer.GetMatrix();
  // The table's own content goes first so that the cells are painted over it.
  if (m_pContent) m_pContent->Draw(device, h, nullptr, false, nullptr);
  for (const auto& row : m_pRows) row->Draw(device, h, param);
  layer.Flush();
}

// --- rows and cells -------------------------------------------------------------------------

CXPLTableCell* CXPLTableRow::GetCellByIndex(unsigned index) const {
  return index < m_pCells.size() ? m_pCells[index].get() : nullptr;
}

// The pointer is borrowed from the table and passed down to the cells; the row never frees it.
void CXPLTableRow::SetPosCalculator(CXPLTableCellPosCalculator* calc) {
  m_pCalc = calc;
  for (const auto& cell : m_pCells) cell->SetPosCalculator(calc);
}

void CXPLTableRow::UpdateCellContent(CXPLResource* resource) {
  for (const auto& cell : m_pCells) cell->UpdateCellContent(resource);
}

void CXPLTableCell::UpdateCellContent(CXPLResource* resource) {
  if (m_pContent) m_pContent->UpdateGraphicUnits(resource, GetLogger());
}

void CXPLTableRow::Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                        CXPLDrawParam* param) {
  // A row has no calculator until its table is parsed, and draws nothing before that.
  if (!m_pCalc || m_pCells.empty()) return;
  __DK_MATRIX shift;
  // A cell is placed in two steps: the row shifts down here, then each cell shifts across. With a
  // row offset of 50 and a column offset of 25, the content starts at (25, 50) in table units.
  if (m_pCalc->CalcPos(-1, m_nStartGridH, &shift) != 0) return;
  const __DK_MATRIX rowMatrix = Then(shift, matrix);
  for (const auto& cell : m_pCells) cell->Draw(device, rowMatrix, param);
}

void CXPLTableCell::Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) {
  if (!m_pCalc || !m_pContent) return;
  __DK_MATRIX shift;
  if (m_pCalc->CalcPos(m_nColumn, -1, &shift) != 0) return;
  m_pContent->Draw(device, Then(shift, matrix), nullptr, false, nullptr);
}

// Writes only the inside of a row element, which the caller opens and closes. Attributes come
// before the cells because XML allows them only in the start tag. A row number below 1 and a
// height of 1 are left out, while the start row is written even when it is 0. Each failing step is
// reported with its own code.
long CXPLTableRow::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  long rc = 0;
  if (m_nRowNum > 0 && (rc = WriteIntAttr(w, C5XML_TABLE_ROWNUM, m_nRowNum)) != 0)
    return DKSiteCode(rc, XPLR_TABLE_ROW_ROWNUM);
  if (m_nHeight > 1 && (rc = WriteIntAttr(w, C5XML_TABLE_MAXHEIGHT, m_nHeight)) != 0)
    return DKSiteCode(rc, XPLR_TABLE_ROW_MAXHEIGHT);
  if ((rc = WriteIntAttr(w, C5XML_TABLE_STARTGRIDH, m_nStartGridH)) != 0)
    return DKSiteCode(rc, XPLR_TABLE_ROW_STARTGRIDH);
  // The attributes are already written at this point, so a row without cells returns an error with
  // its element partly filled.
  if (m_pCells.empty()) return XPLR_TABLE_NOCELLS;
  for (const auto& cell : m_pCells) {
    if ((rc = w->WriteStartElement(C5XML_TABLE_CELL)) != 0)
      return DKSiteCode(rc, XPLR_TABLE_ROW_OPENCELL);
    if ((rc = cell->Write(w, subset, version)) != 0) return DKSiteCode(rc, XPLR_TABLE_ROW_CELL);
    if ((rc = w->WriteEndElement(C5XML_TABLE_CELL)) != 0)
      return DKSiteCode(rc, XPLR_TABLE_ROW_CLOSECELL);
  }
  return 0;
}

long CXPLTableCell::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  long rc = 0;
  if (!m_strName.IsEmpty() && (rc = WriteTextAttr(w, C5XML_TABLE_CLASS, m_strName)) != 0)
    return DKSiteCode(rc, XPLR_TABLE_CELL_CLASS);
  if ((rc = WriteIntAttr(w, C5XML_TABLE_STARTGRIDV, m_nColumn)) != 0)
    return DKSiteCode(rc, XPLR_TABLE_CELL_STARTGRIDV);
  if (!m_pContent) return XPLR_TABLE_CELL_NOCONTENT;
  // Loaded once into a local, so the pointer tested is the one called even if another thread
  // registers a writer meanwhile. Testing it before the start element means a missing writer
  // leaves no open content element behind.
  XPLContentWriter writeContent = g_contentWriter.load();
  if (!writeContent) return DKR_OUTOFMEMORY;
  if ((rc = w->WriteStartElement(C5XML_TABLE_CONTENT)) != 0)
    return DKSiteCode(rc, XPLR_TABLE_CELL_OPENCONTENT);
  if ((rc = writeContent(m_pContent.get(), w, subset, version)) != 0)
    return DKSiteCode(rc, XPLR_TABLE_CELL_CONTENT);
  if ((rc = w->WriteEndElement(C5XML_TABLE_CONTENT)) != 0)
    return DKSiteCode(rc, XPLR_TABLE_CELL_CLOSECONTENT);
  return 0;
}
