// Script units read by the real resource parser and handed out through IXEKScript: language,
// code and includes as read, includes naming no script logged and kept, and the version gate.
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Parses a resource part from an XML string with the resource parser tree of a chosen version,
// then looks up script units by id. The constructor does the whole read, and Script() searches the
// unit registry of the resource afterwards. The resource is declared before the parse, which is
// given its address, so it is built first and destroyed last. One test reads the part at version
// 12 and checks its content; the other reads the same text at version 11 and expects no scripts.
struct ScriptPart {
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;
  ScriptPart(const std::string& xml, int version) {
    XPLRegisterSchemaTrees();
    resource.m_strLocation = L"/Doc_0/Res/r.xml";
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(version, KTVF_SUBSET_FULL);
    parse = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), &resource, xml,
                                          &resource);
  }
  IXEKScript* Script(long id) {
    auto& all = resource.GetUnitRegistry()->AllUnits();
    auto it = all.find(id);
    // An id without a unit gives null instead of a dereferenced end iterator; the version 11 test
    // depends on this.
    if (it == all.end()) return nullptr;
    return static_cast<IXEKScript*>(it->second->QueryInterface(XEK_IID_IXEKScript));
  }
};

// An audio unit 2 and scripts 1 and 3; script 3 includes 1, 2 (audio) and 9 (nothing).
const std::string kPart =
    "<Res BaseLoc='Res'><Media><Audio ID='2' Type='audio/mpeg' IconType='Speaker'><File>a.mp3"
    "</File></Audio></Media><Scripts><Script ID='1' LanguageType='VBScript'><Code></Code>"
    "</Script><Script ID='3' LanguageType='JavaScript'><Include RefID='1'/><Include "
    "RefID='2'/><Include RefID='9'/><Code>go();</Code></Script></Scripts></Res>";

}  // namespace

TEST(CXPLScript, HandedOutAsRead) {
  ScriptPart p(kPart, KTVF_VERSION_12);
  // One code each for includes 2 and 9. Comparing the whole list also proves that include 1, the
  // VBScript language and the empty code log nothing.
  EXPECT_EQ((std::vector<long>{XPLR_SCRIPT_BADINCLUDE, XPLR_SCRIPT_BADINCLUDE}), p.parse->codes)
      << p.parse->Dump();
  IXEKScript* empty = p.Script(1);
  IXEKScript* script = p.Script(3);
  ASSERT_NE(nullptr, empty);
  ASSERT_NE(nullptr, script);
  __XEK_SCRIPTINCLUDE include;
  {
    SCOPED_TRACE("any language reads as JavaScript; an empty code is null; no includes");
    EXPECT_EQ(0, empty->GetLanguageType());
    EXPECT_EQ(nullptr, empty->GetCode());
    EXPECT_EQ(0u, empty->GetIncludeCount());
    EXPECT_EQ(DKR_INVALIDARG, empty->GetIncludeByIndex(0, include));
  }
  {
    SCOPED_TRACE("includes naming an audio unit or nothing stay, in order");
    EXPECT_STREQ(L"go();", script->GetCode());
    ASSERT_EQ(3u, script->GetIncludeCount());
    const long ids[] = {1, 2, 9};
    for (unsigned i = 0; i < 3; ++i) {
      EXPECT_EQ(0, script->GetIncludeByIndex(i, include));
      EXPECT_EQ(ids[i], include.m_nScriptID);
    }
    // The index equal to the count is the first one refused.
    EXPECT_EQ(DKR_INVALIDARG, script->GetIncludeByIndex(3, include));
  }
  {
    SCOPED_TRACE("the messages name the ids");
    const std::string log = p.parse->Dump();
    // Both entries carry the same code, so only the text tells which include was meant.
    EXPECT_NE(std::string::npos, log.find("invalid Script 2")) << log;
    EXPECT_NE(std::string::npos, log.find("invalid Script 9")) << log;
  }
}

TEST(CXPLScript, NotReadBeforeVersion12) {
  ScriptPart p(kPart, KTVF_VERSION_11);
  EXPECT_EQ(nullptr, p.Script(1));
  EXPECT_EQ(nullptr, p.Script(3));
}
