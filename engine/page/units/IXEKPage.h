// IXEKPage: what a client sees of one fixed-layout page (id 53), in this order: its number,
// id, boxes and unit; its content, resources, actions and time line; drawing and printing;
// its text, content lists and enumerators, fonts and search; scripts; reference lookups and
// hit tests; hidden references; its template pages. The page answers it as part of itself
// (QueryInterface(53), IXEKDoc::GetPage): pointers it hands out are borrowed from the page,
// lists and arrays stay the page's until the next call of the same kind or FreeAllTempData,
// enumerators and selections are the caller's until their Free.
//
// IXEKTemplatePage: what a client sees of a template page resource (id 76): its name, whether
// it is drawn behind or in front of the pages, and its own page once read.
//
// IXPLPageTextTool: the text side of the page, which lives a layer up (engine/page/text); the
// text layer sets its maker at start (XPLTextStartHook), and the page keeps the one it makes.
#pragma once
#include "engine/base/DKGeometry.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XEKIID.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/units/XEKDistillTypes.h"

class CXPLPage;
class IXEKTemplatePage;
class CXPLTimeLine;
class IXEKActions;
class IXEKContent;
class IXEKCoreDependency;
class IXEKGraphicRef;
class IXEKGraphicRefEnumerator;
class IXEKImageEnumerator;
class IXEKPathEnumerator;
class IXEKResource;
class IXEKResourceCollection;
class IXEKTextEnumerator;
struct __DK_PRINTEXT;
struct __DK_RENDERINFO;
struct __XEK_DOCFONTINFO;
struct __XEK_HITTESTINFO;
struct __XEK_IMAGENODE;
struct __XEK_PATHNODE;
struct __XEK_SEARCHOPTION;
struct __XEK_SEARCHRESULT;
struct __XEK_TEXTCODENODE;
struct __XEK_TEXTNODE;

// What FindTextInPage answers.
enum : long { XEK_FIND_FOUND = 1, XEK_FIND_NONE = 2, XEK_FIND_FAILED = 4 };

class IXEKPage {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPage() = default;

  /// The page's number in its document (0 for a template page's own page).
  virtual unsigned int GetPageNumber() const = 0;
  /// The page's unit id, 0 without a document.
  virtual long GetPageID() const = 0;
  /// Box of a type (0 physical, 1 application, 2 content, 3 bleed): the page's own, else its
  /// first template page's, else its document's.
  virtual long GetPageBox(int type, __DK_BOX& box) = 0;
  /// Millimetres per document unit; 0.1 without a document.
  virtual float GetPageUnit() const = 0;
  /// The layers, the page measured first; null when it does not read.
  virtual IXEKContent* GetContent() = 0;
  /// The resources the page's references bind to (its own, else its document's); null when
  /// they do not read.
  virtual IXEKResource* GetResource() = 0;
  virtual IXEKResourceCollection* GetResourceCollection() = 0;
  /// Null without page actions.
  virtual IXEKActions* GetActions() = 0;
  /// The time line as read (the object itself: it answers its ids), or null.
  virtual CXPLTimeLine* GetTimeLine() const = 0;
  /// Draws or prints the page through its document (which makes the device); the request's
  /// page number becomes this page's.
  virtual long RenderPage(__DK_RENDERINFO* info, IXEKCoreDependency* dependency) = 0;
  virtual long PrintPage(__DK_RENDERINFO* info, __DK_PRINTEXT* print) = 0;

  /// The page's text (1 stream order, 2 reading rows inside the physical box), kept by the
  /// page; length counts the terminating zero.
  virtual long GetPageTextContent(const wchar_t*& text, int& length, bool newLines,
                                  XEK_TEXT_SELECTION_TYPE type) = 0;
  /// Linked lists of the page's text units, runs, paths and images, kept by the page.
  virtual long GetPageTextContentStream(__XEK_TEXTNODE*& head) = 0;
  virtual long GetPageTextCodeContentStream(__XEK_TEXTCODENODE*& head) = 0;
  virtual long GetPagePathContentStream(__XEK_PATHNODE*& head) = 0;
  virtual long GetPageImageContentStream(__XEK_IMAGENODE*& head) = 0;
  /// New enumerators, the caller's until the matching Free (null does nothing).
  virtual IXEKTextEnumerator* GetPageTextContentEnumerator() = 0;
  virtual void FreePageTextContentEnumerator(IXEKTextEnumerator* e) = 0;
  virtual IXEKPathEnumerator* GetPagePathContentEnumerator() = 0;
  virtual void FreePagePathContentEnumerator(IXEKPathEnumerator* e) = 0;
  virtual IXEKImageEnumerator* GetPageImageContentEnumerator() = 0;
  virtual void FreePageImageContentEnumerator(IXEKImageEnumerator* e) = 0;
  /// References to units of a type (0 every type), those with annotations, those with custom
  /// objects.
  virtual IXEKGraphicRefEnumerator* GetPageGraphicRefEnumerator(XEK_UNIT_TYPE type) = 0;
  virtual IXEKGraphicRefEnumerator* GetPageAnnotEnumerator() = 0;
  virtual IXEKGraphicRefEnumerator* GetPageCustomObjectEnumerator() = 0;
  virtual void FreePageGraphicRefEnumerator(IXEKGraphicRefEnumerator* e) = 0;
  /// Frees every text, list and search result the page handed out, and its distiller.
  virtual long FreeAllTempData() = 0;
  /// The fonts of the page's own resource parts: a new array for FreePageFontInfo.
  virtual long GetPageFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned int& count) = 0;
  virtual void FreePageFontInfo(__XEK_DOCFONTINFO* fonts, unsigned int count) = 0;
  /// 1 with the matches (kept by the page), 2 without, 4 when the search fails.
  virtual long FindTextInPage(const __XEK_SEARCHOPTION& option, __XEK_SEARCHRESULT*& results,
                              unsigned int& count) = 0;
  /// Scripts are not run by this engine: 3.
  virtual long RunScript(const void* action, void* result) = 0;

  /// Null for an id no bound reference has.
  virtual IXEKGraphicRef* GetGraphicRefByID(long id) = 0;
  virtual IXEKGraphicRef* GetGraphicRefByAnchorName(const wchar_t* name) = 0;
  /// The topmost reference under the point with its unit, annotation and tapped action.
  virtual bool HitTestTopInfo(const __DK_POS& pos, __XEK_HITTESTINFO& info) = 0;
  virtual IXEKGraphicRef* HitTestTop(const __DK_POS& pos, bool annotationsOnly) = 0;
  /// The topmost reference under the point drawn before `above`.
  virtual IXEKGraphicRef* HitTestNext(const __DK_POS& pos, IXEKGraphicRef* above,
                                      bool annotationsOnly) = 0;
  /// The references the box selects, in drawing order: a new array for FreeGraphicRefList
  /// (null when none).
  virtual long SelectGraphicRef(const __DK_BOX& box, int type, IXEKGraphicRef**& refs,
                                unsigned int& count) = 0;
  virtual void FreeGraphicRefList(IXEKGraphicRef** refs) = 0;
  /// The reference after ref in its page block; null after the last, before a nested block,
  /// or for a reference the page does not hold.
  virtual IXEKGraphicRef* GetNextGraphicRefInBlock(IXEKGraphicRef* ref) = 0;
  virtual long HideGraphicRef(IXEKGraphicRef* ref) = 0;
  virtual long HideGraphicRef(IXEKGraphicRef* ref, bool onScreen, bool inPrint) = 0;
  virtual void UnhideAllGraphicRefs() = 0;
  /// The block and layer index holding the reference; outputs untouched when none does.
  virtual long GetGraphicRefPosition(IXEKGraphicRef* ref, long& blockID, int& layerIndex) = 0;
  virtual unsigned int GetTemplatePageCount() const = 0;
  /// The i-th template page drawn with the page; null past the last.
  virtual IXEKTemplatePage* GetTemplatePageByIndex(unsigned int i) const = 0;
};

class IXEKTemplatePage {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTemplatePage() = default;
  /// Null when the template page has no name.
  virtual const wchar_t* GetName() const = 0;
  /// 0 drawn in front of the pages, 1 behind them.
  virtual XEK_TEMPLATEPAGEZORDER_TYPE GetZOrder() const = 0;
  /// The template page's own page, null before its part is read.
  virtual IXEKPage* GetPageObj() const = 0;
};

class IXPLPageTextTool {
 public:
  virtual ~IXPLPageTextTool() = default;
  virtual long GetPageTextContent(const wchar_t*& text, int& length, bool newLines,
                                  XEK_TEXT_SELECTION_TYPE type) = 0;
  virtual long GetPageTextContentStream(__XEK_TEXTNODE*& head) = 0;
  virtual long GetPageTextCodeContentStream(__XEK_TEXTCODENODE*& head) = 0;
  virtual long GetPagePathContentStream(__XEK_PATHNODE*& head) = 0;
  virtual long GetPageImageContentStream(__XEK_IMAGENODE*& head) = 0;
  virtual IXEKTextEnumerator* GetPageTextContentEnumerator() = 0;
  virtual void FreePageTextContentEnumerator(IXEKTextEnumerator* e) = 0;
  virtual IXEKPathEnumerator* GetPagePathContentEnumerator() = 0;
  virtual void FreePagePathContentEnumerator(IXEKPathEnumerator* e) = 0;
  virtual IXEKImageEnumerator* GetPageImageContentEnumerator() = 0;
  virtual void FreePageImageContentEnumerator(IXEKImageEnumerator* e) = 0;
  virtual IXEKGraphicRefEnumerator* GetPageGraphicRefEnumerator(XEK_UNIT_TYPE type) = 0;
  virtual IXEKGraphicRefEnumerator* GetPageAnnotEnumerator() = 0;
  virtual IXEKGraphicRefEnumerator* GetPageCustomObjectEnumerator() = 0;
  virtual void FreePageGraphicRefEnumerator(IXEKGraphicRefEnumerator* e) = 0;
  virtual long GetPageFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned int& count) = 0;
  virtual void FreePageFontInfo(__XEK_DOCFONTINFO* fonts, unsigned int count) = 0;
  virtual long FindTextInPage(const __XEK_SEARCHOPTION& option, __XEK_SEARCHRESULT*& results,
                              unsigned int& count) = 0;
  /// Frees the lists and search results handed out (under the page's lock, which the caller
  /// does not hold).
  virtual void FreeAllTempData() = 0;
};

/// A new text tool over the page, or null (without the text layer, or without memory).
extern IXPLPageTextTool* (*XPLMakePageTextTool)(CXPLPage* page);
