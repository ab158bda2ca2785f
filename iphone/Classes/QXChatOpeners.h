// The learning screens a chat or a contact opens, registered with the chat side, which sits
// below them. The shell calls this once at start; tests that tap through a chat call it too.
#pragma once

void QXRegisterChatOpeners();
