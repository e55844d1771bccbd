#!/usr/bin/env python3
"""Checks that the code's arrows run one way.

C++: a layer includes only itself and the layers below it
(engine <- assistant <- workspace <- src). The view: no module of web/src
imports itself back through others (type-only imports count too).

Usage: check_layers.py [SOURCE_DIR]. Prints each fault and exits 1 if any.
"""
import os
import re
import sys

LAYERS = ["engine", "assistant", "workspace", "src"]  # lowest first
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
IMPORT = re.compile(r'(?:\bfrom|^\s*import|\bimport\s*\()\s*["\']([^"\']+)["\']', re.M)
VIEW_SUFFIXES = (".ts", ".tsx")


def source_files(root, suffixes):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "node_modules" and not d.startswith("."))
        for name in sorted(files):
            if name.endswith(suffixes):
                yield os.path.join(folder, name)


def upward_includes(base):
    faults = []
    for rank, layer in enumerate(LAYERS):
        for path in source_files(os.path.join(base, layer), (".cpp", ".hpp", ".hpp.in")):
            with open(path, encoding="utf-8") as file:
                text = file.read()
            for target in INCLUDE.findall(text):
                top = target.split("/", 1)[0]
                if top in LAYERS and LAYERS.index(top) > rank:
                    faults.append(f"{os.path.relpath(path, base)} includes {target}: {layer} may not reach up to {top}")
    return faults


def resolve(importer, spec):
    if not spec.startswith("."):
        return None  # a package
    stem = os.path.normpath(os.path.join(os.path.dirname(importer), spec))
    for candidate in (stem, stem + ".ts", stem + ".tsx", os.path.join(stem, "index.ts"), os.path.join(stem, "index.tsx")):
        if candidate.endswith(VIEW_SUFFIXES) and os.path.isfile(candidate):
            return candidate
    return None  # a stylesheet or another asset


def import_cycles(base):
    root = os.path.join(base, "web", "src")
    graph = {}
    for path in source_files(root, VIEW_SUFFIXES):
        with open(path, encoding="utf-8") as file:
            text = file.read()
        graph[path] = sorted({t for t in (resolve(path, s) for s in IMPORT.findall(text)) if t})

    # Tarjan's strongly connected components, iteratively.
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, 0)]
        while work:
            node, edge = work.pop()
            if edge == 0:
                index[node] = low[node] = counter
                counter += 1
                stack.append(node)
                on_stack.add(node)
            targets = graph.get(node, [])
            if edge < len(targets):
                work.append((node, edge + 1))
                target = targets[edge]
                if target not in index:
                    work.append((target, 0))
                elif target in on_stack:
                    low[node] = min(low[node], index[target])
                continue
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1 or node in graph.get(node, []):
                    components.append(sorted(component))
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])

    return [
        "web/src import cycle: " + ", ".join(os.path.relpath(p, root) for p in component)
        for component in components
    ]


def main():
    base = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    faults = upward_includes(base) + import_cycles(base)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("includes run downwards; web/src has no import cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
