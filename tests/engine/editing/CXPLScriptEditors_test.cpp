// The script and function editors: a script's includes edited and written with its language
// and code behind the subset and version gates, its includes renumbered on a page copy; a
// function written only under a name the reader would take, with at least one expression.
#include "engine/editing/CXPLScriptEditors.h"

#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/CXPLScript.h"
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/model/base/CXPLIDBase.h"
#include "tests/engine/editing/editor_xml_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using edit_test::ElementXML;

namespace {

// Write fills in an element that is already open, so a write refused at a gate still yields the
// bare <Script/>. The result code comes back through rc, apart from the returned XML.
std::string ScriptXML(CXPLScriptEditor& editor, KTVF_SUBSET subset, KTVF_VERSION version,
                      long* rc) {
  return ElementXML(
      L"Script", [&](IEosXMLSAXWriter* w) { return editor.Write(w, subset, version); }, rc);
}

// Reads the list back from the script rather than through the editor, so the tests see what the
// edit really stored. EXPECT is used because gtest's ASSERT macros cannot return from a function
// that has a value to return.
std::vector<long> Includes(const CXPLScript& script) {
  std::vector<long> ids;
  for (unsigned i = 0; i < script.GetIncludeCount(); ++i) {
    __XEK_SCRIPTINCLUDE include;
    EXPECT_EQ(0, script.GetIncludeByIndex(i, include));
    ids.push_back(include.m_nScriptID);
  }
  return ids;
}

__XEK_SCRIPTINCLUDE Include(long id) {
  __XEK_SCRIPTINCLUDE include;
  include.m_nScriptID = id;
  return include;
}

TEST(CXPLScriptEditor, WritesLanguageIncludesAndCodeBehindItsGates) {
  struct Row {
    const char* name;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    XEK_SCRIPTLANGUAGE_TYPE language;
    long rc;
    std::string expected;
  };
  // Fixes the order too: ID before LanguageType, then the includes in the order they were added,
  // then the code. The code goes in as L"if (a < b) go(\"x\");" and its less-than sign and quotes
  // must come out escaped.
  const std::string full =
      "<Script ID=\"5\" LanguageType=\"JavaScript\"><Include RefID=\"4\"/><Include RefID=\"9\"/>"
      "<Code>if (a &lt; b) go(&quot;x&quot;);</Code></Script>";
  // Subset 2 at 0x101 fails both gates and reports the subset, which pins the order of the two
  // checks. The language is looked at only after the ID is written, so that refusal leaves a
  // partly filled element; callers must go by the result code, not by whether anything was
  // written.
  const Row rows[] = {
      {"full subset at 1.2", 16, 0x102, 0, 0, full},
      {"full subset at 1.3", 16, 0x103, 0, 0, full},
      {"1.1 refused, nothing written", 16, 0x101, 0, XPLR_SCED_VERSION, "<Script/>"},
      {"subset A refused", 1, 0x102, 0, XPLR_SCED_SUBSET, "<Script/>"},
      {"subset before version", 2, 0x101, 0, XPLR_SCED_SUBSET, "<Script/>"},
      {"unknown language after the id", 16, 0x102, 1, XPLR_SCED_LANGUAGE, "<Script ID=\"5\"/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLScript script;
    script.SetID(5);
    CXPLScriptEditor editor(&script);
    editor.SetLanguageType(row.language);
    ASSERT_EQ(0, editor.AddInclude(Include(4)));
    ASSERT_EQ(0, editor.AddInclude(Include(9)));
    editor.SetCode(L"if (a < b) go(\"x\");");
    // Starts at -1 so that a result never stored cannot pass for success.
    long rc = -1;
    EXPECT_EQ(row.expected, ScriptXML(editor, row.subset, row.version, &rc));
    EXPECT_EQ(row.rc, rc);
  }
  CXPLScript script;
  CXPLScriptEditor editor(&script);
  long rc = -1;
  ScriptXML(editor, 16, 0x102, &rc);
  EXPECT_EQ(0, rc) << "a script without includes or code";
  // The same null writer gives two results: at 0x102 the gates pass and the writer is refused, at
  // 0x101 the version is refused before the writer is considered.
  EXPECT_EQ(DKR_INVALIDARG, editor.Write(nullptr, 16, 0x102));
  EXPECT_EQ(XPLR_SCED_VERSION, editor.Write(nullptr, 16, 0x101)) << "gates come first";
  // The casts give the address of the interface within the object, which under multiple
  // inheritance can differ from the address of the object itself.
  EXPECT_EQ(static_cast<IXEKScriptEditor*>(&editor),
            editor.QueryInterface(XEK_IID_IXEKScriptEditor));
  // Asked for the script interface, the editor answers with the script it edits.
  EXPECT_EQ(static_cast<IXEKScript*>(&script), editor.QueryInterface(XEK_IID_IXEKScript));
}

TEST(CXPLScriptEditor, IncludeListEdits) {
  struct Row {
    const char* name;
    std::vector<long> start;
    std::function<long(CXPLScriptEditor&)> edit;
    long rc;
    std::vector<long> after;
  };
  // Insert and replace treat an index past the end differently: insert appends, replace refuses. A
  // move's target is the position in the finished list: moving 0 to 2 in {1, 2, 3} gives {2, 3,
  // 1}. On a script without includes, a move has its own code, while a removal reports a plain
  // invalid argument.
  const std::vector<Row> rows = {
      {"insert past the end appends", {3},
       [](CXPLScriptEditor& e) { return e.InsertInclude(10, Include(8)); }, 0, {3, 8}},
      {"insert at the front", {3},
       [](CXPLScriptEditor& e) { return e.InsertInclude(0, Include(8)); }, 0, {8, 3}},
      {"replace", {3, 4},
       [](CXPLScriptEditor& e) { return e.SetIncludeByIndex(1, Include(6)); }, 0, {3, 6}},
      {"replace past the end", {3},
       [](CXPLScriptEditor& e) { return e.SetIncludeByIndex(1, Include(6)); }, DKR_INVALIDARG,
       {3}},
      {"move forward", {1, 2, 3},
       [](CXPLScriptEditor& e) { return e.MoveInclude(0, 2); }, 0, {2, 3, 1}},
      {"move back", {1, 2, 3},
       [](CXPLScriptEditor& e) { return e.MoveInclude(2, 0); }, 0, {3, 1, 2}},
      {"move onto itself", {1, 2},
       [](CXPLScriptEditor& e) { return e.MoveInclude(1, 1); }, DKR_INVALIDARG, {1, 2}},
      {"move without includes", {},
       [](CXPLScriptEditor& e) { return e.MoveInclude(0, 1); }, XPLR_SCED_MOVE_NOLIST, {}},
      {"remove the middle", {1, 2, 3},
       [](CXPLScriptEditor& e) { return e.RemoveIncludeByIndex(1); }, 0, {1, 3}},
      {"remove without includes", {},
       [](CXPLScriptEditor& e) { return e.RemoveIncludeByIndex(0); }, DKR_INVALIDARG, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLScript script;
    CXPLScriptEditor editor(&script);
    for (long id : row.start) ASSERT_EQ(0, editor.AddInclude(Include(id)));
    EXPECT_EQ(row.rc, row.edit(editor));
    // Checked for refused edits as well, which must leave the list as it was.
    EXPECT_EQ(row.after, Includes(script));
  }
}

// Included scripts follow their copies; an empty slot and unmapped ids stay as they were.
TEST(CXPLScriptEditor, PageCopyRenumbersIncludes) {
  // New ids are handed out from one above the base: 4 is collected first and becomes 77, so the
  // next fresh id is 78.
  CXPLIDBase ids(76);
  ASSERT_TRUE(ids.InitIDMapping());
  ASSERT_EQ(77, ids.CollectID(4));
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetIDs = &ids;
  CXPLScript script;
  script.SetID(12);
  CXPLScriptEditor editor(&script);
  // One id of each kind: 4 has a mapping, 0 is the empty slot, and 9 was never collected.
  for (long id : {4, 0, 9}) ASSERT_EQ(0, editor.AddInclude(Include(id)));
  ASSERT_EQ(0, editor.DoChangeForMove(param, __XPLPAGEMOVEVAR()));
  EXPECT_EQ((std::vector<long>{77, 0, 9}), Includes(script));
  // The script's own id 12 was not collected either, yet unlike include 9 it is replaced, by the
  // next free number after 77.
  EXPECT_EQ(78, script.GetID()) << "the script itself takes a fresh id";
}

// Parse reports success with a value above zero, hence the comparison. The caller owns the array
// and hands it on to the function under test.
std::unique_ptr<DK_ARRAY> Array(const wchar_t* text) {
  auto array = std::make_unique<DK_ARRAY>();
  EXPECT_LT(0, array->Parse(0, text));
  return array;
}

TEST(CXPLFunctionEditor, WritesOnlyANameTheReaderTakes) {
  struct Row {
    const char* name;
    const wchar_t* function;
    bool args;
    int expressions;  // -1: no list at all
    KTVF_SUBSET subset;
    long rc;
    std::string expected;
  };
  // The expected XML shows how far a write gets: a wrong subset stops it before the ID, a bad name
  // after the ID, and a lack of expressions only after the name. Built-in names are matched
  // without regard to case, so ADD is refused like add.
  const Row rows[] = {
      {"one expression only", L"f", false, 1, 16, 0,
       "<Function ID=\"3\" Name=\"f\"><Expression>[x [mul x 2]]</Expression></Function>"},
      {"arguments and locals first", L"_x1", true, 2, 16, 0,
       "<Function ID=\"3\" Name=\"_x1\"><InOutArgs>[x y]</InOutArgs><LocalVars>[t]</LocalVars>"
       "<Expression>[x [mul x 2]]</Expression><Expression>[x [mul x 2]]</Expression>"
       "</Function>"},
      {"built-in name", L"add", false, 1, 16, XPLR_FUNC_NAME_BUILTIN, "<Function ID=\"3\"/>"},
      {"built-in name in capitals", L"ADD", false, 1, 16, XPLR_FUNC_NAME_BUILTIN,
       "<Function ID=\"3\"/>"},
      {"leading digit", L"1x", false, 1, 16, XPLR_FUNC_NAME_DIGIT, "<Function ID=\"3\"/>"},
      {"dash", L"a-b", false, 1, 16, XPLR_FUNC_NAME_CHAR, "<Function ID=\"3\"/>"},
      {"no name", L"", false, 1, 16, XPLR_FUNC_NAME_EMPTY, "<Function ID=\"3\"/>"},
      {"empty expression list after the name", L"f", false, 0, 16, XPLR_FNED_NOEXPRESSION,
       "<Function ID=\"3\" Name=\"f\"/>"},
      {"no expression list", L"f", false, -1, 16, XPLR_FNED_NOEXPRESSION,
       "<Function ID=\"3\" Name=\"f\"/>"},
      {"not the full subset", L"f", false, 1, 2, XPLR_FNED_SUBSET, "<Function/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLFunction function;
    function.SetID(3);
    function.m_strName = row.function;
    // The domain is written as InOutArgs and the local variables as LocalVars, both ahead of the
    // expressions.
    if (row.args) {
      function.m_pDomain = Array(L"[x y]");
      function.m_pLocalVars = Array(L"[t]");
    }
    for (int i = 0; i < row.expressions; ++i)
      function.m_pRanges.push_back(Array(L"[x [mul x 2]]"));
    CXPLFunctionEditor editor(&function);
    long rc = -1;
    // Version 0x100 is enough for a function, whereas a script is refused even at 0x101.
    EXPECT_EQ(row.expected,
              ElementXML(
                  L"Function",
                  [&](IEosXMLSAXWriter* w) { return editor.Write(w, row.subset, 0x100); }, &rc));
    EXPECT_EQ(row.rc, rc);
  }
  CXPLFunction function;
  function.m_strName = L"f";
  // A null entry still makes the list non-empty, so it is reported with its own code and not as a
  // missing expression.
  function.m_pRanges.push_back(nullptr);
  CXPLFunctionEditor editor(&function);
  long rc = -1;
  ElementXML(L"Function", [&](IEosXMLSAXWriter* w) { return editor.Write(w, 16, 0x102); }, &rc);
  EXPECT_EQ(XPLR_FNED_NULLEXPRESSION, rc);
}

}  // namespace
