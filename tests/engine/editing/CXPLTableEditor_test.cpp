// The table editor's XML: its own attributes and children in order, the grid areas, and the
// refusals that come after what precedes them was written (no size, no grid, a row outside
// the grid, no rows).
#include "engine/editing/CXPLTableEditor.h"

#include "engine/editing/CXPLContentEditor.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using edit_test::EditingTest;
using edit_test::ElementXML;

namespace {

// Each case takes a small valid table, changes one thing in it, writes it through CXPLTableEditor
// and checks the return code and fragments of the XML. NewTable builds the table with its content,
// row and cell, using EmptyContent for both content objects, and hands ownership to the caller.
// The refusal cases check where writing stops: what comes before the bad value must be in the
// output, and what comes after it must be missing.
std::unique_ptr<CXPLContent> EmptyContent(CXPLObject* parent) {
  auto content = std::make_unique<CXPLContent>();
  content->SetParent(parent);
  auto* editor = dynamic_cast<CXPLContentEditor*>(content->GetEditorObj());
  EXPECT_NE(nullptr, editor);
  if (editor) { EXPECT_EQ(0, editor->InitEmptyContent()); }
  return content;
}

// A 3 x 2 grid 100 x 50 with a content and one row of one cell.
std::unique_ptr<CXPLTable> NewTable() {
  auto table = std::make_unique<CXPLTable>();
  table->SetID(9);
  table->m_dWidth = 100;
  table->m_dHeight = 50;
  table->m_nGridV = 3;
  table->m_nGridH = 2;
  // The content is given the table's heap address as its parent, and that address stays the same
  // when the unique_ptr is returned.
  table->m_pContent = EmptyContent(table.get());
  auto row = std::make_unique<CXPLTableRow>();
  row->m_nHeight = 1;
  row->m_nStartGridH = 0;
  auto cell = std::make_unique<CXPLTableCell>();
  cell->m_nColumn = 0;
  cell->m_pContent = EmptyContent(cell.get());
  row->m_pCells.push_back(std::move(cell));
  table->m_pRows.push_back(std::move(row));
  return table;
}

using TableEditorTest = EditingTest;

TEST_F(TableEditorTest, WritesTheTableAndRefusesWhatDoesNotFit) {
  struct Row {
    const char* name;
    std::function<void(CXPLTable&)> change;
    long rc;
    std::vector<std::string> present;  // in this order
    std::vector<std::string> absent;
  };
  // The base row covers grid row 0 of rows 0 and 1, so a height of 3 runs past the end (0 + 3 >
  // 2). Columns run from 0 to 2, which makes column 3 the first one refused.
  const std::vector<Row> rows = {
      {"a plain table", [](CXPLTable&) {}, 0,
       {"<Table ID=\"9\" Width=\"100\" Height=\"50\" GridV=\"3\" GridH=\"2\">", "<Content>",
        "</Content><Row", "<Cell", "</Row></Table>"},
       {"<Title", "<Description", "<TableInfo", "GridVGroup"}},
      {"title, group and a footer only",
       [](CXPLTable& t) {
         // The angle brackets must come out escaped, and the control character must come out as a
         // space.
         t.m_strTitle = L"Prices <net>\x01";
         t.m_pGridVGroup = std::make_unique<DK_ARRAY>();
         t.m_pGridVGroup->Parse(0, L"[2 1 1]");
         t.m_pInfo = std::make_unique<__XPL_TABLEINFO>();
         // Only the span and the row are set, so Height="1" and X="0" in the expected footer come
         // from the new record's defaults.
         t.m_pInfo->m_pFooter = std::make_unique<__XEK_TABLEGRIDRECTEX>();
         t.m_pInfo->m_pFooter->m_nColumnSpan = 3;
         t.m_pInfo->m_pFooter->m_nRow = 1;
       },
       0,
       {"GridVGroup=\"[2 1 1]\"", "<Title>Prices &lt;net&gt; </Title>",
        "<TableInfo><Footer Width=\"3\" Height=\"1\" X=\"0\" Y=\"1\"/></TableInfo>", "<Content>"},
       {"<Header", "<Description"}},
      {"a row taller than the grid", [](CXPLTable& t) { t.m_pRows[0]->m_nHeight = 3; },
       XPLR_TBED_BADROW, {"</Content><Row"}, {"<Cell"}},
      {"a cell past the last column",
       [](CXPLTable& t) { t.m_pRows[0]->m_pCells[0]->m_nColumn = 3; },
       XPLR_TBED_BADROW, {"<Row"}, {"<Cell"}},
      {"no rows", [](CXPLTable& t) { t.m_pRows.clear(); }, XPLR_TBED_NOROWS,
       {"<Content>", "</Content>"}, {"<Row"}},
      {"no size", [](CXPLTable& t) { t.m_dWidth = 0; }, XPLR_TBED_NOSIZE, {"ID=\"9\""},
       {"Width", "<Content"}},
      {"no grid", [](CXPLTable& t) { t.m_nGridH = 0; }, XPLR_TBED_NOGRID, {"Height=\"50\""},
       {"GridV", "<Content"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The change is made in place, so each case needs its own table.
    std::unique_ptr<CXPLTable> table = NewTable();
    row.change(*table);
    CXPLTableEditor editor(table.get());
    long rc = -1;
    const std::string xml = ElementXML(
        L"Table", [&](IEosXMLSAXWriter* w) { return editor.Write(w, 16, 0x102); }, &rc);
    EXPECT_EQ(row.rc, rc) << xml;
    // The search resumes where the last fragment began, which enforces the order. After a miss the
    // position stays put, so later fragments are still looked for and reported.
    size_t at = 0;
    for (const std::string& part : row.present) {
      const size_t found = xml.find(part, at);
      EXPECT_NE(std::string::npos, found) << part << " in " << xml;
      if (found != std::string::npos) at = found;
    }
    for (const std::string& part : row.absent)
      EXPECT_EQ(std::string::npos, xml.find(part)) << part << " in " << xml;
  }
}

}  // namespace
