#!/usr/bin/env python3
# saved_runs_test.py -- the saved runs' check on a small project of its own: recordings planted with
# checksums wrong from known frames are named with that frame and both checksums, the rest are not, nothing
# outside the project counts, and the re-record gives back each planted file as the lab first wrote it,
# touching no file git has not.
#
# usage: saved_runs_test.py SOURCE_DIR LAB
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE, LAB = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
TOOL = os.path.join(SOURCE, "tools", "saved_runs.py")
CORPUS = os.path.join(SOURCE, "fuzz", "corpus", "record")


def planted(text, first):
    """The recording with every frame's checksum from frame `first` on made wrong, and those wrong ones."""
    lines, wrong = [], {}
    for line in text.splitlines(keepends=True):
        words = line.split()
        # A last line cut short is no frame of the recording, whatever its words
        if len(words) == 4 and words[0] == "f" and int(words[1]) >= first and line.endswith("\n"):
            words[3] = format(int(words[3], 16) ^ 0x5A5A5A5A00000001, "016x")
            wrong[int(words[1])] = words[3]
            line = " ".join(words) + "\n"
        lines.append(line)
    return "".join(lines), wrong


def read(path):
    with open(path) as f:
        return f.read()


def checksum_at(text, frame):
    return next(line.split()[3] for line in text.splitlines() if line.startswith(f"f {frame} "))


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, timeout=600)


def tree(root):
    """Every file under root but git's own, with its bytes."""
    files = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d != ".git"]
        for name in filenames:
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


class SavedRuns(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="saved-runs-test-")
        self.addCleanup(shutil.rmtree, self.root)
        self.write(".gitignore", "/out/\n")
        # Games the lab records here, and recordings of the corpus: a version 1 one, one with rule changes
        # among its inputs and after its last frame
        self.original = {
            "docs/examples/hunt.rec": self.record("--frames", "400", "--player", "hunter", "--seed", "7"),
            "exercises/camp.rec": self.record("--frames", "200", "--player", "camper", "--seed", "3",
                                              "--fps", "30"),
            "tests/corpus/v1.rec": read(os.path.join(CORPUS, "version1_hunter_60.rec")),
            "tests/corpus/rules.rec": read(os.path.join(CORPUS, "what_if_changed_40.rec")),
        }
        # A recording cut short mid-line as a killed lab leaves it, a note that only shows a recording's
        # first line, and the planted ones: each project file's first wrong frame, by construction
        cut = self.original["docs/examples/hunt.rec"][:1500]
        self.assertNotEqual(cut[-1], "\n", "the cut falls between two lines")
        self.original["tests/corpus/cut.rec"] = cut
        cut_frames = [int(line.split()[1]) for line in cut.splitlines(True)
                      if line.startswith("f ") and line.endswith("\n")]
        self.assertGreater(len(cut_frames), 10)
        self.first_wrong = {"docs/examples/hunt.rec": 123, "tests/corpus/v1.rec": 17,
                            "tests/corpus/rules.rec": 10, "tests/corpus/cut.rec": cut_frames[len(cut_frames) // 2]}
        self.wrong = {name: {} for name in self.original}
        for name, text in self.original.items():
            if name in self.first_wrong:
                text, self.wrong[name] = planted(text, self.first_wrong[name])
            self.write(name, text)
        self.write("notes.md", "A recording starts so:\ntavrel-lab record 2\n")
        # Outside the project: ignored, and a file git would add but does not have
        loose, self.loose_wrong = planted(self.original["exercises/camp.rec"], 150)
        self.write("out/ignored.rec", planted(self.original["docs/examples/hunt.rec"], 5)[0])
        subprocess.run(["git", "init", "-q", self.root], check=True)
        subprocess.run(["git", "-C", self.root, "add", "."], check=True)
        self.write("loose.rec", loose)

    def write(self, name, text):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def record(self, *args):
        with tempfile.TemporaryDirectory(prefix="saved-runs-rec-") as scratch:
            path = os.path.join(scratch, "game.rec")
            subprocess.run([LAB, "--headless", *args, "--record", path], check=True, capture_output=True)
            return read(path)

    def altered(self, out):
        """The report's altered recordings: name -> (frame, recorded, replayed)."""
        return {m.group(1): (int(m.group(2)), m.group(3), m.group(4)) for m in re.finditer(
            r"^(\S+): altered from frame (\d+): the recording has ([0-9a-f]{16}), "
            r"this build's world ([0-9a-f]{16})$",
            out, re.MULTILINE)}

    def expected(self, names):
        want = {name: (self.first_wrong[name], self.wrong[name][self.first_wrong[name]],
                       checksum_at(self.original[name], self.first_wrong[name]))
                for name in names if name != "loose.rec"}
        if "loose.rec" in names:
            camp = self.original["exercises/camp.rec"]
            want["loose.rec"] = (150, self.loose_wrong[150], checksum_at(camp, 150))
        return want

    def test_each_altered_recording_is_named_with_its_first_frame_and_both_checksums(self):
        before = tree(self.root)
        done = run(self.root, LAB)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(self.altered(done.stdout),
                         self.expected(list(self.first_wrong) + ["loose.rec"]), done.stdout)
        self.assertIn("saved runs: 6 recordings (. 1, docs/examples 1, exercises 1, tests/corpus 3)",
                      done.stdout)
        self.assertIn("make rerecord-saved-runs", done.stdout)
        self.assertNotIn("does not replay", done.stdout)
        self.assertEqual(tree(self.root), before, "the check wrote a file")
        # Without git: the tree walked, the ignored out/ skipped by its name, the same report
        shutil.rmtree(os.path.join(self.root, ".git"))
        self.assertEqual(run(self.root, LAB).stdout, done.stdout)

    def test_the_rerecord_gives_back_the_lab_s_own_files_and_touches_no_other(self):
        before = tree(self.root)
        done = run(self.root, LAB, "--rerecord")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("loose.rec: not one of the project's files", done.stdout)
        after = tree(self.root)
        for name in self.first_wrong:
            self.assertEqual(after[name].decode(), self.original[name], name + " is not the lab's own again")
            self.assertIn(name + ": re-recorded, read back, replays to its new checksums", done.stdout)
        unchanged = {name: text for name, text in before.items() if name not in self.first_wrong}
        self.assertEqual({name: after[name] for name in unchanged}, unchanged)
        self.assertEqual(sorted(after), sorted(before), "files made or left behind")
        again = run(self.root, LAB)
        self.assertEqual(self.altered(again.stdout), self.expected(["loose.rec"]), again.stdout)

    def test_a_project_whose_recordings_all_replay_passes(self):
        for name in list(self.first_wrong) + ["loose.rec"]:
            if name in self.original:
                self.write(name, self.original[name])
        os.remove(os.path.join(self.root, "loose.rec"))
        done = run(self.root, LAB)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.splitlines()[-1], "every one replays to its checksums")
        # A recording that no longer reads is named too, with the lab's reason
        self.write("tests/corpus/v1.rec", "tavrel-lab record 1\nseed banana\n")
        done = run(self.root, LAB)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stdout,
                         r"tests/corpus/v1\.rec: does not replay: tavrel-lab exited 1: .*v1\.rec:2:")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
