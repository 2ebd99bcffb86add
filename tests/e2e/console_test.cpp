// console_test.cpp -- the real game with its standard output closed, piped into a reader that has exited,
// and piped into a full pipe nobody reads: F3 pressed over and over must neither stop nor end the game,
// which still answers Enter and exits with status 0 on Esc.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "gfx/pictures.h"
#include "tests/e2e/game_process.h"
#include "tests/support/picture_tree.h"

namespace {

constexpr int kPresses = 60;  // F3 presses: far more than a full pipe would take without dropping lines

// One end of a pipe, closed when the test is done with it, however the test went.
struct PipeEnd {
    int fd = -1;
    ~PipeEnd() { Close(); }
    void Close() {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
};

// Writes into the pipe until not one more byte fits. Non-blocking only meanwhile: the game shares this
// end's flags, and must meet a pipe that blocks.
bool FillPipe(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    const std::string page(4096, 'x');
    while (write(fd, page.data(), page.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    return fcntl(fd, F_SETFL, flags) == 0;
}

// Reads what the pipe holds now, without waiting.
std::string Drain(int fd) {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (ssize_t got = read(fd, buffer, sizeof buffer); got > 0; got = read(fd, buffer, sizeof buffer)) {
        text.append(buffer, static_cast<size_t>(got));
    }
    fcntl(fd, F_SETFL, flags);
    return text;
}

// Reads from the pipe until it has given `lines` whole lines or `seconds` have passed.
std::string ReadLines(int fd, int lines, double seconds) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end &&
           static_cast<int>(std::count(text.begin(), text.end(), '\n')) < lines) {
        pollfd in = {fd, POLLIN, 0};
        if (poll(&in, 1, 50) == 1 && (in.revents & POLLIN) != 0) {
            char buffer[512];
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    return text;
}

enum class Console {
    kClosed,       // tavrel >&-
    kReaderGone,   // tavrel | head -1, after head has exited
    kNobodyReads,  // tavrel | less, never scrolled, its pipe full
};

TEST(Console, ManyF3PressesNeitherStopNorEndTheGame) {
    struct Case {
        const char* says;
        Console console;
    };
    const Case cases[] = {
        {"standard output closed", Console::kClosed},
        {"standard output into a pipe whose reader has exited", Console::kReaderGone},
        {"standard output into a full pipe nobody reads", Console::kNobodyReads},
    };
    std::string presses = "key --delay 15";
    for (int i = 0; i < kPresses; i++) {
        presses += " F3";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::string tree = MakeFlatPictureTree();
        PictureTreeRemover removeTree{tree};
        ASSERT_FALSE(tree.empty());

        PipeEnd reader;
        PipeEnd writer;
        int console = kStdoutClosed;
        if (c.console != Console::kClosed) {
            int ends[2] = {-1, -1};
            // Close-on-exec: the game holds the write end as its standard output and nothing else
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            reader.fd = ends[0];
            writer.fd = ends[1];
            console = writer.fd;
            if (c.console == Console::kReaderGone) {
                reader.Close();
            } else {
                ASSERT_TRUE(FillPipe(writer.fd));
            }
        }
        GameProcess game;
        ASSERT_TRUE(game.Start(tree, console));
        writer.Close();
        ASSERT_TRUE(game.WaitForWindow()) << game.Stderr();
        Xdo("mousemove --window " + std::to_string(game.window) + " 320 320");
        std::vector<std::array<int, 2>> field = FieldPoints();
        ASSERT_GE(WaitUntilShowing(game.window, field, SLOT_FIELD_PAUSED, 7), 7) << "no paused field";

        Xdo(presses);
        Xdo("key Return");
        EXPECT_GE(WaitUntilShowing(game.window, field, SLOT_FIELD_PLAYING, 6), 6)
            << "after " << kPresses << " F3 presses the game no longer answers Enter";

        if (c.console == Console::kNobodyReads) {
            // Nothing squeezed into the full pipe, and once it is read the next F3 comes through whole
            std::string held = Drain(reader.fd);
            EXPECT_EQ(held.find_first_not_of('x'), std::string::npos)
                << "part of a line got into a full pipe";
            Xdo("key F3");
            std::string lines = ReadLines(reader.fd, 4, 5);
            EXPECT_EQ(lines.rfind("PIXELS: x 320,y 320\nRELATIVO: x ", 0), 0u) << lines;
            EXPECT_NE(lines.find("\nFPS: "), std::string::npos) << lines;
            EXPECT_NE(lines.find("\nteste geraCoord: "), std::string::npos) << lines;
        }

        Xdo("key Escape");
        EXPECT_EQ(game.WaitForExit(), 0) << game.Stderr();
    }
}

}  // namespace
