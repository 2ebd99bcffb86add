#!/usr/bin/env python3
# structure_test.py -- the folders' rules, read from the #include lines: no include loop among the project's
# modules, and each folder including only what its row of the table allows.
#
# A module is a .h with its .cpp (either may be missing); module A uses module B when a file of A includes
# B's header. Usage: structure_test.py SOURCE_DIR
import os
import re
import sys

SOURCE_EXTENSIONS = (".h", ".cpp")
SKIPPED_DIRS = {".git", "node_modules"}  # and every build*/ directory at the top

# What a window brings: no GL-free folder may reach one of these, directly or through a project header.
WINDOW_HEADERS = re.compile(r"^(GL/|GLES|EGL/|X11/|imgui|emscripten/html5)|glut", re.IGNORECASE)
# The game runs on one thread and its world keeps no clock of its own: no threads and no clock reading.
THREAD_HEADERS = re.compile(r"^(thread|atomic|chrono|ctime|time\.h|sys/time\.h|mutex|condition_variable|"
                            r"pthread\.h|sched\.h|future|semaphore|barrier|latch|stop_token)$")
CLOCK_CALLS = re.compile(r"\b(clock_gettime|gettimeofday|steady_clock|system_clock|high_resolution_clock|"
                         r"std::clock|std::time)\b|\b(clock|time)\s*\(\s*(nullptr|NULL|0)?\s*\)")

# One row per folder: the project folders (or single headers) it may include, whether nothing it reaches
# may be a window's, and whether it may use threads or a clock. A folder that does not exist (yet) has no
# files to break its row.
GAME_CORE = ["world/", "behaviour/", "crowd/"]
FOLDER_RULES = {
    "world/": {"may_include": ["world/"], "window_free": True, "one_thread": True},
    "behaviour/": {"may_include": GAME_CORE, "window_free": True, "one_thread": True},
    # The crowd's fast path, beside behaviour/
    "crowd/": {"may_include": GAME_CORE, "window_free": True, "one_thread": True},
    "gfx/": {"may_include": GAME_CORE + ["gfx/"], "window_free": False, "one_thread": False},
    "app/": {"may_include": GAME_CORE + ["gfx/", "app/"], "window_free": False, "one_thread": False},
    # The game's shell lends it two GL-free headers: the window's side and the regular-file opener
    "study/": {"may_include": GAME_CORE + ["study/", "app/window.h", "gfx/regular_file.h"],
                 "window_free": True, "one_thread": False},
    "sweeps/": {"may_include": GAME_CORE + ["study/", "sweeps/", "app/window.h", "gfx/regular_file.h"],
                "window_free": True, "one_thread": False},
    "lab/": {"may_include": GAME_CORE + ["gfx/", "app/", "study/", "sweeps/", "lab/"], "window_free": False,
             "one_thread": False},
    "web/": {"may_include": GAME_CORE + ["gfx/", "app/", "study/", "web/"],
             "window_free": False, "one_thread": False},
}

# Known exceptions, each to be emptied once the change that mends it is in: the test fails on one that no
# longer happens, so that none outlives its reason. None now.
KNOWN_THREAD_FILES = []
KNOWN_CYCLE_PAIRS = []


def project_files(root):
    files = []
    for top in sorted(os.listdir(root)):
        if top in SKIPPED_DIRS or top.startswith("build") or not os.path.isdir(os.path.join(root, top)):
            continue
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXTENSIONS):
                    files.append(os.path.relpath(os.path.join(dirpath, name), root))
    return files


def read_includes(root, path):
    """The file's "..." and <...> includes, and whether it reads a clock."""
    quoted, system = [], []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        text = source.read()
    for match in re.finditer(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', text, re.MULTILINE):
        (quoted if match.group(1) == '"' else system).append(match.group(2))
    code = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.DOTALL)
    return quoted, system, CLOCK_CALLS.search(code) is not None


def module_of(path):
    return os.path.splitext(path)[0]


def find_cycle(edges):
    """One include loop as a list of modules, first repeated last; None when there is none."""
    state = {}  # 1: on the path being walked, 2: done
    for start in sorted(edges):
        if state.get(start):
            continue
        path, stack = [start], [iter(sorted(edges[start]))]
        state[start] = 1
        while stack:
            following = next(stack[-1], None)
            if following is None:
                state[path.pop()] = 2
                stack.pop()
            elif state.get(following) == 1:
                return path[path.index(following):] + [following]
            elif not state.get(following):
                state[following] = 1
                path.append(following)
                stack.append(iter(sorted(edges.get(following, ()))))
    return None


def folder_of(path):
    for folder in FOLDER_RULES:
        if path.startswith(folder):
            return folder
    return None


def allowed(target, may_include):
    return any(target == rule if rule.endswith(".h") else target.startswith(rule) for rule in may_include)


def check(root):
    failures = []
    files = project_files(root)
    known = set(files)
    includes = {path: read_includes(root, path) for path in files}

    # (a) No include loop among the modules
    edges = {}
    for path, (quoted, _, _) in includes.items():
        source = module_of(path)
        edges.setdefault(source, set())
        for header in quoted:
            if header in known and module_of(header) != source:
                edges[source].add(module_of(header))
    for a, b in KNOWN_CYCLE_PAIRS:
        if not (b in edges.get(a, ()) and a in edges.get(b, ())):
            failures.append(f"known exception {a} <-> {b} is no longer a loop: take it out of KNOWN_CYCLE_PAIRS")
        edges.get(a, set()).discard(b)
        edges.get(b, set()).discard(a)
    cycle = find_cycle(edges)
    if cycle:
        failures.append("include loop: " + " -> ".join(cycle))

    # (b) The folders' table
    def window_reached(path, seen):
        """The first window header `path` reaches, with the chain of project headers that leads to it."""
        quoted, system, _ = includes[path]
        for header in system:
            if WINDOW_HEADERS.search(header):
                return [f"<{header}>"]
        for header in quoted:
            if header in known and header not in seen:
                seen.add(header)
                chain = window_reached(header, seen)
                if chain:
                    return [header] + chain
            elif header not in known and WINDOW_HEADERS.search(header):
                return [f'"{header}"']
        return None

    threaded = set()
    for path in files:
        folder = folder_of(path)
        if folder is None:
            continue
        rule = FOLDER_RULES[folder]
        quoted, system, reads_clock = includes[path]
        for header in quoted:
            if header in known and not allowed(header, rule["may_include"]):
                failures.append(f"{path} includes {header}: {folder} may include only {', '.join(rule['may_include'])}")
        if rule["window_free"]:
            chain = window_reached(path, set())
            if chain:
                failures.append(f"{path} reaches a window header in {folder}: " + " -> ".join(chain))
        if rule["one_thread"]:
            found = [f"<{h}>" for h in system if THREAD_HEADERS.match(h)] + (["a clock call"] if reads_clock else [])
            if found:
                threaded.add(path)
                if path not in KNOWN_THREAD_FILES:
                    failures.append(f"{path} uses threads or a clock in {folder}: {', '.join(found)}")
    for path in KNOWN_THREAD_FILES:
        if path not in threaded:
            failures.append(f"known exception {path} no longer uses threads or a clock: take it out of "
                            "KNOWN_THREAD_FILES")
    return failures, len(files)


def main():
    if len(sys.argv) != 2:
        print("usage: structure_test.py SOURCE_DIR", file=sys.stderr)
        return 2
    failures, count = check(sys.argv[1])
    for failure in failures:
        print("FAIL " + failure)
    if failures:
        print(f"{len(failures)} structure rule(s) broken in {count} files")
        return 1
    print(f"structure rules hold in {count} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
