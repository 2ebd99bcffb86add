// text_lines.h -- the lab's small text files (recordings, rules files) read a line at a time from a regular
// file, a block at a time, never held whole; or from text in memory, the same way.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "study/lab_files.h"

constexpr size_t kMaxTextLine = 200;  // characters: no line the lab writes is longer
constexpr size_t kTextBlock = 65536;  // bytes read from the file at a time

// Opens `path` for reading if it is a regular file, without waiting (a FIFO in its place would block until
// a writer came). The descriptor, with its identity; -1 with the reason otherwise.
int OpenRegularFile(const char* path, FileIdentity* identity, std::string* reason);

enum LineKind {
    LINE_WHOLE,     // A line with its newline
    LINE_CUT,       // The file's last bytes, without the newline every line the lab writes ends with
    LINE_TOO_LONG,  // No newline within kMaxTextLine characters: only so much is ever read of it
    LINE_UNREADABLE,
    LINE_NONE,  // The end
};

struct TextLines {
    int fd = -1;  // A file, read a block at a time; or -1 and the text in `pending`
    char block[kTextBlock];
    std::string_view pending;  // What has been read and not yet split into lines
    bool atEnd = false;
    int error = 0;  // errno of a read that failed
};

// The next line, without its newline or a carriage return before it.
LineKind NextLine(TextLines* lines, std::string_view* line);

// Every line to `take(kind, line)`, a LINE_WHOLE or a LINE_CUT, until it returns false (having said why in
// `error`) or the lines end; a line too long is "NAME:LINE: line longer than ..." at the line after
// `*lineNumber`, the line the reader would have counted, and a read that fails "NAME: cannot be read: ...".
template <typename Take>
bool EachLine(TextLines* lines, const char* name, const int64_t* lineNumber, std::string* error,
              Take&& take) {
    std::string_view line;
    for (;;) {
        LineKind kind = NextLine(lines, &line);
        if (kind == LINE_NONE) {
            return true;
        }
        if (kind == LINE_TOO_LONG) {
            *error = std::string(name) + ":" + std::to_string(*lineNumber + 1) + ": line longer than " +
                     std::to_string(kMaxTextLine) + " characters";
            return false;
        }
        if (kind == LINE_UNREADABLE) {
            *error = std::string(name) + ": cannot be read: " + std::strerror(lines->error);
            return false;
        }
        if (!take(kind, line)) {
            return false;
        }
    }
}

// The regular file at `path` read through `read(&lines)`, which takes its lines with NextLine or EachLine:
// false with "PATH: cannot be read: reason" when it cannot be opened, else what `read` says; once it has
// read the file whole, its identity in *identity when asked.
template <typename Read>
bool ReadTextFile(const char* path, std::string* error, FileIdentity* identity, Read&& read) {
    FileIdentity opened;
    std::string reason;
    TextLines lines;
    lines.fd = OpenRegularFile(path, &opened, &reason);
    if (lines.fd < 0) {
        *error = std::string(path) + ": cannot be read: " + reason;
        return false;
    }
    bool taken = read(&lines);
    close(lines.fd);
    if (taken && identity != nullptr) {
        *identity = opened;
    }
    return taken;
}

// A line's words, split at spaces and tabs: at most `most` of them, and `count` says how many.
template <int most> struct Words {
    std::string_view word[most];
    int count = 0;
};

template <int most> Words<most> SplitWords(std::string_view line) {
    Words<most> words;
    size_t at = 0;
    while (words.count < most) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) {
            break;
        }
        size_t end = line.find_first_of(" \t", at);
        end = end == std::string_view::npos ? line.size() : end;
        words.word[words.count++] = line.substr(at, end - at);
        at = end;
    }
    return words;
}
