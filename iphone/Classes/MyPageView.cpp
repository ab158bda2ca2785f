/*
 * Creates a plain view of the screen's size at construction and installs it on load.
 */
#include "iphone/Classes/MyPageView.h"

#include "platform/ui/ui.h"

using namespace qx::ui;

MyPageView::MyPageView(int pageNumber)
    : myView(View::make<View>(Screen::bounds())), pageNumber_(pageNumber) {}

void MyPageView::loadView() { setView(myView); }
