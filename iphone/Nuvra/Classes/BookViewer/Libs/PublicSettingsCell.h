// PublicSettingsCell: the base cell of the catalogue and bookmark lists, in the reading
// screens' brown on parchment, with a grouped background the list places.
#pragma once
#include <string>

#include "iphone/Nuvra/Classes/BookViewer/Libs/UACellBackgroundView.h"
#include "platform/ui/controllers/tableview.h"

class PublicSettingsCell : public qx::ui::TableViewCell {
 public:
  enum Accessory { kArrow = 1, kCheckMark = 3 };

  PublicSettingsCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "PublicSettingsCell"; }
  /// kArrow or kCheckMark; any other kind leaves an empty accessory (not the system's).
  void setAccssoryView(int kind);

  UACellBackgroundView* cellBackground() const;
  UACellBackgroundView* cellSelectedBackground() const;
};
