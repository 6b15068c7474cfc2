// SPDX-License-Identifier: Apache-2.0
// The signal registry of the temporaries: a list of entries that only grows,
// each free, being filled, recorded, or taken by a handler. An owner fills
// an entry it has claimed and only then marks it recorded; a handler takes
// a recorded entry with a compare-and-swap before it reads the name, so that
// the owner, whose own compare-and-swap then fails, never changes a name
// that a handler reads. Entries are never freed: there are at most as many
// as temporaries existed at one moment.
#include "platform/temporary_registry.h"

#include <atomic>
#include <cstring>
#include <new>

namespace platform {

struct TemporaryRecord {
    enum State : int { free, filling, recorded, taken };
    std::atomic<int> state{filling};
    NativeChar* name = nullptr;  // owned; written only while filling
    std::size_t capacity = 0;    // characters name has room for, its NUL included
    TemporaryRecord* next = nullptr;  // set before the entry is published, then fixed
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the states");
static_assert(std::atomic<TemporaryRecord*>::is_always_lock_free, "a signal handler walks the list");

std::atomic<TemporaryRecord*> firstRecord{nullptr};

// A free entry claimed for filling, else a new one put at the head.
TemporaryRecord* claimEntry()
{
    for (TemporaryRecord* r = firstRecord.load(std::memory_order_acquire); r != nullptr; r = r->next) {
        int expected = TemporaryRecord::free;
        if (r->state.compare_exchange_strong(expected, TemporaryRecord::filling, std::memory_order_acquire))
            return r;
    }
    auto* r = new (std::nothrow) TemporaryRecord;
    if (r == nullptr)
        return nullptr;
    r->next = firstRecord.load(std::memory_order_relaxed);
    while (!firstRecord.compare_exchange_weak(r->next, r, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return r;
}

}  // namespace

TemporaryRecord* recordTemporary(const NativeChar* name, std::size_t length)
{
    TemporaryRecord* r = claimEntry();
    if (r == nullptr)
        return nullptr;
    if (r->capacity < length + 1) {
        auto* room = new (std::nothrow) NativeChar[length + 1];
        if (room == nullptr) {
            r->state.store(TemporaryRecord::free, std::memory_order_release);
            return nullptr;
        }
        delete[] r->name;
        r->name = room;
        r->capacity = length + 1;
    }
    std::memcpy(r->name, name, length * sizeof(NativeChar));
    r->name[length] = 0;
    r->state.store(TemporaryRecord::recorded, std::memory_order_release);
    return r;
}

const NativeChar* recordedName(const TemporaryRecord* record)
{
    return record->name;
}

bool forgetTemporary(TemporaryRecord* record)
{
    int expected = TemporaryRecord::recorded;
    return record->state.compare_exchange_strong(expected, TemporaryRecord::free, std::memory_order_acq_rel);
}

void removeRecordedTemporaries(void (*remove)(const NativeChar* name))
{
    for (TemporaryRecord* r = firstRecord.load(std::memory_order_acquire); r != nullptr; r = r->next) {
        int expected = TemporaryRecord::recorded;
        if (r->state.compare_exchange_strong(expected, TemporaryRecord::taken, std::memory_order_acquire))
            remove(r->name);
    }
}

}  // namespace platform
