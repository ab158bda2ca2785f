// Result codes of the EPUB kit: its XML reader base, package readers, book and parsers. Success,
// bad arguments and low memory are the engine's own (DKResult.h); a callee's DKR_FAILED is
// rewritten to a code of the caller's site.
#pragma once
#include "engine/base/DKResult.h"

enum : long {
  EKR_OK = 0,
  EKR_INVALIDARG = 5,
  EKR_OUTOFMEMORY = 8,  // also: a document too large to hold in memory for a re-read
  EKR_KIT_NOTSTARTED = 10,  // the kit stopped more often than started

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
  EKR_XML_EXPANSION = 7226,  // (a chapter) entities expanded past the bound: it is damaged
  EKR_XML_RESTART = 1,   // no failure: stopped to read again through another code page
  EKR_XML_TRANSCODE = 51130130,
  EKR_XML_REWIND = 51130150,
  EKR_XML_EMPTY = 51130153,
  EKR_XML_REREAD = 51130157,
};

// Base book.
enum : long {
  EKR_BOOK_NOTINIT = 7200,
  EKR_BOOK_NOCONTAINER = 7201,
  EKR_BOOK_FAILEDBEFORE = 7202,
  EKR_BOOK_NOROOTFILE = 7203,
  EKR_BOOK_NOMANIFEST = 7205,
  EKR_BOOK_LOAD = 51010167,
  EKR_BOOK_ROOT = 51010179,
  EKR_BOOK_OPF = 51010186,
  EKR_BOOK_CHAPTERRANGE = 51010306,
  EKR_BOOK_NOPARSER = 51010307,
  EKR_BOOK_CHAPTERPARSE = 51010315,
  EKR_BOOK_CHAPTERFAILED = 51010322,
  EKR_BOOK_EXTRACTARG = 51010353,
  EKR_BOOK_EXTRACT = 51010355,
  EKR_BOOK_SIZERANGE = 51010421,
  EKR_BOOK_SIZEINFO = 51010426,
  EKR_BOOK_PAGEPARSE = 51010438,
};

// Chapter parser, besides the reader base's.
enum : long {
  EKR_PAGE_BADARG = 7207,
  EKR_PAGE_EXTRACT = 7210,
  EKR_PAGE_TAGREFUSED = 7221,
  EKR_PAGE_NOBODY = 7225,
  EKR_PAGE_OVERSIZED = 7227,  // inflates past the document ceiling or the inflation ratio
  EKR_PAGE_READER = 51020073,
};

// Style sheet parser.
enum : long {
  EKR_CSS_BADARG = 7208,        // no include record, container or book; empty path; id 0
  EKR_CSS_READ = 7211,          // extracting, opening or reading the sheet failed
  EKR_CSS_DECODE = 7212,        // the sheet's bytes decode to no text
  EKR_CSS_EMPTY = 7215,         // the decoded text was empty
  EKR_CSS_NOBUFFER = 51022343,  // in-memory form: the string holds no characters
  EKR_CSS_NOTEXT = 51023718,    // DoParse: no text set, or an empty one
};

// Chapter layout: position queries.
enum : long {
  EKR_LAYOUT_NOCHAPTER = 7230,   // chapter number outside 1..count
  EKR_LAYOUT_PIECERANGE = 7231,  // piece index outside the chapter's pieces
  EKR_LAYOUT_NOMAP = 7232,       // the chapter has no pagination map yet
};

// EPUB chapter: page fetches.
enum : long {
  EKR_CHAPTER_NOPERCENT = 52030100,       // no flow position for the percent
  EKR_CHAPTER_PAGEZERO = 52030121,        // page number 0
  EKR_CHAPTER_PAGERANGE = 52030151,       // page number above the count
  EKR_CHAPTER_FROMEND = 52030157,         // counted from the end: outside, or the end unknown
  EKR_CHAPTER_OTHERCHAPTER = 52030245,    // a link naming another chapter
  EKR_CHAPTER_NOPAGEDATA = 52030254,      // anchor lookup without the chapter's parsed data
  EKR_CHAPTER_NOPOSITION = 52030277,      // a flow position on no page
};

// The EPUB book.
enum : long {
  EKR_EPKBOOK_NOFILE = 7601,        // open without a path, or with the kit stopped
  EKR_EPKBOOK_NOTOPEN = 7602,       // the cover of a closed book
  EKR_EPKBOOK_TIMETEST = 52010093,
  EKR_EPKBOOK_OPEN = 52010102,
  EKR_EPKBOOK_CREATEFILE = 52010203,
  EKR_EPKBOOK_NODOC = 52010209,     // the file editor made no document
  EKR_EPKBOOK_NORESOURCE = 52010215,
  EKR_EPKBOOK_CONVERTER = 52010216,
  EKR_EPKBOOK_PACKAGE = 52010230,
  EKR_EPKBOOK_NOCHAPTERS = 52010233,
  EKR_EPKBOOK_SIZENOTOPEN = 52010295,
  EKR_EPKBOOK_SIZEZERO = 52010308,
  EKR_EPKBOOK_PORTRAITBOX = 52010397,
  EKR_EPKBOOK_LANDSCAPEBOX = 52010407,
  EKR_EPKBOOK_DIRECTION = 52010412,
  EKR_EPKBOOK_BADPARAM = 52010424,
  EKR_EPKBOOK_PARAMPORTRAIT = 52010428,
  EKR_EPKBOOK_PARAMLANDSCAPE = 52010431,
  EKR_EPKBOOK_CHAPTERPARSE = 52010511,
  EKR_EPKBOOK_ACTIONURL = 52010593,
};
