#!/usr/bin/env python3
"""What the builds' test runs came to, from the JUnit files that ctest --output-junit wrote.

    test_report.py LABEL=JUNIT...

Names each skipped test with its reason, then prints one line of totals a build and, last and
alone on its line, "N passed, N failed" over all of them, ", N skipped" after it where any
were skipped. Exits 1 where a test failed or a file is missing.

A test says why it skipped in its output: GoogleTest's GTEST_SKIP() prints "FILE:LINE: Skipped"
and the message on the lines after it; a script that exits 77 prints a line with "skipped" in it
before it does ("omm_peer: skipped: no sgp4 module ...").
"""
import re
import sys
import xml.etree.ElementTree as ET


def reason(output):
    lines = (output or "").splitlines()
    for i, line in enumerate(lines):
        if re.search(r":\d+: Skipped$", line):
            message = []
            for after in lines[i + 1:]:
                if after.startswith("[  SKIPPED ]"):
                    break
                if after.strip():
                    message.append(after.strip())
            return " ".join(message) or "no reason given"
    said = [line.strip() for line in lines if "skip" in line.lower()]
    return said[-1] if said else "no reason given"


def main(args):
    totals = []
    ok = True
    for arg in args:
        label, _, path = arg.partition("=")
        try:
            cases = ET.parse(path).getroot().iter("testcase")
        except (OSError, ET.ParseError) as e:
            print("tests (%s): no results in %s: %s" % (label, path, e))
            totals.append((label, 0, 1, 0))
            ok = False
            continue
        passed = failed = skipped = 0
        for case in cases:
            status = case.get("status")
            skip = case.find("skipped")
            if status == "run":
                passed += 1
            elif status == "disabled":
                skipped += 1
                print("skipped (%s): %s: disabled" % (label, case.get("name")))
            elif status == "notrun" and skip is not None and \
                    skip.get("message", "").startswith("SKIP_"):
                skipped += 1
                out = case.find("system-out")
                print("skipped (%s): %s: %s" % (label, case.get("name"),
                                                reason(out.text if out is not None else "")))
            else:  # failed, or not run at all (no executable): ctest counts it failed too
                failed += 1
        totals.append((label, passed, failed, skipped))
        ok = ok and failed == 0

    def counts(p, f, s):
        return "%d passed, %d failed" % (p, f) + (", %d skipped" % s if s else "")

    print("tests: " + "; ".join("%s (%s)" % (counts(p, f, s), label)
                                for label, p, f, s in totals))
    print(counts(*(sum(t[i] for t in totals) for i in (1, 2, 3))))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
