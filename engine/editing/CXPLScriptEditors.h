// CXPLScriptEditor (a script's language, code and included scripts) and CXPLFunctionEditor
// (only writes a document function, its name checked first). Both fill the unit's element
// that the collection writer opens; neither runs anything: code is stored as given.
#pragma once
#include "engine/editing/CXPLUnitEditors.h"

struct __XEK_SCRIPTINCLUDE;
class CXPLFunction;
class CXPLScript;

// The script editor (module 2129) and the function editor (module 2164); the name check's
// codes are the interactive layer's (XPLR_FUNC_NAME_*).
enum : long {
  XPLR_SCED_MOVE_NOLIST = 21290078,
  XPLR_SCED_SUBSET = 21290105,   // scripts are written only in the full subset
  XPLR_SCED_VERSION = 21290106,  // ... and only from 1.2 on
  XPLR_SCED_WRITE_ID = 21290109,
  XPLR_SCED_WRITE_LANGUAGE = 21290115,
  XPLR_SCED_LANGUAGE = 21290118,  // a language the format cannot name
  XPLR_SCED_WRITE_INCLUDE_START = 21290127,
  XPLR_SCED_WRITE_INCLUDE_REF = 21290128,
  XPLR_SCED_WRITE_INCLUDE_END = 21290129,
  XPLR_SCED_WRITE_CODE = 21290134,
  XPLR_FNED_SUBSET = 21640036,  // functions are written only in the full subset
  XPLR_FNED_WRITE_ID = 21640040,
  XPLR_FNED_NAME = 21640043,
  XPLR_FNED_WRITE_NAME = 21640044,
  XPLR_FNED_WRITE_INOUT = 21640050,
  XPLR_FNED_WRITE_LOCALS = 21640057,
  XPLR_FNED_NOEXPRESSION = 21640060,
  XPLR_FNED_NULLEXPRESSION = 21640064,
  XPLR_FNED_WRITE_EXPRESSION = 21640066,
};

class IXEKScriptEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKScriptEditor() = default;
  virtual void SetLanguageType(XEK_SCRIPTLANGUAGE_TYPE type) = 0;
  virtual void SetCode(const wchar_t* code) = 0;
  virtual long SetIncludeByIndex(unsigned index, const __XEK_SCRIPTINCLUDE& include) = 0;
  virtual long AddInclude(const __XEK_SCRIPTINCLUDE& include) = 0;
  virtual long InsertInclude(unsigned index, const __XEK_SCRIPTINCLUDE& include) = 0;
  virtual long MoveInclude(unsigned from, unsigned to) = 0;
  virtual long RemoveIncludeByIndex(unsigned index) = 0;
};

class CXPLScriptEditor : public CXPLBaseUnitEditor, public IXEKScriptEditor {
 public:
  explicit CXPLScriptEditor(CXPLObject* script) : CXPLBaseUnitEditor(script) {}
  using CXPLEditorObject::OnChange;

  /// 146 this interface, 102 the base unit editor's, 68 the script (null without one).
  void* QueryInterface(XEK_IID id) override;
  /// Stored unchecked: a language other than 0 is refused when written.
  void SetLanguageType(XEK_SCRIPTLANGUAGE_TYPE type) override;
  /// Null clears the code.
  void SetCode(const wchar_t* code) override;
  /// 5 for an index not below the count.
  long SetIncludeByIndex(unsigned index, const __XEK_SCRIPTINCLUDE& include) override;
  long AddInclude(const __XEK_SCRIPTINCLUDE& include) override;
  /// Past the end appends; 8 when the list cannot grow.
  long InsertInclude(unsigned index, const __XEK_SCRIPTINCLUDE& include) override;
  /// XPLR_SCED_MOVE_NOLIST without includes, 5 for a bad or equal pair.
  long MoveInclude(unsigned from, unsigned to) override;
  /// 5 for an index not below the count.
  long RemoveIncludeByIndex(unsigned index) override;

  /// Included ids through the target's id table (0 stays 0), then the unit's own id.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// The gates come before the writer test: a refused subset or version writes nothing.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLScript* Script() const;
};

class CXPLFunctionEditor : public CXPLBaseUnitEditor {
 public:
  explicit CXPLFunctionEditor(CXPLObject* function) : CXPLBaseUnitEditor(function) {}

  /// The name is checked after "ID" is written and before "Name"; an empty expression list
  /// is refused after "Name".
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLFunction* Function() const;
};
