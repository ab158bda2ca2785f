// CEosSXCStream: an engine stream whose decoded side is XML text and whose inner stream holds
// the SXC form. A reader expands the whole part at once; a writer keeps every byte written
// until Close, and each flush compresses all of it over the inner stream from its start.
// Both directions work in memory: a part is small next to what a temporary file costs to
// make, write, read back and remove, which was most of a save's time.
#pragma once

#include "engine/base/CEosStreamDecorator.h"
#include "engine/xml/sxc/CSXCLib.h"

#include <memory>
#include <string>
#include <vector>

class CEosSXCStream : public CEosStreamDecorator {
 public:
  /// Takes the inner stream first, so it is freed even when this throws: for a null path
  /// ("CEosSXCStream -- Cannot Decorate Stream - Arguments Error!"), an empty one, or a schema
  /// the codec refuses. A schema inside the temporary folder is a package's own: it must
  /// match its digest and stays with this stream, out of the shared cache.
  CEosSXCStream(IEosStream*& inner, const wchar_t* schemaPath, const wchar_t* tempFolder);
  ~CEosSXCStream() override;

  DK_STREAM_TYPE GetStreamType() const override { return DK_STREAM_SXC; }
  IEosStream* CreateCopy() override;

  /// The maker the stream factory calls for its SXC kind.
  static IEosStream* Make(IEosStream*& inner, const wchar_t* schemaPath, const wchar_t* tempFolder);

 protected:
  void ClearBuffer() override;
  long FillBuffer() override;
  long FlushBuffer(bool final) override;
  bool IsCacheAllWriteData() const override { return true; }
  bool AllowWriteAfterFlush() const override { return true; }

 private:
  std::wstring m_strSchema;
  std::wstring m_strTempFolder;
  std::unique_ptr<CSXCLib> m_pLib;
  std::vector<unsigned char> m_content;  // reading: the whole XML text
};

/// Registers the SXC kind with the engine's stream factory (an explicit call: static
/// libraries drop objects that would register themselves).
void SXCRegisterStreamMaker();
