// QXTextView: a multi-line text view whose text shows chosen parts in another colour and
// font (the question editor colours the names of the experts it is addressed to). The twin
// of QXLabel: same operations, same drawing. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXAttributedText.h"
#include "platform/ui/controllers/textfield.h"

class QXTextView : public qx::ui::TextView {
 public:
  explicit QXTextView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "QXTextView"; }

  /// Starts a new coloured copy of the text in the view's own colour and font.
  void setText(const std::string& utf8);
  /// The same with a font (which also becomes the view's) and a colour.
  void setText(const std::string& utf8, const qx::ui::Font& font, const qx::ui::Color& color);
  /// Highlights search the view's current text and add to the copy until the next setText;
  /// before any text they do nothing. Text typed since the copy was made makes it stale: the
  /// next highlight starts a fresh copy of the current text, so screens colour again after
  /// every change.
  void setKeyWordTextArray(const std::vector<std::string>& keys, const qx::ui::Font& font,
                           const qx::ui::Color& color);
  /// Where the copy is drawn as the platform draws (6.0 on), the colour of earlier highlights
  /// is dropped first, so only these matches are coloured; earlier fonts stay.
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

 private:
  /// Replaces a copy that no longer matches the text with a plain one; false when there is
  /// no copy at all.
  bool syncWithText();
  std::unique_ptr<QXAttributedText> attriString_;
  bool isLineFeed_ = true;
  bool isShowColor_ = true;
};
