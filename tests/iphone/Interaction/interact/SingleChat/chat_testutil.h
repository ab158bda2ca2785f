// Shared by the chat screen's tests: seeding one-to-one and room messages into the signed-in
// user's chat store, and showing a chat on a navigation stack in a window.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "platform/ui/ui.h"

namespace qx::chat::test {

/// A stored one-to-one message; `own` ones go from `me` to `peer`, others the other way.
inline QXMessageItem* Message(qx::store::Context* ctx, const std::string& me,
                              const std::string& peer, bool own, double when,
                              const std::string& text, int sent = 1) {
  auto* m = ctx->Insert<QXMessageItem>();
  m->setFromJID(own ? me : peer);
  m->setToJID(own ? peer : me);
  m->setIsFromMe(own);
  m->setSendTime(when);
  m->setContent(text);
  m->setSent(sent);
  m->setMID("m" + std::to_string(static_cast<long long>(when)) + text);
  return m;
}

inline QXGroupMessageItem* RoomMessage(qx::store::Context* ctx, const std::string& room,
                                       const std::string& from, bool own, double when,
                                       const std::string& text) {
  auto* m = ctx->Insert<QXGroupMessageItem>();
  m->setRoomJID(room);
  m->setFromJID(from);
  m->setFromName(from.substr(0, from.find('@')));
  m->setIsFromMe(own);
  m->setSendTime(when);
  m->setContent(text);
  m->setSent(1);
  return m;
}

/// A root screen with the chat pushed over it, in a visible key window.
struct Shown {
  std::shared_ptr<qx::ui::ViewController> root;
  std::shared_ptr<QXChatViewController> chat;
  std::shared_ptr<qx::ui::NavigationController> nav;
  std::shared_ptr<qx::ui::Window> window;

  void Show(std::shared_ptr<QXChatViewController> c) {
    chat = std::move(c);
    root = qx::ui::ViewController::make<QXViewController>();
    nav = qx::ui::ViewController::make<QXNavigationController>(root);
    window = qx::ui::View::make<qx::ui::Window>();
    window->setBackgroundColor(qx::ui::Color::whiteColor());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    qx::ui::UITestDriver::settle();
    nav->pushViewController(chat, false);
    qx::ui::UITestDriver::settle();
  }
  void Reset() {
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    root.reset();
    chat.reset();
    window.reset();
  }
};

}  // namespace qx::chat::test
