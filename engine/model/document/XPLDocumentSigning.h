// The signing step of a document, shared by the document's own entry (AddBinarySignature) and
// its editor's: the digest behind an entry's time stamp, signed into its binary sign data.
#pragma once
#include "engine/model/signature/CXPLSignature.h"

class CXPLDocument;

/// Digests the document with the param's digest method behind the entry's time stamp and
/// signs it with the param's key into the entry's binary sign data. DKR_INVALIDARG for a
/// method that is not a digest or an entry without binary data; XPLR_VERIFY_DIGESTER,
/// XPLR_VERIFY_SIZE, the digest's code under XPLR_VERIFY_DIGEST, or the signing's code. Key
/// bytes are read where the caller keeps them and never copied here.
long XPLSignDocumentEntry(CXPLDocument& document, CXPLSignature& entry,
                          const __XEK_ADDBINARYSIGNPARAM& param);
