// One attribute or one simple element as a single step of a part's writer. A writer's plain
// failure becomes the step's site code, any other code passes up unchanged, so a failed save
// names the place where writing stopped.
#pragma once
#include "engine/base/DKResult.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

/// name="value"; the value arguments go to WriteValue as they are.
template <typename... Value>
long XMLWriteAttributeStep(IEosXMLSAXWriter* w, long site, const wchar_t* name,
                           const Value&... value) {
  long rc = w->WriteStartAttribute(name);
  if (rc == 0) rc = w->WriteValue(value...);
  if (rc == 0) rc = w->WriteEndAttribute();
  return DKSiteCode(rc, site);
}

/// <name>value</name>; the value arguments go to WriteValue as they are.
template <typename... Value>
long XMLWriteElementStep(IEosXMLSAXWriter* w, long site, const wchar_t* name,
                         const Value&... value) {
  long rc = w->WriteStartElement(name);
  if (rc == 0) rc = w->WriteValue(value...);
  if (rc == 0) rc = w->WriteEndElement(name);
  return DKSiteCode(rc, site);
}
