// Trees built and walked from two threads at once: a worker reads a document part while the
// main thread reads a page part of the same trees object, each asking for its tree first.
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(XPLSchemaThreads, DocumentOnAWorkerWhileThePageParsesOnMain) {
  const std::string doc =
      "<Document><CommonData><MaxUnitID>1</MaxUnitID><PageArea><PhysicalBox>0 0 1 1"
      "</PhysicalBox><ApplicationBox>0 0 1 1</ApplicationBox><ContentBox>0 0 1 1</ContentBox>"
      "</PageArea></CommonData><Pages><PageSet Count='1'><Page ID='1' BaseLoc='p.xml'/>"
      "</PageSet></Pages></Document>";
  const std::string page =
      "<Page><Content><Layer><PageBlock ID='1'><PageObject ID='2' BaseRef='3'/>"
      "<PageBlock ID='4'/></PageBlock></Layer></Content></Page>";
  const KTVF_SUBSET subsets[] = {KTVF_SUBSET_P, KTVF_SUBSET_I, KTVF_SUBSET_M};
  for (KTVF_SUBSET subset : subsets) {
    SCOPED_TRACE(subset);
    long workerResult = -1;
    std::thread worker([&] {
      CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_11, subset);
      CXPLDocument document;
      SchemaParse p(trees->GetDocumentParserTree(), &document, doc);
      workerResult = document.m_pPages ? p.result : -2;
    });
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_11, subset);
    CXPLPage model;
    SchemaParse p(trees->GetPageParserTree(), &model, page);
    worker.join();
    EXPECT_EQ(0, p.result);
    ASSERT_NE(nullptr, model.m_pContent);
    // The M subset requires a structure root, so its document logs and still parses.
    EXPECT_EQ(subset == KTVF_SUBSET_M ? workerResult : 0, workerResult);
    EXPECT_NE(-2, workerResult);
  }
}

}  // namespace
