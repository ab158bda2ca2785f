// The flow structure's tree: the root, its stories, their sections and paragraphs.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/structure/CXPLFragment.h"

#include <memory>
#include <vector>

/// What the parts of a section are.
class CXPLSectionComponent : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_SECTIONCOMPONENT; }
  void* QueryInterface(XEK_IID id) override {
    return id == XEK_IID_IXEKSectionComponent ? static_cast<CXPLObject*>(this)
                                              : CXPLObject::QueryInterface(id);
  }
};

/// A paragraph of a section.
class CXPLParagraph : public CXPLSectionComponent {
 public:
  XPL_ANSWER_INTERFACES(CXPLSectionComponent, XEK_IID_IXEKParagraph, XEK_IID_IXEKParagraphEditor)
  long PostParse() { return DKR_OK; }

  long m_nStyle = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  std::vector<std::unique_ptr<CXPLFragment>> m_pFragments;
};

/// A section of a story: paragraphs and nested sections.
class CXPLSection : public CXPLSectionComponent {
 public:
  XPL_ANSWER_INTERFACES(CXPLSectionComponent, XEK_IID_IXEKSection, XEK_IID_IXEKSectionEditor)

  XEK_SECTION_TYPE m_nType = 0;
  CUnicodeString m_strTitle;
  std::vector<std::unique_ptr<CXPLSectionComponent>> m_pComponents;  // document order
};

/// A story of the flow structure.
class CXPLStory : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STORY; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKStory, XEK_IID_IXEKStoryEditor)

  CUnicodeString m_strName;
  std::vector<std::unique_ptr<CXPLSection>> m_pSections;
};

/// The flow structure of a document as its part gives it. Reading it in the background and
/// building it from the pages come with the structure layer.
class CXPLStructureRoot : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STRUCTUREROOT; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKStructureRoot, XEK_IID_IXEKStructureRootEditor)

  CUnicodeString m_strStyleTableLoc;
  std::vector<std::unique_ptr<CXPLStory>> m_pStories;
};
