// Script units: a script's language, code and the scripts it includes, handed to a host that
// runs scripts through IXEKScript. Nothing in the engine runs them.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLModelTypes.h"

#include <vector>

/// A script another one includes.
struct __XEK_SCRIPTINCLUDE {
  long m_nScriptID = 0;
};

class IXEKScript {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKScript() = default;
  virtual XEK_SCRIPTLANGUAGE_TYPE GetLanguageType() const = 0;
  /// The code, or null when it is empty.
  virtual const wchar_t* GetCode() const = 0;
  virtual unsigned GetIncludeCount() const = 0;
  /// 0 with the record filled, or DKR_INVALIDARG for an index not below the count.
  virtual long GetIncludeByIndex(unsigned index, __XEK_SCRIPTINCLUDE& include) const = 0;
};

/// A script unit: its language, code and the scripts it includes (unit ids, kept as read).
class CXPLScript : public CXPLBaseUnit, public IXEKScript {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_SCRIPT; }
  void* QueryInterface(XEK_IID id) override;
  /// Logs XPLR_SCRIPT_BADINCLUDE for each include naming no script and keeps it; 1 without a
  /// collection or resource (the parser then drops the script), else 0.
  long PostParse(CXPLBaseUnitCollection* collection);
  XEK_SCRIPTLANGUAGE_TYPE GetLanguageType() const override { return m_nLanguage; }
  const wchar_t* GetCode() const override { return m_strCode.GetBufferOrNull(); }
  unsigned GetIncludeCount() const override { return static_cast<unsigned>(m_pIncludes.size()); }
  long GetIncludeByIndex(unsigned index, __XEK_SCRIPTINCLUDE& include) const override;

  XEK_SCRIPTLANGUAGE_TYPE m_nLanguage = 0;
  CUnicodeString m_strCode;
  std::vector<__XEK_SCRIPTINCLUDE> m_pIncludes;
};
