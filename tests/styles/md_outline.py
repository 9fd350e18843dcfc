#!/usr/bin/python3
"""Prints the document tree that cmark reads from a Markdown file.

Usage: md_outline.py FILE. Runs `cmark --to xml` on FILE and prints one
node per line, indented by two blanks per level: the node's name, its
attributes as name=value in the order cmark gives them, and for text and
code nodes the text as a JSON string. Exits with status 1 if cmark fails.
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

NAMESPACE = "{http://commonmark.org/xml/1.0}"


def outline(node, depth, lines):
    name = node.tag.replace(NAMESPACE, "")
    parts = [name]
    parts += ["%s=%s" % (key, value) for key, value in node.attrib.items()
              if not key.startswith("{")]
    if name in ("text", "code", "code_block", "html_inline", "html_block"):
        parts.append(json.dumps(node.text or "", ensure_ascii=False))
    lines.append("  " * depth + " ".join(parts))
    for child in node:
        outline(child, depth + 1, lines)


def main():
    result = subprocess.run(["cmark", "--to", "xml", sys.argv[1]],
                            capture_output=True, check=False)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode())
        return 1
    lines = []
    outline(ElementTree.fromstring(result.stdout), 0, lines)
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
