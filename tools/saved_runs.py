#!/usr/bin/env python3
# saved_runs.py -- which of the project's saved runs a change alters: every recording it keeps, replayed by
# this build, and for each that no longer replays to its checksums its path and the first frame that differs.
#
# usage: saved_runs.py SOURCE_DIR LAB             replay every recording; status 1 when one is altered
#        saved_runs.py SOURCE_DIR LAB --rerecord  write the altered ones again with this build's worlds
#
# A saved run is any file of the project whose first line is a recording's header ("tavrel-lab record N"),
# wherever it lies (docs/examples/, the tests' corpus, exercises/): the files git has, and those it would add
# (not ignored); in a tree without git, every file but those of .git/, node_modules/, out/ and the build
# directories. Re-recording keeps each file as it is but for its frame lines' checksums, which take the worlds
# this build leaves from the same seed, rules, inputs, rule changes and rates (tavrel-lab --rerecord); it
# rewrites only files git has, and reads each back and replays it before it counts as done.
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HEADER = re.compile(rb"tavrel-lab record \d+\n")
DIVERGED = re.compile(r": the replay diverges at frame (\d+): the world's checksum is ([0-9a-f]{16}), "
                      r"the recording has ([0-9a-f]{16})")
SKIPPED_DIRS = {".git", "node_modules", "out"}
REPLAY_SECONDS = 600  # A recording holds at most the lab's longest run; none of the project's comes near
RERECORD_COMMAND = "make rerecord-saved-runs"


def git_files(source, which):
    """The project's files as git knows them, relative to `source`, or None without git."""
    if not os.path.isdir(os.path.join(source, ".git")) and not os.path.isfile(os.path.join(source, ".git")):
        return None
    done = subprocess.run(["git", "-C", source, "ls-files", "-z"] + which, capture_output=True)
    if done.returncode != 0:
        return None
    return sorted(set(name.decode() for name in done.stdout.split(b"\0") if name))


def walked_files(source):
    files = []
    for dirpath, dirnames, filenames in os.walk(source):
        top = dirpath == source
        dirnames[:] = sorted(d for d in dirnames
                             if d not in SKIPPED_DIRS and not (top and d.startswith("build")))
        files += [os.path.relpath(os.path.join(dirpath, name), source) for name in sorted(filenames)]
    return files


def is_recording(path):
    if os.path.islink(path) or not os.path.isfile(path):
        return False
    with open(path, "rb") as f:
        return HEADER.fullmatch(f.readline()) is not None


def saved_runs(source):
    names = git_files(source, ["--cached", "--others", "--exclude-standard"])
    names = walked_files(source) if names is None else names
    return sorted(name for name in names if is_recording(os.path.join(source, name)))


def replay(lab, path, *extra):
    """The replay's verdict: ("same",), ("altered", frame, recorded, replayed) or ("unreadable", reason)."""
    try:
        done = subprocess.run([lab, "--headless", "--replay", path, *extra], capture_output=True, text=True,
                              timeout=REPLAY_SECONDS, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return ("unreadable", f"its replay took more than {REPLAY_SECONDS} s")
    # 3: a recording cut short that meets every whole frame it has
    if done.returncode in (0, 3):
        return ("same",)
    diverged = DIVERGED.search(done.stderr)
    if done.returncode == 1 and diverged:
        return ("altered", int(diverged.group(1)), diverged.group(3), diverged.group(2))
    lines = [line for line in done.stderr.splitlines() if line.strip()]
    return ("unreadable", f"tavrel-lab exited {done.returncode}: " + (lines[0] if lines else "no word"))


def replay_all(source, lab, names):
    jobs = max(1, min(8, os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(lambda name: replay(lab, os.path.join(source, name)), names))


def report(names, verdicts):
    """The report's lines, and whether every recording replayed to its checksums."""
    folders = {}
    for name in names:
        folders[os.path.dirname(name) or "."] = folders.get(os.path.dirname(name) or ".", 0) + 1
    where = ", ".join(f"{folder} {count}" for folder, count in sorted(folders.items()))
    lines = [f"saved runs: {len(names)} recordings ({where or 'none'})"]
    altered = 0
    for name, verdict in zip(names, verdicts):
        if verdict[0] == "altered":
            altered += 1
            lines.append(f"{name}: altered from frame {verdict[1]}: the recording has {verdict[2]}, "
                         f"this build's world {verdict[3]}")
        elif verdict[0] == "unreadable":
            altered += 1
            lines.append(f"{name}: does not replay: {verdict[1]}")
    if altered == 0:
        lines.append("every one replays to its checksums")
        return lines, True
    lines.append(f"{altered} of {len(names)} no longer replay to their checksums: this build plays their games "
                 f"otherwise from the frames named.")
    lines.append(f"If the change is meant to, re-record them: {RERECORD_COMMAND} (each keeps its seed, rules, "
                 f"inputs and rates; its frame lines take this build's checksums)")
    return lines, False


def rerecorded_text(original, checksums):
    """The recording's text with each whole frame line's checksum replaced by the one played for it."""
    out = []
    for line in original.splitlines(keepends=True):
        words = line.rstrip(b"\n").split(b" ")
        if line.endswith(b"\n") and len(words) == 4 and words[0] == b"f" and words[1] in checksums:
            fps, checksum = checksums[words[1]]
            if fps == words[2]:
                line = b" ".join(words[:3] + [checksum]) + b"\n"
        out.append(line)
    return b"".join(out)


def rerecord(source, lab, name, scratch):
    """Writes one recording again with this build's checksums; the reason when it could not."""
    path = os.path.join(source, name)
    fresh = os.path.join(scratch, "fresh.rec")
    done = subprocess.run([lab, "--headless", "--replay", path, "--rerecord", "--record", fresh],
                          capture_output=True, text=True, timeout=REPLAY_SECONDS, stdin=subprocess.DEVNULL)
    if done.returncode not in (0, 3):
        return f"tavrel-lab --rerecord exited {done.returncode}: {done.stderr.strip()[:300]}"
    checksums = {}
    with open(fresh, "rb") as f:
        for line in f:
            words = line.split()
            if len(words) == 4 and words[0] == b"f":
                checksums[words[1]] = (words[2], words[3])
    os.remove(fresh)
    with open(path, "rb") as f:
        original = f.read()
    wanted = rerecorded_text(original, checksums)
    # Written beside it under a name no file has, then put in its place whole
    fd, written = tempfile.mkstemp(prefix=".rerecord-", suffix=".rec", dir=os.path.dirname(path))
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(wanted)
        os.chmod(written, os.stat(path).st_mode & 0o7777)
        with open(written, "rb") as f:
            if f.read() != wanted:
                return "the rewritten file did not read back as written"
        os.replace(written, path)
    finally:
        if os.path.exists(written):
            os.remove(written)
    with open(path, "rb") as f:
        if f.read() != wanted:
            return "the rewritten file did not read back as written"
    verdict = replay(lab, path)
    if verdict[0] != "same":
        return f"it still does not replay: {verdict}"
    return None


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--rerecord"):
        print("usage: saved_runs.py SOURCE_DIR LAB [--rerecord]", file=sys.stderr)
        return 2
    source, lab = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    names = saved_runs(source)
    verdicts = replay_all(source, lab, names)
    lines, same = report(names, verdicts)
    if len(sys.argv) == 3 or same:
        print("\n".join(lines))
        return 0 if same else 1
    owned = set(git_files(source, ["--cached"]) or [])
    if not owned:
        print("saved runs: re-recording rewrites only the files git has, and this tree has no git",
              file=sys.stderr)
        return 1
    left = 0
    with tempfile.TemporaryDirectory(prefix="saved-runs-") as scratch:
        for name, verdict in zip(names, verdicts):
            if verdict[0] == "same":
                continue
            why = "not one of the project's files (git has it not): left as it is" if name not in owned \
                else "it does not replay at all: left as it is" if verdict[0] == "unreadable" \
                else rerecord(source, lab, name, scratch)
            left += why is not None
            print(f"{name}: " + ("re-recorded, read back, replays to its new checksums" if why is None
                                 else why))
    print(f"saved runs: {left} left as they were" if left else "saved runs: every altered one re-recorded")
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main())
