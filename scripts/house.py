#!/usr/bin/env python3
"""Draws the program's house from its includes and fails where it does not stand as data flows.

Each folder of src/ is on a floor: the platform at the ground, what the stages share above it,
the stages, and the commands on top. An include may run down, or sideways between two stages,
but never up; no folders include each other in a circle, and no modules do (a module is a
header with its source file of the same name: run.cpp and run.h). Usage: house.py [SRC]
"""
import pathlib
import re
import sys

FLOORS = {
    'platform': 0,
    'station': 1,
    'config': 2, 'datafiles': 2, 'elements': 2, 'downloads': 2,
    'driver': 3,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def circle(graph):
    """A circle of the graph's nodes as a list, first node repeated at the end, or None."""
    state = {}
    path = []

    def visit(node):
        state[node] = 'open'
        path.append(node)
        for to in sorted(graph.get(node, ())):
            if state.get(to) == 'open':
                return path[path.index(to):] + [to]
            if to not in state:
                found = visit(to)
                if found:
                    return found
        path.pop()
        state[node] = 'done'
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else 'src')
    faults = []
    folders = {}
    modules = {}
    count = 0
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp'):
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0] if len(rel.parts) > 1 else ''
        if folder not in FLOORS:
            faults.append(f'{rel}: the folder "{folder}" has no floor in scripts/house.py')
            continue
        count += 1
        module = str(rel.with_suffix(''))
        for included in INCLUDE.findall(path.read_text(encoding='utf-8')):
            target = pathlib.Path(included)
            to_folder = target.parts[0] if len(target.parts) > 1 else ''
            if not (src / target).exists() or to_folder not in FLOORS:
                faults.append(f'{rel}: includes "{included}", which is not a file of {src}')
                continue
            if FLOORS[to_folder] > FLOORS[folder]:
                faults.append(f'{rel}: includes "{included}" from a floor above it '
                              f'({to_folder}/ on {FLOORS[to_folder]}, {folder}/ on '
                              f'{FLOORS[folder]})')
            if to_folder != folder:
                folders.setdefault(folder, set()).add(to_folder)
            to_module = str(target.with_suffix(''))
            if to_module != module:
                modules.setdefault(module, set()).add(to_module)
    for kind, graph in (('folders', folders), ('modules', modules)):
        found = circle(graph)
        if found:
            faults.append(f'{kind} include each other in a circle: ' + ' -> '.join(found))
    for fault in faults:
        print(f'house: {fault}', file=sys.stderr)
    if faults:
        return 1
    by_floor = {}
    for folder, floor in FLOORS.items():
        by_floor.setdefault(floor, []).append(folder + '/')
    for floor in sorted(by_floor, reverse=True):
        print(f'house: floor {floor}: ' + ' '.join(by_floor[floor]))
    print(f'house: {count} files, {len(modules)} modules with includes: no upward include, '
          'no circle')
    return 0


if __name__ == '__main__':
    sys.exit(main())
