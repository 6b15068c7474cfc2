// SPDX-License-Identifier: Apache-2.0
// The signal registry of the temporaries: a list of the names that exist,
// under one lock, which the thread that ends the program keeps.
#include "platform/temporary_registry.h"

#include <cstring>
#include <new>

namespace platform {

struct TemporaryRecord {
    NativeChar* name = nullptr;  // owned
    TemporaryRecord* previous = nullptr;
    TemporaryRecord* next = nullptr;
};

namespace {

TemporaryRecord* firstRecord = nullptr;  // under registryLock()

}  // namespace

std::mutex& registryLock()
{
    static std::mutex* lock = new std::mutex;  // outlives the static destructors
    return *lock;
}

TemporaryRecord* recordTemporary(const NativeChar* name, std::size_t length)
{
    auto* r = new (std::nothrow) TemporaryRecord;
    if (r == nullptr)
        return nullptr;
    r->name = new (std::nothrow) NativeChar[length + 1];
    if (r->name == nullptr) {
        delete r;
        return nullptr;
    }
    std::memcpy(r->name, name, length * sizeof(NativeChar));
    r->name[length] = 0;
    r->next = firstRecord;
    if (firstRecord != nullptr)
        firstRecord->previous = r;
    firstRecord = r;
    return r;
}

const NativeChar* recordedName(const TemporaryRecord* record)
{
    return record->name;
}

void forgetTemporary(TemporaryRecord* record)
{
    if (record->previous != nullptr)
        record->previous->next = record->next;
    else
        firstRecord = record->next;
    if (record->next != nullptr)
        record->next->previous = record->previous;
    delete[] record->name;
    delete record;
}

void removeRecordedTemporaries(void (*remove)(const NativeChar* name))
{
    registryLock().lock();  // never unlocked: the program ends
    for (TemporaryRecord* r = firstRecord; r != nullptr; r = r->next)
        remove(r->name);
}

}  // namespace platform
