"""What python3-sgp4 takes to read a download, for the benchmark to set velkran4 --select beside:

    sgp4_parse.py csv|xml|json FILE    reads every object of FILE, keeps none, prints the count
    sgp4_parse.py start FILE           the same imports, and nothing read: the start-up alone

csv is sgp4.omm.parse_csv, xml sgp4.omm.parse_xml, json the standard json.load (sgp4 2.15 has no
JSON reader; its omm.initialize takes the dicts json.load makes). Parse only: no object
is turned into a satellite, since initialize also sets up the propagator, which velkran4 never
does. Whole processes are timed from outside, as velkran4's are; `start` is taken away.
"""
import json
import sys

from sgp4 import omm

form, path = sys.argv[1], sys.argv[2]
count = 0
if form == "csv":
    with open(path, encoding="utf-8", newline="") as f:
        for _ in omm.parse_csv(f):
            count += 1
elif form == "xml":
    with open(path, "rb") as f:
        for _ in omm.parse_xml(f):
            count += 1
elif form == "json":
    with open(path, encoding="utf-8") as f:
        count = len(json.load(f))
elif form != "start":
    sys.exit("usage: sgp4_parse.py csv|xml|json|start FILE")
print(count)
