// What the unit editors share when writing: one attribute or one simple element through the
// writer, and a unit's "ID" attribute.
#pragma once
#include "engine/xml/writer/IEosXMLSAXWriter.h"

class CXPLBaseUnit;

namespace xpl_write {

/// 0, or the writer's failure.
template <typename V>
long Attribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc;
}

inline long TextAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const wchar_t* text) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(text, -1, false);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc;
}

template <typename V>
long Element(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value) {
  long rc = writer->WriteStartElement(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndElement(name);
  return rc;
}

inline long TextElement(IEosXMLSAXWriter* writer, const wchar_t* name, const wchar_t* text) {
  long rc = writer->WriteStartElement(name);
  if (rc == 0) rc = writer->WriteValue(text, -1, false);
  if (rc == 0) rc = writer->WriteEndElement(name);
  return rc;
}

}  // namespace xpl_write

/// "ID" of a unit: a temporary (negative) id is written as the context's maximum unit id
/// minus it. 0, 5 without a writer or unit, or the unit editors' site codes.
long XPLWriteUnitIDAttribute(IEosXMLSAXWriter* writer, const CXPLBaseUnit* unit);
