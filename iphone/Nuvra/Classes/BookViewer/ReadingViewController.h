// ReadingViewController: the reading screen. Partial: made from its layout name, given the
// book's id, path and title, and showing the title; it does not open the document yet.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/label.h"

class ReadingViewController : public qx::ui::ViewController {
 public:
  ReadingViewController(const std::string& nibName, const std::string& bundle);
  const char* className() const override { return "ReadingViewController"; }
  void viewDidLoad() override;

  void setFileID(int id) { fileID_ = id; }
  void setBookPath(const std::string& path) { bookPath_ = path; }
  void setBookTitle(const std::string& title);

  const std::string& nibName() const { return nibName_; }
  int fileID() const { return fileID_; }
  const std::string& bookPath() const { return bookPath_; }
  const std::string& bookTitle() const { return bookTitle_; }
  qx::ui::Label* bookTitleLabel() const { return bookTitleLabel_.get(); }

 private:
  std::string nibName_, bookPath_, bookTitle_;
  std::shared_ptr<qx::ui::Label> bookTitleLabel_;
  int fileID_ = 0;
};
