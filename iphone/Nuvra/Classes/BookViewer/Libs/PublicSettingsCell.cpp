/*
 * Styles a table cell once, at construction, with brown bold texts and two grouped background
 * views, one for the normal and one for the selected state. The list then reaches those
 * backgrounds through the typed getters to set their place in the group, and picks the accessory
 * for each row.
 */
#include "iphone/Nuvra/Classes/BookViewer/Libs/PublicSettingsCell.h"

#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

PublicSettingsCell::PublicSettingsCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundView(View::make<UACellBackgroundView>(Rect()));
  setSelectedBackgroundView(View::make<UACellBackgroundView>(Rect()));
  const Color brown = Color::rgb255(122, 83, 45);
  // Both labels are checked before use, so a cell style that lacks one is still set up.
  if (Label* text = textLabel()) {
    text->setTextColor(brown);
    text->setHighlightedTextColor(brown);
    text->setFont(Font::boldSystemFont(15));
    text->setBackgroundColor(Color::clear());
  }
  if (Label* detail = detailTextLabel()) {
    detail->setTextColor(Color::rgb255(174, 133, 108));
    detail->setFont(Font::boldSystemFont(14));
    detail->setHighlightedTextColor(brown);
    detail->setBackgroundColor(Color::clear());
  }
}

void PublicSettingsCell::setAccssoryView(int kind) {
  setAccessoryView(nullptr);
  auto view = View::make<ImageView>(Rect());
  if (kind == kArrow) {
    view->setImage(Image::named("BookView_AccessoryView.png"));
    view->setFrame(Rect(0, 0, 9, 13));
  } else if (kind == kCheckMark) {
    view->setImage(Image::named("BookView_CheckMark.png"));
    view->setFrame(Rect(0, 0, 13, 13));
  }
  setAccessoryView(view);
}

UACellBackgroundView* PublicSettingsCell::cellBackground() const {
  // The cast gives null when the background has been replaced by another kind of view, so callers
  // must check the result.
  return dynamic_cast<UACellBackgroundView*>(backgroundView().get());
}

UACellBackgroundView* PublicSettingsCell::cellSelectedBackground() const {
  return dynamic_cast<UACellBackgroundView*>(selectedBackgroundView().get());
}
