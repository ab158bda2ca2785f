// Result codes of the EPUB kit's XML reader base and package readers. 0, 5 and 8 are the
// engine's own (DKResult.h); a callee's generic 1 is rewritten to a code of the caller's site.
#pragma once

enum : long {
  EKR_OK = 0,
  EKR_INVALIDARG = 5,
  EKR_OUTOFMEMORY = 8,  // also: a document too large to hold in memory for a re-read

  // Package readers.
  EKR_PKG_BADARG = 7206,         // container null, path empty, out list or book null
  EKR_PKG_EXTRACT = 7209,        // entry missing, unreadable, or larger than the ceiling
  EKR_PKG_XML = 7213,            // the XML did not read (stream, encoding, well-formedness)
  EKR_PKG_NOSPINE = 7219,        // OPF without a spine element
  EKR_PKG_NOROOTFILE = 51030060, // container.xml without a usable rootfile
  EKR_PKG_NONAVMAP = 51030175,   // NCX without a navMap element

  // XML reader base.
  EKR_XML_OPEN = 7222,   // the stream does not open
  EKR_XML_READ = 7223,   // a chunk read failed
  EKR_XML_PARSE = 7224,  // expat reported an error, or the document ended early
  EKR_XML_TRANSCODE = 51130130,
  EKR_XML_REWIND = 51130150,
  EKR_XML_EMPTY = 51130153,
  EKR_XML_REREAD = 51130157,
};
