// The structure root over generated flowing books: the lazy background read, broken parts,
// destruction while the reader sleeps, the flat list of stories and sections with their
// paragraph ranges, the style table it readies and the text-delimiter option.
#include "engine/structure/XPLStructureResult.h"
#include "tests/engine/structure/flow_books.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using flow_test::FlowBook;

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

TEST_F(FlowBook, StartReadsOnlyTheFirstParagraphAndStoryCountReadsAll) {
  CXPLDocument* doc = Open("flow.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  EXPECT_EQ(structure, doc->GetStructureDoc());
  CXPLStructureParser* parser = Parser(Root(structure));
  ASSERT_NE(nullptr, parser);
  // The thread sleeps right after the paragraph Start asked for.
  EXPECT_EQ(1u, parser->GetParaCount());
  EXPECT_FALSE(parser->IsFinished());
  EXPECT_FALSE(structure->IsEmpty());

  EXPECT_EQ(0, parser->ParseToParagraph(499, nullptr));
  EXPECT_EQ(500u, parser->GetParaCount());
  EXPECT_EQ(0, parser->ParseToParagraph(3, nullptr));  // registered: no wait, no growth
  EXPECT_EQ(500u, parser->GetParaCount());

  EXPECT_EQ(1u, structure->GetStoryCount());
  EXPECT_TRUE(parser->IsFinished());
  const unsigned expected = flow_test::ExpectedParagraphs("flow.ktvf");
  ASSERT_EQ(flow_test::kBigBook, expected);
  ASSERT_EQ(expected, parser->GetParaCount());
  EXPECT_EQ(nullptr, parser->GetParagraph(expected));

  // Registration order is document order, and the tree holds the same paragraphs.
  std::vector<CXPLParagraph*> all;
  Root(structure)->GetAllParagraphs(all);
  ASSERT_EQ(expected, all.size());
  for (unsigned i = 0; i < expected; i += 997) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i], parser->GetRegistered(i));
    EXPECT_EQ("p" + std::to_string(i), Narrow(all[i]->GetName()));
    EXPECT_TRUE(all[i]->StartsWithPage(i / 50 + 1));
  }
  EXPECT_EQ(0, Root(structure)->ParseToEnd());
}

TEST_F(FlowBook, APartBrokenAfterTenParagraphsKeepsThem) {
  CXPLDocument* doc = Open("flow_cut10.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  CXPLStructureParser* parser = Parser(Root(structure));
  ASSERT_NE(nullptr, parser);
  EXPECT_EQ(0, parser->ParseToParagraph(9, nullptr));
  EXPECT_EQ(XPLR_STRUCTPARSER_NOTREACHED, parser->ParseToParagraph(10, nullptr));
  EXPECT_EQ(XPLR_STRUCTPARSER_ENDED, parser->ParseToParagraph(10, nullptr));
  EXPECT_TRUE(parser->HasFailed());
  ASSERT_EQ(10u, parser->GetParaCount());
  // Still in the tree (under the sections the broken parse left open), not freed with it.
  std::vector<CXPLParagraph*> all;
  Root(structure)->GetAllParagraphs(all);
  ASSERT_EQ(10u, all.size());
  for (unsigned i = 0; i < 10; ++i) {
    EXPECT_EQ(all[i], parser->GetRegistered(i));
    EXPECT_EQ("p" + std::to_string(i), Narrow(all[i]->GetName()));
  }
  EXPECT_EQ(1u, structure->GetStoryCount());
  EXPECT_EQ(0, Root(structure)->ParseToEnd());
}

TEST_F(FlowBook, ParagraphsOfADroppedSectionLeaveTheList) {
  // The nameless section ends (and is dropped with its paragraphs) after they registered.
  CXPLDocument* doc = Open("flow_dropped.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  CXPLStructureParser* parser = Parser(Root(structure));
  ASSERT_EQ(0, parser->ParseToParagraph(2, nullptr));  // paragraph 2 of the part, for now
  EXPECT_EQ(1u, structure->GetStoryCount());
  std::vector<CXPLParagraph*> all;
  Root(structure)->GetAllParagraphs(all);
  const char* const kKept[] = {"p0", "p1", "p4"};
  ASSERT_EQ(3u, all.size());
  ASSERT_EQ(3u, parser->GetParaCount());
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(all[i], parser->GetRegistered(i));
    EXPECT_EQ(kKept[i], Narrow(parser->GetRegistered(i)->GetName()));
  }
}

TEST_F(FlowBook, APartBrokenBeforeItsFirstParagraphGivesNoStructureForGood) {
  CXPLDocument* doc = Open("flow_cut0.ktvf");
  ASSERT_NE(nullptr, doc);
  EXPECT_EQ(nullptr, doc->GetStructureDoc());
  EXPECT_TRUE(doc->m_strStructureLoc.IsEmpty());
  EXPECT_EQ(nullptr, doc->GetStructureDoc());
  // The pages are still there to build a flow from.
  EXPECT_NE(nullptr, doc->GetAutoBuildStructureDoc());
}

TEST_F(FlowBook, APartWithoutParagraphsStartsEmpty) {
  CXPLDocument* doc = Open("flow_empty.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  EXPECT_TRUE(Parser(Root(structure))->IsFinished());
  EXPECT_TRUE(structure->IsEmpty());
  EXPECT_EQ(1u, structure->GetStoryCount());
  EXPECT_EQ(0u, structure->GetStoryByIndex(0)->GetSectionCount());
  EXPECT_EQ(nullptr, structure->GetStoryByIndex(1));
}

TEST_F(FlowBook, TwoReadersMeetingTheEndShareItsEvents) {
  // Two readers ask for paragraphs past the end at once: the one that sees the end first must
  // not free the events the other is about to wait on (the sanitizers see the late use).
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    CXPLDocument* doc = Open("flow_nesting.ktvf");
    ASSERT_NE(nullptr, doc);
    IXEKStructureDoc* structure = doc->GetStructureDoc();
    ASSERT_NE(nullptr, structure);
    CXPLStructureParser* parser = Parser(Root(structure));
    ASSERT_NE(nullptr, parser);
    std::atomic<int> ready{0};
    long rc[2] = {-1, -1};
    auto reader = [&](int i, unsigned index) {
      ++ready;
      while (ready.load() < 2) {
      }
      rc[i] = parser->ParseToParagraph(index, nullptr);
    };
    std::thread a(reader, 0, 5u), b(reader, 1, 100u);
    a.join();
    b.join();
    EXPECT_EQ(0, rc[0]);
    EXPECT_TRUE(rc[1] == XPLR_STRUCTPARSER_NOTREACHED || rc[1] == XPLR_STRUCTPARSER_ENDED)
        << rc[1];
    EXPECT_TRUE(parser->IsFinished());
    EXPECT_EQ(flow_test::ExpectedParagraphs("flow_nesting.ktvf"), parser->GetParaCount());
  }
}

TEST_F(FlowBook, DocumentCheckReadsTheStoredStructure) {
  // The check reads the stored structure to its end: a part that breaks is reported, and a
  // KTVF_M document whose structure is missing or does not read gets XPL_LOG_NOSTRUCTURE.
  struct Case {
    const char* name;
    std::string path;
    bool noStructure;
    bool structureMessage;  // a message naming the structure part
  };
  const Case kCases[] = {
      {"M, its structure reads", flow_test::Books() + "/flow_m.ktvf", false, false},
      {"M, its structure breaks before its first paragraph",
       flow_test::Books() + "/flow_m_cut0.ktvf", true, true},
      {"M, its structure part missing", ktvf_test::Fixtures() + "/v11_M.ktvf", true, false},
      {"full subset, its structure breaks after ten paragraphs",
       flow_test::Books() + "/flow_cut10.ktvf", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    ASSERT_EQ(0, file->Open(ktvf_test::W(c.path).c_str(), 0));
    __XEK_VERIFYRESULT* results = nullptr;
    unsigned count = 0;
    EXPECT_EQ(0, file->VerifyDoc(0, results, count));
    bool noStructure = false, structureMessage = false;
    for (unsigned i = 0; i < count; ++i) {
      if (results[i].code == XPL_LOG_NOSTRUCTURE && results[i].level == XEK_VERIFYLEVEL_ERROR)
        noStructure = true;
      const std::string part = Narrow(results[i].partName);
      if (part.find("Structure") != std::string::npos) structureMessage = true;
    }
    EXPECT_EQ(c.noStructure, noStructure) << count << " messages";
    EXPECT_EQ(c.structureMessage, structureMessage) << count << " messages";
    file->FreeVerifyResult(results, count);
    XEK_DestroyKTVFFile(file);
  }
}

TEST_F(FlowBook, CheckingTheOpenDocumentLeavesItsReaderReadingOn) {
  // The check makes a second document on the same package and reads the structure part to its
  // end while the open document's reader sleeps part-way through that part: the sleeping
  // reader wakes at its own place and reads every paragraph after it, in order.
  CXPLDocument* doc = Open("flow.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  CXPLStructureParser* parser = Parser(Root(structure));
  ASSERT_NE(nullptr, parser);
  ASSERT_EQ(0, parser->ParseToParagraph(19, nullptr));
  ASSERT_EQ(20u, parser->GetParaCount());
  ASSERT_FALSE(parser->IsFinished());

  __XEK_VERIFYRESULT* results = nullptr;
  unsigned count = 0;
  EXPECT_EQ(0, file_->VerifyDoc(0, results, count));
  EXPECT_EQ(0u, count);
  file_->FreeVerifyResult(results, count);

  EXPECT_EQ(0, parser->ParseToParagraph(flow_test::kBigBook - 1, nullptr));
  EXPECT_EQ(flow_test::kBigBook, parser->GetParaCount());
  EXPECT_EQ(0, Root(structure)->ParseToEnd());
  EXPECT_TRUE(parser->IsFinished());
  std::vector<CXPLParagraph*> all;
  Root(structure)->GetAllParagraphs(all);
  ASSERT_EQ(flow_test::kBigBook, all.size());
  for (unsigned i = 0; i < flow_test::kBigBook; i += 97) {
    SCOPED_TRACE(i);
    EXPECT_EQ("p" + std::to_string(i), Narrow(all[i]->GetName()));
  }
}

TEST_F(FlowBook, ClosingWhileTheReaderSleepsStopsIt) {
  // The thread waits after the first paragraph of 10,000; closing wakes it, it closes what is
  // open and ends, and the tree goes with the root (the sanitizer sees leaks and late writes).
  CXPLDocument* doc = Open("flow.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  ASSERT_EQ(0, Parser(Root(structure))->ParseToParagraph(1234, nullptr));
  Close();
  SUCCEED();
}

TEST_F(FlowBook, SectionsAreNumberedFlatWithTheirParagraphRanges) {
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  ASSERT_EQ(3u, structure->GetStoryCount());
  CXPLStructureRoot* root = Root(structure);
  std::vector<__DK_STRUCTSECTIONINFO> info;
  root->GetAllSectionInfo(info);

  struct Row {
    const char* name;
    int kind;
    unsigned depth, first, end;
  };
  const Row kRows[] = {
      {"Main", 0, 0, 0, 5},     {"One", 1, 1, 0, 4},
      {"One.A", 1, 2, 1, 3},    // the parent's paragraph after it is outside
      {"Two", 1, 1, 4, 5},      {"Two.A", 1, 2, 4, 5},
      {"Two.A.i", 1, 3, 4, 5},  {"Two.B", 1, 2, 5, 5},
      {"Empty", 0, 0, 5, 5},    // a story without sections: an empty range
      {"Back", 0, 0, 5, 7},     {"Three", 1, 1, 5, 7},
  };
  ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), info.size());
  for (unsigned i = 0; i < info.size(); ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.name, Narrow(info[i].name));
    EXPECT_EQ(row.kind, info[i].kind);
    EXPECT_EQ(i, info[i].index);
    EXPECT_EQ(row.depth, info[i].depth);
    unsigned first = 99, end = 99;
    ASSERT_TRUE(root->GetSectionParaRange(i, first, end));
    EXPECT_EQ(row.first, first);
    EXPECT_EQ(row.end, end);
  }
  unsigned first = 0, end = 0;
  EXPECT_FALSE(root->GetSectionParaRange(static_cast<unsigned>(info.size()), first, end));

  // The public faces agree with the tree.
  IXEKStory* story = structure->GetStoryByIndex(0);
  ASSERT_EQ(2u, story->GetSectionCount());
  IXEKSection* one = story->GetSectionByIndex(0);
  EXPECT_EQ(1, one->GetType());  // Heading
  ASSERT_EQ(3u, one->GetChildCount());
  EXPECT_EQ(1, one->GetChildByIndex(0)->GetSectionCompType());
  EXPECT_EQ(0, one->GetChildByIndex(1)->GetSectionCompType());
  auto* sub =
      static_cast<IXEKSection*>(one->GetChildByIndex(1)->QueryInterface(XEK_IID_IXEKSection));
  ASSERT_NE(nullptr, sub);
  EXPECT_EQ("One.A", Narrow(sub->GetName()));
  auto* paragraph =
      static_cast<IXEKParagraph*>(one->GetChildByIndex(0)->QueryInterface(XEK_IID_IXEKParagraph));
  ASSERT_NE(nullptr, paragraph);
  EXPECT_EQ("p0", Narrow(paragraph->GetName()));
  EXPECT_EQ(nullptr, one->GetChildByIndex(3));
  EXPECT_EQ(nullptr, story->GetSectionByIndex(2));

  // A paragraph's flow range is its place in document order.
  std::vector<CXPLParagraph*> all;
  root->GetAllParagraphs(all);
  ASSERT_EQ(7u, all.size());
  __DK_FLOWPOSITION start, stop;
  start.nElemIndex = stop.nElemIndex = 9;
  EXPECT_EQ(0, static_cast<IXEKParagraph*>(all[2])->GetFlowPositionRange(start, stop));
  EXPECT_EQ(2u, start.nParaIndex);
  EXPECT_EQ(0u, start.nElemIndex);
  EXPECT_EQ(3u, stop.nParaIndex);
  EXPECT_EQ(0u, stop.nElemIndex);

  // Its one fragment holds one piece, closed by the paragraph's line feed: both span it all.
  const unsigned elements = all[2]->GetElementCount();
  ASSERT_GT(elements, 1u);
  struct Range {
    const char* name;
    unsigned fragment;
    int component;  // -1: the fragment's range
    long code;
  };
  const Range kRanges[] = {
      {"the fragment", 0, -1, 0},
      {"a fragment past the last", 1, -1, XPLR_PARA_FRAGRANGE_INDEX},
      {"its piece", 0, 0, 0},
      {"a component past the last", 0, 1, XPLR_PARA_COMPRANGE_INDEX},
      {"a component of a fragment past the last", 1, 0, XPLR_PARA_COMPRANGE_FRAGMENT},
  };
  for (const Range& r : kRanges) {
    SCOPED_TRACE(r.name);
    start.nElemIndex = stop.nElemIndex = 99;
    const long rc = r.component < 0
                        ? all[2]->GetFlowPositionRange(r.fragment, start, stop)
                        : all[2]->GetFlowPositionRange(r.fragment, r.component, start, stop);
    EXPECT_EQ(r.code, rc);
    if (rc != 0) continue;
    EXPECT_EQ(2u, start.nParaIndex);
    EXPECT_EQ(0u, start.nElemIndex);
    EXPECT_EQ(2u, stop.nParaIndex);
    EXPECT_EQ(elements, stop.nElemIndex);
  }
  IXEKFragment* fragment = all[2]->GetFragmentByIndex(0);
  ASSERT_NE(nullptr, fragment);
  EXPECT_TRUE(all[2]->StartsWithPage(fragment->GetPageID()));
  EXPECT_EQ(nullptr, all[2]->GetFragmentByIndex(1));
}

TEST_F(FlowBook, RootsThatCannotStart) {
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  ASSERT_NE(nullptr, doc);
  struct Case {
    const char* name;
    DK_STRUCTURE_MODE mode;
    const wchar_t* location;
    long start, toTheEnd;
  };
  const Case kCases[] = {
      // Never started: nothing reads, and nothing is waited for.
      {"stored without a location", DK_STRUCTURE_STORED, nullptr, XPLR_STRUCTROOT_NOLOC,
       XPLR_STRUCTPARSER_NOTREACHED},
      {"built: no builder yet", DK_STRUCTURE_BUILT, nullptr, XPLR_STRUCTROOT_NOSOURCE,
       XPLR_STRUCTROOT_ENDNOSOURCE},
      {"unknown mode", 7, L"/Doc_1/Flow/Structure.xml", XPLR_STRUCTROOT_NOSOURCE,
       XPLR_STRUCTROOT_ENDNOSOURCE},
      {"stored part missing", DK_STRUCTURE_STORED, L"/Doc_1/Flow/Missing.xml",
       XPLR_STRUCTPARSER_FAILED, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLStructureRoot root(doc, c.mode, c.location);
    EXPECT_EQ(c.start, root.StartParse());
    EXPECT_EQ(c.toTheEnd, root.ParseToEnd());
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_EQ(0u, root.GetStoryCount());
  }
}

TEST_F(FlowBook, InterfacesAnsweredByTheRoot) {
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  CXPLStructureRoot* root = Root(structure);
  EXPECT_EQ(static_cast<CXPLObject*>(root), root->QueryInterface(XEK_IID_OBJECT));
  EXPECT_EQ(structure, root->QueryInterface(XEK_IID_IXEKStructureRoot));
  // The editor id makes the editor; without the editing layer it has no interface to give.
  EXPECT_EQ(nullptr, root->QueryInterface(XEK_IID_IXEKStructureRootEditor));
  EXPECT_TRUE(root->HasEditor());
  EXPECT_EQ(nullptr, root->QueryInterface(XEK_IID_IXEKStory));
  EXPECT_EQ(XPL_OBJ_STRUCTUREROOT, root->GetObjType());
}

TEST_F(FlowBook, StyleTableReadiedByStart) {
  struct Case {
    const char* book;
    unsigned styles;
    const wchar_t* location;
  };
  const Case kCases[] = {
      {"flow.ktvf", 3, L"/Doc_1/Flow/StyleTable.xml"},
      // No "Styles": an empty table at a location the road map hands out beside the part.
      {"flow_nostyles.ktvf", 0, L"/Doc_1/Flow/StyleTable.xml"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.book);
    CXPLDocument* doc = Open(c.book);
    ASSERT_NE(nullptr, doc);
    IXEKStructureDoc* structure = doc->GetStructureDoc();
    ASSERT_NE(nullptr, structure);
    ASSERT_NE(nullptr, structure->GetStyleTable());
    EXPECT_EQ(c.styles, structure->GetStyleTable()->GetStyleCount());
    EXPECT_EQ(CUnicodeString(c.location), Root(structure)->m_strStyleTableLoc);
    std::vector<CUnicodeString> locs;
    Root(structure)->GetReferendedLocs(locs);
    ASSERT_FALSE(locs.empty());
    EXPECT_EQ(CUnicodeString(c.location), locs.front());
  }
}

TEST_F(FlowBook, TextDelimiterOptionDropsDisplayedFormsOnlyWhenChanged) {
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  ASSERT_NE(nullptr, doc);
  IXEKStructureDoc* structure = doc->GetStructureDoc();
  ASSERT_NE(nullptr, structure);
  CXPLStructureRoot* root = Root(structure);
  ASSERT_EQ(0, root->ParseToEnd());
  EXPECT_TRUE(structure->GetTextDelimiterOption());
  IXPLParagraph* paragraph = root->GetFullParsedParagraph(nullptr, 3);
  ASSERT_NE(nullptr, paragraph);
  EXPECT_NE(nullptr, paragraph->GetDispPieceList());
  EXPECT_EQ(nullptr, root->GetFullParsedParagraph(nullptr, 7));

  structure->SetTextDelimiterOption(true);
  EXPECT_NE(nullptr, paragraph->GetDispPieceList());
  structure->SetTextDelimiterOption(false);
  EXPECT_FALSE(structure->GetTextDelimiterOption());
  EXPECT_EQ(nullptr, paragraph->GetDispPieceList());
}

}  // namespace
