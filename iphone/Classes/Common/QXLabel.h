// QXLabel: a label whose text shows chosen parts in another colour and font: the first
// occurrence of key words, every occurrence ignoring case, or one range (search results,
// expert names). Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXAttributedText.h"
#include "platform/ui/label.h"

class QXLabel : public qx::ui::Label {
 public:
  explicit QXLabel(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "QXLabel"; }

  /// Starts a new coloured copy of the text in the label's own colour and font.
  void setText(const std::string& utf8);
  /// The same with a font (which also becomes the label's) and a colour.
  void setText(const std::string& utf8, const qx::ui::Font& font, const qx::ui::Color& color);
  /// Highlights add to the copy until the next setText; before any text they do nothing.
  void setKeyWordTextArray(const std::vector<std::string>& keys, const qx::ui::Font& font,
                           const qx::ui::Color& color);
  void setAllKeyWordTextArray(const std::vector<std::string>& keys, const qx::ui::Font& font,
                              const qx::ui::Color& color);
  /// Ignored when the range reaches past the end of the text.
  void setKeyWordRange(QXTextRange range, const qx::ui::Font& font, const qx::ui::Color& color);

  /// Null until the first text is set.
  const QXAttributedText* attriString() const { return attriString_.get(); }
  void setAttriString(std::unique_ptr<QXAttributedText> s) { attriString_ = std::move(s); }
  bool isLineFeed() const { return isLineFeed_; }
  void setIsLineFeed(bool on) { isLineFeed_ = on; }
  /// Set once at creation: false on 5.x systems, which draw the plain text.
  bool isShowColor() const { return isShowColor_; }

  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

  /// Width left free at the end of the single truncated line (older systems' drawing).
  static constexpr double kTruncateMargin = 25.0;
  static constexpr double kLineSpacing = 2.0;

 private:
  std::unique_ptr<QXAttributedText> attriString_;
  bool isLineFeed_ = true;
  bool isShowColor_ = true;
};

/// The drawing rule the rich label and text view share: 6.0 and later draw the coloured copy
/// as the platform view would (a label's text cut at its last line ends in "…" when
/// `truncateTail`); 5.x draw plainly (false); older systems draw it from the top with 2-point
/// line spacing, all lines or one truncated line. Answers whether it drew.
bool QXDrawAttributed(cairo_t* cr, const QXAttributedText* text, const qx::ui::Rect& box,
                      bool isShowColor, bool isLineFeed, const qx::ui::Font& font,
                      const qx::ui::Color& color, qx::ui::TextAlignment alignment,
                      int numberOfLines, bool centerVertically, bool truncateTail = false);
/// The system-version rule for isShowColor.
bool QXShowsColorOnThisSystem();
