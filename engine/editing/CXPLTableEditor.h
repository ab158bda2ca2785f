// CXPLTableEditor: the editor of a table unit (editor id 152). A table is changed through the
// graphic unit operations and the editors of its contents; this editor writes the "Table"
// element's inside (its own attributes and children, then each row through the row's writer)
// and passes a page move on to the table's and the cells' contents.
#pragma once
#include "engine/editing/CXPLGraphicUnitEditor.h"
#include "engine/storage/IEosContainer.h"

class CXPLTable;

// The table editor (module 2153).
enum : long {
  XPLR_TBED_NOSIZE = 1200,   // width or height not above 0
  XPLR_TBED_NOGRID = 1201,   // fewer than one column or row
  XPLR_TBED_BADROW = 1202,   // a row outside the grid
  XPLR_TBED_NOROWS = 3070,
  XPLR_TBED_INFO_START_ITEM = 21530071,
  XPLR_TBED_INFO_WIDTH = 21530072,
  XPLR_TBED_INFO_HEIGHT = 21530073,
  XPLR_TBED_INFO_X = 21530074,
  XPLR_TBED_INFO_Y = 21530075,
  XPLR_TBED_INFO_END_ITEM = 21530076,
  XPLR_TBED_WRITE_UNIT = 21530085,
  XPLR_TBED_WRITE_WIDTH = 21530089,
  XPLR_TBED_WRITE_HEIGHT = 21530091,
  XPLR_TBED_WRITE_GRIDV = 21530095,
  XPLR_TBED_WRITE_GRIDH = 21530097,
  XPLR_TBED_WRITE_GRIDVGROUP = 21530101,
  XPLR_TBED_WRITE_GRIDHGROUP = 21530105,
  XPLR_TBED_WRITE_ELEMENTS = 21530107,
  XPLR_TBED_WRITE_TITLE = 21530111,
  XPLR_TBED_WRITE_DESCRIPTION = 21530115,
  XPLR_TBED_WRITE_INFO_START = 21530120,
  XPLR_TBED_WRITE_HEADER = 21530122,
  XPLR_TBED_WRITE_FOOTER = 21530123,
  XPLR_TBED_WRITE_FIRSTCOL = 21530124,
  XPLR_TBED_WRITE_LASTCOL = 21530125,
  XPLR_TBED_WRITE_INFO_END = 21530127,
  XPLR_TBED_WRITE_NOCONTENT = 21530131,
  XPLR_TBED_WRITE_NOCONTENTEDITOR = 21530132,
  XPLR_TBED_WRITE_CONTENT_START = 21530133,
  XPLR_TBED_WRITE_CONTENT = 21530134,
  XPLR_TBED_WRITE_CONTENT_END = 21530135,
  XPLR_TBED_WRITE_ROW_START = 21530141,
  XPLR_TBED_WRITE_ROW = 21530144,
  XPLR_TBED_WRITE_ROW_END = 21530145,
};

class IXEKTableEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTableEditor() = default;
};

class CXPLTableEditor : public CXPLGraphicUnitEditor, public IXEKTableEditor {
 public:
  explicit CXPLTableEditor(CXPLObject* table) : CXPLGraphicUnitEditor(table) {}
  using CXPLEditorObject::OnChange;

  /// 75 the table (null without one), 152 this interface, 122 the graphic unit editor's.
  void* QueryInterface(XEK_IID id) override;
  /// The table's content, then each cell's content in row order, then the unit itself.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// The refusals (1200, 1201, 1202, 3070) come after what precedes them was written.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLTable* Table() const;
};
