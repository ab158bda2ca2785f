// The document information record of a document body and its creator and modifier records,
// as the main entry part fills them. Client records and locations made absolute come later.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"

#include <vector>

/// One named item of a document's custom information.
struct __XPL_DOCCUSTOMINFO {
  CUnicodeString m_strName;   // "ItemName"
  CUnicodeString m_strValue;  // "ItemValue"
};

class CXPLDocCreatorInfo : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_DOCCREATORINFO; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

  CUnicodeString m_strCreator;
  CUnicodeString m_strCreationDate;
  CUnicodeString m_strVersion;
  CUnicodeString m_strCreatorID;
};

class CXPLDocModifierInfo : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_DOCMODIFIERINFO; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

  CUnicodeString m_strModifier;
  CUnicodeString m_strModDate;
  CUnicodeString m_strVersion;
  CUnicodeString m_strModifierID;
};

class CXPLDocInfo : public CXPLObject {
 public:
  CXPLDocInfo() = default;
  ~CXPLDocInfo() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_DOCINFO; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKDocInfo, XEK_IID_IXEKDocInfoEditor)
  /// Post-parse hook of "DocInfo": a document id is required to be there (1 without one).
  long PostParse();

  CUnicodeString m_strDocID;
  CUnicodeString m_strTitle;
  CUnicodeString m_strAuthor;
  CUnicodeString m_strSubject;
  CUnicodeString m_strKeywords;
  CXPLDocCreatorInfo* m_pCreatorInfo = nullptr;    // owned
  CXPLDocModifierInfo* m_pModifierInfo = nullptr;  // owned
  CUnicodeString m_strModDate;
  CUnicodeString m_strDocType;
  CUnicodeString m_strCover;
  std::vector<__XPL_DOCCUSTOMINFO>* m_pCustomInfos = nullptr;  // owned
  CUnicodeString m_strMetadata;
};
