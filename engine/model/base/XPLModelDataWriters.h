// The value writers of the model's own value types (file references, path texts and points,
// text runs), beside those types so that the node framework below never names the model.
// Include this wherever a tree binds one of these types.
#pragma once
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/base/XPL_TEXTCODE.h"
#include "engine/xml/parser/CXPLTextDataWriter.h"

template <>
long CXPLTextDataWriter<CXPLContainerFile>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<CXPLPath::AnsiString>::WriteData(void* target, __DK_VARIANT value);
/// Defined with the path commands, in the page units that draw them.
template <>
long CXPLTextDataWriter<CXPLPathStartData>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<XPL_TEXTCODE::TextContent>::WriteData(void* target, __DK_VARIANT value);
/// The kerning value: type 3 as it is, type 1 through Str2Int (never fails).
template <>
long CXPLTextDataWriter<XPL_TEXTCODE::KerningContent>::WriteData(void* target, __DK_VARIANT value);
