/*
 * Connects the text layer to the page code beneath it by filling four global function pointers.
 * Two of them are factories that build an object for a given page: a distiller, and a tool that
 * forwards its calls to the page text it holds. The other two take a base unit that must really be
 * a text unit, and give its paint flags or add its outline to a path. Nothing is connected when
 * the hook is built; the pointers are set when the engine runs the hook's start function, so that
 * has to happen before pages need text.
 */
#include "engine/page/text/XPLTextStartHook.h"

#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/CXPLTextDistiller.h"
#include "engine/page/units/CXPLGraphicRef.h"

#include <new>

namespace {

// Low memory gives a null distiller here instead of an exception, so whoever calls through the
// pointer must test the result.
CXPLPageDistiller* MakeTextDistiller(CXPLPage* page, DK_RWLOCK_HANDLE pageLock) {
  return new (std::nothrow) CXPLTextDistiller(page, pageLock);
}

// The text side of a page's public interface: one page text that the page keeps.
class PageTextTool : public IXPLPageTextTool {
 public:
  explicit PageTextTool(CXPLPage* page) : m_text(page) {}
  long GetPageTextContent(const wchar_t*& text, int& length, bool newLines,
                          XEK_TEXT_SELECTION_TYPE type) override {
    return m_text.GetPageTextContent(text, length, newLines, type);
  }
  long GetPageTextContentStream(__XEK_TEXTNODE*& head) override {
    return m_text.GetPageTextContentStream(head);
  }
  long GetPageTextCodeContentStream(__XEK_TEXTCODENODE*& head) override {
    return m_text.GetPageTextCodeContentStream(head);
  }
  long GetPagePathContentStream(__XEK_PATHNODE*& head) override {
    return m_text.GetPagePathContentStream(head);
  }
  long GetPageImageContentStream(__XEK_IMAGENODE*& head) override {
    return m_text.GetPageImageContentStream(head);
  }
  IXEKTextEnumerator* GetPageTextContentEnumerator() override {
    return m_text.GetPageTextContentEnumerator();
  }
  // The enumerators and font lists are released through static functions of CXPLPageText, so these
  // calls do not touch m_text.
  void FreePageTextContentEnumerator(IXEKTextEnumerator* e) override {
    CXPLPageText::FreePageTextContentEnumerator(e);
  }
  IXEKPathEnumerator* GetPagePathContentEnumerator() override {
    return m_text.GetPagePathContentEnumerator();
  }
  void FreePagePathContentEnumerator(IXEKPathEnumerator* e) override {
    CXPLPageText::FreePagePathContentEnumerator(e);
  }
  IXEKImageEnumerator* GetPageImageContentEnumerator() override {
    return m_text.GetPageImageContentEnumerator();
  }
  void FreePageImageContentEnumerator(IXEKImageEnumerator* e) override {
    CXPLPageText::FreePageImageContentEnumerator(e);
  }
  IXEKGraphicRefEnumerator* GetPageGraphicRefEnumerator(XEK_UNIT_TYPE type) override {
    return m_text.GetPageGraphicRefEnumerator(type);
  }
  IXEKGraphicRefEnumerator* GetPageAnnotEnumerator() override {
    return m_text.GetPageAnnotEnumerator();
  }
  IXEKGraphicRefEnumerator* GetPageCustomObjectEnumerator() override {
    return m_text.GetPageCustomObjectEnumerator();
  }
  void FreePageGraphicRefEnumerator(IXEKGraphicRefEnumerator* e) override {
    CXPLPageText::FreePageGraphicRefEnumerator(e);
  }
  long GetPageFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned int& count) override {
    return m_text.GetPageFontInfo(fonts, count);
  }
  void FreePageFontInfo(__XEK_DOCFONTINFO* fonts, unsigned int count) override {
    CXPLPageText::FreePageFontInfo(fonts, count);
  }
  long FindTextInPage(const __XEK_SEARCHOPTION& option, __XEK_SEARCHRESULT*& results,
                      unsigned int& count) override {
    return m_text.FindTextInPage(option, results, count);
  }
  void FreeAllTempData() override { m_text.FreeAllTempData(); }

 private:
  // Held by value, so the page text and whatever it owns end together with this tool.
  CXPLPageText m_text;
};

// Like the distiller factory, this reports low memory as null.
IXPLPageTextTool* MakeTextTool(CXPLPage* page) { return new (std::nothrow) PageTextTool(page); }

// The cast is unchecked: the caller must already know that the unit is a CXPLText, and must not
// pass null. Both flags are written on every call, and the result is always true.
bool TextPaintFlags(const CXPLBaseUnit* unit, bool& fill, bool& stroke) {
  const auto* text = static_cast<const CXPLText*>(unit);
  fill = text->GetFill();
  stroke = text->GetStroke();
  return true;
}

// The same unchecked cast applies here. The matrix and the result code pass straight through to
// and from CreatePath.
long TextCreatePath(CXPLBaseUnit* unit, IDKOutputPath* path, const __DK_MATRIX& matrix) {
  return static_cast<CXPLText*>(unit)->CreatePath(path, matrix);
}

long Start(const wchar_t*) {
  // The page units sit below this layer: their pages select text, and their clips outline
  // text areas, through what it sets.
  XPLMakePageDistiller = MakeTextDistiller;
  XPLMakePageTextTool = MakeTextTool;
  XPLTextPaintFlags = TextPaintFlags;
  XPLTextCreatePath = TextCreatePath;
  return 0;
}

}  // namespace

// Building the hook has no side effect. Fields other than start keep the defaults of
// XEK_START_HOOK.
XEK_START_HOOK XPLTextStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  return hook;
}
