// TabStrip: a row of equal tabs running left to right, scrolling sideways when they pass its
// width, with a coloured bar under the selected tab that slides to a tapped one before the
// selection changes. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/scrollview.h"

namespace qx::ui {

class TabStrip;

class TabStripDelegate {
 public:
  virtual ~TabStripDelegate() = default;
  /// The selection moved to `index` (after the bar's slide). Not called for the selected tab.
  virtual void tabStripDidSelect(TabStrip& strip, int index) = 0;
};

class TabStrip : public ScrollView {
 public:
  struct Style {
    double tabWidth = 106;       // each tab's slot
    double buttonInset = 5;      // the title button stands this far inside its slot
    double buttonHeight = 28;
    double barThickness = 2;
    double barBottomGap = 1;     // between the bar and the strip's lower edge
    double barExtra = 8;         // the resting bar is this much longer than the slot
    double slideSeconds = 0.3;
    double fontSize = 16;
    Color titleColor = Color::hex(0x3A3A3A);
    Color selectedColor = Color::hex(0xC8142E);
  };

  explicit TabStrip(const Rect& frame, Style style);
  explicit TabStrip(const Rect& frame) : TabStrip(frame, Style()) {}
  const char* className() const override { return "TabStrip"; }

  void setDelegate(TabStripDelegate* d) { delegate_ = d; }  // borrowed
  /// Rebuilds the tabs; the selection is kept when still in range, else 0.
  void setTitles(const std::vector<std::string>& titles);
  int count() const { return static_cast<int>(buttons_.size()); }
  int selectedIndex() const { return selected_; }
  /// Selects at once, without the slide and without telling the delegate.
  void setSelectedIndex(int index);
  /// As a finger on the tab: nothing for the selected one or while the bar slides; else the
  /// bar slides under the tab and then the selection changes and the delegate hears of it.
  void tapTab(int index);
  bool isSliding() const { return sliding_; }

  Button* button(int index) const;
  View* bar() const { return bar_.get(); }
  const Style& style() const { return style_; }

 private:
  void Recolour();
  Rect RestingBar(int index) const;

  Style style_;
  TabStripDelegate* delegate_ = nullptr;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<View> bar_;
  int selected_ = 0;
  bool sliding_ = false;
};

}  // namespace qx::ui
