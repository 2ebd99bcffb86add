// page_json.h -- the little JSON writer the page's snapshots are written with: values and keys appended to
// one string, the commas put in as they are needed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "study/rule_text.h"

struct JsonWriter {
    std::string* out;
    bool comma = false;  // A value came last, so the next one needs a comma
};

inline void JsonSeparate(JsonWriter* w) {
    if (w->comma) {
        *w->out += ',';
    }
    w->comma = true;
}

inline void JsonOpen(JsonWriter* w, char bracket) {
    JsonSeparate(w);
    *w->out += bracket;
    w->comma = false;
}

inline void JsonClose(JsonWriter* w, char bracket) {
    *w->out += bracket;
    w->comma = true;
}

inline void JsonKey(JsonWriter* w, const char* key) {
    JsonSeparate(w);
    *w->out += '"';
    *w->out += key;
    *w->out += "\":";
    w->comma = false;
}

inline void JsonText(JsonWriter* w, std::string_view text) {
    JsonSeparate(w);
    *w->out += '"';
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            *w->out += '\\';
            *w->out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            *w->out += escaped;
        } else {
            *w->out += c;
        }
    }
    *w->out += '"';
}

inline void JsonWhole(JsonWriter* w, int64_t value) {
    JsonSeparate(w);
    *w->out += std::to_string(value);
}

// The shortest decimal that reads back as the very double, so the page sees the game's own value
inline void JsonNumber(JsonWriter* w, double value) {
    JsonSeparate(w);
    *w->out += value == value && value - value == 0.0 ? ShortestText(value) : "null";
}

inline void JsonFlag(JsonWriter* w, bool value) {
    JsonSeparate(w);
    *w->out += value ? "true" : "false";
}

// A key and its value, the two written together
inline void JsonField(JsonWriter* w, const char* key, std::string_view text) {
    JsonKey(w, key);
    JsonText(w, text);
}

inline void JsonWholeField(JsonWriter* w, const char* key, int64_t value) {
    JsonKey(w, key);
    JsonWhole(w, value);
}

inline void JsonNumberField(JsonWriter* w, const char* key, double value) {
    JsonKey(w, key);
    JsonNumber(w, value);
}

inline void JsonFlagField(JsonWriter* w, const char* key, bool value) {
    JsonKey(w, key);
    JsonFlag(w, value);
}
