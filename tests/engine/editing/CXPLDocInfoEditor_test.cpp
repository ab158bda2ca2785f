// The document information editors: the record's XML at each format version, fresh ids, and
// the cover, which is stored and deleted at once, so a location read from the package must
// never delete anything but the document's own cover entry; a save as reports a failed copy.
#include "engine/editing/CXPLDocInfoEditor.h"

#include "engine/model/document/CXPLDocInfo.h"
#include "tests/engine/editing/package_testutil.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>

namespace {

using edit_test::PackageTest;

// Gives null when the attached editor is of another class, so each test asserts the result before
// using it.
CXPLDocInfoEditor* EditorOf(CXPLDocInfo* info) {
  return dynamic_cast<CXPLDocInfoEditor*>(info->GetEditorObj());
}

// Accepts exactly 32 characters from 0-9 and A-F. Lowercase digits, hyphens or braces make it
// false, so the check fixes the written form of an id as well as its length.
bool IsHexID(const CUnicodeString& id) {
  if (id.Length() != 32) return false;
  for (unsigned i = 0; i < id.Length(); ++i) {
    const wchar_t c = id.GetAt(i);
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
  }
  return true;
}

class DocInfoEditorTest : public PackageTest {};

}  // namespace

TEST_F(DocInfoEditorTest, WritesWhatTheVersionAllows) {
  struct Case {
    const char* name;
    KTVF_VERSION version;
    // Runs on a fresh record before the write; the setters' results are not checked here, only
    // what reaches the XML.
    std::function<void(CXPLDocInfoEditor*)> fill;
    // The complete output, compared as one string, so element order, escaping and absent elements
    // are all checked.
    const char* expect;
  };
  // The last field is null here but filled in the modifier below: the creator's XML must leave its
  // id element out, while the modifier's must carry ModifierID.
  const __XEK_DOCCREATORINFO creator{L"Quorbel", L"2026-12-16", L"1", nullptr};
  const __XEK_DOCMODIFIERINFO modifier{L"me", L"2026-12-17", L"2", L"M7"};
  const Case kCases[] = {
      {"only an id", 0x102, [](CXPLDocInfoEditor*) {}, "<DocInfo><DocID>ID1</DocID></DocInfo>"},
      {"1.1 keeps ModDate, drops ModifierInfo", 0x101,
       [&](CXPLDocInfoEditor* e) {
         // Both values are set here and in the next row; only the version passed to Write decides
         // which one comes out.
         e->SetModDate(L"2026-12-15");
         e->SetModifierInfo(modifier);
       },
       "<DocInfo><DocID>ID1</DocID><ModDate>2026-12-15</ModDate></DocInfo>"},
      {"1.2 writes ModifierInfo, drops ModDate", 0x102,
       [&](CXPLDocInfoEditor* e) {
         e->SetModDate(L"2026-12-15");
         e->SetModifierInfo(modifier);
       },
       "<DocInfo><DocID>ID1</DocID><ModifierInfo><Modifier>me</Modifier><ModDate>2026-12-17"
       "</ModDate><Version>2</Version><ModifierID>M7</ModifierID></ModifierInfo></DocInfo>"},
      {"1.3 reads as 1.2", 0x103, [&](CXPLDocInfoEditor* e) { e->SetModDate(L"x"); },
       "<DocInfo><DocID>ID1</DocID></DocInfo>"},
      {"creator without id, texts in order", 0x102,
       [&](CXPLDocInfoEditor* e) {
         // Set out of order on purpose: the keywords go in before the title, yet Title must be
         // written first, so the order comes from Write and not from the calls.
         e->SetKeywords(L"k");
         e->SetTitle(L"T & <b>");
         e->SetCreatorInfo(creator);
         e->SetDocType(L"Book");
       },
       "<DocInfo><DocID>ID1</DocID><Title>T &amp; &lt;b&gt;</Title><Keywords>k</Keywords>"
       "<CreatorInfo><Creator>Quorbel</Creator><CreationDate>2026-12-16</CreationDate>"
       "<Version>1</Version></CreatorInfo><DocType>Book</DocType></DocInfo>"},
      {"custom items not at 1.0", 0x100,
       [](CXPLDocInfoEditor* e) { e->AddCustomInfo({L"shelf", L"3"}); },
       "<DocInfo><DocID>ID1</DocID></DocInfo>"},
      {"custom item without a name never written", 0x101,
       [](CXPLDocInfoEditor* e) {
         // The nameless item still takes index 0, which puts "shelf" at 1 and "gone" at 2.
         // Removing index 2 therefore drops "gone"; had the nameless item been refused on adding,
         // "gone" would sit at 1 and show up in the output.
         e->AddCustomInfo({L"", L"lost"});
         e->AddCustomInfo({L"shelf", L"3"});
         e->AddCustomInfo({L"gone", L"x"});
         e->RemoveCustomInfoByIndex(2);
       },
       "<DocInfo><DocID>ID1</DocID><CustomInfo ItemName=\"shelf\" ItemValue=\"3\"/></DocInfo>"},
      {"removed records are not written", 0x102,
       [&](CXPLDocInfoEditor* e) {
         e->SetCreatorInfo(creator);
         e->SetModifierInfo(modifier);
         e->RemoveCreatorInfo();
         e->RemoveModifierInfo();
       },
       "<DocInfo><DocID>ID1</DocID></DocInfo>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLDocInfo info;
    // A fixed id lets the expected XML be a literal; with false as its last argument, Write puts
    // out this stored id.
    info.m_strDocID = L"ID1";
    CXPLDocInfoEditor* editor = EditorOf(&info);
    ASSERT_NE(nullptr, editor);
    c.fill(editor);
    // Starts nonzero so that a zero afterwards can only have come from the write.
    long rc = -1;
    auto write = [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, c.version, false); };
    const std::string xml = edit_test::Written(L"DocInfo", write, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(c.expect, xml);
  }
  CXPLDocInfo info;
  CXPLDocInfoEditor* editor = EditorOf(&info);
  ASSERT_NE(nullptr, editor);
  // The cast selects the interface's own part of the editor, whose address may differ from that of
  // the whole object.
  EXPECT_EQ(static_cast<IXEKDocInfoEditor*>(editor),
            editor->QueryInterface(XEK_IID_IXEKDocInfoEditor));
  EXPECT_EQ(DKR_INVALIDARG, editor->Write(nullptr, 16, 0x102, false));
  // The list is empty, so even index 0 is out of range.
  EXPECT_EQ(DKR_INVALIDARG, editor->SetCustomInfoByIndex(0, {L"a", L"b"}));
}

TEST_F(DocInfoEditorTest, FreshIDsAreRandomHexAndTheStoredOneStays) {
  CXPLDocInfo info;
  info.m_strDocID = L"STORED";
  CXPLDocInfoEditor* editor = EditorOf(&info);
  ASSERT_NE(nullptr, editor);
  long rc = -1;
  // With true as the last argument each write makes up a new id for the output alone; the two
  // results must differ while the record keeps "STORED".
  const std::string first = edit_test::Written(
      L"DocInfo", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, 0x102, true); }, &rc);
  ASSERT_EQ(0, rc);
  const std::string second = edit_test::Written(
      L"DocInfo", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, 0x102, true); }, &rc);
  EXPECT_NE(first, second);
  // Skips the 7 characters of the tag: it is found at 9, after "<DocInfo>", so the id starts at
  // 16. An id shorter than 32 would pull in the "<" of the closing tag and fail the hex check.
  const std::string id = first.substr(first.find("<DocID>") + 7, 32);
  EXPECT_TRUE(IsHexID(CUnicodeString(ktvf_test::W(id).c_str()))) << first;
  EXPECT_EQ(std::wstring(L"STORED"), info.GetDocID());

  // Unlike the writes above, this replaces the id in the record itself and raises a flag, which
  // the next Write clears.
  ASSERT_EQ(0, editor->RegenerateDocID());
  EXPECT_TRUE(IsHexID(info.m_strDocID));
  EXPECT_TRUE(editor->IsDocIDRegenerated());
  auto write = [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, 0x102, false); };
  edit_test::Written(L"DocInfo", write, &rc);
  EXPECT_FALSE(editor->IsDocIDRegenerated());
}

TEST(DocInfoCover, OnlyTheDocumentsOwnCoverIsItsOwn) {
  struct Case {
    const char* name;
    const wchar_t* location;
    bool own;
  };
  // The accepted form is "/DocInfo", the id, "Cover", then optionally a number in parentheses and
  // optionally a single extension, with nothing after it.
  const Case kCases[] = {
      {"plain", L"/DocInfoDOC-ACover", true},
      {"with extension", L"/DocInfoDOC-ACover.png", true},
      {"numbered", L"/DocInfoDOC-ACover(12).jpg", true},
      {"main entry", L"/__main.xml", false},
      {"document root", L"/Doc_1/Document.xml", false},
      {"another document's", L"/DocInfoDOC-BCover.png", false},
      {"climbing out", L"/DocInfoDOC-ACover/../__main.xml", false},
      {"below it", L"/DocInfoDOC-ACover.png/x", false},
      {"two extensions", L"/DocInfoDOC-ACover.png.xml", false},
      {"no number", L"/DocInfoDOC-ACover().png", false},
      {"relative", L"DocInfoDOC-ACover.png", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.own, XPLIsOwnCoverLoc(CUnicodeString(c.location), CUnicodeString(L"DOC-A")));
  }
  // The location matches the form for this id letter by letter, but an id that itself holds path
  // steps is refused.
  EXPECT_FALSE(XPLIsOwnCoverLoc(CUnicodeString(L"/DocInfo../xCover.png"), CUnicodeString(L"../x")));
}

// The fixture's first document names "/DocInfo/cover.png"; a damaged record could name any
// entry. Replacing or removing the cover deletes only the document's own cover entry.
TEST_F(DocInfoEditorTest, CoverChangesDeleteOnlyTheOwnCover) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLDocInfo* info = doc_->GetDocInfo();
  ASSERT_NE(nullptr, info);
  CXPLDocInfoEditor* editor = EditorOf(info);
  ASSERT_NE(nullptr, editor);
  const CUnicodeString fixtureCover(L"/DocInfo/cover.png");
  ASSERT_EQ(std::wstring(fixtureCover.GetBuffer()), std::wstring(info->m_strCover.GetBuffer()));

  // Bad data keeps the cover there is.
  unsigned char png[] = "\x89PNG fake";
  // Data is given but no length, which counts as bad data.
  __DKFILEINFO empty;
  empty.data = png;
  EXPECT_EQ(XPLR_DIE_COVER_BADDATA, editor->SetCoverData(empty));
  EXPECT_EQ(std::wstring(fixtureCover.GetBuffer()), std::wstring(info->m_strCover.GetBuffer()));

  __DKFILEINFO image;
  // The name holds just the extension, which ends up behind the dot in "/DocInfoDOC-ACover.png".
  wcscpy(image.name, L"png");
  image.data = png;
  // Leaves out the literal's closing zero: 9 bytes of the array's 10.
  image.length = sizeof(png) - 1;
  ASSERT_EQ(0, editor->SetCoverData(image));
  // Kept as a copy because the next SetCoverData changes the member, and the old entry must still
  // be looked up by name.
  const CUnicodeString first = info->m_strCover;
  EXPECT_EQ(std::wstring(L"/DocInfoDOC-ACover.png"), std::wstring(first.GetBuffer()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(png)), Entry(first));
  EXPECT_EQ("not really a picture", Entry(fixtureCover));  // not its own form: kept

  ASSERT_EQ(0, editor->SetCoverData(image));  // the own cover is replaced
  EXPECT_EQ(std::wstring(L"/DocInfoDOC-ACover(2).png"), std::wstring(info->m_strCover.GetBuffer()));
  EXPECT_EQ("<none>", Entry(first));

  struct Case {
    const char* name;
    const wchar_t* location;
    bool deleted;
  };
  const Case kCases[] = {
      {"main entry", L"/__main.xml", false},
      {"document root", L"/Doc_1/Document.xml", false},
      {"another document's cover", L"/DocInfoDoc-BCover.png", false},
      {"climbing out of the own name", L"/DocInfoDOC-ACover/../Doc_1/Document.xml", false},
      {"own cover", L"/DocInfoDOC-ACover.jpg", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const CUnicodeString location(c.location);
    if (Entry(location) == "<none>") Put(location, "keep me");
    const std::string before = Entry(location);
    // Written straight into the record, past the editor, as a location read from a package would
    // be.
    info->m_strCover = location;
    // Succeeds and clears the location in every row, whether or not an entry was deleted.
    ASSERT_EQ(0, editor->RemoveCoverData());
    EXPECT_TRUE(info->m_strCover.IsEmpty());
    EXPECT_EQ(c.deleted ? "<none>" : before, Entry(location));
  }
  // The main entry holding the record is to be rewritten.
  CXPLObject* body = info->GetParent();
  // The modified flag is looked for two levels above the record, so both parents must exist.
  ASSERT_NE(nullptr, body);
  ASSERT_NE(nullptr, body->GetParent());
  EXPECT_TRUE(body->GetParent()->IsModified());
}

// A save as copies the cover and the metadata file; a copy that fails is reported.
TEST_F(DocInfoEditorTest, SaveAsCopyReportsAFailedCover) {
  ASSERT_NE(nullptr, Open("v12_full.ktvf"));
  CXPLDocInfo* info = doc_->GetDocInfo();
  CXPLDocInfoEditor* editor = EditorOf(info);
  ASSERT_NE(nullptr, editor);
  // The test owns the destination; FlushData is only lent the pointer.
  std::unique_ptr<IEosContainer> dest = NewPackage("dest.ktvf");
  ASSERT_NE(nullptr, dest);
  IEosContainer* source = Context()->SourceContainer();

  info->m_strMetadata = L"/Doc_1/Ext/first.bin";
  ASSERT_EQ(0, editor->FlushData(source, dest.get(), 0x102, 16));
  EXPECT_EQ("not really a picture", Entry(dest.get(), info->m_strCover));
  EXPECT_EQ("first data", Entry(dest.get(), info->m_strMetadata));

  info->m_strCover = L"/DocInfo/missing.png";
  info->m_strMetadata = L"/Doc_1/Ext/second.bin";
  EXPECT_NE(0, editor->FlushData(source, dest.get(), 0x102, 16));  // the container's own code
  EXPECT_EQ("<none>", Entry(dest.get(), info->m_strMetadata));  // not copied after the failure
  // The cover still names the missing entry, but without a source no copy is tried, so the same
  // record now gives 0.
  EXPECT_EQ(0, editor->FlushData(nullptr, dest.get(), 0x102, 16));
}
