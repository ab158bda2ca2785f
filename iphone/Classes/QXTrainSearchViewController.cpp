// Typing never searches; the search key does, once, and a search still running makes it ask
// nothing (the handler refuses).
#include "iphone/Classes/QXTrainSearchViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXSearchTrainListView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Builds the screen in code and joins three inputs: the field's delegate calls, the keyboard
// notifications and taps on the cover. The search key passes the field's text to the results view
// and then gives up the keyboard. Showing and hiding the cover follow the keyboard, so the results
// can be touched again once it is gone. The observers capture a bare this, so they must be removed
// before the object goes.
QXTrainSearchViewController::~QXTrainSearchViewController() {
  qx::NotificationCenter::Default().RemoveObserver(this);
}

void QXTrainSearchViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  nc.AddObserver(this, kKeyboardWillShowNotification, [this](const qx::Notification&) { keyboardWillShow(); });
  nc.AddObserver(this, kKeyboardWillHideNotification, [this](const qx::Notification&) { dismissKeyboard(); });
  const double w = tool::screenWidth(), h = tool::screenHeight();

  auto header = View::make<ImageView>(Rect(0, 0, w, 42));
  header->setBackgroundColor(Color::whiteColor());
  // The search field is a subview of this image view, so the header has to accept touches for the
  // field to receive them.
  header->setUserInteractionEnabled(true);
  view()->addSubview(header);
  auto fieldBackground = View::make<ImageView>(Rect(6, 6, 308, 30));
  fieldBackground->setImage(Image::named("searchbar"));
  header->addSubview(fieldBackground);
  searchField = View::make<TextField>(Rect(34, 5, w - 50, 34.5));
  searchField->setBackgroundColor(Color::clear());
  searchField->setFont(Font::systemFont(16));
  searchField->setCornerRadius(2);
  searchField->setReturnKeyType(ReturnKeyType::Search);
  searchField->setPlaceholder(qx::LocalizedString("keyword"));
  searchField->setDelegate(this);
  header->addSubview(searchField);
  ImagePtr icon = Image::named("search_icon");
  // Without the picture the icon view gets a zero size, which avoids reading the size of a null
  // image.
  auto iconView = View::make<ImageView>(Rect(15, 13.5, icon ? icon->size().width : 0, icon ? icon->size().height : 0));
  iconView->setImage(icon);
  header->addSubview(iconView);

  const Rect bounds = view()->bounds();
  // The list starts right under the 42-point header and is 106 points shorter than the screen: a
  // height of 480 gives 374.
  searchTrainListView = View::make<QXSearchTrainListView>(Rect(0, 42, bounds.width(), h - 20 - 44 - 42));
  searchTrainListView->setBackgroundColor(Color::hex(0xEEEEEE));
  view()->addSubview(searchTrainListView);

  // Added last, the cover lies above both header and list and takes their touches while shown. It
  // therefore has to start hidden.
  backBtn = std::make_shared<Button>(Rect(0, 0, bounds.width(), bounds.height() - 44 - 20), ButtonType::Custom);
  backBtn->setBackgroundColor(Color::clear());
  backBtn->addTarget(this, TouchUpInside, [this](Control&) { dismissKeyboard(); });
  backBtn->setHidden(true);
  view()->addSubview(backBtn);
}

void QXTrainSearchViewController::searchButtonClicked() {
  if (searchTrainListView && searchField) searchTrainListView->searchTrainList(searchField->text());
}

bool QXTrainSearchViewController::textFieldShouldReturn(TextField& tf) {
  searchButtonClicked();
  tf.resignFirstResponder();
  return true;
}

bool QXTrainSearchViewController::shouldChangeCharactersInRange(TextField&, TextRange, const std::string&) {
  return true;
}

void QXTrainSearchViewController::keyboardWillShow() {
  if (backBtn) backBtn->setHidden(false);
}

void QXTrainSearchViewController::dismissKeyboard() {
  // A tap on the cover comes here first; giving up the keyboard then posts the hide notification,
  // which runs this method again and finds the cover already hidden.
  if (backBtn) backBtn->setHidden(true);
  if (searchField) searchField->resignFirstResponder();
}
