// CXPLPageDistiller: the page tool a reader uses while the user drags a selection, long-presses
// an image or taps a link: what the two ends of a drag fall on, the image under a point, and
// the annotation or action under a point with its data. The page owns it (interface 160).
//
// Points are in page units. Where several references lie under a point, the topmost (the one
// drawn last) answers, as the page's hit tests do. Text is the text layer's: it makes the
// pages' distillers (XPLMakePageDistiller) once it is started, and until then a page's
// distiller answers as for a page without text.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/XEKIID.h"
#include "engine/page/device/XPLPageResult.h"
#include "engine/page/units/XEKDistillTypes.h"

class CXPLGraphicRef;
class CXPLPage;

/// Where one end of a text selection lies: the reference, the run's index in its text unit
/// and the character's index in the run.
struct __DK_GREFELEMPOS {
  long refID = 0;
  int codeIndex = 0;
  int charIndex = 0;
};


/// What a tap found: an annotation (kind 0) or an action (kind 1) of a reference.
struct __DK_CLICKINFO {
  __DK_BOX boundary;
  int kind = 0;
  int event = 3;          // the action's event; 3 for an annotation
  int operationType = 0;  // the action's first operation's type
};

class CXPLPageDistiller {
 public:
  /// The page and its lock are borrowed; the distiller's own lock is made here.
  CXPLPageDistiller(CXPLPage* page, DK_RWLOCK_HANDLE pageLock);
  virtual ~CXPLPageDistiller();
  /// DKR_OK, or why the own lock could not be made: the distiller must not be used then.
  long LockResult() const { return m_nLockResult; }
  CXPLPageDistiller(const CXPLPageDistiller&) = delete;
  CXPLPageDistiller& operator=(const CXPLPageDistiller&) = delete;

  /// 160 the distiller, 53 the page; anything else the page answers.
  virtual void* QueryInterface(XEK_IID id);

  /// 1 (text) when the drag from a finds text to start from, else 2 (an area).
  virtual int GetSelectionType(const __DK_POS& a, const __DK_POS& b);
  /// The read direction of the text the drag from a starts in; 0 without one.
  virtual int GetTextRawDirection(const __DK_POS& a, const __DK_POS& b);
  /// Whether the ink of a text (composite units' texts too) lies under the point.
  virtual bool CheckPointOnText(const __DK_POS& a);
  /// Selects the text of the drag, in stream order (XEK_TEXT_SELECTION_RAW) or by rectangle
  /// (XEK_TEXT_SELECTION_RECT, and any other type when no text starts the drag), and hands
  /// out the joined boxes and text, which stay the distiller's until the next selection: 0,
  /// or XPLR_DISTILL_TEXT_NOSTART / _NOEND when an end lies on no text in stream order.
  virtual long GetTextContentEx(const __DK_POS& a, const __DK_POS& b, int type,
                                const __DK_BOX*& boxes, unsigned& boxCount, const wchar_t*& text,
                                unsigned& textLength, bool newLines, bool mergeRows,
                                bool descend);
  /// The characters the two ends of the drag select from and to.
  virtual long GetSelectionEndpoint(const __DK_POS& a, const __DK_POS& b, __DK_GREFELEMPOS& start,
                                    __DK_GREFELEMPOS& end, bool descend);

  /// Whether an image reference is hit at the point.
  virtual bool CheckPointOnImage(const __DK_POS& a);
  /// The topmost image reference hit at the point; null when none.
  CXPLGraphicRef* FindImageAt(const __DK_POS& a);
  /// The topmost reference with an annotation or a tapped action at the point: true with the
  /// record filled. An annotation answers before the reference's actions.
  virtual bool CheckPointOnClickable(const __DK_POS& a, __DK_CLICKINFO& info);
  /// The topmost image at the point: its reference, placement, sizes and encoded data, which
  /// the distiller keeps (and frees) until the next pick. XPLR_DISTILL_IMAGE_NONE without one;
  /// a failed read of the data gives its code (XPLR_DISTILL_IMAGE_DATA for a generic one).
  virtual long PickupSelectedImageInfo(const __DK_POS& a, __XEK_IMAGEINFO& info);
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
  long m_nLockResult = DKR_OK;
  CXPLPage* m_pPage;             // borrowed
  __DKFILEINFO m_imageData;      // owned bytes of the last pick
};

/// Makes a page's distiller (null when out of memory); the text layer sets it at start. The
/// page and its lock are borrowed as by the constructor.
extern CXPLPageDistiller* (*XPLMakePageDistiller)(CXPLPage* page, DK_RWLOCK_HANDLE pageLock);
