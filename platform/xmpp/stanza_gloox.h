// Between gloox's tags and the layer's stanza values; inside platform/xmpp only.
#pragma once
#include <gloox/tag.h>

#include "platform/xmpp/stanza.h"

namespace qx::xmpp {

/// Elements nested deeper than this are dropped when reading: outside bytes decide the depth.
constexpr int kMaxElementDepth = 24;

Element ReadElement(const gloox::Tag& tag, int depth = 0);
/// False when the tag is not a message (or presence).
bool ReadMessage(const gloox::Tag& tag, Message* out);
bool ReadPresence(const gloox::Tag& tag, Presence* out);

/// New tags the caller owns (gloox takes them on send).
gloox::Tag* BuildMessageTag(const Message& message);
gloox::Tag* BuildElementTag(const Element& element, gloox::Tag* parent);

}  // namespace qx::xmpp
