#!/usr/bin/python3
"""Prints the text that an HTML5 parser reads from a page or a fragment.

Usage: page_text.py document|fragment FILE. Parses FILE (UTF-8) with
html5lib and writes every text node in document order to standard output,
and each parse error as "<line>:<column> <code>" to standard error. A page
without a doctype is not reported: the HTML résumé has none.
"""
import sys

import html5lib


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as page:
        text = page.read().decode("utf-8")
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"),
                                 namespaceHTMLElements=False)
    root = parser.parseFragment(text) if mode == "fragment" else parser.parse(text)
    for (line, column), code, _ in parser.errors:
        if code != "expected-doctype-but-got-start-tag":
            sys.stderr.write("%d:%d %s\n" % (line, column, code))
    sys.stdout.write("".join(root.itertext()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
