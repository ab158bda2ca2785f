// Reading one package entry, with the size ceiling and the inflation ratio checked before a
// byte is inflated.
#include "engine/epub/EKPackageEntry.h"

#include "engine/base/DKResult.h"
#include "engine/base/IEosStream.h"
#include "engine/epub/CEKXMLParser.h"
#include "engine/epub/EKResult.h"
#include "engine/storage/COCFContainer.h"

bool EKDocumentInflatesTooFar(const OCF_PACKAGEFILEINFO& info) {
  if (static_cast<long long>(info.uncompressedSize) > CEKXMLParser::GetMaxDocumentSize())
    return true;
  // Dividing the inflated size avoids the overflow that multiplying the stored size could bring.
  // For 2,000,000 bytes the quotient is 20,000, so an entry stored in 19,999 bytes is refused and
  // one in 20,000 passes. A stored size of 0 is refused above the floor.
  return info.uncompressedSize > kInflationFloor &&
         info.uncompressedSize / kMaxInflation > info.compressedSize;
}

long EKParsePackageEntry(CEKXMLParser& reader, COCFContainer* container,
                         const CUnicodeString& path) {
  OCF_PACKAGEFILEINFO info;
  long rc = container->GetFileInfo(path.GetBuffer(), info);
  if (rc != 0) return DKOrOutOfMemory(rc, EKR_PKG_EXTRACT);
  if (EKDocumentInflatesTooFar(info)) return EKR_PKG_EXTRACT;
  IEosStream* stream = nullptr;
  rc = container->ExtractFile(path.GetBuffer(), stream);
  if (rc != 0 || !stream) {
    container->ReleaseCachedData(path.GetBuffer());
    return DKOrOutOfMemory(rc, EKR_PKG_EXTRACT);
  }
  // The parse result is held in rc while the stream is closed and the cached data released, so a
  // failed parse cleans up just as a good one does.
  rc = reader.ParseStream(stream);
  stream->Close();
  container->ReleaseCachedData(path.GetBuffer());
  return rc == EKR_OK ? EKR_OK : DKOrOutOfMemory(rc, EKR_PKG_XML);
}
