// mosquito_rows.cpp -- the machine's rows and their switches by name, and their words read with the rules in
// use.
#include "behaviour/mosquito_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Finds rows, switches and bounds by scanning constant tables, where the first match wins and a
// miss gives ROW_NONE or null, and puts rule values into text. FormatRuleWords copies a sentence,
// swapping each {name} for what FormatRuleValue writes of that rule, so the words follow the rules
// passed in.
MosquitoRowId FindMosquitoRow(const char* name) {
    for (int row = 0; row < kMosquitoRowCount; row++) {
        if (std::strcmp(kMosquitoRows[row].name, name) == 0) {
            return static_cast<MosquitoRowId>(row);
        }
    }
    return ROW_NONE;
}

const RuleField* FindRowSwitch(const char* name) {
    for (const RuleField& field : kRowSwitches.field) {
        if (std::strcmp(field.name, name) == 0) {
            return &field;
        }
    }
    return nullptr;
}

const RuleField* RowSwitchOf(MosquitoRowId row) {
    for (const RuleField& field : kRowSwitches.field) {
        if (field.bit == row) {
            return &field;
        }
    }
    return nullptr;
}

const RuleField* RowBoundField(MosquitoRowId row) {
    float Rules::*bound = kMosquitoRows[row].bound;
    for (const RuleField& field : kRuleFields) {
        // A row without a bound yields null; without this check its null pointer would match a
        // field whose asFloat is null too.
        if (bound != nullptr && field.asFloat == bound) {
            return &field;
        }
    }
    return nullptr;
}

size_t FormatRuleValue(const RuleField& field, const Rules& rules, char* text, size_t size) {
    double value = RuleValue(rules, field);
    // A distance reads as a radius ("0.40"); anything else with as few decimals as give the value back
    bool distance = std::strcmp(field.unit, "world units") == 0;
    char shown[64];
    // The fallback when 12 decimals do not give the value back, as for 1e-13: 17 significant
    // digits restore a double exactly.
    std::snprintf(shown, sizeof shown, "%.17g", value);
    for (int decimals = distance ? 2 : 0; decimals <= 12; decimals++) {
        char fixed[64];
        std::snprintf(fixed, sizeof fixed, "%.*f", decimals, value);
        double back = std::strtod(fixed, nullptr);
        // Compared in the field's own precision: a float 0.1 widened to double differs from the
        // parsed "0.1", yet equals it once cast back, so one decimal is enough.
        bool exact = field.type == RULE_DOUBLE ? back == value : static_cast<float>(back) == value;
        if (exact) {
            std::snprintf(shown, sizeof shown, "%s", fixed);
            break;
        }
    }
    if (size == 0) {
        return 0;
    }
    // Cut to fit when the buffer is short; the length returned is what was written, not what was
    // needed.
    std::snprintf(text, size, "%s", shown);
    return std::strlen(text);
}

size_t FormatRuleWords(const char* words, const Rules& rules, char* text, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t at = 0;
    auto put = [&](const char* from, size_t length) {
        // One byte stays reserved for the terminator, so `at` never passes size - 1 and this
        // subtraction cannot wrap; longer text is cut.
        size_t room = size - 1 - at;
        length = length < room ? length : room;
        std::memcpy(text + at, from, length);
        at += length;
    };
    const char* rest = words;
    while (*rest != '\0') {
        const char* open = std::strchr(rest, '{');
        const char* close = open != nullptr ? std::strchr(open, '}') : nullptr;
        if (close == nullptr) {
            put(rest, std::strlen(rest));
            break;
        }
        put(rest, static_cast<size_t>(open - rest));
        char name[64] = {};
        size_t length = static_cast<size_t>(close - open - 1);
        const RuleField* field = nullptr;
        // Strictly less, which keeps a zero after the name; a longer one is not looked up and,
        // like an unknown one, is copied with its braces.
        if (length < sizeof name) {
            std::memcpy(name, open + 1, length);
            field = FindRule(name);
        }
        if (field != nullptr) {
            char value[64];
            put(value, FormatRuleValue(*field, rules, value, sizeof value));
        } else {
            put(open, static_cast<size_t>(close - open + 1));
        }
        rest = close + 1;
    }
    text[at] = '\0';
    return at;
}
