// ReadingViewController: a white screen with the book's title at its top.
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"

using namespace qx::ui;

ReadingViewController::ReadingViewController(const std::string& nibName, const std::string& bundle)
    : nibName_(nibName) {
  (void)bundle;
}

void ReadingViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  bookTitleLabel_ = View::make<Label>(Rect(10, 10, view()->bounds().size.width - 20, 24));
  bookTitleLabel_->setTextAlignment(TextAlignment::Center);
  bookTitleLabel_->setFont(Font::systemFont(18));
  bookTitleLabel_->setText(bookTitle_);
  view()->addSubview(bookTitleLabel_);
}

void ReadingViewController::setBookTitle(const std::string& title) {
  bookTitle_ = title;
  if (bookTitleLabel_) bookTitleLabel_->setText(title);
}
