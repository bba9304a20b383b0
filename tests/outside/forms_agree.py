#!/usr/bin/env python3
"""One catalogue in every OMM form gives one element file: the differential of the forms.

    forms_agree.py PROGRAM

Generates a catalogue whose values sit on the edges of rounding (halves of a column's last
digit, to even either way; values that round to nothing; zero and minus zero in their
spellings; exponents far out; a number beyond a double's range), writes the same values, digit
for digit, as CSV, JSON with numbers as numbers, JSON with numbers as strings, XML and KVN, and
runs velkran4 --select on each in a folder of its own. Every form must give the same element
file, byte for byte, the same status, and the same count of sets kept and dropped; and the
catalogue must give sets and drops both, so that the comparison is not of nothing.
"""
import os
import random
import subprocess
import sys
import tempfile

KEYS = ["OBJECT_NAME", "OBJECT_ID", "EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION",
        "RA_OF_ASC_NODE", "ARG_OF_PERICENTER", "MEAN_ANOMALY", "EPHEMERIS_TYPE",
        "CLASSIFICATION_TYPE", "NORAD_CAT_ID", "ELEMENT_SET_NO", "REV_AT_EPOCH", "BSTAR",
        "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT"]
TEXT = {"OBJECT_NAME", "OBJECT_ID", "EPOCH", "CLASSIFICATION_TYPE"}
OBJECTS = 300
CONFIGURED = 99  # the most a configuration can have searched
ROUNDS = 12      # catalogues, each of other values


def edge(rng, digits, whole):
    """A decimal text on an edge of a column of `digits` decimals: its last digit and a half."""
    head = str(rng.randint(0, whole))
    tail = "".join(rng.choice("0123456789") for _ in range(digits))
    kind = rng.randrange(6)
    if kind == 0:
        return f"{head}.{tail}5"  # an exact half: to the even digit
    if kind == 1:
        return f"{head}.{tail}50000"
    if kind == 2:
        return f"{head}.{tail}49999"
    if kind == 3:
        return f"{head}.{tail}"
    if kind == 4:
        return f"{head}.{tail}5000001"
    return f"{int(head + tail[:2])}.{tail[2:]}e-2"


def exponential(rng):
    """B* and the second derivative: five digits of a mantissa, an exponent digit."""
    sign = rng.choice(["", "-"])
    kind = rng.randrange(8)
    if kind == 0:
        return sign + "0"
    if kind == 1:
        return sign + rng.choice(["0.0", "0E0", "0.000e-3", "0e+5"])
    if kind == 2:
        return sign + f"{rng.randint(1, 4)}e-{rng.randint(15, 400)}"  # rounds to nothing
    if kind == 3:
        return sign + f"{rng.randint(10000, 99999)}5e-{rng.randint(6, 14)}"  # a half
    if kind == 4:
        return sign + f"0.{rng.randint(10000, 99999)}5"
    if kind == 5:
        return sign + f"{rng.randint(1, 9)}.{rng.randint(0, 9999):04d}5E-{rng.randint(1, 9)}"
    return sign + f"{rng.random():.12f}e-{rng.randint(0, 8)}"


def catalogue(seed=20261231):
    rng = random.Random(seed)
    objects = []
    for i in range(OBJECTS):
        number = rng.choice([rng.randint(1, 99999), rng.randint(100000, 339999)])
        day = rng.randint(1, 365)
        seconds = rng.randint(0, 86399)
        micro = rng.choice([0, 500000, rng.randint(0, 999999), 432000, 864])
        epoch = (f"2026-{1 + (day - 1) // 31:02d}-{1 + (day - 1) % 28:02d}T"
                 f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}.{micro:06d}")
        v = {
            "OBJECT_NAME": f"SAT-{i}" if i < CONFIGURED else f"OBJECT {i}",
            "OBJECT_ID": f"20{rng.randint(10, 26)}-{rng.randint(1, 300):03d}A",
            "EPOCH": epoch,
            "MEAN_MOTION": edge(rng, 8, 16),
            "ECCENTRICITY": rng.choice(["0", "0.0", "-0"]) if rng.random() < 0.05 else
            "0." + "".join(rng.choice("0123456789") for _ in range(7)) +
            rng.choice(["", "5", "50000", "49999", "5000001", "0"]),
            "INCLINATION": edge(rng, 4, 179),
            "RA_OF_ASC_NODE": edge(rng, 4, 359),
            "ARG_OF_PERICENTER": edge(rng, 4, 359),
            "MEAN_ANOMALY": rng.choice(["359.99995", "0.00005", "-0", edge(rng, 4, 359)]),
            "EPHEMERIS_TYPE": "0",
            "CLASSIFICATION_TYPE": "U",
            "NORAD_CAT_ID": str(number),
            "ELEMENT_SET_NO": str(rng.randint(0, 99999)),
            "REV_AT_EPOCH": str(rng.randint(0, 999999)),
            "BSTAR": exponential(rng),
            "MEAN_MOTION_DOT": rng.choice(["-0", "0", "0.000000005", "-0.000000015",
                                           f"{rng.uniform(-0.001, 0.001):.10f}"]),
            "MEAN_MOTION_DDOT": exponential(rng),
        }
        if i % 23 == 5:
            v["BSTAR"] = "1e400"  # beyond a double: that object alone is dropped
        objects.append(v)
    return objects


def config(names):
    lines = ["VELKRAN4 Configuration File", "Copyright Grelmondavistra 1994"]
    for n, name in enumerate(names, 1):
        lines += [str(n), name, "120", "0", "1", "1", "435.1000", "436.1000", "1", "16", "1",
                  "145.8000", "146.0000", "1", "64", "1", f"end of {name}"]
    return "\n".join(lines) + "\n"


def csv_form(objects):
    return "".join([",".join(KEYS) + "\r\n"] +
                   [",".join(o[k] for k in KEYS) + "\r\n" for o in objects])


def json_form(objects, quoted):
    def value(k, t):
        return f'"{t}"' if quoted or k in TEXT else t
    return "[\n" + ",\n".join("{" + ",".join(f'"{k}":{value(k, o[k])}' for k in KEYS) + "}"
                              for o in objects) + "\n]\n"


def xml_form(objects):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<ndm>\n']
    for o in objects:
        def tags(keys):
            return "".join(f"<{k}>{o[k]}</{k}>" for k in keys)
        out.append("<omm><header/><body><segment><metadata>" + tags(KEYS[:2]) +
                   "</metadata><data><meanElements>" + tags(KEYS[2:9]) +
                   "</meanElements><tleParameters>" + tags(KEYS[9:]) +
                   "</tleParameters></data></segment></body></omm>\n")
    return "".join(out) + "</ndm>\n"


def kvn_form(objects):
    out = []
    for o in objects:
        out.append("CCSDS_OMM_VERS = 2.0\n")
        out += [f"{k} = {o[k]}\n" for k in KEYS]
        out.append("\n")
    return "".join(out)


def compare(program, scratch, seed):
    """The forms of one catalogue: the element file's sets and the drops, or None on a fault."""
    objects = catalogue(seed)
    names = [o["OBJECT_NAME"] for o in objects[:CONFIGURED]]
    forms = {"csv": csv_form(objects), "json": json_form(objects, False),
             "json-strings": json_form(objects, True), "xml": xml_form(objects),
             "kvn": kvn_form(objects)}
    results = {}
    for form, text in forms.items():
        folder = os.path.join(scratch, f"{seed}-{form}")
        os.mkdir(folder)
        with open(os.path.join(folder, "velkran4.cfg"), "w", encoding="ascii") as f:
            f.write(config(names))
        with open(os.path.join(folder, "gp." + form), "w", encoding="ascii", newline="") as f:
            f.write(text)
        done = subprocess.run([program, "--select", "gp." + form], cwd=folder,
                              capture_output=True, stdin=subprocess.DEVNULL, check=False)
        said = done.stderr.decode("utf-8", "replace").splitlines()
        summary = next((line for line in said if line.startswith(f"velkran4: gp.{form}: ")), "")
        results[form] = (done.returncode, done.stdout, summary.split(", ", 1)[-1],
                         sum(" dropped: " in line for line in said))
    first = results["csv"]
    good = True
    for form, result in results.items():
        if result == first:
            continue
        ours, theirs = result[1].count(b"\n") // 3, first[1].count(b"\n") // 3
        print(f"forms_agree: catalogue {seed}: {form} differs from csv: status {result[0]} "
              f"against {first[0]}, {ours} sets against {theirs}, '{result[2]}' against "
              f"'{first[2]}'")
        for x, y in zip(first[1].splitlines(), result[1].splitlines()):
            if x != y:
                print(f"  csv:   {x.decode()}\n  {form}: {y.decode()}")
                break
        good = False
    return (first[1].count(b"\n") // 3, first[3]) if good else None


def main():
    program = os.path.abspath(sys.argv[1])
    sets = drops = 0
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for seed in range(20261231, 20261231 + ROUNDS):
            result = compare(program, scratch, seed)
            if result is None:
                failed = True
            else:
                sets += result[0]
                drops += result[1]
    if not failed and (sets == 0 or drops == 0):
        print(f"forms_agree: the catalogues gave {sets} sets and {drops} drops: no test")
        failed = True
    if failed:
        sys.exit(1)
    print(f"forms_agree: {ROUNDS} catalogues of {OBJECTS} objects in 5 forms: {sets} sets and "
          f"{drops} drops, byte for byte the same in every form")


if __name__ == "__main__":
    main()
