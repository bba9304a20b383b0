#!/usr/bin/env python3
"""Writes XML downloads that each hold one construct over many lines, for bench/xml.sh.

usage: gen_constructs.py BYTES DIR [blank]   (blank: DIR/blank.xml alone)

DIR/plain.xml is ordinary OMM XML of about BYTES (the catalogue of gen_downloads.py); each
other file is a small catalogue with BYTES of one construct among its objects, each line of it
two bytes: a comment, a CDATA section, an instruction, an attribute's value, a start tag of one
attribute a line, and the comment again behind a document type declaration (expat's path).
DIR/blank.xml holds BYTES of line ends between two objects, for the peak memory.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_downloads  # noqa: E402


def objects_xml(count):
    class Out:
        def __init__(self):
            self.parts = []

        def write(self, s):
            self.parts.append(s)
    out = Out()
    gen_downloads.write_xml(out, gen_downloads.catalogue(count)[0])
    text = "".join(out.parts)
    head, _, rest = text.partition("\n")
    root, _, body = rest.partition("\n")
    return head + "\n", root + "\n", body[: -len("</ndm>\n")]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    size, folder = int(sys.argv[1]), sys.argv[2]
    only_blank = sys.argv[3:] == ["blank"]
    lines = size // 2
    head, root, few = objects_xml(20)
    one = few.split("\n")[0] + "\n"
    plain_count = max(1, size // len(one))
    _, _, plain = objects_xml(plain_count)
    attributes = "".join(f" a{i:x}=''\n" for i in range(size // 10))
    constructs = {
        "comment": "<!--" + "x\n" * lines + "-->\n",
        "cdata": "<![CDATA[" + "x\n" * lines + "]]>\n",
        "instruction": "<?pi " + "x\n" * lines + "?>\n",
        "value": "<a v='" + "x\n" * lines + "'/>\n",
        "attributes": "<a\n" + attributes + "/>\n",
    }
    gen_downloads.write_config(os.path.join(folder, "velkran4.cfg"),
                               gen_downloads.catalogue(1)[1])
    if only_blank:
        with open(os.path.join(folder, "blank.xml"), "w", encoding="ascii", newline="\n") as f:
            f.write(head + root + one)
            for _ in range(size // (1 << 20)):
                f.write("\n" * (1 << 20))
            f.write("\n" * (size % (1 << 20)) + one + "</ndm>\n")
        return

    def write(name, text):
        with open(os.path.join(folder, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    write("plain.xml", head + root + plain + "</ndm>\n")
    for name, construct in constructs.items():
        write(name + ".xml", head + root + few + construct + few + "</ndm>\n")
    write("doctype_comment.xml", head + "<!DOCTYPE ndm>\n" + root + few + constructs["comment"] +
          few + "</ndm>\n")
    write("blank.xml", head + root + one + "\n" * size + one + "</ndm>\n")


if __name__ == "__main__":
    main()
