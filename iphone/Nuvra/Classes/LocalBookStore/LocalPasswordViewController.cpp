// LocalPasswordViewController: the hidden field never holds a whole entry: the sixth digit is
// taken from the change itself and the field is emptied, so the next entry starts clean.
#include "iphone/Nuvra/Classes/LocalBookStore/LocalPasswordViewController.h"

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "platform/keychain/passwordhash.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "iphone/Nuvra/Classes/Base/KVTheme.h"

using namespace qx::ui;

namespace {
constexpr unsigned kFlexibleMargins =
    FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin;
}

LocalPasswordViewController::~LocalPasswordViewController() {
  // The field may be kept alive by others and points back here without owning the screen, so the
  // link is cut first. It is null if the view never loaded.
  if (passcodeField_) passcodeField_->setDelegate(nullptr);
}

// Fails closed: a record that is empty or cannot be decoded matches no entry. The stored salt and
// hash are never compared as text; the entry is checked against the decoded record.
bool LocalPasswordViewController::passwordMatches(const std::string& stored, const std::string& entry) {
  if (stored.empty()) return false;
  qx::SaltedHash record;
  if (!qx::PasswordHash::Decode(stored, &record)) return false;
  return qx::PasswordHash::Verify(entry, record);
}

// Produces the form that passwordMatches decodes, so the two must change together or stored
// passwords stop matching.
std::string LocalPasswordViewController::hashForStorage(const std::string& password) {
  return qx::PasswordHash::Encode(qx::PasswordHash::DeriveSalted(password));
}

void LocalPasswordViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  configBackItem();
  // The view may not be in a window yet while it loads; the main window's height then stands in.
  double windowHeight = view()->window() ? view()->window()->bounds().size.height
                                         : kvtheme::MainWindowHeight();
  // Despite the X in its name this is a vertical shift, added to the y of every row. In a
  // 480-point window the boxes move from y = 170 to 150, leaving more room for the keyboard.
  uiOffsetX_ = windowHeight <= 480 ? -20 : 0;
  const double off = uiOffsetX_;
  const double fontSize = Device::systemVersionNumber() >= 7 ? 38 : 22;
  for (size_t i = 0; i < kDigits; ++i) {
    // Boxes are 40 wide at a pitch of 50, so the sixth spans 265 to 305 and leaves the same
    // 15-point margin as the first in a 320-point view.
    auto box = View::make<View>(Rect(15 + 50.0 * double(i), off + 170, 40, 40));
    box->setBackgroundColor(Color::whiteColor());
    box->setAutoresizingMask(kFlexibleMargins);
    auto field = View::make<TextField>(Rect(0, 0, 40, 40));
    field->setTextAlignment(TextAlignment::Center);
    field->setSecureTextEntry(true);
    field->setFont(Font::systemFont(fontSize));
    field->setKeyboardType(KeyboardType::NumberPad);
    field->setTag(int(i));
    field->setBorderStyle(TextBorderStyle::Bezel);
    // The boxes only display: they are disabled, and typing goes to passcodeField_, whose delegate
    // method fills them.
    field->setEnabled(false);
    box->addSubview(field);
    view()->addSubview(box);
    textFieldArray_.push_back(field);
  }
  // Zero-sized, so it is not seen, but it takes the keyboard and holds the digits typed so far.
  passcodeField_ = View::make<TextField>(Rect(0, off, 0, 0));
  passcodeField_->setTextAlignment(TextAlignment::Center);
  passcodeField_->setSecureTextEntry(true);
  passcodeField_->setFont(Font::systemFont(42));
  passcodeField_->setKeyboardType(KeyboardType::NumberPad);
  passcodeField_->setBorderStyle(TextBorderStyle::Bezel);
  passcodeField_->setAutoresizingMask(kFlexibleMargins);
  passcodeField_->setDelegate(this);
  view()->addSubview(passcodeField_);

  status_ = View::make<Label>(Rect(15, off + 140, 290, 20));
  status_->setBackgroundColor(Color::clear());
  status_->setTextColor(Color::rgb255(148, 148, 148));
  status_->setFont(Font::boldSystemFont(18));
  status_->setTextAlignment(TextAlignment::Left);
  status_->setAutoresizingMask(kFlexibleMargins);
  switch (passCodeStatus_) {
    case kRemovePassword: status_->setText("请您取消密码"); break;
    case 3: break;
    default: status_->setText("请您输入密码"); break;
  }
  view()->addSubview(status_);

  errorMsg_ = View::make<Label>(Rect(15, off + 222, 290, 20));
  errorMsg_->setBackgroundColor(Color::clear());
  errorMsg_->setFont(Font::systemFont(16));
  errorMsg_->setTextAlignment(TextAlignment::Center);
  errorMsg_->setTextColor(Color::rgba(1, 0, 0));
  errorMsg_->setAutoresizingMask(kFlexibleMargins);
  errorMsg_->setText("");
  view()->addSubview(errorMsg_);

  passcodeField_->becomeFirstResponder();
}

// Mirrors each edit of the hidden field into the boxes before the field applies it. Returning true
// lets the field store the change; false leaves its text as it is.
bool LocalPasswordViewController::shouldChangeCharactersInRange(TextField& tf, TextRange range,
                                                                const std::string& replacement) {
  if (&tf != passcodeField_.get()) return false;
  // Positions count from 0, so the last one accepted is 5, the place of the sixth digit.
  if (range.location > kDigits - 1) return false;
  const std::string current = tf.text();
  const size_t n = current.size();
  if (replacement.empty()) {
    // n is still the length before the deletion, so the last filled box is n - 1: with "123" in
    // the field, box 2 is emptied. With nothing typed there is no box to clear.
    if (n > 0 && n - 1 < kDigits) textFieldArray_[n - 1]->setText("");
    return true;
  }
  // The number pad types one digit at a time; anything else is not an entry.
  if (replacement.size() != 1 || replacement[0] < '0' || replacement[0] > '9') return false;
  if (n >= kDigits) return false;
  textFieldArray_[n]->setText(replacement);
  // The first five digits go into the field as usual. With "12345" there and "6" typed, n is 5 and
  // the full entry "123456" is put together below.
  if (n < kDigits - 1) return true;
  const std::string entry = current + replacement;
  // Must come before doNext, which may pop this screen and release it. For the same reason nothing
  // after that call uses a member.
  tf.setText("");
  doNext(entry);
  return false;
}

// Clears only what is displayed; the hidden field has already been emptied by the time an entry is
// judged.
void LocalPasswordViewController::clearBoxes() {
  for (const auto& f : textFieldArray_) f->setText("");
}

// Returns the screen to its opening prompt with the error shown. The error stays while new digits
// are typed; a first entry in set mode clears it.
void LocalPasswordViewController::mismatch() {
  clearBoxes();
  status_->setText("请您输入密码");
  errorMsg_->setText(kMismatch);
}

// May release this screen, so callers do nothing with its members afterwards.
void LocalPasswordViewController::popSelf() {
  if (NavigationController* nav = navigationController()) nav->popViewController(false);
}

void LocalPasswordViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  // The number pad stays up for the screen's whole life.
  passcodeField_->becomeFirstResponder();
}

// Judges one complete entry according to the mode. digits refers to a local string of the caller,
// so it stays valid even if the screen is released on the way.
void LocalPasswordViewController::doNext(const std::string& digits) {
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  switch (passCodeStatus_) {
    case kSetPassword:
      // Setting takes two entries: the first is kept and the second must equal it. An empty
      // optional means that the next entry is a first one.
      if (!theNewPassWord_ || theNewPassWord_->size() < kDigits) {
        theNewPassWord_ = digits;
        clearBoxes();
        status_->setText("请您重新输入密码");
        errorMsg_->setText("");
      } else if (*theNewPassWord_ == digits) {
        // Dropped before the pop, so the plain digits do not linger in the screen; only their
        // salted hash goes to the database.
        theNewPassWord_.reset();
        db->updateGroupPasswd(groupID_, hashForStorage(digits));
        popSelf();
      } else {
        // Forgetting the first entry makes the user start over: after 123456 and then 123457, the
        // next six digits count as a new first entry, not as another try at the second.
        theNewPassWord_.reset();
        mismatch();
      }
      break;
    case kRemovePassword:
      // orgiPassCode_ has to hold the stored hash, not plain digits, or no entry will match.
      if (passwordMatches(orgiPassCode_, digits)) {
        db->updateGroupPasswd(groupID_, "");
        popSelf();
      } else {
        mismatch();
      }
      break;
    case kVerifyPassword:
      if (passwordMatches(orgiPassCode_, digits)) {
        // This mode leaves the password unchanged and does not pop; without a delegate a correct
        // entry has no effect, and the boxes stay filled.
        if (vaildateDelegate_) vaildateDelegate_->vaildateSucess(groupID_);  // may release us
      } else {
        mismatch();
      }
      break;
    default:
      break;
  }
}
