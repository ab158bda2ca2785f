// The EPUB kit's start and stop: counted like the document engine's, keeping the resource and
// working folders the books read from. Books themselves arrive with the kit's book objects.
#pragma once
#include <string>

extern "C" {
/// Starts the kit or counts one more start; 0 on success. An empty resource folder is refused
/// (5): resources would load from the current folder. The working folder is made (0700) when
/// given and missing; one that cannot be made fails the start (1).
long EPK_Initialize(const wchar_t* resourceFolder, const wchar_t* workingFolder,
                    const void* unused = nullptr);
/// Undoes one start; 10 when not started.
long EPK_Destroy();
}

int EPKStartCount();
std::string EPKResourceFolder();  // UTF-8, "" while stopped
std::string EPKWorkingFolder();
