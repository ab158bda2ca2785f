// Between gloox's tags and the layer's stanza values; inside platform/xmpp only.
#pragma once
#include <gloox/message.h>
#include <gloox/stanzaextension.h>

#include <memory>
#include <gloox/tag.h>

#include "platform/xmpp/stanza.h"

namespace qx::xmpp {

/// Elements nested deeper than this are dropped when reading: outside bytes decide the depth.
constexpr int kMaxElementDepth = 24;

Element ReadElement(const gloox::Tag& tag, int depth = 0);
/// False when the tag is not a message (or presence).
bool ReadMessage(const gloox::Tag& tag, Message* out);
bool ReadPresence(const gloox::Tag& tag, Presence* out);

/// The message as gloox's stanza, its children carried as extensions: sent this way it joins
/// gloox's stream-management queue (a raw tag would not).
std::unique_ptr<gloox::Message> BuildMessage(const Message& message);
/// A new tag the caller owns (gloox takes it on send).
gloox::Tag* BuildElementTag(const Element& element, gloox::Tag* parent);

}  // namespace qx::xmpp
