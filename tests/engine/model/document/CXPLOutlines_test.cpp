// Outline entries after parsing: the parsed colour and style text become the entry's own and
// are freed; a style keeps the low byte of its hexadecimal value and never drops its entry.
#include "engine/model/document/CXPLOutlines.h"

#include "engine/model/document/CXPLDocument.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CXPLOutlineElem, PostParseTurnsParsedTextIntoStyle) {
  struct Case {
    const char* name;
    const wchar_t* style;  // null: no "TextStyle"
    long rc;
    unsigned char expect;
  };
  // The text is read as hexadecimal up to the first other character and then cut to its low byte:
  // "1FE" is 0x1FE and keeps 0xFE, "100" keeps 0, "2ax" stops at x with 0x2A, and "g1" has no
  // leading digit and gives 0. None of these is an error.
  const Case kCases[] = {
      {"no style",        nullptr, 0, 0},
      {"one digit",       L"7",    0, 7},
      {"two digits",      L"1f",   0, 0x1F},
      {"upper case",      L"FF",   0, 0xFF},
      {"longer: low byte", L"1FE",  0, 0xFE},
      {"longer: 0x100",   L"100",  0, 0},
      {"digits then text", L"2ax", 0, 0x2A},
      {"not hexadecimal", L"g1",   0, 0},
      {"empty",           L"",     0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLOutlineElem elem;
    // A title is needed, or PostParse would refuse the entry before the style could be judged.
    elem.m_strTitle = L"Part";
    // An absent attribute leaves the pointer null, while the "empty" row has a string without
    // characters; both must end as style 0.
    if (c.style) {
      elem.m_pStyleText = std::make_unique<CUnicodeString>();
      *elem.m_pStyleText = c.style;
    }
    EXPECT_EQ(c.rc, elem.PostParse());
    EXPECT_EQ(c.expect, elem.m_nTextStyle);
    EXPECT_EQ(nullptr, elem.m_pStyleText);
  }
}

TEST(CXPLOutlineElem, AnEntryWithoutTitleIsRefused) {
  CXPLOutlineElem elem;
  EXPECT_EQ(XPL_LOG_OUTLINENOTITLE, elem.PostParse());
  // A missing title reads as null, not as an empty string, so callers have to check before
  // measuring it.
  EXPECT_EQ(nullptr, elem.GetTitle());
  EXPECT_EQ(0u, elem.GetChildCount());
  // Index 0 is already out of range for an entry without children and answers null.
  EXPECT_EQ(nullptr, elem.GetChildByIndex(0));
  EXPECT_TRUE(elem.GetExpand());
}

TEST(CXPLOutlineElem, PostParseTakesTheColourValue) {
  CXPLOutlineElem elem;
  elem.m_strTitle = L"Part";
  // The colour starts as type 2, so the 1 found after PostParse can only have come from the parsed
  // value.
  EXPECT_EQ(2, elem.m_textColor.type);
  EXPECT_TRUE(elem.m_bExpanded);
  elem.m_pColorData = std::make_unique<__DK_COLORDATA>();
  elem.m_pColorData->m_pValue = std::make_unique<__DK_COLOR>();
  elem.m_pColorData->m_pValue->type = 1;
  EXPECT_EQ(0, elem.PostParse());
  EXPECT_EQ(1, elem.m_textColor.type);
  // The parsed record is dropped once its value has been taken, so the entry is left with a single
  // colour.
  EXPECT_EQ(nullptr, elem.m_pColorData);
}

TEST(CXPLOutlines, AnswersItsOwnIdsAndThoseOfAnEntry) {
  CXPLOutlines outlines;
  // The casts name the exact base because, with several bases, each may sit at its own address in
  // the object. A void pointer has to match the one belonging to the requested interface.
  EXPECT_EQ(static_cast<void*>(static_cast<CXPLObject*>(&outlines)),
            outlines.QueryInterface(XEK_IID_OBJECT));
  EXPECT_EQ(static_cast<void*>(static_cast<IXEKOutlines*>(&outlines)),
            outlines.QueryInterface(XEK_IID_IXEKOutlines));
  EXPECT_EQ(static_cast<void*>(static_cast<IXEKOutlineElem*>(&outlines)),
            outlines.QueryInterface(XEK_IID_IXEKOutlineElem));
  // Both editor ids make the one editor; the model's plain one has no interface to give.
  EXPECT_EQ(nullptr, outlines.QueryInterface(XEK_IID_IXEKOutlinesEditor));
  EXPECT_EQ(nullptr, outlines.QueryInterface(XEK_IID_IXEKOutlineElemEditor));
  // Asking for the editor interfaces made the editor although both requests answered null.
  EXPECT_TRUE(outlines.HasEditor());
  EXPECT_EQ(nullptr, outlines.QueryInterface(XEK_IID_IXEKColorSpace));
}

// A 1.1 book's entries through IXEKOutlineElem: an empty or a wide "TextStyle" keeps its entry
// and subtree (the catalogue shows them), the colour read from "TextColor".
using OutlineBook = ktvf_test::Engine;

TEST_F(OutlineBook, StyledEntriesStayInTheTree) {
  CXPLKTVFFile* file = OpenFile("v11_outline.ktvf");
  ASSERT_NE(nullptr, file);
  // Destroys the file on every way out, including the early return of a failed ASSERT, and before
  // the fixture's teardown.
  struct Closer {
    CXPLKTVFFile* file;
    ~Closer() { XEK_DestroyKTVFFile(file); }
  } closer{file};
  IXEKDoc* doc = nullptr;
  ASSERT_EQ(0, file->OpenDoc(doc, 0));
  IXEKOutlines* outlines = doc->GetOutlines();
  ASSERT_NE(nullptr, outlines);
  // The cast from void is valid because QueryInterface returned the address of this very
  // interface; casting to another base here would give a wrong pointer.
  auto* root = static_cast<IXEKOutlineElem*>(outlines->QueryInterface(XEK_IID_IXEKOutlineElem));
  ASSERT_NE(nullptr, root);
  struct Case {
    const char* title;
    unsigned char style;
    unsigned children;
    unsigned char red;
  };
  const Case kCases[] = {
      {"Plain", 0, 0, 0},
      {"Wide", 0xFE, 1, 255},
      {"Byte", 0x1F, 0, 0},
      {"Odd", 0, 0, 0},
  };
  // Stops the test if entries were dropped, since the loop below relies on four children in the
  // order of kCases.
  ASSERT_EQ(4u, root->GetChildCount());
  for (unsigned i = 0; i < 4; ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.title);
    IXEKOutlineElem* entry = root->GetChildByIndex(i);
    ASSERT_NE(nullptr, entry);
    const wchar_t* title = entry->GetTitle();
    // Narrows character by character, which is enough for the plain ASCII titles of this book.
    EXPECT_EQ(std::string(c.title), std::string(title, title + std::wcslen(title)));
    EXPECT_EQ(c.style, entry->GetTextStyle());
    EXPECT_EQ(c.children, entry->GetChildCount());
    __DK_ARGBCOLOR colour;
    EXPECT_EQ(0, entry->GetTextColor(colour));
    EXPECT_EQ(c.red, colour.red);
  }
}

}  // namespace
