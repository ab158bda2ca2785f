// MessageView: a chat message's text with its bracketed emoji codes shown as 21 x 21 pictures,
// on lines at most 200 points wide (a line break in the text starts a new one), characters in
// the 16-point system font.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "iphone/Classes/Common/FaceView/FaceMap.h"
#include "platform/ui/font.h"
#include "platform/ui/view.h"

/// A character range in UTF-16 units.
struct FaceRange {
  int location = 0;
  int length = 0;
  bool operator==(const FaceRange& o) const { return location == o.location && length == o.length; }
};

class MessageView : public qx::ui::View {
 public:
  /// Loads the emoji code map.
  MessageView();
  /// No code map: every code shows as its characters.
  explicit MessageView(const qx::ui::Rect& frame);
  MessageView(const qx::ui::Rect& frame, const std::string& text);
  const char* className() const override { return "MessageView"; }
  std::string displayText() const override { return text_; }

  /// Keeps the text, parses it into runs and asks for a redraw.
  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  bool hasText() const { return hasText_; }

  /// The size the text last set needs; null or empty `message` gives (0, 0).
  qx::ui::Size getContentSizeWithMessage(const std::string* message);
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

  /// Appends the runs of `text`: plain runs and "[...]" code candidates (a "]" with no "["
  /// before it is plain text); a text ending with a code gets an empty last run.
  static void getMessageRange(const std::string& text, std::vector<std::string>* runs);
  /// Records the composed emoji sequences of run `index` in emojiRanges() (keeping other
  /// runs' entries) and answers how many it found.
  int getstringContainsEmojiCount(const std::string& run, int index);
  /// Whether `pattern`, case-insensitive, matches somewhere in `text`; a bad pattern is no.
  static bool isStrValid(const std::string& text, const std::string& pattern);
  /// Ranges of codes mapped onto the text where each code became `offset` units long.
  static std::vector<FaceRange> offsetRangesInArrayBy(const std::vector<FaceRange>& ranges,
                                                      int offset);

  const qx::chat::FaceMap& faceMap() const { return faceMap_; }
  void setFaceMap(qx::chat::FaceMap map);
  const std::vector<std::string>& messageRange() const { return runs_; }
  /// (run index, UTF-16 position) -> the composed emoji sequence starting there.
  const std::map<std::pair<int, int>, FaceRange>& emojiRanges() const { return emojiRanges_; }

  /// One drawn item: a picture (its key) or characters, at its place in the view.
  struct Piece {
    std::string text;
    std::string pictureKey;  // empty for characters
    double x = 0;
    double y = 0;            // line top; a picture is drawn 2 points higher
    double width = 0;
  };
  /// The laid-out text, shared by measuring and drawing.
  const std::vector<Piece>& pieces();

  static constexpr double kMaxWidth = 200;
  static constexpr double kFaceSize = 21;
  static constexpr double kFaceWrapX = 179;    // a picture past this starts a new line
  static constexpr double kZeroWidthAdvance = 14;  // room for a character our fonts lack
  static constexpr double kTopInset = 4;

 private:
  void layout();
  std::string text_;
  bool hasText_ = false;
  qx::chat::FaceMap faceMap_;
  std::vector<std::string> runs_;
  std::map<std::pair<int, int>, FaceRange> emojiRanges_;
  std::vector<Piece> pieces_;
  qx::ui::Size size_;
  bool laidOut_ = false;
  std::recursive_mutex lock_;
};
