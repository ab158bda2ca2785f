// The application's look and rotation rules for the platform's container controllers: the
// red navigation bar, and rotation questions answered by the visible child (the top of a
// navigation stack, the selected tab).
#pragma once

namespace qx::ui { class NavigationController; class TabBarController; }

/// The bar look: title colour and font on the enclosing navigation controller's bar (none
/// when this one is not inside another), and this bar's background image by system version.
void NavigationCustomerViewDidLoad(qx::ui::NavigationController& nav);
/// The global bar appearance applied to this controller's bar; the enclosing bar becomes
/// opaque without a shadow line.
void initDefaultSkin(qx::ui::NavigationController& nav);
/// initDefaultSkin, then the top controller's answer (no autorotation without one).
bool NavigationShouldAutorotate(qx::ui::NavigationController& nav);
unsigned NavigationSupportedInterfaceOrientations(const qx::ui::NavigationController& nav);
bool NavigationShouldAutorotateToInterfaceOrientation(const qx::ui::NavigationController& nav,
                                                      unsigned orientation);
bool TabBarShouldAutorotate(const qx::ui::TabBarController& tabs);
unsigned TabBarSupportedInterfaceOrientations(const qx::ui::TabBarController& tabs);
bool TabBarShouldAutorotateToInterfaceOrientation(const qx::ui::TabBarController& tabs,
                                                  unsigned orientation);
