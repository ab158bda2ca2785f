// Button: a control with a title, title colour, image and background image per state; the
// image sits left of the title and the pair is centred (with content, image and title insets).
#pragma once
#include <map>

#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"

namespace qx::ui {

enum class ButtonType { Custom, System, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };
enum class ContentHAlign { Center, Left, Right, Fill };
enum class ContentVAlign { Center, Top, Bottom, Fill };

class Button : public Control {
 public:
  explicit Button(const Rect& frame = Rect(), ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> withType(ButtonType type) { return std::make_shared<Button>(Rect(), type); }
  const char* className() const override { return "Button"; }
  std::string displayText() const override { return currentTitle(); }
  ButtonType buttonType() const { return type_; }

  /// A value for a state falls back to the Normal state's when not set for that state.
  void setTitle(const std::string& utf8, unsigned state = StateNormal);
  std::string titleForState(unsigned state) const;
  void setTitleColor(const Color& c, unsigned state = StateNormal);
  Color titleColorForState(unsigned state) const;
  void setImage(ImagePtr image, unsigned state = StateNormal);
  ImagePtr imageForState(unsigned state) const;
  void setBackgroundImage(ImagePtr image, unsigned state = StateNormal);
  ImagePtr backgroundImageForState(unsigned state) const;

  std::string currentTitle() const { return titleForState(state()); }
  Color currentTitleColor() const { return titleColorForState(state()); }
  ImagePtr currentImage() const { return imageForState(state()); }
  ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

  /// Holds the title's font, alignment, line settings and shadow; its text and colour are
  /// replaced from the per-state values whenever the button draws. Not a subview.
  Label* titleLabel() { return &titleLabel_; }
  const Label* titleLabel() const { return &titleLabel_; }

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(const EdgeInsets& e) { contentInsets_ = e; }
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& e) { titleInsets_ = e; }
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(const EdgeInsets& e) { imageInsets_ = e; }
  ContentHAlign contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHAlign a) { hAlign_ = a; }
  ContentVAlign contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVAlign a) { vAlign_ = a; }
  /// Center (the default) places the image at its own size; a scaling mode makes it fill the
  /// content area in that mode (covers whose pictures come in any size).
  ContentMode imageContentMode() const { return imageMode_; }
  void setImageContentMode(ContentMode m) { imageMode_ = m; }
  bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
  void setAdjustsImageWhenHighlighted(bool a) { adjustsImage_ = a; }

  /// Where the image and the title are drawn now, in bounds coordinates (empty when none).
  Rect imageRect() const;
  Rect titleRect() const;

  Size sizeThatFits(Size size) const override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  void computeLayout(Rect* imageRect, Rect* titleRect) const;
  ButtonType type_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, ImagePtr> images_;
  std::map<unsigned, ImagePtr> backgrounds_;
  Label titleLabel_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  ContentHAlign hAlign_ = ContentHAlign::Center;
  ContentVAlign vAlign_ = ContentVAlign::Center;
  bool adjustsImage_ = true;
  ContentMode imageMode_ = ContentMode::Center;
};

}  // namespace qx::ui
