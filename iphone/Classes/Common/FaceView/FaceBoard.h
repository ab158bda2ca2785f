// FaceBoard: the emoji panel that stands in for the keyboard: four swiped pages of 7 x 4 emoji
// drawn by one grid view, a balloon over the emoji under the finger, and a delete key at the
// end of the first three pages. A lifted finger appends the emoji's code to every target set.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/FaceView/FaceMap.h"
#include "platform/ui/image.h"
#include "platform/ui/scrollview.h"
#include "platform/ui/view.h"

namespace qx::ui {
class TextField;
class TextView;
class TextViewDelegate;
}
class GrayPageControl;

/// Told after the board changed the text view's text (never for the text field). The chat
/// screen is already the text view's delegate, so the board speaks the same interface.
using FaceBoardDelegate = qx::ui::TextViewDelegate;

/// What the grid reports; all optional.
class FaceEmojiViewDelegate {
 public:
  virtual ~FaceEmojiViewDelegate() = default;
  virtual void didTouchEmojiViewBeganIndex(int index) { (void)index; }
  virtual void didTouchEmojiViewMovedIndex(int index) { (void)index; }
  /// The touch ended on the grid's touchedIndex().
  virtual void didTouchEmojiViewTouchedEmoji(class FaceButton& grid) { (void)grid; }
  /// The system took the touch away: nothing is inserted.
  virtual void didCancelTouchEmojiView() {}
};

/// One view drawing every cell of the four pages and turning touches into cell indexes.
class FaceButton : public qx::ui::View {
 public:
  explicit FaceButton(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "FaceButton"; }

  void setDelegate(FaceEmojiViewDelegate* d) { delegate_ = d; }
  /// The cell of the touch in progress, -1 when none.
  int touchedIndex() const { return touchedIndex_; }

  /// The cell under a point of the grid (taller touches count as the last row).
  static int indexWithPoint(qx::ui::Point p);
  /// Picture key of a cell: "backFace" for a delete key, else the emoji's "%03d" number.
  static std::string pictureNameForIndex(int index);
  static bool isDeleteKey(int index) { return (index + 1) % kCellsPerPage == 0; }
  /// Emoji number of a cell (1 ...), also used for what the balloon shows.
  static int emojiNumberForIndex(int index) { return index - index / kCellsPerPage + 1; }

  /// The touch phases at points of the grid (what the touch events call).
  void touchBeganAt(qx::ui::Point p);
  void touchMovedTo(qx::ui::Point p);
  void touchEnded();
  void touchCancelled();

  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;
  void touchesBegan(const qx::ui::Touch& t) override;
  void touchesMoved(const qx::ui::Touch& t) override;
  void touchesEnded(const qx::ui::Touch& t) override;
  void touchesCancelled(const qx::ui::Touch& t) override;

  static constexpr int kColumns = 7;
  static constexpr int kRows = 4;
  static constexpr int kCellsPerPage = kColumns * kRows;
  static constexpr int kLastCell = 88;          // 86 emoji and 3 delete keys
  static constexpr double kPageWidth = 320;
  static constexpr double kDrawPitch = 45;
  static constexpr double kHitPitch = 320.0 / 7;
  static constexpr double kPictureSize = 30;

 private:
  FaceEmojiViewDelegate* delegate_ = nullptr;
  int touchedIndex_ = -1;
  std::vector<qx::ui::ImagePtr> pictures_;  // by cell, loaded on first draw
};

/// The balloon over the touched emoji; one reused for every cell.
class FaceButtonLayer : public qx::ui::View {
 public:
  FaceButtonLayer();
  const char* className() const override { return "FaceButtonLayer"; }
  void setEmoji(qx::ui::ImagePtr emoji);
  const qx::ui::ImagePtr& emoji() const { return emoji_; }
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

 private:
  qx::ui::ImagePtr emoji_;
};

class FaceBoard : public qx::ui::View,
                  public FaceEmojiViewDelegate,
                  public qx::ui::ScrollViewDelegate {
 public:
  /// The frame given is not used: a board is 320 x 216 at (0, 0). Stores the bundle's code map
  /// under "FaceMap" for the text views.
  explicit FaceBoard(const qx::ui::Rect& frame = qx::ui::Rect());
  ~FaceBoard() override;
  const char* className() const override { return "FaceBoard"; }

  /// Borrowed; the board writes into every target set.
  void setInputTextField(qx::ui::TextField* tf) { field_ = tf; }
  void setInputTextView(qx::ui::TextView* tv) { textView_ = tv; }
  /// Borrowed; told after every change to the text view.
  void setDelegate(FaceBoardDelegate* d) { delegate_ = d; }

  const qx::chat::FaceMap& faceMap() const { return faceMap_; }
  qx::ui::ScrollView* faceView() const { return faceView_.get(); }
  FaceButton* grid() const { return grid_.get(); }
  GrayPageControl* facePageControl() const { return pageControl_.get(); }
  FaceButtonLayer* balloon() const { return balloon_.get(); }

  /// Appends `code` to the end of every target.
  void insertFace(const std::string& code);
  /// The delete key: a trailing code of the map as a whole, else one whole character.
  void backFace();
  void deleteBackward() override { backFace(); }
  /// `text` less its trailing code of `map`, or less its last character (a composed
  /// sequence, such as an emoji with modifiers, counts as one).
  static std::string DeleteLast(const std::string& text, const qx::chat::FaceMap& map);
  /// The page control's value changed: scroll to its page.
  void pageChange();

  void didTouchEmojiViewBeganIndex(int index) override;
  void didTouchEmojiViewMovedIndex(int index) override;
  void didTouchEmojiViewTouchedEmoji(FaceButton& grid) override;
  void didCancelTouchEmojiView() override;
  void scrollViewDidEndDecelerating(qx::ui::ScrollView& sv) override;

  static constexpr double kWidth = 320;
  static constexpr double kHeight = 216;

 private:
  void showBalloonAt(int index);
  void hideBalloon();
  std::string sourceText() const;
  void setTargetsText(const std::string& fieldText, const std::string& viewText);

  qx::chat::FaceMap faceMap_;
  std::shared_ptr<qx::ui::ScrollView> faceView_;
  std::shared_ptr<FaceButton> grid_;
  std::shared_ptr<GrayPageControl> pageControl_;
  std::shared_ptr<FaceButtonLayer> balloon_;
  qx::ui::TextField* field_ = nullptr;
  qx::ui::TextView* textView_ = nullptr;
  FaceBoardDelegate* delegate_ = nullptr;
};
