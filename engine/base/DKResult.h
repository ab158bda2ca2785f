// Result codes of the engine base: the shared codes every engine call may return, and the site
// codes of each stream module (module * 10,000 + site) naming the step that failed.
#pragma once

typedef long DK_RESULT;

// Shared codes: DKR_FAILED is a generic failure that a caller rewrites to its own site code;
// every other code travels up unchanged.
enum : long {
  DKR_OK = 0,
  DKR_FAILED = 1,
  DKR_NOTSUPPORTED = 3,
  DKR_INVALIDARG = 5,
  DKR_READONLY_NOTALLOWED = 7,
  DKR_OUTOFMEMORY = 8,
  DKR_LOCK_FAILED = 9,  // the object's lock could not be had (logged); nothing was done
  // Streams.
  DKR_STREAM_NOTOPEN = 6001,
  DKR_STREAM_WRITEONLY = 6002,
  DKR_STREAM_READONLY = 6003,
  DKR_STREAM_COPYFAILED = 6004,
  DKR_STREAM_CREATEFAILED = 6005,
  DKR_STREAM_OPENFILEFAILED = 6006,
  DKR_STREAM_COMPRESSFAILED = 6007,
  DKR_STREAM_EXPANDFAILED = 6008,
  DKR_STREAM_INVALIDOPENMODE = 6009,
  // A read that must deliver an exact count (a length, a header, a record read from
  // outside bytes) met the end of the data first.
  DKR_STREAM_UNEXPECTEDEND = 6010,
};

// Answers of the event calls, which keep the thread API's own convention rather than the
// codes above.
enum : long {
  DKR_EVENT_REFUSED = 0,  // DKSetEvent/DKResetEvent: a null event
  DKR_EVENT_DONE = 1,     // the event was waited for, set or reset
  DKR_EVENT_FAILED = 3,   // DKWaitEvent: a null event or a failed wait
};

/// Rewrites a generic failure into the caller's site code; other codes pass unchanged.
inline long DKSiteCode(long rc, long site) { return rc == DKR_FAILED ? site : rc; }
/// A failed step answered with the caller's own code, except low memory, which always travels
/// up as it is: the caller's code would tell of broken data that is not broken.
inline long DKOrOutOfMemory(long rc, long code) { return rc == DKR_OUTOFMEMORY ? rc : code; }

// Site codes. "(direct)" marks a code returned for a failed check rather than as a rewritten
// DKR_FAILED.

// Dynamic memory stream (module 1202).
enum : long {
  DKR_DYNMEM_OPEN_POSITION = 12020170,
  DKR_DYNMEM_CLEAR_RESET = 12020091,
  DKR_DYNMEM_SETLENGTH_GROW = 12020131,
  DKR_DYNMEM_GETDATA_NEGATIVESIZE = 12020202,     // (direct)
  DKR_DYNMEM_WRITE_BADARG = 12020260,             // (direct) null data or negative count
  DKR_DYNMEM_WRITE_FIRSTBLOCK = 12020265,
  DKR_DYNMEM_WRITE_NEXTBLOCK = 12020299,
  DKR_DYNMEM_SETPOS_EMPTY = 12020344,             // (direct) a move within no data
  DKR_DYNMEM_SETPOS_PASTFULL = 12020372,          // (direct) past the end of a full chain
  DKR_DYNMEM_SETPOS_PASTEND = 12020378,           // (direct)
  DKR_DYNMEM_SETPOS_BEFORESTART = 12020386,       // (direct)
  DKR_DYNMEM_SKIP_ATEND = 12020408,               // (direct)
  DKR_DYNMEM_QUALIFY_NOTOPEN = 12020430,          // (direct)
  DKR_DYNMEM_QUALIFY_WIDEN = 12020433,            // (direct) only narrowing is allowed
};

// File stream (module 1203).
enum : long {
  DKR_FILE_CLEAR_RESET = 12030204,
  DKR_FILE_OPEN_SEEKEND = 12030260,               // (direct)
  DKR_FILE_OPEN_POSITION = 12030270,
  DKR_FILE_CLOSE_FLUSH = 12030303,
  DKR_FILE_PEEK_FLUSHRULE = 12030334,
  DKR_FILE_PEEK_FILL = 12030335,
  DKR_FILE_GETDATA_BADARG = 12030349,             // (direct) null buffer or negative size
  DKR_FILE_GETDATA_FLUSHRULE = 12030356,
  DKR_FILE_GETDATA_FILL = 12030357,
  DKR_FILE_WRITE_FLUSHRULE = 12030388,
  DKR_FILE_WRITE_BUFFER = 12030389,               // also (direct) when nothing could be written
  DKR_FILE_FLUSH = 12030421,
  DKR_FILE_SETLENGTH_CLEAR = 12030444,
  DKR_FILE_SETLENGTH_FLUSH = 12030446,
  DKR_FILE_SETLENGTH_SEEKEND = 12030455,
  DKR_FILE_SETLENGTH_EXTEND = 12030458,
  DKR_FILE_SETLENGTH_RESTOREPOS = 12030462,
  DKR_FILE_SETLENGTH_TRUNCATE = 12030477,         // (direct)
  DKR_FILE_SETLENGTH_CLAMPPOS = 12030482,
  DKR_FILE_SETPOS_OUTOFRANGE = 12030506,          // (direct)
  DKR_FILE_QUALIFY_NOTOPEN = 12030518,            // (direct)
  DKR_FILE_QUALIFY_WIDEN = 12030521,              // (direct)
  DKR_FILE_FILL_SEEK = 12030539,                  // (direct)
  DKR_FILE_FLUSHFILE_SIZE = 12030618,             // (direct)
  DKR_FILE_FLUSHFILE_WRITE = 12030624,            // (direct)
};

// Memory stream over the caller's buffer (module 1204).
enum : long {
  DKR_MEM_CLEAR_RESET = 12040065,
  DKR_MEM_OPEN_POSITION = 12040090,
  DKR_MEM_GETDATA_BADARG = 12040150,              // (direct)
  DKR_MEM_SETLENGTH_CAPACITY = 12040179,          // (direct) negative or beyond the buffer
  DKR_MEM_WRITE_BADARG = 12040195,                // (direct)
  DKR_MEM_WRITE_CAPACITY = 12040204,              // (direct) the buffer is full
  DKR_MEM_SETPOS_OUTOFRANGE = 12040257,           // (direct)
  DKR_MEM_QUALIFY_NOTOPEN = 12040266,             // (direct)
  DKR_MEM_QUALIFY_WIDEN = 12040269,               // (direct)
};

// Read-only sub-range (module 1205).
enum : long {
  DKR_SUB_OPEN_BASE = 12050066,
  DKR_SUB_OPEN_WRITEONLYBASE = 12050069,          // (direct)
  DKR_SUB_OPEN_POSITION = 12050072,
  DKR_SUB_PEEK = 12050147,
  DKR_SUB_GETDATA = 12050171,
  DKR_SUB_SETPOS_OUTOFRANGE = 12050199,           // (direct)
  DKR_SUB_SETPOS_BASE = 12050200,
};

// Stream helpers shared by every kind (module 1206).
enum : long {
  DKR_HELPER_GETCHAR_PEEK = 12060026,
  DKR_HELPER_INITPOS_CLEAR = 12060133,
  DKR_HELPER_INITPOS_RESET = 12060138,
  DKR_HELPER_INITPOS_NONE = 12060142,
  DKR_HELPER_BUFFER_RESET = 12060158,
  DKR_HELPER_BUFFER_TEMPOPEN = 12060166,
  DKR_HELPER_BUFFER_TEMPCOPY = 12060167,
  DKR_HELPER_BUFFER_TEMPREOPEN = 12060168,
  DKR_HELPER_BUFFER_READ = 12060181,
  DKR_HELPER_COPY_SOURCEPOS = 12060242,
  DKR_HELPER_COPY_TARGETPOS = 12060243,
};

// Buffered decorator (module 1207).
enum : long {
  DKR_DECO_CLEAR_READER = 12070059,               // (direct) a reading decorator cannot empty
  DKR_DECO_CLEAR_INNER = 12070062,
  DKR_DECO_RESTART = 12070099,
  DKR_DECO_RESET_EMPTY = 12070126,
  DKR_DECO_OPEN_INNER = 12070140,
  DKR_DECO_OPEN_QUALIFY = 12070141,
  DKR_DECO_CLOSE_INNER = 12070167,
  DKR_DECO_CLOSE_FLUSH = 12070168,
  DKR_DECO_PEEK_FILL = 12070291,
  DKR_DECO_GETDATA_NEGATIVESIZE = 12070306,       // (direct)
  DKR_DECO_CACHE_GAP = 12070337,                  // (direct)
  DKR_DECO_CACHE_NOTLAST = 12070341,              // (direct)
  DKR_DECO_CACHE_MISALIGNED = 12070348,           // (direct)
  DKR_DECO_FLUSH_BUFFER = 12070369,
  DKR_DECO_FLUSH_INNER = 12070370,
  DKR_DECO_WRITE_BADARG = 12070382,               // (direct)
  DKR_DECO_WRITE_AFTERFLUSH = 12070386,           // (direct) this kind cannot append later
  DKR_DECO_WRITE_CACHE = 12070411,
  DKR_DECO_WRITE_FLUSH = 12070416,
  DKR_DECO_WRITE_BADBUFFER = 12070420,            // (direct)
  DKR_DECO_SETPOS_OUTOFRANGE = 12070486,          // (direct)
  DKR_DECO_SETPOS_SKIP = 12070505,
  DKR_DECO_SETPOS_PASTEND = 12070519,             // (direct) the data ended before the target
  DKR_DECO_SETPOS_NOTCACHED = 12070525,           // (direct)
  DKR_DECO_SETPOS_BEYONDWRITTEN = 12070526,       // (direct)
};

// Stream factory (module 1208).
enum : long {
  DKR_FACTORY_NOOBJECT = 12080109,                // (direct)
  DKR_FACTORY_OPEN = 12080111,
};

// Zip stream (module 1211).
enum : long {
  DKR_ZIP_INFLATEINIT = 12110100,                 // (direct)
  DKR_ZIP_READINNER = 12110127,
  DKR_ZIP_DEFLATEINIT = 12110202,                 // (direct)
  DKR_ZIP_WRITEINNER = 12110219,
};

// Colour values.
enum : long {
  DKR_COLOR_TOOSHORT = 9990026,                   // (direct) a text below 3 characters
};
