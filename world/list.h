// list.h -- the one intrusive doubly linked list behind the agent, mosquito and puddle lists.
// A record carries its own `prev` and `next`; the head knows the first and last record and counts them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

template <typename Record> struct List {
    Record* first = nullptr;  // Appended earliest among those still present
    Record* last = nullptr;   // Appended latest
    int32_t count = 0;        // Number of records linked from first
};

// Records and list heads are few and live for a whole game; running out of memory for one leaves no world
// worth drawing, so it ends the process with a reason rather than handing a null to code that cannot cope.
template <typename T> T* AllocateOrExit(const char* what) {
    T* made = new (std::nothrow) T{};
    if (made == nullptr) {
        std::fprintf(stderr, "Out of memory while creating %s\n", what);
        std::exit(EXIT_FAILURE);
    }
    return made;
}

template <typename Record> void ListInit(List<Record>* list) {
    *list = List<Record>{};
}

template <typename Record> void ListAppend(List<Record>* list, Record* record) {
    if (list == nullptr || record == nullptr) {
        return;
    }
    // The new record follows the current last one and ends the list
    record->prev = list->last;
    record->next = nullptr;
    if (list->first == nullptr) {
        list->first = record;
    }
    // If there was a last record, link its next to the new one
    if (list->last != nullptr) {
        list->last->next = record;
    }
    list->last = record;
    list->count++;
}

// Unlinks `record` from `list` and releases it. The caller walking the list must read `next` first.
template <typename Record> void ListRemove(List<Record>* list, Record* record, const char* nullMessage) {
    if (list == nullptr || record == nullptr) {
        std::printf("%s\n", nullMessage);
        return;
    }
    if (list->count <= 0) {
        return;
    }
    // The head moves past the record when it stood at either end
    if (list->first == record) {
        list->first = record->next;
    }
    if (list->last == record) {
        list->last = record->prev;
    }
    // If there is a previous record, link its next to the one after this record
    if (record->prev != nullptr) {
        record->prev->next = record->next;
    }
    // If there is a next record, link its prev to the one before this record
    if (record->next != nullptr) {
        record->next->prev = record->prev;
    }
    list->count--;
    // Unlinking is complete; clear the links so a stale pointer cannot walk back into the list
    record->prev = nullptr;
    record->next = nullptr;
    delete record;
}

// Removes every record, walking from the first and taking each `next` before its record goes.
template <typename Record, typename RemoveFn> void ListClear(List<Record>* list, RemoveFn remove) {
    Record* record = list->first;
    while (record != nullptr) {
        Record* next = record->next;
        remove(list, record);
        record = next;
    }
}
