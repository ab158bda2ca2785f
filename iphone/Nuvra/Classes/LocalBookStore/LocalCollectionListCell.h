// LocalCollectionListCell: one downloaded book on the shelf, as a cover with its title under it
// (grid) or as a cover with title, author and publisher beside it (list), with a check box
// for edit mode.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/Base/QCheckBox.h"
#include "platform/ui/controllers/collectionview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

class LocalCollectionListCell;

/// Optional; borrowed.
class LocalCollectionListCellDelegate {
 public:
  virtual void cellDidSelect(int bookID, const std::string& title, bool check) {
    (void)bookID; (void)title; (void)check;
  }

 protected:
  ~LocalCollectionListCellDelegate() = default;
};

/// Main thread.
class LocalCollectionListCell : public qx::ui::CollectionViewCell, public QCheckBoxDelegate {
 public:
  explicit LocalCollectionListCell(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "LocalCollectionListCell"; }

  /// The picture read from the file (nothing when it cannot be read); "" empties the cover.
  void setCoverName(const std::string& path);
  /// Both title labels; the cover title's size follows the title's length in characters.
  void setTitle(const std::string& title);
  void setAuthor(const std::string& author);
  void setPublisher(const std::string& publisher);
  void setBookID(int id) { bookID_ = id; }
  void setIdentifier(const std::string& id) { identifier_ = id; }
  /// Stored only; the next setEditEnable lays the cell out for it.
  void setListTypeEnable(bool list) { isListType_ = list; }
  /// Shows the check box in edit mode and lays the cell out; the checked state stays.
  void setEditEnable(bool edit);
  void setCellDelegate(LocalCollectionListCellDelegate* d) { cellDelegate_ = d; }

  int bookID() const { return bookID_; }
  const std::string& title() const { return title_; }
  const std::string& identifier() const { return identifier_; }
  const std::string& coverName() const { return coverName_; }
  bool isListType() const { return isListType_; }
  bool isEdit() const { return isEdit_; }
  qx::ui::ImageView* cover() const { return cover_.get(); }
  qx::ui::ImageView* bgImageView() const { return bgImageView_.get(); }
  qx::ui::Label* titleLabel() const { return titleLabel_.get(); }
  qx::ui::Label* coverTitleLabel() const { return coverTitleLabel_.get(); }
  qx::ui::Label* authorLabel() const { return authorLabel_.get(); }
  qx::ui::Label* publisherLabel() const { return publisherLabel_.get(); }
  QCheckBox* checkBox() const { return checkBox_.get(); }

  /// Cover title sizes by title length: up to 3 characters, up to 7, longer.
  static double coverTitleFontSize(const std::string& title);
  /// Covers larger than this are not read (the cover folder holds small pictures).
  static constexpr size_t kMaxCoverBytes = 1u << 20;

 private:
  void didSelectedCheckBox(QCheckBox& box, bool checked) override;

  std::shared_ptr<qx::ui::View> bgView_;
  std::shared_ptr<qx::ui::ImageView> bgImageView_, cover_;
  std::shared_ptr<qx::ui::Label> titleLabel_, coverTitleLabel_, authorLabel_, publisherLabel_;
  std::shared_ptr<QCheckBox> checkBox_;
  LocalCollectionListCellDelegate* cellDelegate_ = nullptr;
  std::string title_, author_, publisher_, identifier_, coverName_;
  int bookID_ = 0;
  bool isListType_ = false;
  bool isEdit_ = false;
};
