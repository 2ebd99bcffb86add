// one_thread_test.cpp -- the game runs on one thread, however large the crowd: a headless lab run of 3,500
// mosquitoes has one thread while it plays, and the game's window has as many threads with 3,500 mosquitoes
// as with 7 (those the renderer starts for itself).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"

extern char** environ;

namespace {

// The threads of process `pid`: the entries of its /proc/PID/task; -1 once it is gone.
int ThreadsOf(pid_t pid) {
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

// The last whole row of a lab trace, as frame and total mosquitoes; false before the first.
bool LastRow(const std::string& path, int* frame, int* total) {
    std::ifstream trace(path);
    std::string line;
    std::string last;
    while (std::getline(trace, line)) {
        if (!trace.eof() && !line.empty() && line[0] >= '0' && line[0] <= '9') {
            last = line;
        }
    }
    int wander = 0, attack = 0, flee = 0, lay = 0;
    double time = 0.0, life = 0.0, spray = 0.0;
    return !last.empty() && std::sscanf(last.c_str(), "%d,%lf,%lf,%lf,%d,%d,%d,%d,%d", frame, &time, &life,
                                        &spray, &wander, &attack, &flee, &lay, total) == 9;
}

// While a headless lab plays a crowd of 3,500, its threads are counted after every frame it has written,
// from its third on: each pass of so large a crowd is where threads were once started, and they stayed.
TEST(OneThread, AHeadlessLabRunOfThreeAndAHalfThousandMosquitoesHasOneThread) {
    ScratchDir scratch("threads");
    std::string trace = scratch.File("trace.csv");
    std::vector<std::string> args = {TAVREL_LAB_BINARY,        "--headless", "--frames", "100000", "--rule",
                                     "mosquitoesAtStart=3500", "--trace",    trace};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // What the lab says when the test stops it is no part of the test's output
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    int readings = 0;
    int mostThreads = 0;
    int frame = 0;
    int total = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readings < 5 && std::chrono::steady_clock::now() < until) {
        int seen = 0;
        if (LastRow(trace, &seen, &total) && seen >= 3 && seen > frame) {
            frame = seen;
            int threads = ThreadsOf(pid);
            ASSERT_GT(threads, 0) << "the lab ended at frame " << frame;
            mostThreads = std::max(mostThreads, threads);
            readings++;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(readings, 5) << "the lab wrote " << frame << " frames in a minute";
    EXPECT_GE(total, 3500) << "the crowd was not the one asked for";
    EXPECT_EQ(mostThreads, 1);
}

// What the game's window (tests/threads/crowd_window.cpp, the game's RunFrame in its GLUT loop) says of its
// threads after some frames of play with `mosquitoes`.
struct WindowThreads {
    int threads = -1;
    int mosquitoes = -1;
    int frames = -1;
};

WindowThreads PlayWindow(int mosquitoes, int frames) {
    std::string command = "cd '" TAVREL_SOURCE_DIR "' && '" CROWD_WINDOW "' " + std::to_string(mosquitoes) +
                          " " + std::to_string(frames);
    WindowThreads played;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
        return played;
    }
    int read = std::fscanf(out, "threads %d mosquitoes %d frames %d", &played.threads, &played.mosquitoes,
                           &played.frames);
    int status = pclose(out);
    if (read != 3 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        played.threads = -1;
    }
    return played;
}

TEST(OneThread, TheGamesWindowHasAsManyThreadsWithThreeAndAHalfThousandMosquitoesAsWithSeven) {
    WindowThreads few = PlayWindow(7, 60);
    WindowThreads many = PlayWindow(3500, 10);
    ASSERT_GT(few.threads, 0);
    ASSERT_GT(many.threads, 0);
    EXPECT_EQ(few.mosquitoes, 7);
    EXPECT_GE(many.mosquitoes, 3500);
    EXPECT_EQ(many.frames, 10);
    EXPECT_EQ(many.threads, few.threads);
}

}  // namespace
