// The EPUB kit's start and stop: counted like the document engine's, keeping the resource and
// working folders the books read from; and the making and destroying of books.
#pragma once
#include "engine/epub/EKResult.h"
#include "engine/epub/IEPKBook.h"

#include <string>

extern "C" {
/// Starts the kit or counts one more start; EKR_OK on success. An empty resource folder is
/// refused (EKR_INVALIDARG): resources would load from the current folder. The working folder is
/// made (0700) when given and missing; one that cannot be made fails the start (DKR_FAILED), and
/// so do style tables that cannot be built. A failed start is not counted.
long EPK_Initialize(const wchar_t* resourceFolder, const wchar_t* workingFolder,
                    const void* unused = nullptr);
/// Undoes one start; EKR_KIT_NOTSTARTED when not started. Destroy every book first.
long EPK_Destroy();
/// A new, unopened book for a copy of the path, owned by the caller until EPK_DeleteFile; null
/// after a failed start, until a start succeeds. The path and the kit's folders are checked
/// when the book opens (7601 without them, so also for a book made while the kit is stopped).
IEPKBook* EPK_CreateFile(const wchar_t* path);
/// Closes and destroys a book EPK_CreateFile made; null accepted. 0.
long EPK_DeleteFile(IEPKBook* book);
}

int EPKStartCount();
std::string EPKResourceFolder();  // UTF-8, "" while stopped
std::string EPKWorkingFolder();
/// The folders as the books take them: copies, empty while stopped (the working folder also
/// when unset), so a stop or start on another thread cannot change them under the reader.
std::wstring EPKResourceFolderW();
std::wstring EPKWorkingFolderW();

/// Has the document engine start what books are built and drawn with: the output device, the
/// layout engine, text and fonts, the flow structure with the EPUB helper, and the editors.
/// Call before XEK_Initialize; a hook is taken once however often it is called.
void EPKAddEngineStartHooks();
