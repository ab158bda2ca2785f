// The rules of the interface numbering that callers outside the engine rely on: which read
// interfaces have an editor, the editor id of each, and the names of the ids for logs.
#pragma once
#include "engine/model/base/XEKIID.h"

/// Whether a read id has an editor interface (6, 36, 42 and 70 have none).
bool XEKReadIIDHasEditor(int readId);
/// The editor id of a read id: 82 plus the number of read ids below it that have an editor;
/// -1 when it has none or is no read id.
int XEKEditorIIDOf(int readId);
/// The read id an editor id belongs to, or -1 for an id that is no editor id.
int XEKReadIIDOfEditor(int editorId);
/// The interface's name ("IXEKText"), "object" for 0, or null for an id without one.
const char* XEKInterfaceName(int id);
