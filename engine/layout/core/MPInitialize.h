// Start and stop of the layout library: a start count, the resource folder every resource
// file is named against, and the process-wide data loaded with them.
#pragma once

/// Starts the library; 1 on success, 0 on failure. The first start stores the folder (an
/// absolute path of an existing directory, kept with a trailing "/"); later starts only count.
/// A null, empty, relative or missing folder is refused: the library reads its hyphenation
/// and language data from there and must not depend on the working folder.
int MP_Initialize(const wchar_t* resourceDir);
/// Stops the library; 1 on success, 0 when it was not started. The last stop releases the
/// folder and the language data.
int MP_Destroy();

/// The stored resource folder (ending in "/"), or null while the library is stopped. Valid
/// until the last MP_Destroy.
const wchar_t* MPGetResourceDir();
/// Number of starts not yet matched by a stop.
int MPGetInitRef();
