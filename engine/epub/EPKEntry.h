// The EPUB kit's start and stop: counted like the document engine's, keeping the resource and
// working folders the books read from. Books themselves arrive with the kit's book objects.
#pragma once
#include "engine/epub/EKResult.h"

#include <string>

extern "C" {
/// Starts the kit or counts one more start; EKR_OK on success. An empty resource folder is
/// refused (EKR_INVALIDARG): resources would load from the current folder. The working folder is
/// made (0700) when given and missing; one that cannot be made fails the start (DKR_FAILED).
long EPK_Initialize(const wchar_t* resourceFolder, const wchar_t* workingFolder,
                    const void* unused = nullptr);
/// Undoes one start; EKR_KIT_NOTSTARTED when not started.
long EPK_Destroy();
}

int EPKStartCount();
std::string EPKResourceFolder();  // UTF-8, "" while stopped
std::string EPKWorkingFolder();
