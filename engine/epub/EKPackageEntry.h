// The frame the package readers share: one entry of the container read through a reader.
#pragma once
#include "engine/base/CUnicodeString.h"

class CEKXMLParser;
class COCFContainer;

/// 0; EKR_PKG_EXTRACT when the entry is missing, cannot be extracted or states a size above
/// the reader base's ceiling (nothing of it is read then); EKR_PKG_XML when the XML did not
/// read. The entry's stream is closed and released in every case.
long EKParsePackageEntry(CEKXMLParser& reader, COCFContainer* container,
                         const CUnicodeString& path);
