// SPDX-License-Identifier: Apache-2.0
// The signal registry of the temporaries (declared for the program in
// platform.h): shared by the POSIX and the Windows halves of the platform
// layer, which each give it the system's names and the system's remove.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace platform {

#ifdef _WIN32
using NativeChar = wchar_t;  // the system's names are UTF-16
#else
using NativeChar = char;
#endif

// Records the NUL-terminated name; safe on any thread. Returns the entry,
// nullptr when no memory was left for it.
TemporaryRecord* recordTemporary(const NativeChar* name, std::size_t length);

// The recorded name, NUL-terminated.
const NativeChar* recordedName(const TemporaryRecord* record);

// Forgets the entry, which is then free for another temporary. Returns
// false when a signal's handler is removing the file at that moment (the
// entry stays with it).
bool forgetTemporary(TemporaryRecord* record);

// The handler side: calls remove on each recorded name, taking the entries
// so that no owner frees them meanwhile. Async-signal-safe.
void removeRecordedTemporaries(void (*remove)(const NativeChar* name));

}  // namespace platform
