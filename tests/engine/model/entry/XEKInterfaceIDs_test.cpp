// The interface numbering: editor ids follow the read ids that have editors, and the computed
// rule agrees with the named constants.
#include "engine/model/entry/XEKInterfaceIDs.h"

#include <gtest/gtest.h>

#include <cstring>

// Read ids 6, 36, 42 and 70 have no editor, so the distance from read id to editor id shrinks by
// one after each: 81 for 1 and 82, 80 for 22 and 102, 79 for 38 and 117, 78 for 43 and 121, 77 for
// 81 and 158. The rows sit around these gaps.
TEST(XEKInterfaceIDs, EditorIdsOfNamedPairs) {
  struct Case { const char* name; int read; int editor; };
  const Case kCases[] = {
      {"first read id",            XEK_IID_IXEKAction,        XEK_IID_IXEKActionEditor},
      {"after the first gap (6)",  XEK_IID_IXEKResetActionOp, XEK_IID_IXEKResetActionOpEditor},
      {"base unit",                XEK_IID_IXEKBaseUnit,      XEK_IID_IXEKBaseUnitEditor},
      {"after 36",                 XEK_IID_IXEKFont,          XEK_IID_IXEKFontEditor},
      {"after 42",                 XEK_IID_IXEKGraphicRef,    XEK_IID_IXEKGraphicRefEditor},
      {"graphic unit",             XEK_IID_IXEKGraphicUnit,   XEK_IID_IXEKGraphicUnitEditor},
      {"after 70",                 XEK_IID_IXEKShading,       XEK_IID_IXEKShadingEditor},
      {"text",                     XEK_IID_IXEKText,          XEK_IID_IXEKTextEditor},
      {"last read id",             XEK_IID_IXEKVideo,         XEK_IID_IXEKVideoEditor},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.editor, XEKEditorIIDOf(c.read));
    EXPECT_EQ(c.read, XEKReadIIDOfEditor(c.editor));
  }
  // Plain numbers pin the constants: the rows above would still agree if the constants and the
  // rule moved together.
  EXPECT_EQ(102, XEK_IID_IXEKBaseUnitEditor);
  EXPECT_EQ(122, XEK_IID_IXEKGraphicUnitEditor);
  EXPECT_EQ(154, XEK_IID_IXEKTextEditor);
  EXPECT_EQ(158, XEK_IID_IXEKVideoEditor);
}

TEST(XEKInterfaceIDs, RangesAreDenseAndWithoutEditorsWhereNoneExist) {
  struct Case { const char* name; int id; int editor; };
  // Ids that are no read id at all get the same -1 as read ids without an editor.
  const Case kCases[] = {
      {"action op",          6,   -1},
      {"no interface",       36,  -1},
      {"fragment component", 42,  -1},
      {"section component",  70,  -1},
      {"the object",         0,   -1},
      {"an editor id",       102, -1},
      {"a tool id",          159, -1},
      {"out of range",       500, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.editor, XEKEditorIIDOf(c.id));
  }
  // Every editor id belongs to exactly one read id.
  int editors = 0;
  // Counts the read ids that claim an editor: 81 less the four gaps makes 77, the size of the
  // editor range 82 to 158.
  for (int r = kXEKFirstReadIID; r <= kXEKLastReadIID; ++r)
    if (XEKReadIIDHasEditor(r)) ++editors;
  EXPECT_EQ(kXEKLastEditorIID - kXEKFirstEditorIID + 1, editors);
  // Going back and forth must return the same id, so no two editor ids can share a read id.
  for (int e = kXEKFirstEditorIID; e <= kXEKLastEditorIID; ++e)
    EXPECT_EQ(e, XEKEditorIIDOf(XEKReadIIDOfEditor(e))) << e;
}

TEST(XEKInterfaceIDs, NamesFollowTheIds) {
  EXPECT_STREQ("object", XEKInterfaceName(XEK_IID_OBJECT));
  EXPECT_STREQ("IXEKText", XEKInterfaceName(77));
  EXPECT_STREQ("IXEKTextEditor", XEKInterfaceName(154));
  EXPECT_STREQ("IXEKStructureView", XEKInterfaceName(162));
  // A gap, an id past the last name and a negative id give null, not an empty string.
  EXPECT_EQ(nullptr, XEKInterfaceName(36));
  EXPECT_EQ(nullptr, XEKInterfaceName(163));
  EXPECT_EQ(nullptr, XEKInterfaceName(-1));
  // An editor's name is its read interface's name plus "Editor", but for the document.
  for (int e = kXEKFirstEditorIID; e <= kXEKLastEditorIID; ++e) {
    int r = XEKReadIIDOfEditor(e);
    if (r == XEK_IID_IXEKDoc) continue;
    std::string expect = std::string(XEKInterfaceName(r)) + "Editor";
    EXPECT_EQ(expect, XEKInterfaceName(e));
  }
}
