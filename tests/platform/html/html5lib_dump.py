#!/usr/bin/env python3
"""Prints html5lib's tree of a page in the indented form of the engine's
DumpTree: one line per node, two spaces a level, attributes in order."""
import sys

import html5lib


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    tree = html5lib.parse(text, treebuilder="dom", namespaceHTMLElements=False)
    walker = html5lib.getTreeWalker("dom")
    out = []
    depth = 0
    pending = None

    def flush():
        nonlocal pending
        if pending is not None:
            out.append("  " * depth + '"' + pending + '"')
            pending = None

    for token in walker(tree):
        kind = token["type"]
        if kind in ("Characters", "SpaceCharacters"):
            pending = (pending or "") + token["data"]
            continue
        flush()
        if kind == "Doctype":
            out.append("  " * depth + "<!DOCTYPE " + (token["name"] or "") + ">")
        elif kind == "Comment":
            out.append("  " * depth + "<!-- " + token["data"] + " -->")
        elif kind in ("StartTag", "EmptyTag"):
            out.append("  " * depth + "<" + token["name"] + ">")
            for (_, name), value in token["data"].items():
                out.append("  " * depth + "  " + name + '="' + value + '"')
            if kind == "StartTag":
                depth += 1
        elif kind == "EndTag":
            depth -= 1
    flush()
    sys.stdout.write("".join(line + "\n" for line in out))


main()
