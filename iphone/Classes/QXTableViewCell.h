// QXTableViewCell: a plain row with a left picture, a title, a right-hand phone number and a
// grey description line (contact, expert and training-class detail lists). The four views are
// subviews of the cell itself and are laid out against the content width.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/tableview.h"

class QXTableViewCell : public qx::ui::TableViewCell {
 public:
  explicit QXTableViewCell(qx::ui::TableViewCellStyle style = qx::ui::TableViewCellStyle::Default,
                           const std::string& reuseIdentifier = "");
  const char* className() const override { return "QXTableViewCell"; }

  qx::ui::Label* TitelLabel() const { return titel_.get(); }
  void setTitelLabel(std::shared_ptr<qx::ui::Label> l);
  qx::ui::Label* PhoneLabel() const { return phone_.get(); }
  void setPhoneLabel(std::shared_ptr<qx::ui::Label> l);
  qx::ui::Label* DescLabel() const { return desc_.get(); }
  void setDescLabel(std::shared_ptr<qx::ui::Label> l);
  qx::ui::ImageView* LeftImageView() const { return leftImage_.get(); }
  void setLeftImageView(std::shared_ptr<qx::ui::ImageView> v);

  void layoutSubviews() override;

 private:
  void replace(std::shared_ptr<qx::ui::View> old, std::shared_ptr<qx::ui::View> now);
  std::shared_ptr<qx::ui::Label> titel_, phone_, desc_;
  std::shared_ptr<qx::ui::ImageView> leftImage_;
};
