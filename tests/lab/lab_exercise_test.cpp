// lab_exercise_test.cpp -- the real tavrel-lab grading every exercise the project ships (found by name, so a
// new one is tested as it lands): its answer passes, its wrong answer fails, hidden seeds keep their numbers
// to themselves, and each failing seed's recording replays to the frame the check names, bit for bit; a bad
// answer is told at its line with nothing run.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lab/lab_process.h"

namespace {

// Each as the lab is handed it, from the project root where it runs
std::vector<std::string> ShippedExercises() {
    std::vector<std::string> names;
    // The folder is opened by its full path, but names come back relative to the project root. If
    // it can't be opened the list is empty, which the caller's count check catches.
    DIR* dir = opendir(TAVREL_SOURCE_DIR "/exercises");
    for (dirent* entry; dir != nullptr && (entry = readdir(dir)) != nullptr;) {
        std::string name = entry->d_name;
        // The length test keeps the subtraction from wrapping and drops a file called just
        // ".task". "01-read-a-state.task" has 20 characters, so the first 15 are kept and
        // "exercises/01-read-a-state" is returned.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".task") == 0) {
            names.push_back("exercises/" + name.substr(0, name.size() - 5));
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    // readdir promises no order, so sorting keeps the exercises running in the same order
    // everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that can't be opened reads as empty text, with no error raised, so callers that need
// content must check for it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The seeds a task keeps back and does not also show
std::vector<std::string> HiddenOnly(const std::string& task) {
    std::vector<std::string> shown, hidden;
    std::istringstream lines(task);
    for (std::string line; std::getline(lines, line);) {
        // With no '#', find gives npos and substr keeps the whole line. "hidden 3 7 # spare"
        // yields 3 and 7.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        words >> key;
        // The key is tested before a word is read, so lines with other keys add nothing.
        for (std::string seed; (key == "seeds" || key == "hidden") && words >> seed;) {
            (key == "seeds" ? shown : hidden).push_back(seed);
        }
    }
    std::vector<std::string> only;
    // A seed in both lists may be named in the output, so it is left out here. Seeds are compared
    // as text, not as numbers.
    for (const std::string& seed : hidden) {
        if (std::find(shown.begin(), shown.end(), seed) == shown.end()) {
            only.push_back(seed);
        }
    }
    return only;
}

// A directory of the tests' scratch for failing seeds' recordings, emptied and removed at the end
struct FailureDir {
    // Set before the constructor's body runs, so mkdir already has the path.
    std::string path = TempFile("failures");
    FailureDir() { mkdir(path.c_str(), 0755); }
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        DIR* dir = opendir(path.c_str());
        for (dirent* entry; dir != nullptr && (entry = readdir(dir)) != nullptr;) {
            // Skips "." and "..", which readdir also returns and which must not be counted or
            // removed.
            if (entry->d_name[0] != '.') {
                files.push_back(path + "/" + entry->d_name);
            }
        }
        if (dir != nullptr) {
            closedir(dir);
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // rmdir only takes an empty directory, so the files go first. Files() has finished its listing
    // by then, so nothing is removed during a scan.
    ~FailureDir() {
        for (const std::string& file : Files()) {
            std::remove(file.c_str());
        }
        rmdir(path.c_str());
    }
};

// One hint from a failing grade: the recording to replay and the frame at which to stop.
struct LookAt {
    int frame;
    std::string recording;
};

std::vector<LookAt> LooksAt(const std::string& out) {
    std::vector<LookAt> looks;
    // The path ends at the first whitespace, so a recording's path must hold no spaces to be read
    // whole.
    std::regex look(R"(look at frame (\d+): tavrel-lab --replay (\S+) )");
    // The iterator keeps pointers into the text and to the regex, so both must outlive the loop; a
    // temporary regex would dangle.
    for (std::sregex_iterator it(out.begin(), out.end(), look), end; it != end; ++it) {
        looks.push_back(LookAt{std::stoi((*it)[1]), (*it)[2]});
    }
    return looks;
}

// Both answers are graded into one directory, the right one first. Since that run must leave it
// empty, the files counted later all come from the wrong answer.
TEST(LabExercises, EachShippedAnswerPassesAndItsWrongAnswerFailsWithRecordingsToItsFrame) {
    std::vector<std::string> exercises = ShippedExercises();
    // Without this floor, an unreadable or emptied folder would let the loop run zero times and
    // the test pass.
    ASSERT_GE(exercises.size(), 8u);
    for (const std::string& name : exercises) {
        SCOPED_TRACE(name);
        std::string root = std::string(TAVREL_SOURCE_DIR) + "/" + name;
        ASSERT_TRUE(Exists(root + ".answer") && Exists(root + ".wrong")) << "each task ships both answers";
        FailureDir failures;
        LabRun passing =
            RunLab({"--exercise", name + ".task", "--answer", name + ".answer", "--failures", failures.path});
        EXPECT_EQ(passing.status, 0) << passing.out << passing.err;
        EXPECT_TRUE(passing.out.size() >= 5 && passing.out.compare(passing.out.size() - 5, 5, "pass\n") == 0);
        EXPECT_TRUE(failures.Files().empty()) << "a passing answer leaves nothing to look at";

        LabRun failing =
            RunLab({"--exercise", name + ".task", "--answer", name + ".wrong", "--failures", failures.path});
        EXPECT_EQ(failing.status, 1) << failing.out << failing.err;
        EXPECT_NE(failing.out.find("\nfail\n"), std::string::npos) << failing.out;
        for (const std::string& seed : HiddenOnly(ReadFile(root + ".task"))) {
            // The comma before and the colon after make the match exact: hidden seed 4 is not
            // mistaken for a shown seed 42.
            EXPECT_EQ(failing.out.find(", seed " + seed + ":"), std::string::npos) << "hidden seed named";
        }
        std::vector<LookAt> looks = LooksAt(failing.out);
        // Stops here because with no hints the replay loop below would check nothing.
        ASSERT_FALSE(looks.empty()) << failing.out;
        EXPECT_EQ(looks.size(), failures.Files().size());
        for (const LookAt& look : looks) {
            SCOPED_TRACE(look.recording);
            LabRun to =
                RunLab({"--headless", "--replay", look.recording, "--frames", std::to_string(look.frame)});
            EXPECT_EQ(to.status, 0) << to.err;
            // Searching backwards from position 0 can only match at the very start, so the output
            // must open with the frame count asked for.
            EXPECT_EQ(to.out.rfind("frames " + std::to_string(look.frame) + " checksum", 0), 0u) << to.out;
            LabRun whole = RunLab({"--headless", "--replay", look.recording});
            EXPECT_EQ(whole.status, 0) << "the whole run replays bit for bit: " << whole.err;
        }
    }
}

TEST(LabExercises, ASecondFailingGradeWritesBesideTheFirstNeverOverIt) {
    FailureDir failures;
    const std::vector<std::string> args = {"--exercise", "exercises/01-read-a-state.task",
                                           "--answer",   "exercises/01-read-a-state.wrong",
                                           "--failures", failures.path};
    ASSERT_EQ(RunLab(args).status, 1);
    std::vector<std::string> first = failures.Files();
    ASSERT_EQ(first.size(), 1u);
    std::string kept = ReadFile(first[0]);
    // The temporary stream closes at the end of this statement, so the note is on disk before the
    // second grading starts.
    std::ofstream(first[0], std::ios::app) << "# the student's note\n";
    LabRun again = RunLab(args);
    ASSERT_EQ(again.status, 1);
    std::vector<std::string> both = failures.Files();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(ReadFile(first[0]), kept + "# the student's note\n");
    // The new name may sort before or after the old one, so the new recording is whichever of the
    // two isn't first[0].
    EXPECT_NE(again.out.find(both[0] == first[0] ? both[1] : both[0]), std::string::npos) << again.out;
}

TEST(LabExercises, ABadAnswerIsToldAtItsLineAndNothingRuns) {
    FailureDir failures;
    ScratchFiles files;
    std::string answer =
        files.Write("answer", "predict state flee\npredict row attack-bites\ndetection = 0.8\n");
    LabRun run = RunLab(
        {"--exercise", "exercises/01-read-a-state.task", "--answer", answer, "--failures", failures.path});
    // Status 4 means the input was refused, as distinct from 1 for an answer that was graded and
    // failed.
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "tavrel-lab: " + answer + ":3: this task takes no rules\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(failures.Files().empty());
    // The answer file doubles as a path that exists but is not a directory.
    LabRun nowhere = RunLab({"--exercise", "exercises/01-read-a-state.task", "--answer",
                             "exercises/01-read-a-state.wrong", "--failures", answer});
    EXPECT_EQ(nowhere.status, 4);
    EXPECT_EQ(nowhere.err, "tavrel-lab: --failures " + answer + ": not a directory\n");
    EXPECT_EQ(nowhere.out, "");
    // The options go together and alone
    EXPECT_EQ(RunLab({"--exercise", "exercises/01-read-a-state.task"}).status, 2);
    EXPECT_EQ(
        RunLab({"--exercise", "exercises/01-read-a-state.task", "--answer", answer, "--seed", "3"}).status,
        2);
}

TEST(LabExercises, AHandedInRecordingIsHeldToItsChecksumsAndToTheTasksRules) {
    FailureDir failures;
    ScratchFiles files;
    const std::string task = "exercises/09-play-it-yourself.task";
    // Frame 100's checksum is altered, so the replay must part from the recording there, and the
    // message must name that frame.
    std::string edited =
        WithChecksumEdited(ReadFile(TAVREL_SOURCE_DIR "/exercises/09-play-it-yourself.answer.rec"), 100);
    ASSERT_FALSE(edited.empty());
    std::string rec = files.Write("rec", edited);
    std::string answer = files.Write("answer", "recording " + rec + "\n");
    LabRun run = RunLab({"--exercise", task, "--answer", answer, "--failures", failures.path});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(rec + " does not replay from frame 100 on"), std::string::npos) << run.out;

    // This game uses seed 7, as the check does, so the detection rule, 0.8 against the task's 0.4,
    // is what gets it refused.
    std::string other = files.Make("rec");
    ASSERT_EQ(
        RunLab({"--headless", "--frames", "10", "--seed", "7", "--rule", "detection=0.8", "--record", other})
            .status,
        0);
    std::string otherAnswer = files.Write("answer", "recording " + other + "\n");
    LabRun refused = RunLab({"--exercise", task, "--answer", otherAnswer, "--failures", failures.path});
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.err,
              "tavrel-lab: " + other +
                  ": played with detection=0.8, but the check 'your game of seed 7' plays by 0.4\n");
    EXPECT_EQ(refused.out, "");
}

}  // namespace
