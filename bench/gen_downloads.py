#!/usr/bin/env python3
"""Writes a benchmark's downloads for velkran4 --select: one catalogue of OBJECTS element sets in
each form a station fetches, and a velkran4.cfg of 99 records of which 50 are in the catalogue.

    gen_downloads.py [--ids] OBJECTS DIR [FORM...]
        FORM: 3le csv json xml kvn (default: all five), or jsonq: JSON with every number quoted


writes DIR/velkran4.cfg and DIR/download.3le, .csv, .json, .xml, .kvn, each the same objects in
the same order, as the catalogues serve them: CelesTrak's names (3LE name lines padded to 24
columns), its CSV header and its spelling of numbers (".1845686", "-1.6E-7"), JSON numbers as
numbers, CCSDS NDM/XML one <omm> a line, KVN messages with units in brackets. Every value is in
its TLE column's precision (an epoch a whole number of 864 microsecond steps), so each OMM
object is its 3LE set exactly; check digits are valid; catalogue numbers above 99999 are
Alpha-5 in the 3LE. With --ids, one in five of the configured names in the catalogue stands
there under a name of the catalogue's own ("OBJECT 7530"), and DIR/velkran4.ids gives their
numbers, as a station's would. Only the standard library; the same arguments give the same
bytes.
"""
import datetime
import random
import sys
from decimal import Decimal

FORMS = ("3le", "csv", "json", "xml", "kvn")
EXTRA_FORMS = ("jsonq", "parens")
RECORDS = 99  # the most a configuration can have searched
ALPHA5 = "ABCDEFGHJKLMNPQRSTUVWXYZ"  # A = 10 ... Z = 33, without I and O
CSV_KEYS = ["OBJECT_NAME", "OBJECT_ID", "EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION",
            "RA_OF_ASC_NODE", "ARG_OF_PERICENTER", "MEAN_ANOMALY", "EPHEMERIS_TYPE",
            "CLASSIFICATION_TYPE", "NORAD_CAT_ID", "ELEMENT_SET_NO", "REV_AT_EPOCH", "BSTAR",
            "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT"]
TEXT_KEYS = {"OBJECT_NAME", "OBJECT_ID", "EPOCH", "CLASSIFICATION_TYPE"}
UNITS = {"MEAN_MOTION": "rev/day", "INCLINATION": "deg", "RA_OF_ASC_NODE": "deg",
         "ARG_OF_PERICENTER": "deg", "MEAN_ANOMALY": "deg", "BSTAR": "1/ER",
         "MEAN_MOTION_DOT": "rev/day**2", "MEAN_MOTION_DDOT": "rev/day**3"}


ALIKE = False  # --alike: configured names that begin as a third of the catalogue's do


def configured_name(i):
    """Amateur satellites' styles, one word of at most 11 characters, as velkran4.cfg needs."""
    stems = ["AO-", "FO-", "RS-", "SO-", "XW-", "CAS-", "IO-", "LO-", "UO-", "CUBE-", "EO-",
             "TEVEL-"]
    if ALIKE:  # STARLINK-..., COSMOS ... and their debris begin so
        stems = ["ST-", "CO-", "STA-", "COS-"]
    return stems[i % len(stems)] + str(7 + i // len(stems) * 9 + i % 7)


def catalogue_name(rng, n):
    """A name of the kind the rest of the catalogue has: constellations, debris, rocket bodies."""
    roll = rng.random()
    if roll < 0.22:
        return f"STARLINK-{rng.randint(1007, 34999)}"
    if roll < 0.27:
        return f"ONEWEB-{rng.randint(1, 720):04d}"
    if roll < 0.40:
        return rng.choice(["FENGYUN 1C DEB", "COSMOS 2251 DEB", "IRIDIUM 33 DEB",
                           "COSMOS 1408 DEB", "CZ-6A DEB", "NOAA 16 DEB", "DELTA 1 DEB"])
    if roll < 0.50:
        return rng.choice(["SL-8 R/B", "SL-16 R/B", "CZ-4B R/B", "FALCON 9 R/B",
                           "ATLAS 5 CENTAUR R/B", "H-2A R/B", "DELTA 2 R/B(1)"])
    if roll < 0.60:
        return f"COSMOS {rng.randint(1, 2580)}"
    if roll < 0.66:
        return f"FLOCK 4{rng.choice('PQSVXY')} {rng.randint(1, 48)}"
    if roll < 0.71:
        return f"LEMUR-2-{rng.choice(['JOHANLORAN', 'ROCKETJONAH', 'KAREN', 'NOOR', 'MIA'])}"[:24]
    if roll < 0.75:
        return f"OBJECT {rng.choice('ABCDEFGHJKLMNP')}{rng.choice('ABCDEFGH')}"
    if roll < 0.80:
        return f"GLOBALSTAR M{rng.randint(1, 104):03d}"
    if roll < 0.85:
        return f"YAOGAN-{rng.randint(1, 43)} {rng.choice('ABC')}"
    if roll < 0.90:
        return f"NOAA {rng.randint(6, 21)}" if n % 3 else f"METEOR-M 2-{rng.randint(1, 4)}"
    if roll < 0.91:
        return "TBA - TO BE ASSIGNED"
    return f"GPS BIIR-{rng.randint(2, 13)}  (PRN {rng.randint(1, 32):02d})"


def omm_number(d):
    """A decimal as CelesTrak's CSV writes it: ".1845686", "15.5", "-1.6E-7", "0"."""
    if d == 0:
        return "0"
    sign = "-" if d < 0 else ""
    d = abs(d)
    if d >= Decimal("0.0001"):
        text = format(d.normalize(), "f")
        return sign + (text[1:] if text.startswith("0.") else text)
    digits, exponent = d.normalize().as_tuple()[1:]
    mantissa = "".join(map(str, digits))
    exponent += len(mantissa) - 1
    mantissa = mantissa[0] + ("." + mantissa[1:] if len(mantissa) > 1 else "")
    return f"{sign}{mantissa}E{exponent}"


def json_number(d):
    """A JSON number: the decimal's shortest text, with a leading zero."""
    if d == 0:
        return "0"
    text = omm_number(d)
    return text.replace("-.", "-0.") if text.startswith("-.") else (
        "0" + text if text.startswith(".") else text)


def exponent_field(mantissa, exponent):
    """A TLE field such as " 12345-4" (0.12345E-4) and its decimal value."""
    sign = "-" if mantissa < 0 else " "
    value = Decimal(mantissa).scaleb(exponent - 5)
    if mantissa == 0:
        return " 00000-0", Decimal(0)
    return f"{sign}{abs(mantissa):05d}{'-' if exponent < 0 else '+'}{abs(exponent)}", value


def check_digit(line):
    # Digits count as themselves, a minus sign as one, the rest (Alpha-5's letter too) as nothing.
    return (line.count("-") + sum(d * line.count(str(d)) for d in range(1, 10))) % 10


def tle_number(n):
    return f"{n:05d}" if n < 100000 else ALPHA5[n // 10000 - 10] + f"{n % 10000:04d}"


def make_object(rng, name, number):
    """One set: its 3LE lines and its OMM values as text."""
    year = rng.choice([1998, 2007, 2013, 2019, 2021, 2023, 2024, 2025, 2026])
    launch = rng.randint(1, 120 if year < 2020 else 320)
    piece = rng.choice(["A", "B", "C", "D", "AB", "BK", "FZ", "ACM"])
    geo = rng.random() < 0.06
    high = not geo and rng.random() < 0.08
    motion = (rng.randint(100260000, 100290000) if geo else
              rng.randint(180000000, 230000000) if high else rng.randint(1200000000, 1640000000))
    ecc = rng.randint(0, 7400000) if high else rng.randint(0, 250000 if geo else 40000)
    incl = rng.randint(0, 1000) if geo else rng.randint(0, 1100000)
    raan, argp, anomaly = (rng.randint(0, 3599999) for _ in range(3))
    ndot = 0 if geo else int(rng.gauss(0, 3000))
    ddot_field, ddot = exponent_field(0, 0) if rng.random() < 0.97 else exponent_field(
        rng.randint(10000, 99999), -rng.randint(5, 7))
    # B* normalised as NORAD writes it, positive more often than not; none for the geostationary.
    bstar_field, bstar = exponent_field(
        0 if geo else rng.choice([1, 1, 1, -1]) * rng.randint(10000, 99999), -rng.randint(2, 5))
    elset = rng.randint(1, 999)
    rev = rng.randint(0, 99999)
    day = rng.randint(340, 358)
    fraction = rng.randint(0, 99999999)  # of 1e-8 days: 864 microseconds each

    when = (datetime.datetime(2026, 1, 1) + datetime.timedelta(days=day - 1)
            + datetime.timedelta(microseconds=fraction * 864))
    ndot_text = f"{'-' if ndot < 0 else ' '}.{abs(ndot):08d}"
    num = tle_number(number)
    line1 = (f"1 {num}U {year % 100:02d}{launch:03d}{piece:<3} 26{day:03d}.{fraction:08d} "
             f"{ndot_text} {ddot_field} {bstar_field} 0 {elset:4d}")
    line2 = (f"2 {num} {incl / 1e4:8.4f} {raan / 1e4:8.4f} {ecc:07d} {argp / 1e4:8.4f} "
             f"{anomaly / 1e4:8.4f} {motion / 1e8:11.8f}{rev:5d}")
    values = {
        "OBJECT_NAME": name,
        "OBJECT_ID": f"{year}-{launch:03d}{piece}",
        "EPOCH": when.strftime("%Y-%m-%dT%H:%M:%S.%f"),
        "MEAN_MOTION": Decimal(motion).scaleb(-8),
        "ECCENTRICITY": Decimal(ecc).scaleb(-7),
        "INCLINATION": Decimal(incl).scaleb(-4),
        "RA_OF_ASC_NODE": Decimal(raan).scaleb(-4),
        "ARG_OF_PERICENTER": Decimal(argp).scaleb(-4),
        "MEAN_ANOMALY": Decimal(anomaly).scaleb(-4),
        "EPHEMERIS_TYPE": Decimal(0),
        "CLASSIFICATION_TYPE": "U",
        "NORAD_CAT_ID": Decimal(number),
        "ELEMENT_SET_NO": Decimal(elset),
        "REV_AT_EPOCH": Decimal(rev),
        "BSTAR": bstar,
        "MEAN_MOTION_DOT": Decimal(ndot).scaleb(-8),
        "MEAN_MOTION_DDOT": ddot,
    }
    return (line1 + str(check_digit(line1)), line2 + str(check_digit(line2))), values


def catalogue(count, seed=19940101, ids=None):
    """The objects in catalogue order, and the configured names; with `ids` (a dict), one in
    five configured names in the catalogue is renamed there, and ids gets its number."""
    rng = random.Random(seed)
    configured = [configured_name(i) for i in range(RECORDS)]
    # Catalogue numbers as a catalogue has them: ascending with gaps, up to 339999 (the most
    # Alpha-5 holds) where five digits cannot hold the count.
    limit = 99999 if count <= 90000 else 339999
    numbers = sorted(rng.sample(range(1, limit + 1), count))
    # Every other configured name is in the download, each once, among the five-digit numbers
    # (as amateur satellites are).
    low = sum(1 for n in numbers if n < 100000)
    shown = configured[::2]
    places = dict(zip(rng.sample(range(low), min(len(shown), low)), shown))
    objects = []
    for i, number in enumerate(numbers):
        name = places.get(i) or catalogue_name(rng, i)
        if ids is not None and i in places and shown.index(name) % 5 == 0:
            ids[number] = name
            name = f"OBJECT {number}"
        objects.append((name, *make_object(rng, name, number)))
    return objects, configured


def write_config(path, names):
    lines = ["VELKRAN4 Configuration File", "Copyright Grelmondavistra 1994"]
    for n, name in enumerate(names, 1):
        rx, tx = 435.0 + n * 0.0125, 145.8 + n * 0.005
        lines += [str(n), name, str(120 + n), "-5" if n % 2 else "0", str(n % 4),
                  str(1 + n % 3), f"{rx:.4f}", f"{rx + 1.5:.4f}", str(n % 5), str(0x10 + n), "1",
                  f"{tx:.4f}", f"{tx + 0.25:.4f}", str(n % 7), str(0x40 + n), str(n % 2),
                  f"end of {name}"]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def xml_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def text(value, number):
    return value if isinstance(value, str) else number(value)


def write_3le(f, objects):
    for name, (line1, line2), _ in objects:
        f.write(f"{name:<24}\r\n{line1}\r\n{line2}\r\n")


def write_csv(f, objects):
    f.write(",".join(CSV_KEYS) + "\r\n")
    for _, _, v in objects:
        row = (text(v[k], omm_number) for k in CSV_KEYS)
        f.write(",".join(f'"{t}"' if "," in t else t for t in row) + "\r\n")


def write_json(f, objects):
    f.write("[")
    for i, (_, _, v) in enumerate(objects):
        pairs = (f'"{k}":' + (f'"{v[k]}"' if k in TEXT_KEYS else json_number(v[k]))
                 for k in CSV_KEYS)
        f.write(("," if i else "") + "{" + ",".join(pairs) + "}")
    f.write("]\n")


def write_jsonq(f, objects):
    f.write("[")
    for i, (_, _, v) in enumerate(objects):
        pairs = (f'"{k}":"' + (v[k] if k in TEXT_KEYS else json_number(v[k])) + '"'
                 for k in CSV_KEYS)
        f.write(("," if i else "") + "{" + ",".join(pairs) + "}")
    f.write("]\n")


def write_xml(f, objects):
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ndm xmlns:xsi="https://www.w3.org/2001/'
            'XMLSchema-instance" xsi:noNamespaceSchemaLocation="https://sanaregistry.org/r/ndmxml/'
            'ndmxml-1.0-master.xsd">\n')
    for _, _, v in objects:
        def tags(keys):
            return "".join(f"<{k}>{xml_text(text(v[k], omm_number))}</{k}>" for k in keys)
        f.write('<omm id="CCSDS_OMM_VERS" version="2.0"><header><CREATION_DATE/><ORIGINATOR/>'
                "</header><body><segment><metadata>" + tags(["OBJECT_NAME", "OBJECT_ID"]) +
                "<CENTER_NAME>EARTH</CENTER_NAME><REF_FRAME>TEME</REF_FRAME><TIME_SYSTEM>UTC"
                "</TIME_SYSTEM><MEAN_ELEMENT_THEORY>SGP4</MEAN_ELEMENT_THEORY></metadata><data>"
                "<meanElements>" + tags(CSV_KEYS[2:9]) + "</meanElements><tleParameters>" +
                tags(CSV_KEYS[9:]) + "</tleParameters></data></segment></body></omm>\n")
    f.write("</ndm>\n")


def write_kvn(f, objects):
    for _, _, v in objects:
        f.write("CCSDS_OMM_VERS = 2.0\nCREATION_DATE = 2026-12-24T12:00:00\n"
                "ORIGINATOR = 18 SPCS\n\nOBJECT_NAME = " + v["OBJECT_NAME"] + "\nOBJECT_ID = " +
                v["OBJECT_ID"] + "\nCENTER_NAME = EARTH\nREF_FRAME = TEME\nTIME_SYSTEM = UTC\n"
                "MEAN_ELEMENT_THEORY = SGP4\n\n")
        for k in CSV_KEYS[2:]:
            unit = f" [{UNITS[k]}]" if k in UNITS else ""
            f.write(f"{k} = {text(v[k], omm_number)}{unit}\n")
        f.write("\n")


def write_parens(f, objects):
    """A megabyte of 3LE names of "(": each 65,000 of them, then "X)" and a part."""
    for name, (line1, line2), _ in objects[:16]:
        f.write("(" * 65000 + "X) (" + name + ")\n" + line1 + "\n" + line2 + "\n")


WRITERS = {"parens": write_parens, "3le": write_3le, "csv": write_csv, "json": write_json, "xml": write_xml,
           "kvn": write_kvn, "jsonq": write_jsonq}


def main():
    global ALIKE
    args = sys.argv[1:]
    ALIKE = args[:1] == ["--alike"]
    args = args[1:] if ALIKE else args
    ids = {} if args[:1] == ["--ids"] else None
    args = args[1:] if ids is not None else args
    forms = args[2:] or list(FORMS)
    if len(args) < 2 or not args[0].isdigit() or any(f not in FORMS + EXTRA_FORMS for f in forms):
        sys.exit("usage: gen_downloads.py [--alike] [--ids] OBJECTS DIR "
                 "[3le|csv|json|jsonq|xml|kvn|parens...]")
    count, folder = int(args[0]), args[1]
    if count > 339999:
        sys.exit("gen_downloads.py: at most 339,999 objects: no TLE holds a larger number")
    objects, configured = catalogue(count, ids=ids)
    write_config(f"{folder}/velkran4.cfg", configured)
    if ids is not None:
        with open(f"{folder}/velkran4.ids", "w", encoding="ascii", newline="\n") as f:
            f.write("".join(f"{number} {name}\n" for number, name in sorted(ids.items())))
    for form in forms:
        with open(f"{folder}/download.{form}", "w", encoding="ascii", newline="",
                  buffering=1 << 20) as f:
            WRITERS[form](f, objects)


if __name__ == "__main__":
    main()
