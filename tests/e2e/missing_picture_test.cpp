// missing_picture_test.cpp -- the real game started where one of its 26 pictures is missing, broken or no
// regular file, or where there is no imagens/ at all: it must say so, name the file, and end with a failing
// status instead of running, waiting or exiting cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/game_process.h"
#include "tests/support/picture_tree.h"

namespace {

enum class Fault {
    kMissing,    // The file is not there
    kEightBit,   // An 8-bit greyscale picture, a depth the reader does not decode
    kCutShort,   // Header intact, half of its pixels gone
    kFifo,       // A FIFO in its place, which no one ever writes
    kNoImagens,  // The whole imagens/ folder is missing, as when the game is started elsewhere
};

struct PictureCase {
    const char* says;
    int slot;
    Fault fault;
    const char* stdoutWant;       // The game's whole standard output
    const char* reasonHas;        // Part of the reason on the standard error line
    bool saysWhereToRun = false;  // A second line says where pictures are looked for
};

// Breaks the picture of `slot` in `tree` as the fault says.
bool Break(const std::string& tree, int slot, Fault fault) {
    std::string path = tree + "/" + kPictureFiles[slot].path;
    switch (fault) {
    case Fault::kMissing:
        return std::remove(path.c_str()) == 0;
    case Fault::kEightBit:
        return WriteBytes(path, Join(TgaHeader(3, 16, 16, 8), Bytes(256, 128)));
    case Fault::kCutShort: {
        Bytes file = FlatTga32(16, 16, 1, 2, 3);
        file.resize(file.size() / 2);
        return WriteBytes(path, file);
    }
    case Fault::kFifo:
        return std::remove(path.c_str()) == 0 && mkfifo(path.c_str(), 0644) == 0;
    case Fault::kNoImagens: {
        std::error_code error;
        return std::filesystem::remove_all(tree + "/imagens", error) > 0;
    }
    }
    return false;
}

// Frames run only inside the GLUT loop, which starts after InitGame has loaded every picture and which
// never ends the process by itself: a game that exits on its own, with status 1, stopped before its first
// frame.
TEST(MissingPicture, EndsTheGameBeforeAnyFrameWithTheFileNamedAndAFailingStatus) {
    const char* const kMessage = "\nUnable to load TGA File!\n";
    const PictureCase cases[] = {
        {"the first agent picture is missing", 0, Fault::kMissing, kMessage, "No such file"},
        {"the goal marker is missing", 18, Fault::kMissing, kMessage, "No such file"},
        {"the last mosquito frame is missing", 25, Fault::kMissing, kMessage, "No such file"},
        {"the playing field is an 8-bit picture", 11, Fault::kEightBit, "", "pixel depth"},
        {"the life gauge is cut short", 20, Fault::kCutShort, "", "ends before the last pixel"},
        {"the spray cloud is a FIFO nobody writes", 13, Fault::kFifo, "", "FIFO, not a regular file"},
        {"the game is started where there is no imagens/", 0, Fault::kNoImagens, kMessage, "No such file",
         true},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.says);
        std::string tree = MakeFlatPictureTree();
        PictureTreeRemover removeTree{tree};
        ASSERT_FALSE(tree.empty());
        ASSERT_TRUE(Break(tree, c.slot, c.fault));

        GameProcess game;
        ASSERT_TRUE(game.Start(tree));
        int status = game.WaitForExit(20);
        EXPECT_EQ(status, 1) << "the game should fail to start, not run on (-1) or exit cleanly (0)";
        EXPECT_EQ(game.Stdout(), c.stdoutWant);

        // One line of standard error names the file and says why
        std::string err = game.Stderr();
        size_t at = err.find(kPictureFiles[c.slot].path);
        ASSERT_NE(at, std::string::npos) << err;
        size_t lineStart = err.rfind('\n', at);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        std::string line = err.substr(lineStart, err.find('\n', at) - lineStart);
        EXPECT_NE(line.find(c.reasonHas), std::string::npos) << line;

        // Where the pictures are looked for, and where the game was started, only when imagens/ is not there
        bool saysWhere =
            err.find("pictures are looked for in imagens/ under the working directory") != std::string::npos;
        EXPECT_EQ(saysWhere, c.saysWhereToRun) << err;
        if (c.saysWhereToRun) {
            EXPECT_NE(err.find(std::filesystem::canonical(tree).string() + " has no imagens/"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("run the game from the project root"), std::string::npos) << err;
        }
        game.Kill();
    }
}

}  // namespace
