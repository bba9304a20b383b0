"""velkran4 --select against element sets from python3-sgp4, a reader and writer no one here wrote.

The standard sets of sgp4's own SGP4-VER.TLE, made OMM by sgp4.exporter.export_omm, and its
sample VANGUARD 1 OMM go through `velkran4 --select` in every form (CSV, JSON with numbers and
with every value a string, XML, KVN, and 3LE text); a run on each element file it writes must
leave the keps.dat, byte for byte, that a run on the sets' own lines leaves, and the element
lines must be the sets' own. Then two downloads of one satellite, in different forms and with
different epochs: the newer set is the one written, whichever download comes first.

    omm_peer.py VELKRAN4        (omm_peer.sh finds a python3 that has the sgp4 module)
"""
import csv
import difflib
import importlib.metadata
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

import sgp4
from sgp4 import omm
from sgp4.api import Satrec
from sgp4.exporter import export_omm, export_tle

PROGRAM = os.path.abspath(sys.argv[1])
PACKAGE = os.path.dirname(sgp4.__file__)
VANGUARD = "VANGUARD1"  # the sample's "VANGUARD 1": a configured name is one word

# A set in NORAD's own columns: separators, digits and points where they belong, a designator,
# an ephemeris type and an element set number. SGP4-VER.TLE also holds cases built to test
# error codes (numbers changed, check digits not) and sets without a designator.
LINE1 = re.compile(r"1 \d{5}[UCS] \d{5}[A-Z][A-Z ]{2} \d{5}\.\d{8} [ -]\.\d{8} "
                   r"[ -]\d{5}[+-]\d [ -]\d{5}[+-]\d \d [ \d]{3}\d\d")
LINE2 = re.compile(r"2 \d{5} [ \d]{3}\.\d{4} [ \d]{3}\.\d{4} \d{7} [ \d]{3}\.\d{4} "
                   r"[ \d]{3}\.\d{4} [ \d]{2}\.\d{8}[ \d]{4}\d\d")

METADATA = ["OBJECT_NAME", "OBJECT_ID", "CENTER_NAME", "REF_FRAME", "TIME_SYSTEM",
            "MEAN_ELEMENT_THEORY"]
MEAN_ELEMENTS = ["EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION", "RA_OF_ASC_NODE",
                 "ARG_OF_PERICENTER", "MEAN_ANOMALY"]
TLE_PARAMETERS = ["EPHEMERIS_TYPE", "CLASSIFICATION_TYPE", "NORAD_CAT_ID", "ELEMENT_SET_NO",
                  "REV_AT_EPOCH", "BSTAR", "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT"]
# What CelesTrak's CSV leaves out, and every OMM of these sets says.
FIXED_METADATA = {"CENTER_NAME": "EARTH", "REF_FRAME": "TEME", "TIME_SYSTEM": "UTC",
                  "MEAN_ELEMENT_THEORY": "SGP4"}
INTEGERS = {"EPHEMERIS_TYPE", "NORAD_CAT_ID", "ELEMENT_SET_NO", "REV_AT_EPOCH"}
TEXTS = {"OBJECT_NAME", "OBJECT_ID", "EPOCH", "CLASSIFICATION_TYPE"} | set(FIXED_METADATA)
UNITS = {"MEAN_MOTION": "rev/day", "INCLINATION": "deg", "RA_OF_ASC_NODE": "deg",
         "ARG_OF_PERICENTER": "deg", "MEAN_ANOMALY": "deg", "BSTAR": "1/ER",
         "MEAN_MOTION_DOT": "rev/day**2", "MEAN_MOTION_DDOT": "rev/day**3"}

failures = []


def check_digit(line):
    return sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10


def why_not_standard(line1, line2):
    if LINE1.fullmatch(line1) is None or LINE2.fullmatch(line2) is None:
        return "not in the standard columns"
    if check_digit(line1) != int(line1[68]) or check_digit(line2) != int(line2[68]):
        return "a check digit that does not sum"
    return "" if line1[2:7] == line2[2:7] else "two catalogue numbers"


def verification_sets():
    """The standard sets of SGP4-VER.TLE, each once, and the catalogue numbers left out."""
    with open(os.path.join(PACKAGE, "SGP4-VER.TLE"), encoding="ascii") as f:
        lines = f.read().splitlines()
    sets, left_out = [], []
    for first, second in zip(lines, lines[1:]):
        if not (first.startswith("1 ") and second.startswith("2 ")):
            continue
        # Past column 69, line 2 holds the test's span of minutes, no part of the set.
        line1, line2 = first.rstrip(), second[:69]
        why = why_not_standard(line1, line2)
        if why:
            left_out.append(f"{line1[2:7]} ({why})")
        elif (line1, line2) not in [(s[1], s[2]) for s in sets]:  # SL-12 R/B comes twice
            sets.append(("SGP4-" + line1[2:7], line1, line2))
    return sets, left_out


def sample(name):
    with open(os.path.join(PACKAGE, name), encoding="utf-8") as f:
        text = f.read()
    if text.count("VANGUARD 1") != 1:
        sys.exit(f"omm_peer: {name} no longer holds VANGUARD 1 once")
    return text.replace("VANGUARD 1", VANGUARD)


def as_numbers(fields):
    """The fields with numbers as JSON numbers: the sample's text values made int or float."""
    out = {}
    for key, value in fields.items():
        if isinstance(value, str) and key not in TEXTS:
            value = int(value) if key in INTEGERS else float(value)
        out[key] = value
    return out


def write_tle(path, sets, pad):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        for name, line1, line2 in sets:
            # CelesTrak pads its name lines to 24 columns; the run needs the name alone.
            f.write(f"{name:<24}\n" if pad else f"{name}\n")
            f.write(f"{line1}\n{line2}\n")


def write_csv(path, records):
    with open(path, "w", encoding="utf-8", newline="") as f:  # CR LF, the csv module's own
        writer = csv.DictWriter(f, fieldnames=list(records[0]))
        writer.writeheader()
        writer.writerows(records)


def write_json(path, records, strings):
    if strings:  # as Space-Track sends them
        records = [{k: str(v) for k, v in r.items()} for r in records]
    else:
        records = [as_numbers(r) for r in records]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(records, f, indent=None if strings else 1)


def write_xml(path, records):
    """CCSDS NDM/XML as sample_omm.xml lays it out, one <omm> an object, indented."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<ndm xmlns:xsi="https://www.w3.org/2001/XMLSchema-instance" '
           'xsi:noNamespaceSchemaLocation='
           '"https://sanaregistry.org/r/ndmxml/ndmxml-1.0-master.xsd">']
    for r in records:
        out += ['  <omm id="CCSDS_OMM_VERS" version="2.0">',
                "    <header><CREATION_DATE/><ORIGINATOR/></header>",
                "    <body>", "      <segment>"]
        for part, keys in (("metadata", METADATA), ("data", None)):
            if keys is None:
                out.append("        <data>")
                for sub, subkeys in (("meanElements", MEAN_ELEMENTS),
                                     ("tleParameters", TLE_PARAMETERS)):
                    out.append(f"          <{sub}>")
                    out += [f"            <{k}>{escape(str(r[k]))}</{k}>" for k in subkeys]
                    out.append(f"          </{sub}>")
                out.append("        </data>")
            else:
                out.append(f"        <{part}>")
                out += [f"          <{k}>{escape(str(r[k]))}</{k}>" for k in keys]
                out.append(f"        </{part}>")
        out += ["      </segment>", "    </body>", "  </omm>"]
    out.append("</ndm>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def write_kvn(path, records):
    """KEY = value lines, a message an object; every other one gives the units in brackets."""
    out = []
    for i, r in enumerate(records):
        out += ["CCSDS_OMM_VERS = 2.0", "COMMENT written from sgp4.exporter.export_omm",
                "CREATION_DATE = 2026-12-24T00:00:00", "ORIGINATOR = OMM_PEER", ""]
        for key in METADATA + MEAN_ELEMENTS + TLE_PARAMETERS:
            unit = f" [{UNITS[key]}]" if i % 2 == 0 and key in UNITS else ""
            out.append(f"{key:<19} = {r[key]}{unit}")
        out.append("")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


WRITERS = {
    "3LE text": (".txt", lambda path, sets, records: write_tle(path, sets, pad=True)),
    "OMM CSV": (".csv", lambda path, sets, records: write_csv(path, records)),
    "OMM JSON, numbers": (".json", lambda path, sets, records: write_json(path, records, False)),
    "OMM JSON, strings": (".json", lambda path, sets, records: write_json(path, records, True)),
    "OMM XML": (".xml", lambda path, sets, records: write_xml(path, records)),
    "OMM KVN": (".kvn", lambda path, sets, records: write_kvn(path, records)),
}


def write_download(folder, stem, form, sets, records):
    ext, writer = WRITERS[form]
    path = os.path.join(folder, stem + "-" + form.split()[-1].strip(",") + ext)
    writer(path, sets, records)
    return path


def peer_reads_back(path, form, records):
    """The peer's own readers find in the CSV and XML downloads the values written. (Its
    omm.initialize is no judge: it takes MEAN_MOTION_DDOT unscaled, where export_omm scales it.)"""
    if form not in ("OMM CSV", "OMM XML"):
        return
    with open(path, encoding="utf-8", newline="") as f:
        objects = list(omm.parse_csv(f) if form == "OMM CSV" else omm.parse_xml(f))
    if objects != [{k: str(v) for k, v in r.items()} for r in records]:
        sys.exit(f"omm_peer: sgp4 reads {path} otherwise than it was written: the test is wrong")


def write_config(path, names):
    lines = ["VELKRAN4 Configuration File", "Copyright Grelmondavistra 1994"]
    for n, name in enumerate(names, 1):
        lines += [str(n), name, str(n % 3), str(-n % 4), "1", str(n % 3),
                  f"{145.8 + n * 0.025:.3f}", f"{29.4 + n * 0.01:.3f}", "2", str(n), "1",
                  f"{435.0 + n * 0.05:.3f}", f"{144.0 + n * 0.1:.3f}", "3", str(n % 2), "1",
                  "-------------------------"]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")  # the last record is searched only after a line end


def shown(data):
    return data.decode("latin-1").replace("\r", "\\r").splitlines()


def fail(what, want_label, want, got_label, got):
    diff = difflib.unified_diff(shown(want), shown(got), want_label, got_label, lineterm="", n=2)
    lines = list(diff)
    failures.append(what + "\n" + "\n".join(lines[:60]) +
                    (f"\n... {len(lines) - 60} more diff lines" if len(lines) > 60 else ""))


def run(folder, args, stdin=None):
    return subprocess.run([PROGRAM, *args], cwd=folder, stdin=stdin, capture_output=True,
                          timeout=60)


def convert(folder, elements):
    """A plain run on `elements`; its keps.dat, or None with a failure noted."""
    with open(os.path.join(folder, "elements.txt"), "wb") as f:
        f.write(elements)
    done = run(folder, ["elements.txt"], stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        failures.append(f"velkran4 elements.txt in {folder} ended with status {done.returncode}:\n"
                        + done.stdout.decode("latin-1"))
        return None
    with open(os.path.join(folder, "keps.dat"), "rb") as f:
        return f.read()


def same_set(want, got):
    """Line for line the set's own text, but that a zero's exponent (00000-0, 00000+0) and an
    exponent of 0 (13519-0, 13519+0) may take either sign, which no OMM value keeps, and then
    the check digit follows."""
    if want == got:
        return True
    if len(want) != 69 or len(got) != 69 or check_digit(got) != int(got[68]):
        return False
    if want[0] != "1":
        return False
    def value(field):  # " 28098-4": a sign, five digits of mantissa, the exponent
        try:
            return 0.0 if field[1:6] == "00000" else float(field[:6] + "e" + field[6:])
        except ValueError:
            return None
    return (want[:44] + want[52] + want[61:68] == got[:44] + got[52] + got[61:68]
            and value(want[44:52]) == value(got[44:52]) is not None
            and value(want[53:61]) == value(got[53:61]) is not None)


def compare_elements(what, want_sets, elements):
    got = elements.decode("latin-1").split("\n")
    want = [line for s in want_sets for line in s] + [""]
    if len(got) == len(want) and all(same_set(w, g) for w, g in zip(want, got)):
        return sum(w != g for w, g in zip(want, got))
    # Lines that differ only where a sign is free are shown as velkran4 wrote them, so the
    # diff holds the differences that count.
    want = [g if same_set(w, g) else w for w, g in zip(want, got)] + want[len(got):]
    fail(what + ": the element file holds other names or lines than the sets' own",
         "the sets", "\n".join(want).encode("latin-1"), "velkran4 --select", elements)
    return None


def select_case(what, folder, downloads, want_sets, want_keps, stdin_path=None):
    """`velkran4 --select DOWNLOADS` in `folder`, then a run on what it wrote. Returns a note
    of the lines written with a zero's other sign, or None with a failure noted."""
    with open(stdin_path or os.devnull, "rb") as stdin:
        done = run(folder, ["--select", *downloads], stdin=stdin)
    summary = done.stderr.decode("latin-1")
    if done.returncode != 0:
        failures.append(f"{what}: velkran4 --select ended with status {done.returncode}:\n"
                        + summary)
        return None
    signs = compare_elements(what, want_sets, done.stdout)
    keps = convert(folder, done.stdout)
    if keps is None:
        return None
    if keps != want_keps:
        fail(f"{what}: keps.dat differs from the run on the sets' own lines; --select said:\n"
             + summary.rstrip("\n"), "keps.dat from the sets", want_keps,
             "keps.dat via --select", keps)
        return None
    if signs is None:
        return None
    return f" ({signs} with the other sign of a zero exponent)" if signs else ""


def main():
    sets, left_out = verification_sets()
    v_csv, v_xml = sample("sample_omm.csv"), sample("sample_omm.xml")
    v_fields = next(omm.parse_csv(io.StringIO(v_csv)))
    v_sat = Satrec()
    omm.initialize(v_sat, v_fields)
    # The peer's own writer gives VANGUARD 1's lines from its own reader (CelesTrak's TLE of
    # the same set, as sgp4's tests hold it).
    vanguard = (VANGUARD, *export_tle(v_sat))
    v_record = {**{k: v_fields[k] for k in METADATA if k in v_fields}, **FIXED_METADATA,
                **{k: v_fields[k] for k in MEAN_ELEMENTS + TLE_PARAMETERS}}
    records = [export_omm(Satrec.twoline2rv(l1, l2), name) for name, l1, l2 in sets]

    top = tempfile.mkdtemp(prefix="omm_peer.")
    downloads = os.path.join(top, "downloads")
    os.mkdir(downloads)
    names = [s[0] for s in sets] + [VANGUARD]
    print(f"python3-sgp4 {importlib.metadata.version('sgp4')} at {PACKAGE}")
    print(f"SGP4-VER.TLE: {len(sets)} standard sets, used; left out: {', '.join(left_out)}")
    print(f"sample_omm.csv and sample_omm.xml: VANGUARD 1 as {VANGUARD}, "
          f"TLE {vanguard[1][18:32]} by sgp4.exporter.export_tle")

    def folder(label, configured=names):
        path = os.path.join(top, re.sub(r"[^A-Za-z0-9]+", "-", label).strip("-"))
        os.mkdir(path)
        write_config(os.path.join(path, "velkran4.cfg"), configured)
        return path

    reference = folder("reference")
    all_sets = sets + [vanguard]
    with io.BytesIO() as b:
        for s in all_sets:
            b.write(("\n".join(s) + "\n").encode("ascii"))
        want_keps = convert(reference, b.getvalue())
    if want_keps is None:
        print("\n\n".join(failures))
        return 1
    print(f"reference: velkran4 on the sets' own lines, {len(all_sets)} records, "
          f"keps.dat {len(want_keps)} bytes")

    # VANGUARD 1 comes as the sample's own bytes where there are some (CSV, XML), else as its
    # fields written like the rest; a second download, as a station fetches two groups.
    v_path = {"OMM CSV": os.path.join(downloads, "vanguard.csv"),
              "OMM XML": os.path.join(downloads, "vanguard.xml")}
    for path, text in ((v_path["OMM CSV"], v_csv), (v_path["OMM XML"], v_xml)):
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
    for form in WRITERS:
        sets_path = write_download(downloads, "sets", form, sets, records)
        peer_reads_back(sets_path, form, records)
        v = v_path.get(form) or write_download(downloads, "vanguard", form, [vanguard], [v_record])
        # The station's pipe reads CSV from standard input: "-".
        args, stdin = (["-", v], sets_path) if form == "OMM CSV" else ([sets_path, v], None)
        note = select_case(form, folder(form), args, all_sets, want_keps, stdin)
        if note is not None:
            print(f"{form:<18} {len(all_sets)} sets through --select "
                  f"({' '.join(os.path.basename(a) for a in args)}): keps.dat the same, "
                  f"element lines the sets' own{note}")

    # The merge: VANGUARD 1 of 2000 (SGP4-VER.TLE's 00005) and of 2020 (the sample) under one
    # name, and the 2020 set against itself 864 microseconds later, the least step a TLE epoch
    # takes (its last digit).
    old = next(s for s in sets if s[1][2:7] == "00005")
    old = (VANGUARD, old[1], old[2])
    old_record = export_omm(Satrec.twoline2rv(old[1], old[2]), VANGUARD)
    later_record = {**v_record, "EPOCH": "2020-10-13T04:52:48.473184"}
    later1 = vanguard[1][:18] + "20287.20333881" + vanguard[1][32:68]
    later = (VANGUARD, later1 + str(check_digit(later1)), vanguard[2])
    merge = folder("merge", [VANGUARD])
    merges = [("3LE text", old, old_record, "OMM XML", vanguard, v_record, "2000", "2020"),
              ("OMM JSON, strings", old, old_record, "OMM CSV", vanguard, v_record, "2000", "2020"),
              ("OMM KVN", old, old_record, "OMM JSON, numbers", vanguard, v_record, "2000", "2020"),
              ("3LE text", vanguard, v_record, "OMM KVN", later, later_record,
               "20287.20333880", "20287.20333881")]
    for n, (old_form, older, older_record, new_form, newer, newer_record, was, now) in \
            enumerate(merges):
        older_path = write_download(downloads, f"older{n}", old_form, [older], [older_record])
        newer_path = (v_path.get(new_form) if newer is vanguard else None) or write_download(
            downloads, f"newer{n}", new_form, [newer], [newer_record])
        want = convert(folder(f"merge-reference-{n}", [VANGUARD]),
                       ("\n".join(newer) + "\n").encode("ascii"))
        if want is None:
            continue
        for order, label in (([older_path, newer_path], "older first"),
                             ([newer_path, older_path], "newer first")):
            what = f"merge, {old_form} of {was} and {new_form} of {now}, {label}"
            if select_case(what, merge, order, [newer], want) is not None:
                print(f"{what}: the set of {now}")

    if failures:
        print("\nFAILED:\n\n" + "\n\n".join(failures))
        print(f"\n(the files are left in {top})")
        return 1
    shutil.rmtree(top)
    return 0


if __name__ == "__main__":
    sys.exit(main())
