#!/usr/bin/env python3
# Every command the README and the guides of docs/ show, run as shown from a scratch directory, their
# links, and the rules' and the rows' switches' tables of docs/rules.md checked against the rules record as
# --rules-help prints it.
#
# usage: docs_test.py SOURCE_DIR BUILD_DIR            check
#        docs_test.py SOURCE_DIR BUILD_DIR --write    rewrite docs/rules.md's tables from the rules record
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

TABLES = [("<!-- rules table -->", "<!-- end of the rules table -->"),
          ("<!-- switches table -->", "<!-- end of the switches table -->")]
# Targets that open a window, need root or the network, take minutes or rewrite the project's files: the
# test asks make what they would run (make -n), which fails on an unknown target or a recipe make cannot
# expand (the saved runs' check has a test of its own, and runs in make test)
DRY_TARGETS = {"run", "test", "lab", "package", "bench", "fuzz", "install", "web", "serve-web", "images",
               "screenshots", "web-screenshots", "saved-runs", "rerecord-saved-runs",
               "sweep-page"}
LAB = "build/lab/tavrel-lab"
# Options after which a tavrel-lab command runs without a window
HEADLESS_OPTIONS = {"--headless", "--sweep", "--merge", "--sweep-page", "--rules-help", "--help", "--compare",
                    "--compare-cells", "--exercise"}


def rules_tables(lab):
    """The rules record as two Markdown tables, one row per block of --rules-help: the rules, and the
    switches of the machine's rows (row.NAME = on|off, after the ends and condition of the row and what the
    machine does with it off)."""
    text = subprocess.run([lab, "--rules-help"], check=True, capture_output=True, text=True).stdout
    rows = ["| rule | the game's value | accepted | meaning |", "|---|---|---|---|"]
    switches = ["| switch | the row, with the game's rules | the game's | switched off |", "|---|---|---|---|"]
    for block in text.strip().split("\n\n"):
        lines = block.split("\n")
        switch = re.fullmatch(r"(row\.[\w-]+) = (on|off)", lines[-1])
        if switch:
            if len(lines) != 4 or not lines[1].startswith("# off: "):
                raise SystemExit(f"--rules-help: a switch's block is not its row, what off does, its values and "
                                 f"its value:\n{block}")
            switches.append(f"| `{switch.group(1)}` | {lines[0][2:]} | {switch.group(2)} | {lines[1][7:]} |")
            continue
        rule = re.fullmatch(r"(\w+) = (\S+)", lines[-1])
        if not rule:
            continue
        comments = [line[2:] for line in lines[:-1] if line.startswith("# ")]
        if len(comments) != len(lines) - 1 or len(comments) < 2:
            raise SystemExit(f"--rules-help: a rule's block is not its meaning, its bounds and its value:\n{block}")
        bounds = re.sub(r"^an? ", "", comments[-1])
        rows.append(f"| `{rule.group(1)}` | {rule.group(2)} | {bounds} | {' '.join(comments[:-1])} |")
    if len(rows) < 3 or len(switches) < 3:
        raise SystemExit("--rules-help printed no rule or no switch")
    return ["\n".join(rows), "\n".join(switches)]


def check_rules_table(source, lab, write):
    path = os.path.join(source, "docs", "rules.md")
    text = open(path, encoding="utf-8").read()
    failures = []
    for (table_start, table_end), table in zip(TABLES, rules_tables(lab)):
        start, end = text.find(table_start), text.find(table_end)
        if start < 0 or end < start:
            failures.append(f"{path}: no table between '{table_start}' and '{table_end}'")
            continue
        want = table_start + "\n" + table + "\n"
        if write:
            text = text[:start] + want + text[end:]
        elif text[start:end] != want:
            failures.append(f"{path}: the table after '{table_start}' is not the rules record's; run "
                            f"{sys.argv[0]} SOURCE BUILD --write")
    if write:
        open(path, "w", encoding="utf-8").write(text)
    return failures


def broken_links(source, name):
    """The relative links and pictures of a Markdown file that lead to no file."""
    text = open(os.path.join(source, name), encoding="utf-8").read()
    broken = []
    for quoted, bracketed in re.findall(r'(?:src|href)="([^"#]+)"|\]\(([^)#\s]+)\)', text):
        target = quoted or bracketed
        if not re.match(r"[a-z]+:", target) and not os.path.exists(
                os.path.join(source, os.path.dirname(name), target)):
            broken.append(f"{name}: the link {target} leads to no file")
    return broken


def shell_blocks(path):
    """Each ```sh block of a Markdown file as its commands, continued lines joined."""
    blocks, block, command = [], None, ""
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if block is None:
            if line.strip() == "```sh":
                block = []
            continue
        if line.strip() == "```":
            blocks.append(block)
            block = None
            continue
        command += line
        if command.endswith("\\"):
            command = command[:-1]
            continue
        if command.strip():
            block.append((number, command.strip()))
        command = ""
    return blocks


def array_tasks(array):
    """The task ids of an sbatch --array: 1-8, 1-8:2, 1,3,5."""
    tasks = []
    for part in array.split(","):
        m = re.fullmatch(r"(\d+)(?:-(\d+)(?::(\d+))?)?", part)
        if not m:
            raise ValueError(f"an array of tasks sbatch would not take: {array}")
        first, last, step = int(m.group(1)), int(m.group(2) or m.group(1)), int(m.group(3) or 1)
        tasks += range(first, last + 1, step)
    return tasks


class Runner:
    def __init__(self, source, build, scratch):
        self.source, self.build, self.scratch = source, build, scratch
        self.failures = []

    def shell(self, where, command, cwd, env=None):
        done = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, capture_output=True, text=True,
                              timeout=600)
        if done.returncode != 0:
            self.failures.append(f"{where}: `{command}` exited {done.returncode}: {done.stderr.strip()[:800]}")

    def dry_make(self, where, words):
        self.shell(where, "make -n -C " + shlex.quote(self.source) + " " + shlex.join(words[1:]) + " >/dev/null",
                   self.scratch)

    def run(self, where, command, cwd):
        words = shlex.split(command, comments=True)
        line = shlex.join(words)
        env = dict(os.environ, HOME=cwd)
        if words[0] == "make" and len(words) > 1 and words[1] in DRY_TARGETS:
            self.dry_make(where, words)
            for word in words[2:]:
                # the lab's options, handed to the lab as make lab would, played for a frame without a window
                if word.startswith("LAB_ARGS="):
                    self.shell(where, LAB + " " + word[len("LAB_ARGS="):] + " --headless --frames 1", cwd, env)
        elif words[0] == "make" and len(words) > 1 and words[1] in ("plot", "plot-sweep", "plot-compare"):
            if shutil.which("gnuplot"):
                self.shell(where, "make -f " + shlex.quote(os.path.join(self.source, "Makefile")) + " " +
                           shlex.join(words[1:]), cwd, env)
            else:
                self.dry_make(where, words)
        elif words[0] == "mkdir":
            self.shell(where, command, cwd, env)
        elif words[0] == LAB:
            if HEADLESS_OPTIONS.intersection(words):
                self.shell(where, command, cwd, env)
            elif "--sweep-view" in words:
                # a sweep's heat map in the window: the same map read, written as a page instead
                page = ["--sweep-page" if w == "--sweep-view" else w for w in words]
                self.shell(where, shlex.join(page + ["--out", os.path.join(cwd, "sweep-view-check.html")]), cwd, env)
            else:
                # a window's command: the same options and files, one frame without the window
                self.shell(where, line + " --headless --frames 1", cwd, env)
        elif words[0] == "tavrel" and len(words) == 1:
            # the installed command is the launcher of the game this build makes
            for path in (os.path.join(self.source, "packaging", "launcher.in"), os.path.join(self.build, "tavrel")):
                if not os.path.exists(path):
                    self.failures.append(f"{where}: `tavrel` has no {path}")
        elif words[:3] == ["sudo", "apt-get", "install"] and len(words) == 4:
            install = open(os.path.join(self.source, "packaging", "install.cmake"), encoding="utf-8").read()
            version = re.search(r"set\(CPACK_PACKAGE_VERSION (\S+)\)", install).group(1)
            if words[3] != f"./build-package/tavrel_{version}_amd64.deb":
                self.failures.append(f"{where}: the package `make package` builds is tavrel_{version}_amd64.deb")
            self.dry_make(where, ["make", "package"])
        elif words[0] == "parallel":
            if not shutil.which("parallel"):
                self.failures.append(f"{where}: GNU parallel is not installed")
                return
            # the hosts named are an example: the jobs go to this machine alone
            self.shell(where, re.sub(r"--sshlogin \S+", "--sshlogin :", command), cwd, env)
        elif words[0] == "sbatch":
            # each task of the array as Slurm would start it; the cores are the ones the test is given
            array = [w for w in words[1:] if w.startswith("--array=")]
            script = [w for w in words[1:] if not w.startswith("--")]
            if len(array) != 1 or not script:
                self.failures.append(f"{where}: an sbatch command without one --array and a script")
                return
            for task in array_tasks(array[0][len("--array="):]):
                self.shell(where, shlex.join(["bash"] + script), cwd, dict(env, SLURM_ARRAY_TASK_ID=str(task)))
        else:
            self.failures.append(f"{where}: `{command}` is no command this test knows how to run or check")


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    lab = os.path.join(build, "lab", "tavrel-lab")
    failures = check_rules_table(source, lab, "--write" in sys.argv[3:])
    files = ["README.md"] + sorted("docs/" + name for name in os.listdir(os.path.join(source, "docs"))
                                   if name.endswith(".md"))
    scratch = tempfile.mkdtemp(prefix="docs-test-")
    runner = Runner(source, build, scratch)
    count = 0
    try:
        count = run_blocks(runner, source, lab, scratch, files)
    finally:
        shutil.rmtree(scratch)
    failures += runner.failures
    for name in files:
        failures += broken_links(source, name)
    if count == 0:
        failures.append("no command found in the README or docs/")
    for failure in failures:
        print("FAIL", failure)
    print(f"{count} commands from {len(files)} files, {len(failures)} failures")
    return 1 if failures else 0


def run_blocks(runner, source, lab, scratch, files):
    count = 0
    for name in files:
        for index, block in enumerate(shell_blocks(os.path.join(source, name))):
            # each block from a directory of its own that looks like the project root: its outputs land there
            cwd = os.path.join(scratch, f"{name.replace('/', '-')}-{index}")
            os.makedirs(os.path.join(cwd, "build", "lab"))
            os.symlink(lab, os.path.join(cwd, LAB))
            for shared in ("docs", "tools", "exercises"):
                os.symlink(os.path.join(source, shared), os.path.join(cwd, shared))
            for number, command in block:
                runner.run(f"{name}:{number}", command, cwd)
                count += 1
    return count


if __name__ == "__main__":
    sys.exit(main())
