// one_thread_test.cpp -- the game runs on one thread, however large the crowd: a headless lab run of 3,500
// mosquitoes has one thread while it plays, and the game's window has as many threads with 3,500 mosquitoes
// as with 7 (those the renderer starts for itself).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/thread_count.h"

extern char** environ;

namespace {

// A headless lab plays 30 frames of a crowd of 3,500, each pass of so large a crowd where threads were once
// started, while its threads are counted every millisecond until it ends; its closing line says it played
// every frame with the whole crowd. The bites take no life, so that every frame is one of play.
TEST(OneThread, AHeadlessLabRunOfThreeAndAHalfThousandMosquitoesHasOneThread) {
    ScratchDir scratch("threads");
    std::string out = scratch.File("out");
    std::vector<std::string> args = {TAVREL_LAB_BINARY,        "--headless", "--frames", "30", "--rule",
                                     "mosquitoesAtStart=3500", "--rule",     "bite=0"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    ASSERT_EQ(spawned, 0);
    int readings = 0;
    int mostThreads = 0;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        int threads = ThreadCount(std::to_string(pid));
        readings += threads > 0 ? 1 : 0;
        mostThreads = std::max(mostThreads, threads);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream said(out);
    std::string word;
    int frames = 0;
    int mosquitoes = 0;
    while (said >> word) {
        if (word == "frames") {
            said >> frames;
        } else if (word == "mosquitoes") {
            said >> mosquitoes;
        }
    }
    EXPECT_EQ(frames, 30);
    EXPECT_GE(mosquitoes, 3500) << "the crowd was not the one asked for";
    EXPECT_GE(readings, 20) << "the run was too quick to be watched";
    EXPECT_EQ(mostThreads, 1);
}

// What the game's window (tests/threads/crowd_window.cpp, the game's RunFrame in its GLUT loop) says of its
// threads after some frames of play with `mosquitoes`, and all it printed.
struct WindowThreads {
    int threads = -1;
    int mosquitoes = -1;
    int frames = -1;
    std::string said;
};

WindowThreads PlayWindow(int mosquitoes, int frames) {
    std::string command = "cd '" TAVREL_SOURCE_DIR "' && '" CROWD_WINDOW "' " + std::to_string(mosquitoes) +
                          " " + std::to_string(frames) + " 2>&1";
    WindowThreads played;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
        return played;
    }
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        played.said += line;
        std::sscanf(line, "threads %d mosquitoes %d frames %d", &played.threads, &played.mosquitoes,
                    &played.frames);
    }
    int status = pclose(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        played.threads = -1;
    }
    return played;
}

TEST(OneThread, TheGamesWindowHasAsManyThreadsWithThreeAndAHalfThousandMosquitoesAsWithSeven) {
    WindowThreads few = PlayWindow(7, 60);
    WindowThreads many = PlayWindow(3500, 10);
    ASSERT_GT(few.threads, 0) << few.said;
    ASSERT_GT(many.threads, 0) << many.said;
    EXPECT_EQ(few.mosquitoes, 7);
    EXPECT_GE(many.mosquitoes, 3500);
    EXPECT_EQ(many.frames, 10);
    EXPECT_EQ(many.threads, few.threads);
}

}  // namespace
