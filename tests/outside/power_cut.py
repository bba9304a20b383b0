#!/usr/bin/env python3
"""Power cuts met from outside. A real run's file operations are recorded with strace; every
state the disk could hold had the power failed between two of them is rebuilt in a fresh folder,
under three models of what a cut keeps:

  crash    a process crash: everything done so far, as the page cache holds it
  ordered  as ext4 data=ordered: the directory entries made since the last flush kept in the
           order they were made (any prefix of them), and each file's unflushed data absent or
           all there (delayed allocation)
  reorder  any subset of the directory entries not yet flushed with their folder, and each
           file's unflushed data absent, half there or all there

Each state is met by a failing run (an element set with a broken line 1), which must leave one
whole set, the old or the new, and nothing of ours (no temporary, no journal), then by a good
run, which must leave the new set; and, rebuilt again, by --check, which must change nothing and
foretell what the failing run did, then by a good run. Stations: one with earlier data files,
one with none, one whose data files are links into a shared folder, and one without hard links
(its backups are copies); the power cut during the recovery run itself; and each station's
disk back under another device number and mounted elsewhere before the next run.

    power_cut.py PROGRAM HOOKED EXAMPLES [--plant FAULT] [--scenario NAME]

--plant replays the recording without a flush that the commit relies on, to show that these
checks find what it would break: folder-flush (the folder's flush before its journal is
written), temp-flush (the temporaries' flushes). Without --plant the test also runs both plants
itself and fails unless each is caught. Exit status: 0, 1 on a fault, 77 where strace is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

DATA = ("keps.dat", "atts.dat", "rxtx.dat")
TEMP = re.compile(r"\.\d+\.\d+\.tmp$")
OURS = re.compile(r"(\.\d+\.\d+\.tmp|^velkran4\.\d+\.jnl)$")
JOURNAL = re.compile(r"^velkran4\.\d+\.jnl$")
NO_LINKS = "link:1:EPERM+"  # velkran4-hooked: every hard link refused, as on FAT


# --- Inputs -------------------------------------------------------------------------------


def yesterday(elements):
    """The same sets with every epoch a day earlier: data files of the same size, other bytes."""
    lines = elements.split("\n")
    for i in range(1, len(lines), 3):
        line = lines[i]
        if line.startswith("1 ") and len(line) > 32:
            lines[i] = line[:20] + "%012.8f" % (float(line[20:32]) - 1) + line[32:]
    return "\n".join(lines)


def other_station_values(cfg):
    """The same records with other values of the same width for ALon (atts.dat) and RXMode
    (rxtx.dat): an earlier set that differs from the new one in all three files."""
    lines = cfg.split("\n")
    for at in range(2, len(lines), 17):
        for field in (at + 2, at + 8):
            if field < len(lines) and re.fullmatch(r"\d", lines[field]):
                lines[field] = str((int(lines[field]) + 1) % 10)
    return "\n".join(lines)


def broken(elements):
    lines = elements.split("\n")
    return "\n".join(lines[:1] + ["1 broken"] + lines[2:3]) + "\n"


# --- The model of a disk ------------------------------------------------------------------
# A state: {(folder, name): ("file", inode) | ("link", text)} and {inode: bytes}. Folders are
# named relative to the root of a scene ("s", the station; "shared").


def snapshot(root):
    entries, data = {}, {}
    for folder in sorted(os.listdir(root)):
        for name in sorted(os.listdir(os.path.join(root, folder))):
            path = os.path.join(root, folder, name)
            if os.path.islink(path):
                entries[(folder, name)] = ("link", os.readlink(path))
                continue
            st = os.stat(path)
            ino = ("old", st.st_ino)
            entries[(folder, name)] = ("file", ino)
            with open(path, "rb") as f:
                data[ino] = f.read()
    return entries, data


def build(root, entries, data):
    made = {}
    for (folder, name), (kind, what) in sorted(entries.items()):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        path = os.path.join(root, folder, name)
        if kind == "link":
            os.symlink(what, path)
        elif what in made:
            os.link(made[what], path)  # a backup and its file: one inode, two names
        else:
            with open(path, "wb") as f:
                f.write(data[what])
            made[what] = path


def unhex(text):
    return bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", text))


def parse_trace(path, root, entries):
    """The operations that change the disk, in order, from strace -y -xx output."""
    root = os.path.realpath(root) + "/"
    names = {k: v[1] for k, v in entries.items() if v[0] == "file"}
    fds, serial, events = {}, [0], []

    def folder_of(arg):
        m = re.search(r"<([^>]*)>", arg)
        p = unhex(m.group(1)).decode() + "/" if m else ""
        return p[len(root):-1] if p.startswith(root) else None

    def fd_of(arg):
        m = re.match(r"(\d+)", arg)
        return fds.get(int(m.group(1))) if m else None

    call = re.compile(r"^(\w+)\((.*)\) += (-?\d+)")
    with open(path) as f:
        for line in f:
            m = call.match(line.strip())
            if not m or int(m.group(3)) < 0:
                continue
            op, args = m.group(1), [a.strip() for a in m.group(2).split(", ")]
            if op == "openat":
                folder = folder_of(args[0])
                if folder is None:
                    continue
                name = unhex(args[1]).decode()
                if "/" in name:
                    continue  # a folder opened by path: nothing made
                key = (folder, name)
                fd = int(m.group(3))
                if key not in names and "O_CREAT" in args[2]:
                    serial[0] += 1
                    names[key] = ("new", serial[0])
                    events.append(("create", key, names[key]))
                elif key in names and "O_TRUNC" in args[2]:
                    events.append(("truncate", names[key]))
                if key in names:
                    fds[fd] = names[key]
            elif op == "close":
                m2 = re.match(r"(\d+)", args[0])
                fds.pop(int(m2.group(1)), None)
            elif op == "write":
                ino = fd_of(args[0])
                if ino is not None:
                    events.append(("write", ino, unhex(args[1])[: int(m.group(3))]))
            elif op in ("fsync", "fdatasync"):
                ino = fd_of(args[0])
                folder = folder_of(args[0])
                if ino is not None:
                    events.append(("datasync", ino))
                elif folder is not None and "/" not in folder:
                    events.append(("dirsync", folder))
            elif op in ("renameat", "renameat2", "linkat"):
                src = (folder_of(args[0]), unhex(args[1]).decode())
                dst = (folder_of(args[2]), unhex(args[3]).decode())
                if src[0] is None or src not in names:
                    continue
                ino = names[src]
                if op == "linkat":
                    events.append(("link", src, dst, ino))
                else:
                    del names[src]
                    events.append(("rename", src, dst, ino))
                names[dst] = ino
            elif op == "unlinkat":
                key = (folder_of(args[0]), unhex(args[1]).decode())
                if key in names:
                    events.append(("unlink", key, names.pop(key)))
    return events


def folders_of(event):
    if event[0] in ("create", "unlink"):
        return {event[1][0]}
    if event[0] in ("link", "rename"):
        return {event[1][0], event[2][0]}
    return set()


def apply_entry(entries, event):
    kind = event[0]
    if kind == "create":
        entries[event[1]] = ("file", event[2])
    elif kind == "link":
        entries[event[2]] = ("file", event[3])
    elif kind == "rename":
        if entries.get(event[1]) == ("file", event[3]):
            del entries[event[1]]
        entries[event[2]] = ("file", event[3])
    elif kind == "unlink" and entries.get(event[1]) == ("file", event[2]):
        del entries[event[1]]


def contents(events, upto, data0):
    """Each inode's bytes after `upto` events, and how many of them a flush made durable."""
    data = {k: bytearray(v) for k, v in data0.items()}
    durable = {k: len(v) for k, v in data0.items()}
    for e in events[:upto]:
        if e[0] == "create":
            data[e[2]] = bytearray()
            durable[e[2]] = 0
        elif e[0] == "truncate":
            data[e[1]] = bytearray()
            durable[e[1]] = 0
        elif e[0] == "write":
            data[e[1]] += e[2]
        elif e[0] == "datasync":
            durable[e[1]] = len(data[e[1]])
    return data, durable


def data_choices(data, durable, entries, parts):
    """Every way the unflushed data of the files named in `entries` may have reached the disk."""
    shown = sorted({v[1] for v in entries.values() if v[0] == "file"})
    loose = [i for i in shown if durable[i] < len(data[i])]
    ways = [{}]
    for ino in loose:
        cut = {"absent": durable[ino], "half": (durable[ino] + len(data[ino])) // 2,
               "all": len(data[ino])}
        ways = [{**w, ino: bytes(data[ino][: cut[p]])} for w in ways for p in parts]
    for w in ways:
        for ino in shown:
            w.setdefault(ino, bytes(data[ino]))
    return ways


def crash_states(entries0, data0, events, model):
    """Every distinct state under `model`, with where the power failed."""
    seen = {}
    meta = [i for i, e in enumerate(events) if folders_of(e)]
    for upto in range(len(events) + 1):
        data, durable = contents(events, upto, data0)
        if model == "crash":
            candidates = [[i for i in meta if i < upto]]
            parts = ("all",)
        elif model == "ordered":
            flushes = [i for i in range(upto) if events[i][0] in ("datasync", "dirsync")]
            last = flushes[-1] if flushes else -1
            kept = [i for i in meta if i < last]
            loose = [i for i in meta if last < i < upto]
            candidates = [kept + loose[:n] for n in range(len(loose) + 1)]
            parts = ("absent", "all")
        else:
            kept, loose = [], []
            for i in meta:
                if i >= upto:
                    continue
                flushed = all(
                    any(events[j] == ("dirsync", f) for j in range(i + 1, upto))
                    for f in folders_of(events[i]))
                (kept if flushed else loose).append(i)
            candidates = []
            for mask in range(1 << len(loose)):
                candidates.append(sorted(kept + [loose[b] for b in range(len(loose))
                                                 if mask >> b & 1]))
            parts = ("absent", "half", "all")
        for chosen in candidates:
            entries = dict(entries0)
            for i in chosen:
                apply_entry(entries, events[i])
            for way in data_choices(data, durable, entries, parts):
                key = tuple(sorted((k, v[1] if v[0] == "link" else way[v[1]])
                                   for k, v in entries.items()))
                if key not in seen:
                    seen[key] = (entries, way, upto)
    return list(seen.values())


# --- Scenes -------------------------------------------------------------------------------


class Scene:
    """A station to record a run in: its starting state, its program and what it must give."""

    def __init__(self, name, args, linked=(), old=True, hooks=""):
        self.name, self.linked, self.old, self.hooks = name, linked, old, hooks
        self.prog = args.hooked if hooks else args.program
        self.examples = args.examples

    def start(self, root):
        s = os.path.join(root, "s")
        os.makedirs(s)
        os.makedirs(os.path.join(root, "shared"))
        with open(os.path.join(self.examples, "elements.txt")) as f:
            elements = f.read()
        shutil.copy(os.path.join(self.examples, "velkran4.cfg"), s)
        for name, text in (("elements.txt", elements), ("bad.txt", broken(elements)),
                           ("yesterday.txt", yesterday(elements))):
            with open(os.path.join(s, name), "w") as f:
                f.write(text)
        for name in self.linked:
            os.symlink("../shared/" + name, os.path.join(s, name))
        run(self, s, "elements.txt", check=0)
        new = read_set(root)
        for name in DATA:
            path = os.path.realpath(os.path.join(s, name))
            if os.path.exists(path):
                os.unlink(path)
        if self.old:
            cfg = os.path.join(s, "velkran4.cfg")
            with open(cfg) as f:
                today = f.read()
            with open(cfg, "w") as f:
                f.write(other_station_values(today))
            run(self, s, "yesterday.txt", check=0)
            with open(cfg, "w") as f:
                f.write(today)
        old = read_set(root)
        if self.old and any(a == b for a, b in zip(old, new)):
            sys.exit("power_cut: the earlier set shares a file with the new one")
        return old, new


def run(scene, cwd, *argv, check=None, trace=None):
    env = dict(os.environ, VELKRAN4_HOOKS=scene.hooks) if scene.hooks else None
    cmd = [scene.prog, *argv]
    if trace:
        cmd = ["strace", "-o", trace, "-y", "-xx", "-qq", "-s", "67108864", "-e",
               "trace=openat,close,write,fsync,fdatasync,renameat,renameat2,linkat,unlinkat"] + cmd
    p = subprocess.run(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=60)
    if check is not None and p.returncode != check:
        sys.exit("power_cut: %s %s ended %d: %s" % (scene.name, argv, p.returncode, p.stdout))
    return p.returncode, p.stdout.decode(errors="replace")


def read_set(root):
    got = []
    for name in DATA:
        path = os.path.join(root, "s", name)
        try:
            with open(path, "rb") as f:
                got.append(f.read())
        except FileNotFoundError:
            got.append(None)
    return tuple(got)


def leftovers(root):
    return sorted(os.path.join(folder, n) for folder in os.listdir(root)
                  for n in os.listdir(os.path.join(root, folder)) if OURS.search(n))


def patched(data, entries, traced, fresh, moved=False):
    """The journals with the folders of `fresh` in place of those of `traced`: a journal knows
    its folders by device and inode, which a rebuilt folder cannot keep. A field cut short is
    left as it is: its journal is cut short, and read as such. `moved`: as if the disk had come
    back under another device number and been mounted elsewhere, the device and the path in the
    journals are not those of `fresh`."""
    swap = {}
    for folder in ("s", "shared"):
        a, b = os.stat(os.path.join(traced, folder)), os.stat(os.path.join(fresh, folder))
        swap[str(a.st_dev).encode()] = str(b.st_dev + (7 if moved else 0)).encode()
        swap[str(a.st_ino).encode()] = str(b.st_ino).encode()
    here, there = os.path.realpath(traced).encode(), os.path.realpath(fresh).encode()
    if moved:
        there += b".elsewhere"
    out = dict(data)
    for (folder, name), (kind, ino) in entries.items():
        if kind == "file" and JOURNAL.match(name):
            fields = out[ino].split(b"\0")
            whole = [swap.get(f, f.replace(here, there)) for f in fields[:-1]]
            out[ino] = b"\0".join(whole + fields[-1:])
    return out


def rebuild(base, state, traced, moved=False):
    entries, way, _ = state
    root = tempfile.mkdtemp(dir=base)
    # The folders first, so that their numbers can be written into the journals.
    for folder in ("s", "shared"):
        os.makedirs(os.path.join(root, folder))
    build(root, entries, patched(way, entries, traced, root, moved))
    return root


def said(out):
    for line in out.splitlines():
        if "put in place" in line:
            return "forward"
        if "put back" in line:
            return "back"
    return "nothing"


def foretold(out):
    if "puts its new ones in place" in out:
        return "forward"
    if "puts the earlier ones back" in out:
        return "back"
    return "nothing"


def meet(task):
    """Every check on one state; returns the faults found, as text."""
    scene, state, traced, base, old, new, moved = task
    faults = []
    whole = {old: "old", new: "new"}
    all_new = read_state_set(state) == new

    root = rebuild(base, state, traced, moved)
    status, out = run(scene, os.path.join(root, "s"), "bad.txt")
    got = whole.get(read_set(root), "mixed")
    if status != 255:
        faults.append("the failing run ended %d: %s" % (status, out.strip()))
    if got == "mixed":
        faults.append("the failing run left a mixed set")
    if all_new and got != "new":
        faults.append("a set in place was taken back")
    if leftovers(root):
        faults.append("the failing run left %s" % ", ".join(leftovers(root)))
    did = said(out)
    status, out = run(scene, os.path.join(root, "s"), "elements.txt")
    if status != 0 or read_set(root) != new or leftovers(root):
        faults.append("the good run after it ended %d with %s and %s" % (
            status, whole.get(read_set(root), "mixed"), leftovers(root)))
    shutil.rmtree(root)

    root = rebuild(base, state, traced, moved)
    before = snapshot(root)
    status, out = run(scene, os.path.join(root, "s"), "--check", "elements.txt")
    if snapshot(root) != before:
        faults.append("--check changed the folder")
    if foretold(out) != did:
        faults.append("--check foretold %s, the run did %s" % (foretold(out), did))
    status, out = run(scene, os.path.join(root, "s"), "elements.txt")
    if status != 0 or read_set(root) != new or leftovers(root):
        faults.append("the good run after --check ended %d with %s and %s" % (
            status, whole.get(read_set(root), "mixed"), leftovers(root)))
    shutil.rmtree(root)
    return faults


def read_state_set(state):
    entries, way, _ = state
    got = []
    for name in DATA:
        e = entries.get(("s", name))
        if e and e[0] == "link":
            e = entries.get(("shared", e[1].split("/")[-1]))
        got.append(way[e[1]] if e else None)
    return tuple(got)


def describe(state):
    entries, way, upto = state
    parts = []
    for (folder, name), (kind, what) in sorted(entries.items()):
        if kind == "file" and (OURS.search(name) or name in DATA):
            parts.append("%s/%s (%d bytes)" % (folder, name, len(way[what])))
    return "cut after event %d: %s" % (upto, ", ".join(parts))


def plant(events, fault):
    if fault == "folder-flush":
        drop = set()
        for i, e in enumerate(events):
            if e[0] == "create" and JOURNAL.match(e[1][1]):
                flushes = [j for j in range(i) if events[j] == ("dirsync", e[1][0])]
                if flushes:
                    drop.add(flushes[-1])
        return [e for i, e in enumerate(events) if i not in drop]
    temps = {e[2] for e in events if e[0] == "create" and TEMP.search(e[1][1])}
    return [e for e in events if not (e[0] == "datasync" and e[1] in temps)]


def record(scene, base, argv, start=None):
    """A run of `scene` traced from its starting state (or from `start`): the state, the events,
    the folder it ran in and the sets before and after."""
    traced = tempfile.mkdtemp(dir=base)
    if start is None:
        old, new = scene.start(traced)
    else:
        old, new, root = start
        shutil.rmtree(traced)
        traced = root
    entries, data = snapshot(traced)
    trace = traced + ".trace"
    run(scene, os.path.join(traced, "s"), *argv, trace=trace)
    events = parse_trace(trace, traced, entries)
    return entries, data, events, traced, old, new


def sweep(scene, base, pool, recorded, label, quiet=False, moved=False,
          models=("crash", "ordered", "reorder")):
    """Every state of each model met in turn; the states with faults, and what to print."""
    entries, data, events, traced, old, new = recorded
    all_bad, lines = [], []
    for model in models:
        states = crash_states(entries, data, events, model)
        tasks = [(scene, s, traced, base, old, new, moved) for s in states]
        results = list(pool.map(meet, tasks, chunksize=4))
        bad = [(s, f) for s, f in zip(states, results) if f]
        all_bad += bad
        lines.append("%-20s %-8s %5d states, %d with faults" % (label, model, len(states),
                                                                len(bad)))
        if not quiet:
            for s, f in bad[:5]:
                lines.append("    %s\n      %s" % (describe(s), "\n      ".join(f)))
    return all_bad, lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("hooked")
    parser.add_argument("examples")
    parser.add_argument("--plant", choices=("folder-flush", "temp-flush"))
    parser.add_argument("--scenario")
    args = parser.parse_args()
    if shutil.which("strace") is None:
        print("strace is not here (scripts/setup.sh --tests installs it): skipped")
        return 77
    probe = subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True)
    if probe.returncode != 0:
        print("strace cannot trace here (%s): skipped" % probe.stderr.decode().strip())
        return 77
    args.program, args.hooked = os.path.abspath(args.program), os.path.abspath(args.hooked)
    scenes = [Scene("earlier", args), Scene("none", args, old=False),
              Scene("shared", args, linked=("keps.dat", "atts.dat")),
              Scene("copies", args, hooks=NO_LINKS)]
    if args.scenario:
        scenes = [s for s in scenes if s.name == args.scenario]
    shm = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    base = tempfile.mkdtemp(prefix="power_cut.", dir=shm)
    failed = False
    try:
        with ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
            for scene in scenes:
                recorded = list(record(scene, base, ["elements.txt"]))
                if args.plant:
                    recorded[2] = plant(recorded[2], args.plant)
                bad, lines = sweep(scene, base, pool, recorded, scene.name)
                print("\n".join(lines), flush=True)
                failed = failed or bool(bad) != bool(args.plant)
                if args.plant:
                    continue
                # The disk back under another device number, mounted elsewhere: the journals
                # name numbers and paths that are no more, and are still the station's.
                bad, lines = sweep(scene, base, pool, recorded, scene.name + ", moved",
                                   moved=True, models=("crash", "ordered"))
                print("\n".join(lines), flush=True)
                failed = failed or bool(bad)
                # The power cut during the recovery run: from a commit cut after its first
                # rename, the failing run's own operations, cut in turn.
                entries, data, events, traced, old, new = recorded
                first = next(i for i, e in enumerate(events) if e[0] == "rename") + 1
                start = [s for s in crash_states(entries, data, events, "crash") if s[2] == first]
                root = rebuild(base, start[0], traced)
                again = record(scene, base, ["bad.txt"], start=(old, new, root))
                bad, lines = sweep(scene, base, pool, again, scene.name + ", recovering")
                print("\n".join(lines), flush=True)
                failed = failed or bool(bad)
            if not args.plant and not args.scenario:
                # The same checks must find mixed sets where the commit lacks a flush it relies
                # on: they would pass a commit that cannot hold.
                for fault in ("folder-flush", "temp-flush"):
                    recorded = list(record(scenes[0], base, ["elements.txt"]))
                    recorded[2] = plant(recorded[2], fault)
                    bad, lines = sweep(scenes[0], base, pool, recorded, "without " + fault,
                                       quiet=True)
                    mixed = sum(1 for _, f in bad if "the failing run left a mixed set" in f)
                    print("\n".join(lines) + "\n  of them mixed after the failing run: %d" % mixed,
                          flush=True)
                    if mixed == 0:
                        print("FAILED: a commit without the %s passed" % fault)
                        failed = True
    finally:
        shutil.rmtree(base, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
