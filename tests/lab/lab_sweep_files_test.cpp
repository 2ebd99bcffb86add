// lab_sweep_files_test.cpp -- the real tavrel-lab's sweeps against hostile files and moments: sweep files
// that are no files, directories edited, planted or left by a kill at any moment, two sweeps started into
// one directory at once, merges past the open-file limit, and the Slurm script under arrays of any shape.
// The tables run on the plain build, and (lab_sweep_asan) on the lab built with the sanitizers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/lab/lab_process.h"
#include "tests/lab/sweep_fixture.h"

namespace {

namespace fs = std::filesystem;

// Long enough to be killed with runs done and runs to go: 48 runs of up to 3000 frames
const char* const kStoppableSweep = R"(tavrel-lab sweep 1
seeds 10 to 25
players camper hunter idle
frames 3000
stop victory game-over population 60
sample every 100 total births kills life
)";

// Runs a sweep with two jobs and kills it (SIGKILL, the whole group) once it has `done` runs counted.
void KillOnceDone(const std::string& file, const std::string& out, int done) {
    LabWindowProcess sweep;
    ASSERT_TRUE(sweep.Start({"--sweep", file, "--out", out, "--jobs", "2"}));
    for (int wait = 0; wait < 2000 && DoneOf(out) < done; wait++) {
        Pause(0.005);
    }
    sweep.SignalGroup(SIGKILL);
    EXPECT_EQ(sweep.WaitForExit(20), 128 + SIGKILL);
    ASSERT_GE(DoneOf(out), done) << sweep.Stderr();
    ASSERT_FALSE(Exists(out + "/cells.csv")) << "the sweep ended before it was killed";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

void Edit(const std::string& path, const std::function<std::string(std::string)>& change) {
    std::string text = change(ReadText(path));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The position of the `n`-th line of a text (from 0), as where to change a byte of it.
size_t LineAt(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0; i < n; i++) {
        at = text.find('\n', at) + 1;
    }
    return at;
}

// A sweep file that is no sweep file, or one that asks for more than a sweep may: refused at once with the
// reason, nothing made
TEST(SweepFiles, HostileSweepFilesAreRefusedAtOnce) {
    ScratchDir dir("sweepfiles");
    std::string header = "tavrel-lab sweep 1\nframes 10\n";
    struct Case {
        const char* what;
        std::string path;  // The sweep file
        const char* said;
    };
    std::string fifo = dir.File("fifo.sweep");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {"a FIFO nobody writes", fifo, "a FIFO, not a regular file"},
        {"a device without end", "/dev/zero", "a device, not a regular file"},
        {"a directory", dir.path, "a directory, not a regular file"},
        {"20,000 blank lines", Write(dir, "blank.sweep", header + std::string(20000, '\n')),
         ":10001: more than 10000 lines: not a sweep file"},
        {"3 MB of newlines", Write(dir, "newlines.sweep", header + std::string(3 << 20, '\n')),
         "bytes: not a sweep file"},
        {"a line of 300 characters", Write(dir, "long.sweep", header + "# " + std::string(298, 'x') + "\n"),
         ":3: line longer than 200 characters"},
        {"every seed there is", Write(dir, "seeds.sweep", header + "seeds 0 to 4294967295\n"),
         ":3: the sweep has 4294967296 runs, more than 10000000"},
        {"every seed there is, by repetitions", Write(dir, "reps.sweep", header + "repetitions 10000001\n"),
         ":3: repetitions takes a whole number from 1 to 10000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = dir.File("out");
        LabRun run = RunLab({"--sweep", c.path, "--out", out}, 20);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("\n"), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_FALSE(Exists(out)) << "something was made";
    }
}

// A sweep's directory as a kill, an edit or a planted file leaves it: what --resume, a fresh start, a merge
// or a reopened run does with each. Those that go on end equal to the sweep run straight through; those
// that are refused say why and leave every file as it was
TEST(SweepDirs, KilledEditedOrPlantedDirectoriesAreResumedOrRefused) {
    ScratchDir dir("sweepdirs");
    std::string file = Write(dir, "stoppable.sweep", kStoppableSweep);
    std::string whole = dir.File("whole");
    ASSERT_EQ(Sweep(file, whole).status, 0);
    std::string stopped = dir.File("stopped");
    KillOnceDone(file, stopped, 4);
    ASSERT_FALSE(HasFailure());
    std::string samplesHeader = ReadText(whole + "/samples.csv");
    samplesHeader.resize(samplesHeader.find('\n') + 1);
    std::string sweepText = ReadText(file);

    enum From { STOPPED, WHOLE, NOTHING };
    struct Case {
        const char* what;
        From from;  // What the case's directory starts as, before `change`
        std::function<void(const std::string& d)> change;
        Args args;  // {d} stands for the case's directory, {f} for the sweep file
        int status;
        const char* said;   // For a refusal
        bool fifo = false;  // A FIFO is planted: its contents are not read back
        // A refusal that comes once runs have played: only this file is sure to be as it was
        const char* kept = nullptr;
    };
    auto fifo = [](const char* name) {
        return [name](const std::string& d) {
            fs::remove(d + "/" + name);
            ASSERT_EQ(mkfifo((d + "/" + name).c_str(), 0600), 0);
        };
    };
    const Args resume = {"--sweep", "{f}", "--out", "{d}", "--resume"};
    const Args fresh = {"--sweep", "{f}", "--out", "{d}"};
    const Case cases[] = {
        {"killed midway", STOPPED, [](const std::string&) {}, resume, 0, ""},
        {"runs.csv's header, one byte changed", STOPPED,
         [](const std::string& d) {
             Edit(d + "/runs.csv", [](std::string t) { return Replaced(t, ",peak,", ",paek,"); });
         },
         resume, 1, "runs.csv is not as the sweep left it (its header is not the sweep's columns)"},
        {"a row of runs.csv edited in place", STOPPED,
         [](const std::string& d) {
             Edit(d + "/runs.csv", [](std::string t) {
                 t[LineAt(t, 2) - 2] ^= 1;  // The last digit of run 1's checksum
                 return t;
             });
         },
         resume, 1, "runs.csv is not as the sweep left it (its bytes are not those the sweep wrote)"},
        {"a run id changed", STOPPED,
         [](const std::string& d) {
             Edit(d + "/runs.csv", [](std::string t) { return t.replace(LineAt(t, 2), 1, "4"); });
         },
         resume, 1, "runs.csv is not as the sweep left it (row 2 is not the shard's run 2)"},
        {"a row of samples.csv edited in place", STOPPED,
         [](const std::string& d) {
             Edit(d + "/samples.csv", [](std::string t) {
                 t[LineAt(t, 2) - 2] ^= 1;
                 return t;
             });
         },
         resume, 1, "samples.csv is not as the sweep left it (its bytes are not those the sweep wrote)"},
        {"progress lowered", STOPPED,
         [](const std::string& d) {
             Edit(d + "/progress", [&](std::string t) {
                 std::string done = "\ndone " + std::to_string(DoneOf(d));
                 return Replaced(t, done, "\ndone " + std::to_string(DoneOf(d) - 1));
             });
         },
         resume, 1, "changed outside the sweep"},
        {"a part without its newline", STOPPED,
         [](const std::string& d) {
             std::string id = std::to_string(DoneOf(d) + 1);
             std::ofstream(d + "/parts/" + id + ".part", std::ios::binary | std::ios::trunc) << id << ",x";
         },
         resume, 1, ".part is not the part run", false, "progress"},
        {"cells.csv planted before the end", STOPPED,
         [](const std::string& d) { std::ofstream(d + "/cells.csv") << "a person's file\n"; }, resume, 1,
         "cells.csv is there already, and not as this sweep makes it", false, "cells.csv"},
        {"a FIFO as sweep.txt, resumed", STOPPED, fifo("sweep.txt"), resume, 1,
         "sweep.txt is a FIFO, not a regular file", true},
        {"a FIFO as progress, resumed", STOPPED, fifo("progress"), resume, 1,
         "progress is not a sweep's progress", true},
        {"a FIFO as sweep.txt, merged",
         WHOLE,
         fifo("sweep.txt"),
         {"--merge", "{d}", "--out", "{d}-merged"},
         1,
         "sweep.txt: a FIFO, not a regular file",
         true},
        {"a FIFO as sweep.txt, reopened",
         WHOLE,
         fifo("sweep.txt"),
         {"--sweep-run", "{d}", "1", "--headless"},
         1,
         "sweep.txt: a FIFO, not a regular file",
         true},
        {"a FIFO as runs.csv, reopened",
         WHOLE,
         fifo("runs.csv"),
         {"--sweep-run", "{d}", "1", "--headless"},
         1,
         "runs.csv: a FIFO, not a regular file",
         true},
        {"killed as it made sweep.txt, resumed", NOTHING,
         [](const std::string& d) {
             fs::create_directory(d);
             std::ofstream(d + "/sweep.txt");
         },
         resume, 0, ""},
        {"killed as it made sweep.txt, started afresh", NOTHING,
         [](const std::string& d) {
             fs::create_directory(d);
             std::ofstream(d + "/sweep.txt");
         },
         fresh, 1,
         "holds a sweep whose start was cut short: --resume with the same sweep file starts it again"},
        {"killed while writing sweep.txt", NOTHING,
         [&](const std::string& d) {
             fs::create_directory(d);
             std::ofstream(d + "/sweep.txt", std::ios::binary) << sweepText.substr(0, sweepText.size() / 2);
         },
         resume, 0, ""},
        {"killed after samples.csv's header", NOTHING,
         [&](const std::string& d) {
             fs::create_directory(d);
             std::ofstream(d + "/sweep.txt", std::ios::binary) << sweepText;
             std::ofstream(d + "/samples.csv", std::ios::binary) << samplesHeader;
         },
         resume, 0, ""},
        {"killed after making the directory", NOTHING, [](const std::string& d) { fs::create_directory(d); },
         fresh, 0, ""},
        {"--out a symbolic link to nothing", NOTHING,
         [](const std::string& d) { fs::create_symlink(d + "-nowhere", d); }, fresh, 1,
         "is a symbolic link to nothing: make the directory it names"},
        {"merged into a finished sweep",
         WHOLE,
         [&](const std::string& d) { ASSERT_EQ(Sweep(file, d + "-other").status, 0); },
         {"--merge", "{d}-other", "--out", "{d}"},
         1,
         "holds a sweep already: name a new directory for the merge"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string d = dir.File("case" + std::to_string(n++));
        if (c.from != NOTHING) {
            fs::copy(c.from == STOPPED ? stopped : whole, d, fs::copy_options::recursive);
        }
        c.change(d);
        std::map<std::string, std::string> before;
        if (!c.fifo && fs::is_directory(d)) {
            before = Contents(d);
        }
        Args args = c.args;
        for (std::string& arg : args) {
            arg = arg == "{f}" ? file : arg.rfind("{d}", 0) == 0 ? d + arg.substr(3) : arg;
        }
        LabRun run = RunLab(args, 60);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (run.status != c.status) {
            continue;
        }
        if (c.status == 0) {
            ExpectSameDirectory(whole, d);
            continue;
        }
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Success"), std::string::npos) << run.err;
        if (c.kept != nullptr) {
            EXPECT_TRUE(Contents(d)[c.kept] == before[c.kept]) << c.kept << " changed";
        } else if (!c.fifo && fs::is_directory(d)) {
            EXPECT_TRUE(Contents(d) == before) << "a refused run changed the directory";
        }
        EXPECT_FALSE(Exists(d + "-merged"));
    }
}

// Killed at any moment of its first milliseconds, or later, a sweep leaves a directory that one of a fresh
// start and --resume goes on with: --resume once it holds sweep.txt (as the Slurm script does), else a fresh
// start; either way the sweep ends equal to one run straight through
TEST(SweepDirs, KilledAtAnyMomentOneOfFreshOrResumeGoesOn) {
    ScratchDir dir("sweepkill");
    std::string file =
        Write(dir, "tiny.sweep", "tavrel-lab sweep 1\nseeds 1 to 4\nframes 20\nsample every 10 total\n");
    ASSERT_EQ(Sweep(file, dir.File("whole")).status, 0);
    // Every 0.05 ms over the first 6 ms: the start's files are written within the first few
    for (int round = 0; round < 120; round++) {
        SCOPED_TRACE("killed after " + std::to_string(round * 0.05) + " ms");
        std::string out = dir.File("round" + std::to_string(round));
        {
            LabWindowProcess sweep;
            ASSERT_TRUE(sweep.Start({"--sweep", file, "--out", out, "--jobs", "2"}));
            Pause(round * 0.00005);
            sweep.SignalGroup(SIGKILL);
            sweep.WaitForExit(20);
        }
        if (Exists(out + "/cells.csv")) {
            continue;  // It finished first
        }
        Args more;
        if (Exists(out + "/sweep.txt")) {
            more.push_back("--resume");
        }
        LabRun again = Sweep(file, out, more);
        ASSERT_EQ(again.status, 0) << again.err;
        ExpectSameDirectory(dir.File("whole"), out);
    }
}

// Two sweeps started at once into one directory not yet made: exactly one has it, the other is refused
// with the reason, and the directory is the winner's sweep as it plays alone
TEST(SweepDirs, TwoSweepsStartedAtOnceIntoOneDirectory) {
    ScratchDir dir("sweeprace");
    std::string a = Write(dir, "a.sweep", "tavrel-lab sweep 1\nseeds 1 to 2\nframes 10\n");
    std::string b = Write(dir, "b.sweep", "tavrel-lab sweep 1\nseeds 7\nplayers hunter\nframes 12\n");
    ASSERT_EQ(Sweep(a, dir.File("alone-a")).status, 0);
    ASSERT_EQ(Sweep(b, dir.File("alone-b")).status, 0);
    for (int round = 0; round < 100; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string out = dir.File("race" + std::to_string(round));
        LabWindowProcess first, second;
        ASSERT_TRUE(first.Start({"--sweep", a, "--out", out, "--jobs", "1"}));
        ASSERT_TRUE(second.Start({"--sweep", b, "--out", out, "--jobs", "1"}));
        int statusA = first.WaitForExit(30), statusB = second.WaitForExit(30);
        ASSERT_EQ((statusA == 0) + (statusB == 0), 1) << first.Stderr() << second.Stderr();
        std::string loser = statusA == 0 ? second.Stderr() : first.Stderr();
        EXPECT_EQ(statusA == 0 ? statusB : statusA, 1);
        bool said = loser.find(" holds a sweep already: ") != std::string::npos ||
                    loser.find(" holds a sweep whose start was cut short") != std::string::npos ||
                    loser.find(" is in use by another sweep") != std::string::npos;
        EXPECT_TRUE(said) << loser;
        ExpectSameDirectory(dir.File(statusA == 0 ? "alone-a" : "alone-b"), out);
        fs::remove_all(out);
    }
}

// Shards merged under an open-file limit far below twice their number: the merge reads them all the same,
// equal to the whole; one that fails leaves no directory behind, so that the retry goes through
TEST(SweepDirs, AMergeOfMoreShardsThanOpenFiles) {
    ScratchDir dir("sweepmerge");
    std::string file =
        Write(dir, "forty.sweep", "tavrel-lab sweep 1\nseeds 1 to 40\nframes 6\nsample every 3 total\n");
    ASSERT_EQ(Sweep(file, dir.File("whole")).status, 0);
    std::string shards;
    for (int k = 1; k <= 40; k++) {
        std::string shard = dir.File("s" + std::to_string(k));
        ASSERT_EQ(Sweep(file, shard, {"--shard", std::to_string(k) + "/40", "--jobs", "1"}).status, 0);
        shards += " " + shard;
    }
    std::string merge = "ulimit -n 48 && " + LabBinary() + " --merge" + shards + " --out ";
    Edit(dir.File("s7/runs.csv"), [](std::string t) { return Replaced(t, "\n7,", "\n8,"); });
    EXPECT_EQ(Shell(merge + dir.File("merged") + " 2>/dev/null"), 1);
    EXPECT_FALSE(Exists(dir.File("merged"))) << "a failed merge left its directory";
    Edit(dir.File("s7/runs.csv"), [](std::string t) { return Replaced(t, "\n8,", "\n7,"); });
    ASSERT_EQ(Shell(merge + dir.File("merged")), 0);
    ExpectSameDirectory(dir.File("whole"), dir.File("merged"));
}

// A child that cannot write its run's part says why, and the sweep passes the reason on
TEST(SweepDirs, ARunThatCannotBeWrittenSaysWhy) {
    ScratchDir dir("sweepfull");
    std::string file =
        Write(dir, "big.sweep", "tavrel-lab sweep 1\nframes 2000\nsample every 1 total kills life\n");
    // A file size limit of 8 KB, its signal ignored, so that the write fails as on a full disk
    std::string err = dir.File("err");
    int status = Shell("trap '' XFSZ; ulimit -f 8; " + LabBinary() + " --sweep " + file + " --out " +
                       dir.File("out") + " 2>" + err);
    EXPECT_EQ(status, 1);
    EXPECT_NE(
        ReadText(err).find("run 1 failed: cannot write " + dir.File("out/parts/1.part") + ": File too large"),
        std::string::npos)
        << ReadText(err);
}

// A sweep of ten million runs says how far it is as it starts, not once it has looked for every run's part
TEST(SweepDirs, ALongSweepSaysAtOnceHowFarItIs) {
    ScratchDir dir("sweeplong");
    std::string file = Write(dir, "huge.sweep", "tavrel-lab sweep 1\nseeds 1 to 10000000\nframes 1\n");
    LabWindowProcess sweep;
    ASSERT_TRUE(sweep.Start({"--sweep", file, "--out", dir.File("out"), "--jobs", "1"}));
    for (int wait = 0; wait < 100 && sweep.Stderr().find(" of 10000000 runs") == std::string::npos; wait++) {
        Pause(0.1);
    }
    EXPECT_NE(sweep.Stderr().find("tavrel-lab: sweep: 0 of 10000000 runs"), std::string::npos)
        << sweep.Stderr();
    sweep.SignalGroup(SIGINT);
    EXPECT_EQ(sweep.WaitForExit(30), 130) << sweep.Stderr();
}

// The Slurm script run as sbatch runs its tasks, for arrays of every shape: sparse, stepped, one task
// submitted again. Each task plays the shard its id names, of the count the command gives, and the shards
// merge into the whole
TEST(SweepSlurm, ArraysOfAnyShapePlayEveryShardOnce) {
    ScratchDir dir("sweepslurm");
    std::string file =
        Write(dir, "small.sweep", "tavrel-lab sweep 1\nseeds 1 to 11\nframes 30\nsample every 10 total\n");
    ASSERT_EQ(Sweep(file, dir.File("whole")).status, 0);
    struct Task {
        const char* array;  // As sbatch was given it
        int id, count, min, max, restart;
    };
    const Task tasks[] = {
        {"1,3,5", 1, 3, 1, 5, 0},
        {"1,3,5", 3, 3, 1, 5, 0},
        {"1,3,5", 5, 3, 1, 5, 0},
        {"2-4:2", 2, 2, 2, 4, 0},
        {"2-4:2", 4, 2, 2, 4, 0},
        {"2", 2, 1, 2, 2, 0},  // Shard 2 submitted again: it resumes, finished already
        {"4", 4, 1, 4, 4, 1},  // A requeued task
    };
    for (const Task& t : tasks) {
        SCOPED_TRACE(std::string("--array=") + t.array + ", task " + std::to_string(t.id));
        std::string env = "SLURM_ARRAY_TASK_ID=" + std::to_string(t.id) +
                          " SLURM_ARRAY_TASK_COUNT=" + std::to_string(t.count) +
                          " SLURM_ARRAY_TASK_MIN=" + std::to_string(t.min) +
                          " SLURM_ARRAY_TASK_MAX=" + std::to_string(t.max) +
                          " SLURM_RESTART_COUNT=" + std::to_string(t.restart) + " TAVREL_LAB=" + LabBinary();
        std::string command = "cd " TAVREL_SOURCE_DIR " && " + env + " tools/sweep_slurm.sh " + file + " " +
                              dir.File("shard") + " 5 2>/dev/null";
        ASSERT_EQ(Shell(command), 0) << command;
    }
    Args merge = {"--merge"};
    for (int k = 1; k <= 5; k++) {
        merge.push_back(dir.File("shard." + std::to_string(k)));
    }
    merge.insert(merge.end(), {"--out", dir.File("merged")});
    LabRun merged = RunLab(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    ExpectSameDirectory(dir.File("whole"), dir.File("merged"));

    // A task whose id is no shard of the count is refused before anything runs
    std::string outside = "cd " TAVREL_SOURCE_DIR " && SLURM_ARRAY_TASK_ID=6 TAVREL_LAB=" + LabBinary() +
                          " tools/sweep_slurm.sh " + file + " " + dir.File("shard") + " 5 2>/dev/null";
    EXPECT_EQ(Shell(outside), 2);
    EXPECT_FALSE(Exists(dir.File("shard.6")));
    // The script asks for no number of cores, which a smaller node would never have
    std::string script = ReadText(TAVREL_SOURCE_DIR "/tools/sweep_slurm.sh");
    EXPECT_EQ(script.find("#SBATCH --cpus-per-task"), std::string::npos);
    EXPECT_NE(script.find("#SBATCH --open-mode=append"), std::string::npos) << "a requeued task's log kept";
}

}  // namespace
