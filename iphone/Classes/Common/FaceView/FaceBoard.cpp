// FaceBoard: one grid view draws all 89 cells and maps touches to cell indexes (drawn on a
// 45-point pitch, hit on 320 / 7), so four pages cost one view instead of a button per emoji.
// Deleting backwards takes a whole code of the map, else one user-perceived character, so
// neither "[微" nor half a surrogate pair is ever left behind to be sent.
#include "iphone/Classes/Common/FaceView/FaceBoard.h"

#include <unicode/ubrk.h>
#include <unicode/utf8.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "iphone/Classes/Common/FaceView/GrayPageControl.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/imageview.h"

using namespace qx::ui;

// ---- FaceButton ----

FaceButton::FaceButton(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
}

int FaceButton::indexWithPoint(Point p) {
  double x = std::max(0.0, p.x);
  double y = std::max(0.0, p.y);
  // Touches near the bottom edge are pulled back into the fourth row, as 170 / 45.7 is 3.7. Left
  // alone, y = 185 would give row 4 and so a cell of the next page.
  if (y > 173) y = 170;
  int page = static_cast<int>(x / kPageWidth);
  int column = static_cast<int>((static_cast<long>(x) % static_cast<long>(kPageWidth)) / kHitPitch);
  int row = static_cast<int>(y / kHitPitch);
  // On 320-point pages of 28 cells, the point (500, 100) is page 1, column 180 / 45.7 = 3 and row
  // 2, so index 28 + 3 + 14 = 45.
  return page * kCellsPerPage + column + row * kColumns;
}

std::string FaceButton::pictureNameForIndex(int index) {
  if (isDeleteKey(index)) return "backFace";
  char name[16];
  std::snprintf(name, sizeof name, "%03d", emojiNumberForIndex(index));
  return name;
}

void FaceButton::touchBeganAt(Point p) {
  int i = indexWithPoint(p);
  // The blank space after the last cell starts no touch. touchedIndex_ then stays negative, and
  // touchMovedTo and touchEnded report nothing for that finger.
  if (i > kLastCell) return;
  touchedIndex_ = i;
  if (delegate_) delegate_->didTouchEmojiViewBeganIndex(i);
}

void FaceButton::touchMovedTo(Point p) {
  int j = indexWithPoint(p);
  // Reports only when the finger enters a different cell; over blank space the last cell stays the
  // touched one.
  if (touchedIndex_ < 0 || j == touchedIndex_ || j > kLastCell) return;
  touchedIndex_ = j;
  if (delegate_) delegate_->didTouchEmojiViewMovedIndex(j);
}

void FaceButton::touchEnded() {
  // The delegate reads touchedIndex() from the grid during this call, so the index may be cleared
  // only afterwards.
  if (delegate_ && touchedIndex_ >= 0) delegate_->didTouchEmojiViewTouchedEmoji(*this);
  touchedIndex_ = -1;
  setNeedsDisplay();
}

void FaceButton::touchCancelled() {
  bool active = touchedIndex_ >= 0;
  touchedIndex_ = -1;
  // A cancelled touch enters no emoji; the board only hides its balloon.
  if (delegate_ && active) delegate_->didCancelTouchEmojiView();
  setNeedsDisplay();
}

void FaceButton::touchesBegan(const Touch& t) { touchBeganAt(t.locationIn(this)); }
void FaceButton::touchesMoved(const Touch& t) { touchMovedTo(t.locationIn(this)); }
void FaceButton::touchesEnded(const Touch&) { touchEnded(); }
void FaceButton::touchesCancelled(const Touch&) { touchCancelled(); }

void FaceButton::draw(cairo_t* cr, const Rect&) {
  // Loaded once, at the first drawing. A picture that can't be found keeps its place as a null
  // entry, so pictures_[i] still belongs to cell i.
  if (pictures_.empty()) {
    for (int i = 0; i <= kLastCell; ++i) pictures_.push_back(Image::named(pictureNameForIndex(i)));
  }
  for (int i = 0; i <= kLastCell; ++i) {
    if (!pictures_[i]) continue;
    int page = i / kCellsPerPage;
    int row = (i % kCellsPerPage) / kColumns;
    int column = i % kColumns;
    // With 28 cells on a 320-point page, cell 45 is page 1, row 2, column 3, and is drawn at x =
    // 320 + 135 + 8 = 463, y = 98. The column needs no page term because a page holds whole rows.
    Rect r(page * kPageWidth + column * kDrawPitch + 8, row * kDrawPitch + 8, kPictureSize,
           kPictureSize);
    DrawImage(cr, *pictures_[i], r, ContentMode::ScaleToFill);
  }
}

// ---- FaceButtonLayer ----

FaceButtonLayer::FaceButtonLayer() : View(Rect()) {
  // The balloon lies over the grid, so it must let touches through to the keys beneath it.
  setUserInteractionEnabled(false);
  setOpaque(false);
  setBackgroundColor(Color::clear());
}

void FaceButtonLayer::setEmoji(ImagePtr emoji) {
  emoji_ = std::move(emoji);
  setNeedsDisplay();
}

void FaceButtonLayer::draw(cairo_t* cr, const Rect&) {
  // The balloon's tail points down at the key; the emoji sits in its round head.
  if (ImagePtr back = Image::named("emoji_touch")) {
    DrawImage(cr, *back, Rect(0, -2, 87, 112), ContentMode::ScaleToFill);
  }
  if (emoji_) DrawImage(cr, *emoji_, Rect(16, 12, 55, 55), ContentMode::ScaleToFill);
}

// ---- FaceBoard ----

FaceBoard::FaceBoard(const Rect&) : View(Rect(0, 0, kWidth, kHeight)) {
  setBackgroundColor(Color::rgb255(243, 243, 243));
  setOpaque(true);
  faceMap_ = qx::chat::StoreBundleFaceMap();

  faceView_ = View::make<ScrollView>(Rect(0, 10, kWidth, 190));
  faceView_->setPagingEnabled(true);
  faceView_->setContentSize(Size(4 * FaceButton::kPageWidth, 190));
  faceView_->setShowsHorizontalScrollIndicator(false);
  faceView_->setShowsVerticalScrollIndicator(false);
  faceView_->setDelegate(this);

  // One view spans all four pages, so its touch points already include the page and need no
  // correction for scrolling.
  grid_ = View::make<FaceButton>(Rect(0, 0, 4 * FaceButton::kPageWidth, 190));
  grid_->setDelegate(this);
  faceView_->addSubview(grid_);

  pageControl_ = View::make<GrayPageControl>(Rect(110, 190, 100, 20));
  pageControl_->setNumberOfPages(4);
  pageControl_->setCurrentPage(0);
  pageControl_->addTarget(this, ValueChanged, [this](Control&) { pageChange(); });

  addSubview(pageControl_);
  addSubview(faceView_);
  balloon_ = View::make<FaceButtonLayer>();
  balloon_->setAlpha(0);  // shown only under a finger
  addSubview(balloon_);
}

FaceBoard::~FaceBoard() {
  // The children may outlive the board in someone else's hands.
  grid_->setDelegate(nullptr);
  faceView_->setDelegate(nullptr);
  // The handler captures this, so it must not stay registered once the board is gone.
  pageControl_->removeTarget(this);
}

void FaceBoard::didTouchEmojiViewBeganIndex(int index) {
  if (FaceButton::isDeleteKey(index)) return;
  // Keeps a finger that slides between emojis from turning the page. hideBalloon switches
  // scrolling on again, so both the end and the cancelling of a touch must go through it.
  faceView_->setScrollEnabled(false);
  showBalloonAt(index);
}

void FaceBoard::didTouchEmojiViewMovedIndex(int index) { showBalloonAt(index); }

void FaceBoard::didTouchEmojiViewTouchedEmoji(FaceButton& grid) {
  // Counted from one, so that a page's last cell, its delete key, divides evenly by the cells per
  // page.
  int k = grid.touchedIndex() + 1;
  hideBalloon();
  if (k % FaceButton::kCellsPerPage == 0) {
    backFace();
    return;
  }
  char key[16];
  // Delete keys on earlier pages take no emoji number and are subtracted. With 28 cells a page,
  // the first cell of the second page has k = 29 and key 29 - 1 = "028". A key that the map lacks
  // inserts nothing.
  std::snprintf(key, sizeof key, "%03d", k - k / FaceButton::kCellsPerPage);
  auto code = faceMap_.find(key);
  if (code != faceMap_.end()) insertFace(code->second);
}

void FaceBoard::didCancelTouchEmojiView() { hideBalloon(); }

void FaceBoard::showBalloonAt(int a) {
  if (balloon_->alpha() != 1) balloon_->setAlpha(1);
  // On a delete key this is the next page's first emoji, which is harmless to show.
  char name[16];
  std::snprintf(name, sizeof name, "%03d", FaceButton::emojiNumberForIndex(a));
  balloon_->setEmoji(Image::named(name));
  int column = a % FaceButton::kColumns;
  int row = (a % FaceButton::kCellsPerPage) / FaceButton::kColumns;
  // The balloon belongs to the board, not to the scrolled view, so only the place within the page
  // counts: cell 45, at column 3 and row 2, gives x = 114, y = 23. For the top row y is -67, above
  // the board's own edge.
  balloon_->setFrame(Rect(column * 45 - 21, row * 45 - 67, 87, 112));
  balloon_->setNeedsDisplay();
}

void FaceBoard::hideBalloon() {
  faceView_->setScrollEnabled(true);
  balloon_->setAlpha(0);
  balloon_->setNeedsDisplay();
}

std::string FaceBoard::sourceText() const {
  // With both targets set, the text view's text is the one that counts, and backFace writes its
  // shortened form to both.
  if (textView_) return textView_->text();
  if (field_) return field_->text();
  return std::string();
}

void FaceBoard::setTargetsText(const std::string& fieldText, const std::string& viewText) {
  if (field_) field_->setText(fieldText);
  if (textView_) {
    textView_->setText(viewText);
    if (delegate_) delegate_->textViewDidChange(*textView_);
  }
}

void FaceBoard::insertFace(const std::string& code) {
  // Each target keeps its own text and gets the code at its end, wherever the caret is.
  setTargetsText(field_ ? field_->text() + code : std::string(),
                 textView_ ? textView_->text() + code : std::string());
}

void FaceBoard::backFace() {
  std::string text = sourceText();
  if (text.empty()) return;
  std::string result = DeleteLast(text, faceMap_);
  setTargetsText(result, result);
}

std::string FaceBoard::DeleteLast(const std::string& text, const qx::chat::FaceMap& map) {
  if (text.empty()) return text;
  if (text.back() == ']') {
    // Only the last '[' can open a code that ends the text. If the piece from there isn't in the
    // map, the ']' is deleted like an ordinary character.
    size_t open = text.rfind('[');
    if (open != std::string::npos && qx::chat::IsFaceCode(map, text.substr(open))) {
      return text.substr(0, open);
    }
  }
  // The last user-perceived character, found on UTF-16 units that remember their byte
  // offsets, so that the rest of the text keeps its bytes exactly (invalid ones included).
  std::u16string units;
  std::vector<size_t> offsets;
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past the sequence it reads and yields a negative value for malformed bytes,
    // which then count as one replacement character.
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) c = 0xFFFD;
    if (c > 0xFFFF) {
      units.push_back(static_cast<char16_t>(U16_LEAD(c)));
      // Both halves of a pair carry the offset of the character's first byte, so no cut can land
      // inside it: "a" and a four-byte emoji give the offsets 0, 1, 1.
      offsets.push_back(static_cast<size_t>(start));
      units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
    offsets.push_back(static_cast<size_t>(start));
  }
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(units.data()),
                                 static_cast<int32_t>(units.size()), &err);
  // The boundary before the end of the text is where its last character starts, combining marks
  // included.
  int32_t cut = U_SUCCESS(err) ? ubrk_preceding(it, static_cast<int32_t>(units.size())) : -1;
  ubrk_close(it);
  // Without a usable boundary the last unit is taken instead, which still removes a whole code
  // point through its offset. There is at least one unit, as empty text returned at the top.
  if (cut < 0 || static_cast<size_t>(cut) >= units.size()) cut = static_cast<int32_t>(units.size()) - 1;
  return text.substr(0, offsets[static_cast<size_t>(cut)]);
}

void FaceBoard::scrollViewDidEndDecelerating(ScrollView& sv) {
  // Brings the dots in line after a swipe has come to rest: an offset of 640 on 320-point pages is
  // page 2.
  pageControl_->setCurrentPage(static_cast<int>(sv.contentOffset().x / FaceButton::kPageWidth));
}

void FaceBoard::pageChange() {
  int page = pageControl_->currentPage();
  // The opposite direction: a change made on the page control scrolls the grid to that page.
  faceView_->setContentOffset(Point(page * FaceButton::kPageWidth, 0), true);
  pageControl_->setCurrentPage(page);
}
