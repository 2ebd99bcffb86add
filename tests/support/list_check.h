// list_check.h -- walks a list both ways and tells whether its links and count agree.
#pragma once

#include <string>

#include "world/list.h"

// Empty when the list is consistent; otherwise what is wrong with it.
template <typename Record> std::string ListProblem(const List<Record>* list) {
    if (list == nullptr) {
        return "no list";
    }
    int forward = 0;
    const Record* previous = nullptr;
    for (const Record* r = list->first; r != nullptr; r = r->next) {
        if (r->prev != previous) {
            return "prev of record " + std::to_string(forward) + " does not point back";
        }
        previous = r;
        if (++forward > list->count) {
            return "more records forward than count " + std::to_string(list->count);
        }
    }
    if (previous != list->last) {
        return "walking next does not end at last";
    }
    int backward = 0;
    for (const Record* r = list->last; r != nullptr; r = r->prev) {
        if (++backward > list->count) {
            return "more records backward than count";
        }
    }
    if (forward != list->count || backward != list->count) {
        return "count " + std::to_string(list->count) + " but " + std::to_string(forward) + " forward, " +
               std::to_string(backward) + " backward";
    }
    return "";
}
