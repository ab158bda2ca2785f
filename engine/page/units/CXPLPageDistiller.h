// CXPLPageDistiller: the page tool a reader uses while the user drags a selection, long-presses
// an image or taps a link: what the two ends of a drag fall on, the image under a point, and
// the annotation or action under a point with its data. The page owns it (interface 160).
//
// Points are in page units. Where several references lie under a point, the topmost (the one
// drawn last) answers, as the page's hit tests do.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/XEKIID.h"

class CXPLGraphicRef;
class CXPLPage;

/// What a tap found: an annotation (kind 0) or an action (kind 1) of a reference.
struct __DK_CLICKINFO {
  __DK_BOX boundary;
  int kind = 0;
  int event = 3;          // the action's event; 3 for an annotation
  int operationType = 0;  // the action's first operation's type
};

// Results of the distiller.
enum : long {
  XPLR_DISTILL_IMAGE_NOENUM = 20970230,
  XPLR_DISTILL_IMAGE_DATA = 20970247,
  XPLR_DISTILL_IMAGE_NONE = 20970257,
  XPLR_DISTILL_ACTION_FAILED = 20970370,
  XPLR_DISTILL_ACTION_NONE = 20970376,
};

class CXPLPageDistiller {
 public:
  /// The page and its lock are borrowed; the distiller's own lock is made here.
  CXPLPageDistiller(CXPLPage* page, DK_RWLOCK_HANDLE pageLock);
  virtual ~CXPLPageDistiller();
  CXPLPageDistiller(const CXPLPageDistiller&) = delete;
  CXPLPageDistiller& operator=(const CXPLPageDistiller&) = delete;

  /// 160 the distiller, 53 the page; anything else the page answers.
  virtual void* QueryInterface(XEK_IID id);

  /// Whether an image reference is hit at the point.
  virtual bool CheckPointOnImage(const __DK_POS& a);
  /// The topmost image reference hit at the point; null when none.
  CXPLGraphicRef* FindImageAt(const __DK_POS& a);
  /// The topmost reference with an annotation or a tapped action at the point: true with the
  /// record filled. An annotation answers before the reference's actions.
  virtual bool CheckPointOnClickable(const __DK_POS& a, __DK_CLICKINFO& info);
  /// The data of the topmost action for the event at the point: its operation's answer,
  /// XPLR_DISTILL_ACTION_FAILED when that is 1, XPLR_DISTILL_ACTION_NONE without one.
  virtual long GetClickableActionData(const __DK_POS& a, int event, void* data);

 protected:
  CXPLPage* Page() const { return m_pPage; }
  DK_RWLOCK_HANDLE PageLock() const { return m_hPageLock; }
  DK_RWLOCK_HANDLE OwnLock() const { return m_hOwnLock; }
  /// Keeps the data of the last picked image, freeing what the previous pick kept.
  void KeepImageData(const __DKFILEINFO& data);

 private:
  DK_RWLOCK_HANDLE m_hPageLock;  // the page's
  DK_RWLOCK_HANDLE m_hOwnLock = nullptr;
  CXPLPage* m_pPage;             // borrowed
  __DKFILEINFO m_imageData;      // owned bytes of the last pick
};
