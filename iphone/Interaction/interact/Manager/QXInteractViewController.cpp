// The list leaves its stream when it goes, so the stream never calls a dead screen.
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"

QXInteractViewController::~QXInteractViewController() { setXmppStream(nullptr); }

void QXInteractViewController::setXmppStream(XMPPStream* stream) {
  if (stream_ == stream) return;
  if (stream_) stream_->removeDelegate(this);
  stream_ = stream;
  if (stream_) stream_->addDelegate(this);
}
