// A table read from a chapter's flat piece list for the chapter layout: rows, cells with their
// spans, column widths, and each cell's own block and flow. Only CEKLayoutProcessor's sources
// include it.
#pragma once
#include "engine/epub/EKLayoutState.h"

#include <memory>
#include <vector>

/// What a cell needs while it is laid out: its block and its own flow.
struct __EKHTMLCELLFLOW {
  __EKHTMLBLOCKINFO block;
  __EKPAGELAYOUTDATA layout;
};

/// A cell as read; its flow exists only while its rows are laid out, so a table of a hundred
/// thousand rows holds a few words a cell rather than a page flow each.
struct __EKHTMLTDINFO {
  const __EKHTMLPIECE* startPiece = nullptr;
  const __EKHTMLPIECE* endPiece = nullptr;
  std::vector<__EKHTMLPIECE*> pieces;  // the chapter's
  unsigned column = 0;
  int row = 0;
  unsigned colspan = 1;
  int rowspan = 1;
  int verticalAlign = -1;
  double percentWidth = 0;
  double contentWidth = 0;   // estimate of the narrowest useful width
  double contentHeight = 0;
  double spannedHeight = 0;  // of the rows spanned so far
  std::unique_ptr<__EKHTMLCELLFLOW> flow;

  __EKHTMLCELLFLOW& Flow() {
    if (!flow) flow = std::make_unique<__EKHTMLCELLFLOW>();
    return *flow;
  }
  /// Once the cell's last row is placed: nothing of it is read again.
  void Release() {
    flow.reset();
    std::vector<__EKHTMLPIECE*>().swap(pieces);
  }
};

struct __EKHTMLTABLEROW {
  const __EKHTMLPIECE* startPiece = nullptr;
  const __EKHTMLPIECE* endPiece = nullptr;
  int index = 0;
  std::vector<std::unique_ptr<__EKHTMLTDINFO>> cells;
  std::vector<__EKHTMLTDINFO*> carried;  // spanning cells of earlier rows, borrowed
  std::vector<const __EKHTMLPIECE*> before;  // inline content outside cells, laid out first
};

struct __EKHTMLTABLECOLWIDTH {
  double percent = 0;
  double content = 0;
  double x0 = 0, x1 = 0;
};

struct __EKHTMLTABLEPIECEINFO {
  const __EKHTMLPIECE* startPiece = nullptr;
  const __EKHTMLPIECE* endPiece = nullptr;
  std::vector<std::unique_ptr<__EKHTMLTABLEROW>> rows;
  std::vector<__EKHTMLTDINFO*> spanning;
  unsigned columnCount = 0;
  std::vector<__EKHTMLTABLECOLWIDTH> columns;
  int currentRow = 0;
  unsigned currentColumn = 0;
  __EKHTMLTABLEROW* openRow = nullptr;
  __EKHTMLTDINFO* openCell = nullptr;
  bool hasSpacing = false;
  double spacingX = 0, spacingY = 0;
  // Inline content outside every cell and row: it goes before the next row, else after the
  // last, so nothing of the table's text is dropped.
  std::vector<const __EKHTMLPIECE*> loose;
};
