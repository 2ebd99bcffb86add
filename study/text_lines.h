// text_lines.h -- the lab's small text files (recordings, rules files) read a line at a time from a regular
// file, a block at a time, never held whole; or from text in memory, the same way.
#pragma once

#include <cstddef>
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
