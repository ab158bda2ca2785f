// The PDF engine's plain entry points: start and stop (counted), and the font faces the kit
// registers by name. Main thread, like the document engine's entry points.
#pragma once
#include <string>

struct fz_context;

// Result codes besides 0.
enum : long {
  DPKR_BAD_ARGUMENT = 5,
  DPKR_OUT_OF_MEMORY = 8,
  DPKR_NOT_STARTED = 10,
  DPKR_FACE_REFUSED = 9990354,  // the file is not a font MuPDF can load
};

extern "C" {
/// Starts the engine (a MuPDF context with the document handlers) or counts one more start.
/// The later two arguments are not looked at. An empty resource folder is refused.
long DPK_Initialize(const wchar_t* resourceFolder, const void* unused1 = nullptr,
                    const void* unused2 = nullptr);
/// Undoes one start; the last one drops the context and the face table. 10 when stopped.
long DPK_Destroy();
/// Makes a font file known under a face name (a later registration of the name replaces it).
/// 10 while stopped, 5 for a missing or empty argument, DPKR_FACE_REFUSED for a file that
/// does not load as a font.
long DPK_RegisterFontFaceName(const wchar_t* faceName, const wchar_t* fontPath);
}

/// Windows character-set codes the default faces are set for.
enum : int {
  DPK_CHARSET_ANSI = 0,
  DPK_CHARSET_SHIFTJIS = 128,
  DPK_CHARSET_JOHAB = 130,
  DPK_CHARSET_GB2312 = 134,
  DPK_CHARSET_BIG5 = 136,
};

/// The engine's base context while started, else null. Only the thread that starts and stops
/// the engine uses it; others take DPKThreadContext.
fz_context* DPKContext();
/// This thread's clone of the base context (made at its first call, dropped when the thread
/// ends or at the last stop), or null while stopped.
fz_context* DPKThreadContext();
/// Makes a registered face the one for a charset when a document names a face the table does
/// not hold (the file is looked up at load time, so a later registration takes effect).
void DPKSetDefaultFace(int charset, const std::string& faceName);
/// The file of the default face for a charset, or "".
std::string DPKDefaultFaceFile(int charset);
/// A zero-terminated UTF-32 string as UTF-8 (invalid code points become U+FFFD).
std::string DPKUtf8(const wchar_t* text);
/// The font file registered under `faceName` (UTF-8), or "" when none (the supplier is asked
/// first, as when a document names the face).
std::string DPKLookupFontFace(const std::string& faceName);
/// Answers, on any thread and with no lock of the engine held, the file of the system's face
/// called `faceName` (UTF-8), or "": asked when a document names a face the table does not
/// hold. A file MuPDF loads is then kept under the name as DPK_RegisterFontFaceName keeps it.
using DPKFaceSupplier = std::string (*)(const std::string& faceName);
/// Installs the process's supplier (null: none); the application sets it once the engine has
/// started and clears it before the engine stops.
void DPKSetFaceSupplier(DPKFaceSupplier supplier);
std::string DPKResourceFolder();
int DPKStartCount();
