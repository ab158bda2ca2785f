// Result codes of the XML layer beyond the engine's shared ones (DKResult.h): the site codes
// of each module (module * 10,000 + site) naming the step that failed. "(direct)" marks a code
// returned for a failed check rather than as a rewritten DKR_FAILED.
#pragma once
#include "engine/base/DKResult.h"

// DOM operations: DKR_OK; DKR_FAILED when not found, not an element, or the operation
// failed; DKR_INVALIDARG for a null output handle, an empty name, an index out of range; or:
enum : long {
  XMLDOM_NONODE = 4,     // the handle refers to no node
};

// Expat reader (module 999).
enum : long {
  XMLR_SAX_STREAMREAD = 9990115,
  XMLR_SAX_MEMOPEN = 9990162,
  XMLR_SAX_MEMPARSE = 9990163,
};

// Binary (SXC) reader's Parse: DKR_OK; DKR_FAILED when refused or damaged (the events
// delivered stand, EndDocument does not come); DKR_INVALIDARG; DKR_OUTOFMEMORY; or:
enum : long {
  SXCR_MEM_CREATE = 20050176,
  SXCR_MEM_OPEN = 20050178,
  SXCR_MEM_PARSE = 20050179,
};

// Writer (module 999): each operation's "not started" code also covers a
// null or empty name; a stream's own code other than DKR_FAILED passes unchanged.
enum : long {
  XMLR_W_SORTEDATTRS = 9990162,
  XMLR_W_NOSTREAM = 9990253,
  XMLR_W_CLEAR = 9990254,
  XMLR_W_BOM8 = 9990276,
  XMLR_W_BOM16 = 9990287,
  XMLR_W_ENDDOC_NOTSTARTED = 9990316,
  XMLR_W_FLUSH = 9990319,
  XMLR_W_STARTELEM = 9990341,
  XMLR_W_ENDELEM = 9990365,
  XMLR_W_STARTATTR = 9990393,
  XMLR_W_ATTRCACHE = 9990402,
  XMLR_W_ENDATTR = 9990421,
  XMLR_W_WIDETEXT = 9990489,
  XMLR_W_NARROWTEXT = 9990566,
  XMLR_W_BOOL = 9990635,
  XMLR_W_INT = 9990665,
  XMLR_W_LONG = 9990693,
  XMLR_W_DOUBLE = 9990721,
  XMLR_W_POS = 9990760,
  XMLR_W_MATRIX = 9990808,
  XMLR_W_BOX = 9990859,
  XMLR_W_RGBQUAD = 9990904,
  XMLR_W_RGBCOLOR = 9990932,
  XMLR_W_ARGBCOLOR = 9990960,
  XMLR_W_RAWBYTES = 9990989,
  XMLR_W_RAWBYTES_WRITE = 9991000,
  XMLR_W_RAWSTREAM = 9991018,
  XMLR_W_RAWSTREAM_OPEN = 9991023,
  XMLR_W_RAWSTREAM_COPY = 9991024,
  XMLR_W_OUT_CACHE = 9991039,
  XMLR_W_OUT_STREAM = 9991041,
  XMLR_W_OUT_UTF8 = 9991072,
  XMLR_W_OUT_UTF16 = 9991079,
  XMLR_W_OUT_NARROW = 9991163,
};

// Parser nodes (module 2162); a plug-in's DKR_FAILED becomes the site code
// of the step, every other code passes unchanged.
enum : long {
  XPLR_NODE_TOOMANY = 21620040,       // (direct, thrown while building) a 33rd node
  XPLR_ATTR_NOWRITER = 21620106,      // (direct)
  XPLR_ATTR_WRITER = 21620107,
  XPLR_ATTR_MEMBER = 21620110,
  XPLR_TEXT_NOWRITER = 21620146,      // (direct)
  XPLR_TEXT_WRITER = 21620147,
  XPLR_TEXT_MEMBER = 21620150,
  XPLR_CHILD_MEMBER = 21620362,
  XPLR_ELEM_ATTRIBUTE = 21620414,
  XPLR_ELEM_TEXTNODE = 21620437,
  XPLR_ELEM_OWNTEXT = 21620447,
  XPLR_ELEM_PREPARSE = 21620470,
  XPLR_ELEM_POSTPARSE = 21620489,
};

// Part parser SAX handler (module 2107). Element-level codes go back to the reader, which
// skips the element; the parse-ending ones are what Failure() reports.
enum : long {
  XPLR_SAX_ATTRIBUTE = 21070072,   // an attribute value not converted or stored
  XPLR_SAX_TOODEEP = 21070090,     // nested past kMaxDepth: the element is skipped
  XPLR_SAX_CHILD = 21070108,       // the parent's parser failed on the child
  XPLR_SAX_REFUSED = 21070110,     // an unexpected or repeated child: skipped
  XPLR_SAX_PREPARSE = 21070125,    // the pre-parse hook failed: skipped
  XPLR_SAX_TEXT = 21070170,        // a text not converted or stored
  XPLR_SAX_CHECK = 21070220,       // a required node missing or the post-parse hook failed
  XPLR_SAX_LINK = 21070235,        // the object could not be linked to its parent
  // Parse-ending failures.
  XPLR_SAX_BADROOT = 21070030,     // the root element is not the tree's root
  XPLR_SAX_NOELEMENT = 21070040,   // attribute, text or end tag with no element open
  XPLR_SAX_ROOTFAILED = 21070250,  // the root element failed its checks or post-parse step
};

// Parser context (module 2105): each replaces a DKR_FAILED at its step.
enum : long {
  XPLR_CTX_FONTENGINE = 21050126,
  XPLR_CTX_MEMLENGTH = 21050316,
  XPLR_CTX_MEMEXTRACT = 21050319,
  XPLR_CTX_MEMSTREAM = 21050323,
  XPLR_CTX_MEMOPEN = 21050325,
  XPLR_CTX_MEMCOPY = 21050326,
  XPLR_CTX_EXTRACT = 21050368,
  XPLR_CTX_NOSTREAM = 21050369,
  XPLR_CTX_SCHEMASTREAM = 21050387,
  XPLR_CTX_SXCSCHEMA = 21050390,  // the binary schema could not be loaded
  XPLR_CTX_OPEN = 21050437,
  XPLR_CTX_PARSE = 21050442,
};
