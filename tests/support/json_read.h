// json_read.h -- a strict reader of the JSON the lab writes (its summary, its events), so tests read those
// files back as any program would, rather than search them for strings: objects, arrays, numbers, strings
// (with \" and \\ the only escapes, all the lab writes), true, false and null.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Parses one JSON text by recursive descent into a tree of values that own their children.
// ReadJson runs a Reader over the text; Value looks at the first character and hands over to
// String, Literal or Number, or calls itself for items and members. They share one cursor, `at`,
// which only moves forward, and a failure records its reason in `error` and returns false up
// through the callers.
struct Json {
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    bool truth = false;
    double number = 0.0;
    std::string text;  // A string's; a number's as written
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // The member `name` of an object (a null value when it has none), the item `i` of an array
    const Json& operator[](const std::string& name) const {
        // Shared by every failed lookup, so the returned reference stays valid and lookups can be
        // chained through a missing member.
        static const Json none;
        auto found = members.find(name);
        return found != members.end() ? found->second : none;
    }
    // Unlike a missing member, an index past the end throws std::out_of_range.
    const Json& operator[](size_t i) const { return items.at(i); }
};

namespace json_detail {

struct Reader {
    explicit Reader(const std::string& read) : text(read) {}
    // A reference, so the text must outlive the reader.
    const std::string& text;
    size_t at = 0;
    std::string error;

    bool Fail(const std::string& why) {
        if (error.empty()) {
            error = "at byte " + std::to_string(at) + ": " + why;
        }
        return false;
    }
    void Space() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r')) {
            at++;
        }
    }
    bool Literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        // compare stops at the end of the text, so input cut short is a mismatch and `at` stays
        // put.
        if (text.compare(at, n, word) != 0) {
            return Fail(std::string("expected ") + word);
        }
        at += n;
        return true;
    }
    bool String(std::string* out) {
        if (!Literal("\"")) {
            return false;
        }
        for (; at < text.size() && text[at] != '"'; at++) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // refused as control characters.
            if (static_cast<unsigned char>(text[at]) < 0x20) {
                return Fail("a control character in a string");
            }
            // Steps onto the escaped character, so the loop's test never takes an escaped quote
            // for the closing one: a\"b is read as a"b.
            if (text[at] == '\\') {
                at++;
                if (at >= text.size() || (text[at] != '"' && text[at] != '\\')) {
                    return Fail("an escape the lab does not write");
                }
            }
            out->push_back(text[at]);
        }
        return Literal("\"");
    }
    bool Number(Json* out) {
        // JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        size_t start = at;
        auto digits = [&]() {
            size_t from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                at++;
            }
            return at > from;
        };
        if (at < text.size() && text[at] == '-') {
            at++;
        }
        // A leading zero stands alone: 012 ends after the 0, and the caller then fails on the 12.
        if (at < text.size() && text[at] == '0') {
            at++;
        } else if (!digits()) {
            return Fail("a number without digits");
        }
        if (at < text.size() && text[at] == '.') {
            at++;
            if (!digits()) {
                return Fail("a number with no digit after its point");
            }
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            at++;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
                at++;
            }
            if (!digits()) {
                return Fail("an exponent without digits");
            }
        }
        out->kind = Json::NUMBER;
        out->text = text.substr(start, at - start);
        // The grammar is already checked, so strtod takes it all; 1e999 is accepted and becomes
        // infinity.
        out->number = std::strtod(out->text.c_str(), nullptr);
        return true;
    }
    bool Value(Json* out, int depth) {
        Space();
        // Bounds the recursion: the outermost value has depth 0, so 65 levels pass and the next
        // fails.
        if (depth > 64 || at >= text.size()) {
            return Fail("no value");
        }
        char c = text[at];
        if (c == '{') {
            out->kind = Json::OBJECT;
            at++;
            Space();
            if (at < text.size() && text[at] == '}') {
                at++;
                return true;
            }
            // After a comma another name is required, so {"a":1,} fails in String.
            for (;;) {
                std::string name;
                Space();
                if (!String(&name)) {
                    return false;
                }
                // Must come before members[name], which would hand back the earlier value to be
                // parsed into again.
                if (out->members.count(name) != 0) {
                    return Fail("the member " + name + " twice");
                }
                Space();
                if (!Literal(":") || !Value(&out->members[name], depth + 1)) {
                    return false;
                }
                Space();
                if (at < text.size() && text[at] == ',') {
                    at++;
                    continue;
                }
                return Literal("}");
            }
        }
        if (c == '[') {
            out->kind = Json::ARRAY;
            at++;
            Space();
            if (at < text.size() && text[at] == ']') {
                at++;
                return true;
            }
            for (;;) {
                // Added first and parsed in place; nested calls grow only this item's own vectors,
                // so the pointer to it holds.
                out->items.emplace_back();
                if (!Value(&out->items.back(), depth + 1)) {
                    return false;
                }
                Space();
                if (at < text.size() && text[at] == ',') {
                    at++;
                    continue;
                }
                return Literal("]");
            }
        }
        if (c == '"') {
            out->kind = Json::STRING;
            return String(&out->text);
        }
        if (c == 't' || c == 'f') {
            out->kind = Json::BOOL;
            out->truth = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        // `kind` is NUL from the start, so only the word needs checking.
        if (c == 'n') {
            return Literal("null");
        }
        // Any other character lands here too, so a stray one is reported as a number without
        // digits.
        return Number(out);
    }
};

}  // namespace json_detail

// Reads `text` as exactly one JSON value (spaces around it allowed); false with the reason in `error`.
inline bool ReadJson(const std::string& text, Json* value, std::string* error) {
    json_detail::Reader reader(text);
    // Parsed into a local, so a failure leaves the caller's `value` untouched.
    Json read;
    bool ok = reader.Value(&read, 0);
    reader.Space();
    // Catches a second value: "1 2" fails at byte 2.
    if (ok && reader.at != text.size()) {
        ok = reader.Fail("more after the value");
    }
    if (!ok) {
        *error = reader.error;
        return false;
    }
    *value = std::move(read);
    // `error` is not cleared on success, so callers must go by the result.
    return true;
}
