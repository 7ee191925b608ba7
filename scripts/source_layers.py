#!/usr/bin/env python3
"""Checks two rules of the program's sources against a built tree.

1. The ground library (the data and the worker threads) includes no window code: no file
   of it includes, directly or through other headers of the program, a header of a window
   file, the control ids or the control table, or a header of the controls and the shell's
   windows; and of user32 its objects call only what a worker needs to post to the window.
2. No two source files depend on each other in a loop, by include or by call. A file and
   its header count as one; a call is a symbol one object needs that another defines.

Usage: source_layers.py <source tree> <layers file>
The layers file, which CMake writes, has one fact a line: "<library> source <path>" and
"<library> object <path>" for each source of tamlo_ground and tamlo_window and its object,
in the same order; "nm <path>"; "user32 <path of its import library>".
Prints what breaks a rule and exits 1; exits 0 when both hold.
"""
import os
import re
import subprocess
import sys
from collections import defaultdict

FOLDERS = ["app", "index", "search", "scan", "todo", "drives", "lists", "about"]
# System headers of controls, the shell's windows and dialogs.
WINDOW_SYSTEM_HEADERS = {"commctrl.h", "uxtheme.h", "shlobj.h", "shellapi.h", "windowsx.h", "commdlg.h"}
# Headers of the window side that belong to no window file of their own: the ids of the
# controls and the table of the controls.
WINDOW_HEADERS = {"app/ids.h", "app/controls.h", "app/control_table.h"}
# What a worker calls of user32: the posting rule of postToMainWindow.
GROUND_USER32_CALLS = {"PostMessageW", "IsWindow"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def unit_of(path):
    return os.path.splitext(path)[0]


def read_includes(source, path):
    with open(os.path.join(source, path), encoding="utf-8") as f:
        return [(kind, name) for kind, name in INCLUDE.findall(f.read())]


def user32_functions(nm, library):
    """The functions the import library names, each by the name a call needs: the import
    pointer (__imp_X) of a function declared for import, or the stub X."""
    out = subprocess.run([nm, library], capture_output=True, text=True, check=True).stdout
    names = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "IT":
            name = fields[2]
            names[name] = name[len("__imp_"):] if name.startswith("__imp_") else name
    return names


def read_layers(path):
    sources, objects, tools = defaultdict(list), defaultdict(list), {}
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            fields = line.split(" ", 2)
            if len(fields) == 3 and fields[1] == "source" and fields[2]:
                sources[fields[0]].append(fields[2])
            elif len(fields) == 3 and fields[1] == "object" and fields[2]:
                objects[fields[0]].append(fields[2])
            elif len(fields) >= 2:
                tools[fields[0]] = line[len(fields[0]) + 1:]
    return sources, objects, tools


def main():
    source, layers = sys.argv[1:3]
    sources, object_files, tools = read_layers(layers)
    nm, user32 = tools["nm"], tools["user32"]
    files = []
    for folder in FOLDERS:
        for name in sorted(os.listdir(os.path.join(source, folder))):
            if name.endswith((".cpp", ".h")):
                files.append(folder + "/" + name)
    units = sorted({unit_of(f) for f in files})

    # Which library each file of the program was compiled into, and its object.
    library = {}
    objects = {}
    for lib in ("tamlo_ground", "tamlo_window"):
        if len(sources[lib]) != len(object_files[lib]):
            print("%s: %d sources but %d objects in %s" % (lib, len(sources[lib]), len(object_files[lib]), layers))
            return 1
        for cpp, obj in zip(sources[lib], object_files[lib]):
            if os.path.basename(cpp) not in os.path.basename(obj):
                print("%s: the object %s does not stand beside its source %s in %s" % (lib, obj, cpp, layers))
                return 1
            unit = unit_of(os.path.relpath(cpp, source).replace(os.sep, "/"))
            library[unit] = lib
            objects[unit] = obj
    if not library:
        print("no sources of tamlo_ground or tamlo_window in " + layers)
        return 1

    includes = {f: read_includes(source, f) for f in files}
    problems = []

    # Rule 1: what a ground file reaches through the program's headers.
    def reached(path, seen):
        for kind, name in includes.get(path, []):
            if kind == "<":
                yield path, name
            elif name in includes and name not in seen:
                seen.add(name)
                yield path, name
                yield from reached(name, seen)

    for path in files:
        if not path.endswith(".cpp") or library.get(unit_of(path)) != "tamlo_ground":
            continue
        for via, name in reached(path, set()):
            if name.lower() in WINDOW_SYSTEM_HEADERS:
                problems.append("ground file %s reaches <%s> (through %s)" % (path, name, via))
            elif name in WINDOW_HEADERS:
                problems.append("ground file %s reaches %s (through %s)" % (path, name, via))
            elif name.endswith(".h") and library.get(unit_of(name)) == "tamlo_window":
                problems.append("ground file %s reaches the window header %s (through %s)" % (path, name, via))

    # Rule 2: the graph of units, by include and by call.
    edges = defaultdict(set)
    why = {}
    for path, found in includes.items():
        for kind, name in found:
            if kind == '"' and name in includes and unit_of(name) != unit_of(path):
                edges[unit_of(path)].add(unit_of(name))
                why.setdefault((unit_of(path), unit_of(name)), "%s includes %s" % (path, name))
    defined = defaultdict(set)
    needed = {}
    for unit, obj in objects.items():
        out = subprocess.run([nm, "-g", obj], capture_output=True, text=True, check=True).stdout
        needs = set()
        for line in out.splitlines():
            fields = line.split()
            if len(fields) == 2 and fields[0] == "U":
                needs.add(fields[1])
            elif len(fields) == 3 and fields[1] in "TDBR":
                defined[fields[2]].add(unit)
        needed[unit] = needs

    # Rule 1 in the objects: what a ground object calls of user32.
    window_calls = user32_functions(nm, user32)
    for unit in sorted(needed):
        if library.get(unit) != "tamlo_ground":
            continue
        for symbol in sorted(needed[unit]):
            function = window_calls.get(symbol)
            if function and function not in GROUND_USER32_CALLS:
                problems.append("ground file %s.cpp calls %s of user32" % (unit, function))
    for unit, needs in needed.items():
        for symbol in needs:
            owners = defined.get(symbol, set())
            # A symbol several objects define (inline code, templates) ties none of them.
            if len(owners) == 1:
                owner = next(iter(owners))
                if owner != unit:
                    edges[unit].add(owner)
                    why.setdefault((unit, owner), "%s calls %s of %s" % (unit, symbol, owner))

    # Strongly connected groups of units (Tarjan).
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(set(units) | set(edges)):
        if v not in index:
            visit(v)
    for group in groups:
        members = set(group)
        links = ["  " + why[(a, b)] for a in group for b in sorted(edges[a]) if b in members]
        problems.append("files that depend on each other in a loop: %s\n%s" % (", ".join(group), "\n".join(links)))

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("%d files: the ground library includes no window code and calls no window function of user32, "
          "and no files depend on each other in a loop"
          % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
