// XEK_START_HOOK: the record by which a service joins the engine's start and stop. Services
// at every level make one; the entry points above them all (XEKEntry.h) take and run them.
#pragma once

/// start gets the resource folder (ends with "/") and gives 0 or a code that fails the start;
/// stop undoes it. registerFace, when given, makes a font file known under a face name (true
/// when accepted).
struct XEK_START_HOOK {
  long (*start)(const wchar_t* resourceFolder) = nullptr;
  void (*stop)() = nullptr;
  bool (*registerFace)(const wchar_t* faceName, const wchar_t* fontPath) = nullptr;
};
