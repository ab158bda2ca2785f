// The graphic units' common part: custom objects, the drawing road with the annotation
// transform, and the queries every unit answers.
#include "engine/model/base/CXPLGraphicUnit.h"

#include "engine/base/DKGeometry.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <cmath>
#include <cwchar>

namespace {

// Keeps the custom properties that applications attach to a graphic unit, and draws units with
// regard to their annotation. Property lookups compare text through SameText, which is
// case-sensitive and takes a missing buffer as the empty string. Draw decides from the annotation
// flags whether the unit appears, lets GetAnnotTransform adjust the matrix and then calls DoDraw,
// the step a concrete unit overrides. The custom object queries of the unit find the object by
// index and pass the request on to it.
bool SameText(const CUnicodeString& s, const wchar_t* text) {
  const wchar_t* own = s.GetBufferOrNull();
  return std::wcscmp(own ? own : L"", text) == 0;
}

const wchar_t* TextOf(const CUnicodeString& s) {
  const wchar_t* own = s.GetBufferOrNull();
  return own ? own : L"";
}

// A writer answers DKR_FAILED for its own failures; those become the step's site code.
long StepResult(long rc, long site) { return rc == DKR_FAILED ? site : rc; }

// Each call runs only while the ones before it answered 0. Only DKR_FAILED is turned into the site
// code; another error reaches the caller unchanged.
long WriteAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const CUnicodeString& value,
                    long site) {
  long rc = writer->WriteStartAttribute(name);
  if (!rc) rc = writer->WriteValue(TextOf(value), -1, true);
  if (!rc) rc = writer->WriteEndAttribute();
  return StepResult(rc, site);
}

bool NearlyEqual(double a, double b) { return std::fabs(a - b) < 1e-4; }

}  // namespace

CXPLCustomObject::~CXPLCustomObject() = default;

// The first property with the name wins. A property without text gives the empty string, so a null
// value means that none was found. The pointer leads into the property's own string and holds only
// until that property is changed or removed.
long CXPLCustomObject::GetPropertyData(const wchar_t* name, const wchar_t*& value) const {
  value = nullptr;
  if (!name) return DKR_FAILED;
  for (const std::unique_ptr<__XPL_CUSTOMOBJPROP>& property : m_pProperties) {
    if (SameText(property->m_strType, name)) {
      value = TextOf(property->m_strData);
      return 0;
    }
  }
  return DKR_FAILED;
}

// Changes the first match or appends a new property, so calling it twice with one name leaves one
// entry. A null value is stored as empty text and does not remove the property.
long CXPLCustomObject::SetPropertyData(const wchar_t* name, const wchar_t* value) {
  if (!name) return DKR_INVALIDARG;
  for (const std::unique_ptr<__XPL_CUSTOMOBJPROP>& property : m_pProperties) {
    if (SameText(property->m_strType, name)) {
      property->m_strData = CUnicodeString(value ? value : L"");
      return 0;
    }
  }
  std::unique_ptr<__XPL_CUSTOMOBJPROP> property(new (std::nothrow) __XPL_CUSTOMOBJPROP());
  if (!property) return DKR_OUTOFMEMORY;
  property->m_strType = CUnicodeString(name);
  property->m_strData = CUnicodeString(value ? value : L"");
  m_pProperties.push_back(std::move(property));
  return 0;
}

long CXPLCustomObject::RemovePropertyData(const wchar_t* name) {
  if (m_pProperties.empty()) return XPLR_CUSTOBJ_NOPROPS;
  bool removed = false;
  // Going backwards keeps the indexes still to be visited valid after an erase. With types A, B, A
  // and the name A, index 2 goes, 1 stays and 0 goes, so duplicates are removed too, unlike in the
  // get and set methods, which stop at the first match.
  for (size_t i = m_pProperties.size(); i-- > 0;) {
    if (name && SameText(m_pProperties[i]->m_strType, name)) {
      m_pProperties.erase(m_pProperties.begin() + static_cast<long>(i));
      removed = true;
    }
  }
  return removed ? 0L : static_cast<long>(XPLR_CUSTOBJ_NOTFOUND);
}

long CXPLCustomObject::GetPropertyByIndex(size_t index, const wchar_t*& type,
                                          const wchar_t*& data) const {
  const __XPL_CUSTOMOBJPROP* property = GetPropertyByIndex(index);
  if (!property) return DKR_FAILED;
  type = TextOf(property->m_strType);
  data = TextOf(property->m_strData);
  return 0;
}

// Writes into an element the caller has already started: the two attributes must come before the
// first Property child, as XML allows attributes only in the start tag. Without properties nothing
// is written, not even the application's name. The first error ends the loop and is returned.
long CXPLCustomObject::Write(IEosXMLSAXWriter* writer) const {
  if (!writer) return DKR_INVALIDARG;
  if (m_pProperties.empty()) return XPLR_CUSTOBJ_NOTHING;
  long rc = WriteAttribute(writer, L"AppName", m_strAppName, XPLR_CUSTOBJ_APPNAME);
  if (!rc) rc = WriteAttribute(writer, L"AppVersion", m_strAppVersion, XPLR_CUSTOBJ_APPVERSION);
  for (size_t i = 0; !rc && i < m_pProperties.size(); ++i) {
    const __XPL_CUSTOMOBJPROP* property = m_pProperties[i].get();
    rc = StepResult(writer->WriteStartElement(L"Property"), XPLR_CUSTOBJ_OPENPROP);
    if (!rc) rc = WriteAttribute(writer, L"Type", property->m_strType, XPLR_CUSTOBJ_PROPTYPE);
    if (!rc) rc = WriteAttribute(writer, L"Data", property->m_strData, XPLR_CUSTOBJ_PROPDATA);
    if (!rc) rc = StepResult(writer->WriteEndElement(L"Property"), XPLR_CUSTOBJ_CLOSEPROP);
  }
  return rc;
}

CXPLGraphicUnit::~CXPLGraphicUnit() = default;

void* CXPLGraphicUnit::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKGraphicUnit: return static_cast<IXEKGraphicUnit*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKGraphicUnitEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

void CXPLGraphicUnit::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  if (m_pAnnotation) XPLGetAnnotationReferendedLocs(m_pAnnotation.get(), locs);
}

int CXPLGraphicUnit::CalcBoundary(CXPLDrawParam*, __DK_BOX&) { return 0; }

// A unit class without its own test counts as hit at any point.
bool CXPLGraphicUnit::HitTest(const __DK_POS&, ICPKOutputSystem*, CXPLDrawParam*) const {
  return true;
}

void CXPLGraphicUnit::DoDraw(ICPKOutputSystem*, const __DK_MATRIX&, CXPLDrawParam*) {}

void CXPLGraphicUnit::Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                           CXPLDrawParam* param) {
  // The copy is what DoDraw gets when the annotation asks for no change; the caller's matrix is
  // never altered.
  __DK_MATRIX m = matrix;
  if (m_pAnnotation) {
    const int flags = XPLGetAnnotationFlags(m_pAnnotation.get());
    if (flags & XPL_ANNOT_INVISIBLE) return;
    // Without a device this test is skipped, so a unit that is not meant for print still goes
    // through DoDraw.
    if (device && device->IsPrinting() && !(flags & XPL_ANNOT_PRINT)) return;
    __DK_MATRIX upright;
    if (GetAnnotTransform(device, matrix, upright)) m = upright;
  }
  DoDraw(device, m, param);
}

// Builds a matrix for annotations that should not follow the view's rotation or zoom. It answers
// false, with out untouched, when there is nothing to adjust, and Draw then keeps the plain
// matrix.
bool CXPLGraphicUnit::GetAnnotTransform(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                                        __DK_MATRIX& out) const {
  if (!device || !m_pAnnotation) return false;
  const int flags = XPLGetAnnotationFlags(m_pAnnotation.get());
  const bool noRotate = flags & XPL_ANNOT_NOROTATE, noZoom = flags & XPL_ANNOT_NOZOOM;
  if (!noRotate && !noZoom) return false;
  const __DK_RENDERINFOSTATUS* status = device->GetRenderInfoStatus();
  if (!status) return false;
  bool changed = false;
  double angle = 0, sx = 1, sy = 1;
  if (noRotate && !NearlyEqual(status->rotation, 0)) {
    angle = status->rotation * M_PI / 180;
    changed = true;
  }
  if (noZoom) {
    // The axes are handled separately: zoomX 2 gives sx 0.5, while a zoomY within 1e-4 of 1 leaves
    // sy at 1. A zoom near 0 is passed over because its reciprocal would be huge or infinite.
    if (!NearlyEqual(status->zoomX, 1) && !NearlyEqual(status->zoomX, 0)) {
      sx = 1 / status->zoomX;
      changed = true;
    }
    if (!NearlyEqual(status->zoomY, 1) && !NearlyEqual(status->zoomY, 0)) {
      sy = 1 / status->zoomY;
      changed = true;
    }
  }
  if (!changed) return false;
  __DK_MATRIX keep;
  CalcMatrix(sx, angle, 0, sy, 0, 0, keep);
  // The correction is the left factor, ahead of the placement matrix; swapping the two would also
  // change where the unit lands.
  MatrixMulpy(keep, matrix, out);
  return true;
}

long CXPLGraphicUnit::PostParse(CXPLBaseUnitCollection* collection) {
  // Actions are bound before the base class step, and a binding error returns without running that
  // step. Without a collection or resource the actions stay unbound and parsing goes on.
  if (m_pActions && collection && collection->GetResource()) {
    long rc = XPLBindActions(m_pActions.get(), collection->GetResource());
    if (rc) return rc;
  }
  return CXPLBaseUnit::PostParse(collection);
}

IXEKActions* CXPLGraphicUnit::GetActions() const {
  return m_pActions ? XPLActionsInterface(m_pActions.get()) : nullptr;
}

IXEKAnnotation* CXPLGraphicUnit::GetAnnotation() const {
  return m_pAnnotation ? XPLAnnotationInterface(m_pAnnotation.get()) : nullptr;
}

long CXPLGraphicUnit::GetActionData(int event, void* data) const {
  return m_pActions ? XPLGetActionData(m_pActions.get(), event, data) : 1;
}

int CXPLGraphicUnit::GetFirstCustomObject(const wchar_t* appName) const {
  return GetNextCustomObject(appName, -1);
}

// The search starts one past after, or at 0 for a negative value, which is how
// GetFirstCustomObject uses it. With application names A, B, A, a search for A gives 0, then 2
// after 0, then -1 after 2.
int CXPLGraphicUnit::GetNextCustomObject(const wchar_t* appName, int after) const {
  if (!appName) return -1;
  for (size_t i = after < 0 ? 0 : static_cast<size_t>(after) + 1; i < GetCustomObjectCount(); ++i)
    if (SameText(m_pCustomObjects[i]->m_strAppName, appName)) return static_cast<int>(i);
  return -1;
}

// Null means there is no such object; an object without a name gives the empty string.
const wchar_t* CXPLGraphicUnit::GetCustomObjectAppName(size_t index) const {
  const CXPLCustomObject* object = GetCustomObject(index);
  return object ? TextOf(object->m_strAppName) : nullptr;
}

const wchar_t* CXPLGraphicUnit::GetCustomObjectAppVersion(size_t index) const {
  const CXPLCustomObject* object = GetCustomObject(index);
  return object ? TextOf(object->m_strAppVersion) : nullptr;
}

size_t CXPLGraphicUnit::GetCustomObjectPropertyCount(size_t index) const {
  const CXPLCustomObject* object = GetCustomObject(index);
  return object ? object->GetPropertyCount() : 0;
}

const wchar_t* CXPLGraphicUnit::GetCustomObjectPropertyByType(size_t index,
                                                              const wchar_t* type) const {
  const CXPLCustomObject* object = GetCustomObject(index);
  // An empty type is refused here, although GetPropertyData itself would look for a property whose
  // type is empty.
  if (!type || !*type || !object) return nullptr;
  const wchar_t* value = nullptr;
  return object->GetPropertyData(type, value) == 0 ? value : nullptr;
}

long CXPLGraphicUnit::GetCustomObjectPropertyByIndex(size_t index, size_t property,
                                                     const wchar_t*& type,
                                                     const wchar_t*& data) const {
  const CXPLCustomObject* object = GetCustomObject(index);
  // A missing object answers 1, a missing property DKR_FAILED; in both cases type and data are
  // left as they were.
  return object ? object->GetPropertyByIndex(property, type, data) : 1;
}
