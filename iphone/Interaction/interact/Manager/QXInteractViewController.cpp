// The list leaves its stream when it goes, so the stream never calls a dead screen.
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"

#include "libs/business_model/content/qxbrowseritem.h"

QXInteractViewController::QXInteractViewController() = default;
QXInteractViewController::~QXInteractViewController() { setXmppStream(nullptr); }

void QXInteractViewController::setXmppStream(XMPPStream* stream) {
  if (stream_ == stream) return;
  if (stream_) stream_->removeDelegate(this);
  stream_ = stream;
  if (stream_) stream_->addDelegate(this);
}

void QXInteractViewController::initWithTBrowserItem(const TBrowserItem* item) {
  shared_ = item ? std::make_unique<TBrowserItem>(*item) : nullptr;
}
