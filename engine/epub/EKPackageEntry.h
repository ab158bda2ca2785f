// The frame the package readers share: one entry of the container read through a reader.
#pragma once
#include "engine/base/CUnicodeString.h"

class CEKXMLParser;
class COCFContainer;
struct OCF_PACKAGEFILEINFO;

/// An XML document of the package that inflates to more than kInflationFloor bytes may
/// inflate to at most kMaxInflation times what it is stored in: text and markup deflate about
/// five to ten times, a zip bomb a thousand.
constexpr unsigned long kInflationFloor = 1024 * 1024;
constexpr unsigned long kMaxInflation = 100;

/// Whether an XML document of the package would hold more than a reader may take: more than
/// the reader base's ceiling, or past the inflation ratio. Decided before a byte is inflated.
bool EKDocumentInflatesTooFar(const OCF_PACKAGEFILEINFO& info);

/// 0; EKR_PKG_EXTRACT when the entry is missing, cannot be extracted or inflates too far
/// (nothing of it is read then); EKR_PKG_XML when the XML did not read. The entry's stream is
/// closed and released in every case.
long EKParsePackageEntry(CEKXMLParser& reader, COCFContainer* container,
                         const CUnicodeString& path);
