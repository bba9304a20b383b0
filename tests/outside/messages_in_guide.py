#!/usr/bin/env python3
"""Every message the program prints has its row in GUIDE.md's table of messages.

    messages_in_guide.py GUIDE GOLDEN

GUIDE is GUIDE.md; GOLDEN is tests/golden. The table is the one under the heading
"## Messages", of rows "| Message | What to do |": in the first column the message in backticks
(several code spans in one cell are several messages), written without the leading
"velkran4: " and without a leading location ("FILE:LINE:COL: ", "FILE:LINE: ", "FILE: "),
keeping "error: ", "warning: " and "note: ", with "..." for every variable part (any text,
none too). A "|" in a message is written "\\|", as a table needs.

The messages are what the golden cases print: every line of each case's stderr, and of its
stdout too unless that is data (the element file of --select, the lines of velkran4.ids that
--ids proposes) or the text asked for (--help, --version, each alone). Blank lines and the
terminal's screen-clearing escapes are passed over; "@WORK@", the folder a case runs in, is
variable text like any other. Both sides are normalised alike: the escapes and the blanks at
either end dropped (the candidate lines of --select are indented), then "velkran4: ", then a
location, then each run of blanks made one blank. A location's FILE is "standard input" or a
word with a "." or a "/" in it and no quote mark (velkran4.cfg, gp.csv, @WORK@/elements.txt,
C:\\Station\\keps.dat); a name with blanks in it is not taken for one, and no golden case has
such a name.

Why the golden cases and not the sources: the program builds a message from pieces, a prefix
and a location added by one function, a severity passed in, the reasons of another function
appended in turns (report.cpp's WhyNone, findings.cpp's Note), so that no literal in src/ is
a message and no reading of the literals gives the messages soundly. A message no golden case
prints is therefore not checked here: a new message wants its golden case first.

Exit status: 0 when every message matches a row, 1 when one does not (each is listed, with a
case that prints it), 77 when GUIDE.md is absent.
"""
import os
import re
import sys

ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")
PREFIX = re.compile(r"velkran4(?:\.exe)?: ")
LOCATION = re.compile(r'(?:standard input|(?=[^\s:"]*[./\\])(?:[A-Za-z]:\\)?[^\s:"]+)'
                      r"(?::\d+){0,2}: ")
BLANKS = re.compile(r"[ \t]+")


def normalised(line):
    """A message as both sides are compared: no escapes, prefix, location or runs of blanks."""
    text = ESCAPES.sub("", line).strip()
    text = PREFIX.sub("", text, count=1) if PREFIX.match(text) else text
    match = LOCATION.match(text)
    if match:
        text = text[match.end():]
    return BLANKS.sub(" ", text).strip()


def cells(row):
    """The cells of a table row, split at each "|" that is not escaped, "\\|" made "|"."""
    row = row.strip()
    if row.startswith("|"):
        row = row[1:]
    if row.endswith("|") and not row.endswith("\\|"):
        row = row[:-1]
    return [cell.replace("\\|", "|") for cell in re.split(r"(?<!\\)\|", row)]


def code_spans(cell):
    """The code spans of a cell, as CommonMark reads them: a run of backticks to one as long."""
    spans = []
    for match in re.finditer(r"(`+)(.+?)(?<!`)\1(?!`)", cell):
        text = match.group(2)
        if len(text) > 1 and text.startswith(" ") and text.endswith(" ") and text.strip():
            text = text[1:-1]
        spans.append(text)
    return spans


def table_rows(guide):
    """(line number, messages) of each row of the table under "## Messages"."""
    rows = []
    inside = False
    with open(guide, encoding="utf-8", errors="surrogateescape") as f:
        for number, line in enumerate(f, 1):
            heading = re.match(r"(#{1,6})\s+(.*?)\s*#*\s*$", line)
            if heading:
                if inside and len(heading.group(1)) <= 2:
                    break
                inside = inside or (len(heading.group(1)) == 2 and heading.group(2) == "Messages")
                continue
            if not inside or not line.lstrip().startswith("|"):
                continue
            first = cells(line)[0]
            if re.fullmatch(r"\s*:?-+:?\s*", first) or first.strip() == "Message":
                continue  # the separator and the header
            rows.append((number, code_spans(first)))
    return rows


def pattern(message):
    """The row's message as a pattern of the whole line: "..." any text; at the end, after a
    blank, none at all (a name left empty, the line's blanks at its end taken off)."""
    parts = normalised(message).split("...")
    text = ".*".join(re.escape(part) for part in parts)
    if len(parts) > 1 and parts[-1] == "" and parts[-2].endswith(" "):
        text = text[: -len(re.escape(" ") + ".*")] + "(?: .*)?"
    return re.compile(text, re.DOTALL)


def is_data(arguments):
    """Whether a case's standard output is data or the text asked for, not messages."""
    return (arguments[:1] in (["--select"], ["--ids"]) or
            arguments in (["--help"], ["--version"]))


def golden_messages(golden):
    """{normalised message: (case/stream, line as printed)}, the first case that prints it."""
    messages = {}
    lines = 0
    cases = sorted(name for name in os.listdir(golden)
                   if os.path.isdir(os.path.join(golden, name)))
    for case in cases:
        folder = os.path.join(golden, case)
        arguments = []
        if os.path.exists(os.path.join(folder, "args")):
            with open(os.path.join(folder, "args"), encoding="utf-8") as f:
                arguments = f.read().splitlines()
        streams = ["stderr"] if is_data(arguments) else ["stdout", "stderr"]
        for stream in streams:
            path = os.path.join(folder, stream)
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                for line in f.read().splitlines():
                    message = normalised(line)
                    if not message:
                        continue
                    lines += 1
                    messages.setdefault(message, (f"{case}/{stream}", line))
    return messages, lines, len(cases)


def main(argv):
    sys.stdout.reconfigure(errors="backslashreplace")
    if len(argv) != 3:
        print("usage: messages_in_guide.py GUIDE GOLDEN", file=sys.stderr)
        return 2
    guide, golden = argv[1], argv[2]
    if not os.path.exists(guide):
        print(f"skipped: no {os.path.basename(guide)}")
        return 77
    rows = table_rows(guide)
    patterns = [(number, message, pattern(message)) for number, spans in rows for message in spans]
    if not patterns:
        print(f"FAILED: {os.path.basename(guide)} has no table of messages under \"## Messages\"")
        return 1
    messages, lines, cases = golden_messages(golden)
    used = set()
    unmatched = []
    for message, (where, line) in sorted(messages.items(), key=lambda m: m[1]):
        hits = [number for number, _, p in patterns if p.fullmatch(message)]
        used.update(hits)
        if not hits:
            unmatched.append((where, line))
    for where, line in unmatched:
        print(f"FAILED: no row of {os.path.basename(guide)}'s messages matches, from {where}:")
        print(f"  {line}")
    print(f"{len(messages)} messages ({lines} lines of {cases} golden cases), "
          f"{len(messages) - len(unmatched)} matched; {len(used)} of {len(rows)} rows matched one")
    return 1 if unmatched else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
