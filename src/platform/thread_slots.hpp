#pragma once

// The interrupt handler's view of the threads that start converters or write files: a fixed
// table of slots, one a thread, which the handler walks. Each platform's slot holds what its
// handler needs; every slot has an atomic flag `taken`. A thread keeps a plain pointer to its
// slot in a thread_local of the platform's own: a thread_local with a destructor is not safe
// on every platform's runtime, so the slot is handed back when the thread's body ends.

#include <array>
#include <cstddef>

namespace spritegif {

// The thread's slot (claimed is its thread_local pointer), taken at its first use; null when
// every slot is another thread's.
template <typename Slot, std::size_t count>
Slot* claim_slot(std::array<Slot, count>& slots, Slot*& claimed) {
    for (std::size_t k = 0; claimed == nullptr && k < slots.size(); ++k) {
        bool taken = false;
        if (slots[k].taken.compare_exchange_strong(taken, true)) claimed = &slots[k];
    }
    return claimed;
}

// At the end of a thread's body: its child and its file are long done.
template <typename Slot>
void release_slot(Slot*& claimed) {
    if (claimed != nullptr) claimed->taken.store(false);
    claimed = nullptr;
}

}  // namespace spritegif
