// A collection element of a resource tree holding text units, buttons and radio groups with
// their buttons, built from the graphic-unit and control subtrees for one format version;
// shared by the subtree tests and the fuzz target.
#pragma once
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/schema/CXPLGraphicUnitTrees.h"
#include "tests/engine/schema/schema_registered.h"

/// Units(Text*, Button*, RadioGroup(Binding, Radio+)*), as a resource tree would hold them.
struct UnitTrees {
  CXPLParserTrees trees;
  CXPLXMLElementParser* root;

  explicit UnitTrees(KTVF_VERSION version) : trees(version, KTVF_SUBSET_FULL) {
    root = trees.NewElem(L"Units", XPL_OCCUR_ONCE, KTVF_MASK_ALL, KTVF_VERSION_10,
                         KTVF_VERSION_NEVER);
    root->AddRef();
    root->AddChildElem(NewGraphicUnitInCollParserTree<CXPLText>(
        trees, L"Text", KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER));
    root->AddChildElem(ConstructControlParserTree<CXPLButton>(
        trees, NewGraphicUnitInCollParserTree<CXPLButton>(trees, L"Button", KTVF_MASK_ALL,
                                                          KTVF_VERSION_10,
                                                          KTVF_VERSION_NEVER)));
    CXPLXMLElementParser* group = ConstructControlParserTree<CXPLRadioGroup>(
        trees, NewGraphicUnitInCollParserTree<CXPLRadioGroup>(
                   trees, L"RadioGroup", KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER));
    CXPLXMLAttributeParser* binding =
        trees.NewAttr(L"Binding", XPL_OCCUR_OPTIONAL, KTVF_MASK_ALL, KTVF_VERSION_10,
                      KTVF_VERSION_NEVER);
    binding->SetFactory(new CXPLMemberVarFactory<CXPLRadioGroup, CUnicodeString>(
        &CXPLRadioGroup::m_strBinding));
    binding->SetDataWriter(new CXPLTextDataWriter<CUnicodeString>());
    group->AddAttribute(binding);
    // The buttons are read as what they are created as, so their subtree is built for them.
    CXPLXMLElementParser* radio = ConstructControlParserTree<CXPLRadio>(
        trees, NewGraphicUnitParserTree<CXPLRadio>(trees, L"Radio", XPL_OCCUR_ONEORMORE,
                                                   KTVF_MASK_ALL, KTVF_VERSION_10,
                                                   KTVF_VERSION_NEVER));
    radio->SetFactory(new CXPLNewObjectFactory<CXPLRadio>());
    radio->SetMemberWriter(
        new CXPLMemPtrVectorDataWriter<CXPLRadioGroup, CXPLRadio*>(&CXPLRadioGroup::m_pRadios));
    radio->SetPreParseFunc(
        new CXPLParentFuncPtr<CXPLRadio, CXPLRadioGroup, CXPLObject>(&CXPLRadio::SetParent));
    radio->SetPostParseFunc(new CXPLMemberFuncPtr<CXPLRadio, void>(&CXPLRadio::PostParse));
    group->AddChildElem(radio);
    root->AddChildElem(group);
  }
  ~UnitTrees() { CXPLXMLNodeParser::ReleaseRef(root); }
};
