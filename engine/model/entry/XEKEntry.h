// The engine's plain entry points: start and stop (counted), create and destroy a KTVF file
// object, register a font face. Called from one thread, before and after all other engine use.
//
// Services above the document model (output device, layout engine, system font catalogue)
// join the start through hooks they register once; the model never names them.
#pragma once
#include "engine/model/base/XEKStartHook.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/file/CXPLKTVFFile.h"

/// Adds a hook for later starts (the same start function once only); hooks start in the order
/// added and stop in reverse. False while the engine is started, or for a hook added before.
bool XEKAddStartHook(const XEK_START_HOOK& hook);
/// The engine's folders while started (null when stopped or, for the working folder, unset).
const wchar_t* XEKResourceFolder();
const wchar_t* XEKWorkingFolder();
int XEKStartCount();

extern "C" {
/// Starts the engine or counts one more start (later arguments are not looked at). An empty
/// resource folder is refused: fonts and schemas would load from the current folder.
long XEK_Initialize(const wchar_t* resourceFolder, const wchar_t* workingFolder,
                    const void* unused = nullptr);
long XEK_Destroy();
/// 10 while stopped (out untouched); the new file holds nothing open.
long XEK_CreateKTVFFile(IXEKKTVFFile*& out);
long XEK_DestroyKTVFFile(IXEKKTVFFile* file);
long XEK_DestoryKTVFFile(IXEKKTVFFile* file);
long XEK_RegisterFontFaceName(const wchar_t* faceName, const wchar_t* fontPath);
}
