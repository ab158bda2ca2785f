/*
 * Edits script and function units in place and writes them out as XML. The script's setters change
 * the target's own fields and then call OnChange; an edit refused for its index or for lack of
 * memory returns before that notice. Both Write methods fill an element that the caller has
 * opened, attributes first and child elements after, because a start tag takes no attribute once
 * its content has begun. Neither takes back what it wrote, so an error midway leaves a partial
 * element to the caller.
 */
#include "engine/editing/CXPLScriptEditors.h"

#include "engine/base/DKValueText.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/CXPLScript.h"
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <new>

namespace {

constexpr KTVF_SUBSET kSubsetFull = 16;
// The major version sits above the low byte and the minor version in it, so 0x102 is 1.2 and a
// plain comparison orders versions: 0x101 falls below it.
constexpr KTVF_VERSION kV12 = 0x102;

// A list of names or an expression as its bracketed text.
long ArrayElement(IEosXMLSAXWriter* writer, const wchar_t* name, const DK_ARRAY& array) {
  CUnicodeString text;
  Array2Str(array, text);
  return xpl_write::Element(writer, name, text);
}

}  // namespace

// ---- CXPLScriptEditor

CXPLScript* CXPLScriptEditor::Script() const { return static_cast<CXPLScript*>(GetTarget()); }

// Each answer is cast to the interface asked for before it becomes a void pointer. With several
// base classes the address depends on the base, and the caller casts back to exactly that type.
void* CXPLScriptEditor::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKScriptEditor: return static_cast<IXEKScriptEditor*>(this);
    case XEK_IID_IXEKScript:
      return GetTarget() ? static_cast<IXEKScript*>(Script()) : nullptr;
    default: return CXPLBaseUnitEditor::QueryInterface(id);
  }
}

void CXPLScriptEditor::SetLanguageType(XEK_SCRIPTLANGUAGE_TYPE type) {
  Script()->m_nLanguage = type;
  OnChange();
}

void CXPLScriptEditor::SetCode(const wchar_t* code) {
  Script()->m_strCode = code ? code : L"";
  OnChange();
}

long CXPLScriptEditor::SetIncludeByIndex(unsigned index, const __XEK_SCRIPTINCLUDE& include) {
  auto& includes = Script()->m_pIncludes;
  if (index >= includes.size()) return DKR_INVALIDARG;
  includes[index] = include;
  OnChange();
  return 0;
}

// Appending is an insert at the current count, which leaves the memory check and the change notice
// to InsertInclude.
long CXPLScriptEditor::AddInclude(const __XEK_SCRIPTINCLUDE& include) {
  return InsertInclude(Script()->GetIncludeCount(), include);
}

long CXPLScriptEditor::InsertInclude(unsigned index, const __XEK_SCRIPTINCLUDE& include) {
  auto& includes = Script()->m_pIncludes;
  try {
    // An index past the end is clamped: 9 in a list of 3 becomes 3, which is the end position.
    const size_t at = std::min<size_t>(index, includes.size());
    includes.insert(includes.begin() + static_cast<long>(at), include);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  OnChange();
  return 0;
}

long CXPLScriptEditor::MoveInclude(unsigned from, unsigned to) {
  auto& includes = Script()->m_pIncludes;
  // An empty list counts as none: the list exists only once something was included.
  long rc = MoveVectorItem(includes.empty() ? nullptr : &includes, from, to);
  // The failure for a missing list becomes the no-list code here, while DKR_INVALIDARG for a bad
  // or equal pair comes through unchanged.
  if (rc != 0) return DKSiteCode(rc, XPLR_SCED_MOVE_NOLIST);
  OnChange();
  return 0;
}

long CXPLScriptEditor::RemoveIncludeByIndex(unsigned index) {
  auto& includes = Script()->m_pIncludes;
  if (index >= includes.size()) return DKR_INVALIDARG;
  includes.erase(includes.begin() + index);
  OnChange();
  return 0;
}

long CXPLScriptEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                       const __XPLPAGEMOVEVAR& var) {
  // Includes refer to other scripts by id alone, so they must follow the same renumbering as the
  // scripts they name, or they would point at a wrong unit or at none.
  for (__XEK_SCRIPTINCLUDE& include : Script()->m_pIncludes)
    if (include.m_nScriptID != 0) include.m_nScriptID = param.GetNewID(include.m_nScriptID);
  return CXPLBaseUnitEditor::DoChangeForMove(param, var);
}

long CXPLScriptEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (subset != kSubsetFull) return XPLR_SCED_SUBSET;
  if (version < kV12) return XPLR_SCED_VERSION;
  if (!writer) return DKR_INVALIDARG;
  CXPLScript* script = Script();
  if (long rc = WriteBaseUnitAttributes(writer)) return DKSiteCode(rc, XPLR_SCED_WRITE_ID);
  // Language 0 is the one this writer has a name for, hence the constant text below. The test runs
  // after the base attributes, so a refusal here leaves those already written.
  if (script->m_nLanguage != 0) return XPLR_SCED_LANGUAGE;
  if (xpl_write::TextAttribute(writer, L"LanguageType", L"JavaScript"))
    return XPLR_SCED_WRITE_LANGUAGE;
  for (const __XEK_SCRIPTINCLUDE& include : script->m_pIncludes) {
    if (long rc = writer->WriteStartElement(L"Include"))
      return DKSiteCode(rc, XPLR_SCED_WRITE_INCLUDE_START);
    if (xpl_write::Attribute(writer, L"RefID", include.m_nScriptID))
      return XPLR_SCED_WRITE_INCLUDE_REF;
    if (long rc = writer->WriteEndElement(L"Include"))
      return DKSiteCode(rc, XPLR_SCED_WRITE_INCLUDE_END);
  }
  const wchar_t* code = script->GetCode();
  // A script without code still gets its Code element, with empty text.
  if (xpl_write::TextElement(writer, L"Code", code ? code : L"")) return XPLR_SCED_WRITE_CODE;
  return 0;
}

// ---- CXPLFunctionEditor

CXPLFunction* CXPLFunctionEditor::Function() const {
  return static_cast<CXPLFunction*>(GetTarget());
}

long CXPLFunctionEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION) {
  if (subset != kSubsetFull) return XPLR_FNED_SUBSET;
  if (!writer) return DKR_INVALIDARG;
  CXPLFunction* function = Function();
  if (long rc = WriteBaseUnitAttributes(writer)) return DKSiteCode(rc, XPLR_FNED_WRITE_ID);
  // The reader's own check: a name it would refuse is never written.
  const wchar_t* name = function->GetName();
  if (long rc = CXPLFunction::CheckFuncName(name)) return DKSiteCode(rc, XPLR_FNED_NAME);
  if (xpl_write::TextAttribute(writer, L"Name", name)) return XPLR_FNED_WRITE_NAME;
  // Both name lists are optional: a null pointer leaves its element out, and neither list is
  // needed for the other.
  if (function->m_pDomain && ArrayElement(writer, L"InOutArgs", *function->m_pDomain))
    return XPLR_FNED_WRITE_INOUT;
  if (function->m_pLocalVars && ArrayElement(writer, L"LocalVars", *function->m_pLocalVars))
    return XPLR_FNED_WRITE_LOCALS;
  // At least one expression is required. The test stands after the name and the optional lists, so
  // those are already in the output when it refuses.
  if (function->m_pRanges.empty()) return XPLR_FNED_NOEXPRESSION;
  for (const auto& expression : function->m_pRanges) {
    if (!expression) return XPLR_FNED_NULLEXPRESSION;
    if (ArrayElement(writer, L"Expression", *expression)) return XPLR_FNED_WRITE_EXPRESSION;
  }
  return 0;
}
