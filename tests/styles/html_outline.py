#!/usr/bin/python3
"""Prints the element tree that an HTML5 parser builds from a page.

Usage: html_outline.py FILE. Parses FILE with html5lib and prints first
each parse error as "error <line>:<column> <code>", then one element per
line, indented by two blanks per level: the tag, its attributes as
name="value" in sorted order, and its own text (the text directly inside
it and after its children, blanks collapsed) as a JSON string when there
is any.
"""
import json
import sys

import html5lib

NAMESPACE = "{http://www.w3.org/1999/xhtml}"


def squeeze(text):
    return " ".join((text or "").split())


def outline(element, depth, lines):
    parts = [element.tag.replace(NAMESPACE, "")]
    parts += ['%s="%s"' % (key, value)
              for key, value in sorted(element.attrib.items())]
    text = " ".join(t for t in [squeeze(element.text)] +
                    [squeeze(child.tail) for child in element] if t)
    if text:
        parts.append(json.dumps(text, ensure_ascii=False))
    lines.append("  " * depth + " ".join(parts))
    for child in element:
        outline(child, depth + 1, lines)


def main():
    with open(sys.argv[1], "rb") as page:
        parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"))
        root = parser.parse(page)
    lines = ["error %d:%d %s" % (position[0], position[1], code)
             for position, code, _ in parser.errors]
    outline(root, 0, lines)
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
