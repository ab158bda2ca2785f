// The document information record of a document body with its creator, modifier and custom
// records, as the main entry part fills them; its cover and metadata locations are made absolute
// after parsing, and clients read it through records whose texts point into it.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLResult.h"

#include <memory>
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

/// Records handed to clients; the texts point into the record (null when empty).
struct __XEK_DOCCREATORINFO {
  const wchar_t* creator = nullptr;
  const wchar_t* creationDate = nullptr;
  const wchar_t* version = nullptr;
  const wchar_t* creatorID = nullptr;
};
struct __XEK_DOCMODIFIERINFO {
  const wchar_t* modifier = nullptr;
  const wchar_t* modDate = nullptr;
  const wchar_t* version = nullptr;
  const wchar_t* modifierID = nullptr;
};
struct __XEK_DOCCUSTOMINFO {
  const wchar_t* name = nullptr;
  const wchar_t* value = nullptr;
};

/// A whole part of the context's package in a new[] buffer, the location's extension as the
/// record's name; DKR_INVALIDARG without a context or location. The record is untouched on failure.
long XPLReadPartInto(CXPLParserContext* context, const CUnicodeString& location,
                     __DKFILEINFO& info);
/// Gives the record a new[] buffer read from location, named as above; DKR_FAILED (the
/// buffer freed) for more than the record's length can say.
long XPLTakeBufferInto(const CUnicodeString& location, unsigned char* data, long long length,
                       __DKFILEINFO& info);

class CXPLDocInfo : public CXPLObject {
 public:
  CXPLDocInfo() = default;
  ~CXPLDocInfo() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_DOCINFO; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKDocInfo, XEK_IID_IXEKDocInfoEditor)
  /// Post-parse hook of "DocInfo": a document id is required (DKR_FAILED without one); the
  /// cover and metadata locations become absolute from the package root (dropped when they
  /// climb out).
  long PostParse();

  const wchar_t* GetDocID() const { return m_strDocID.GetBufferOrNull(); }
  /// The id's hexadecimal text as 16 bytes, the tail 0 for a shorter text.
  long GetDocID(unsigned char* id) const;
  const wchar_t* GetTitle() const { return m_strTitle.GetBufferOrNull(); }
  const wchar_t* GetAuthor() const { return m_strAuthor.GetBufferOrNull(); }
  const wchar_t* GetSubject() const { return m_strSubject.GetBufferOrNull(); }
  const wchar_t* GetKeywords() const { return m_strKeywords.GetBufferOrNull(); }
  const wchar_t* GetModDate() const { return m_strModDate.GetBufferOrNull(); }
  const wchar_t* GetDocType() const { return m_strDocType.GetBufferOrNull(); }
  /// DKR_FAILED without the record.
  long GetCreatorInfo(__XEK_DOCCREATORINFO& info) const;
  long GetModifierInfo(__XEK_DOCMODIFIERINFO& info) const;
  long GetCoverData(__DKFILEINFO& data) const;
  long FreeCoverData(__DKFILEINFO& data) const;
  unsigned GetCustomInfoCount() const;
  long GetCustomInfoByIndex(unsigned index, __XEK_DOCCUSTOMINFO& item) const;

  CUnicodeString m_strDocID;
  CUnicodeString m_strTitle;
  CUnicodeString m_strAuthor;
  CUnicodeString m_strSubject;
  CUnicodeString m_strKeywords;
  std::unique_ptr<CXPLDocCreatorInfo> m_pCreatorInfo;
  std::unique_ptr<CXPLDocModifierInfo> m_pModifierInfo;
  CUnicodeString m_strModDate;
  CUnicodeString m_strDocType;
  CUnicodeString m_strCover;
  std::vector<__XPL_DOCCUSTOMINFO> m_pCustomInfos;
  CUnicodeString m_strMetadata;
};
