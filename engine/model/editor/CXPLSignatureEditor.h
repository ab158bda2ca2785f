// CXPLSignatureEditor: fills a new signature entry (kind, id, revision, the location of its
// signature part, a time stamp), copies it, writes its element of the document's list and
// stores its signature part. The entry owns the editor.
//
// Locations: the signature part's location is resolved against the folder it was given
// relative to and must stay inside that folder; one that climbs out is refused, so a signer
// never writes a part of another document or above the package root.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/storage/IEosContainer.h"

#include <memory>

class CXPLSignature;
class IEosXMLSAXWriter;

// Refusals and site codes of the signature editor (module 2139).
enum : long {
  XPLR_SGED_NOVERSION = 22,  // Write before format 1.1, as the editors answer it
  XPLR_SGED_NOSUBSET = 23,   // FlushSignData before format 1.1
  XPLR_SGED_NOID = 3030,
  XPLR_SGED_NOREVISION = 3031,
  XPLR_SGED_NOTIMESTAMP = 3032,
  XPLR_SGED_NOLOCATION = 3038,
  XPLR_SGED_NODATA = 3039,
  XPLR_SGED_OUTSIDE = 3040,  // the location leaves the folder it was given relative to
  XPLR_SGED_INIT_DATA = 21390048,
  XPLR_SGED_INIT_TIMESTAMP = 21390050,
  XPLR_SGED_WRITE_ID = 21390089,
  XPLR_SGED_WRITE_TYPE = 21390092,
  XPLR_SGED_WRITE_REVISION = 21390096,
  XPLR_SGED_WRITE_TIMESTAMP = 21390100,
  XPLR_SGED_WRITE_FILE = 21390107,
  XPLR_SGED_FLUSH_STREAM = 21390130,
  XPLR_SGED_FLUSH_XML = 21390131,
  XPLR_SGED_FLUSH_STORE = 21390135,
};

class CXPLSignatureEditor : public CXPLEditorObject {
 public:
  explicit CXPLSignatureEditor(CXPLObject* signature) : CXPLEditorObject(signature) {}

  /// A new entry: 5 (nothing changed) for a revision below 1 or an empty location,
  /// XPLR_SGED_OUTSIDE when the location does not resolve inside base's folder (base names a
  /// folder, "/Doc_0/", or a part in it). New sign data for the
  /// kind replaces any the entry held, and the entry is stamped now.
  long Init(XEK_SIGNATURE_TYPE kind, long id, int revision, const CUnicodeString& location,
            const CUnicodeString& base);
  /// The time stamp becomes now (XPLSetEditClock's clock): 0, or 1 with it left empty when the
  /// time has no calendar form.
  long CreateTimeStamp();
  /// A copy of the entry with the same parent and a copy of its sign data; null without
  /// memory.
  std::unique_ptr<CXPLSignature> Clone() const;
  /// The attributes and "SignatureFile" of the entry's element, which the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// The signature part into the package, when the entry changed or everything is rewritten.
  /// The entry stays changed until the package commits (at once outside a save batch), so a
  /// failed save writes it again; a save as never counts.
  long FlushSignData(KTVF_SUBSET subset, KTVF_VERSION version);
  bool IsSignChanged() const { return m_signFlags.IsChanged(); }

 private:
  CXPLSignature* Signature() const;

  CXPLObjectInContainer m_signFlags;  // the signature part's
};
