// The pieces the directory's search screens share: the keyword field of their search bar and
// the clear cover laid over their list while the keyboard is up, so that a tap there only puts
// the keyboard away.
#pragma once
#include <functional>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"

namespace QXSearchCover {

/// The keyword field: clear, 16-point text, "Done", the "keyword" placeholder.
std::shared_ptr<qx::ui::TextField> MakeField(const qx::ui::Rect& frame,
                                             qx::ui::TextFieldDelegate* delegate);
/// The hidden cover over `frame`, added to `root`; a tap calls `tapped`.
std::shared_ptr<qx::ui::Button> MakeCover(qx::ui::View* root, const qx::ui::Rect& frame,
                                          std::function<void()> tapped);

}  // namespace QXSearchCover
