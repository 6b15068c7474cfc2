// SPDX-License-Identifier: Apache-2.0
// The signal registry of the temporaries (declared for the program in
// platform.h): shared by the POSIX and the Windows halves of the platform
// layer, which each give it the system's names and the system's remove.
//
// One lock covers the registry and the names in it: a temporary is made
// and recorded under it, and placed or removed and forgotten under it, so
// that whoever holds it sees every named temporary that exists. The thread
// that takes a signal (POSIX) or the console's end (Windows) takes it for
// good, removes what is recorded, and the program ends: no thread makes or
// places a temporary after that.
#pragma once

#include <cstddef>
#include <mutex>

#include "platform/platform.h"

namespace platform {

#ifdef _WIN32
using NativeChar = wchar_t;  // the system's names are UTF-16
#else
using NativeChar = char;
#endif

// The lock of the registry; never destroyed, so that a signal at the end of
// the program still finds it.
std::mutex& registryLock();

// Records the NUL-terminated name; the caller holds the lock. Returns the
// entry, nullptr when no memory was left for it.
TemporaryRecord* recordTemporary(const NativeChar* name, std::size_t length);

// The recorded name, NUL-terminated.
const NativeChar* recordedName(const TemporaryRecord* record);

// Forgets the entry and frees it; the caller holds the lock.
void forgetTemporary(TemporaryRecord* record);

// Takes the lock and keeps it for good, then calls remove on each recorded
// name.
void removeRecordedTemporaries(void (*remove)(const NativeChar* name));

}  // namespace platform
