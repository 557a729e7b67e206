#!/usr/bin/env python3
"""Every relative link of the project's Markdown files leads somewhere:
to a file or folder of the tree, and to a heading of it when the link
names one (GitHub's anchors: lower case, punctuation dropped, blanks as
hyphens).

    check_links.py SOURCE_DIR
"""
import pathlib
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+ (.*)$", re.M)
SKIPPED = ("build", "node_modules", ".git")


def anchor(heading):
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def main():
    top = pathlib.Path(sys.argv[1]).resolve()
    problems = []
    pages = [p for p in top.rglob("*.md")
             if not any(part.startswith(SKIPPED) for part in p.relative_to(top).parts)]
    for page in sorted(pages):
        for target in LINK.findall(page.read_text(encoding="utf-8")):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, fragment = target.partition("#")
            linked = (page.parent / path).resolve() if path else page
            where = f"{page.relative_to(top)}: ({target})"
            if not linked.exists():
                problems.append(f"{where} leads nowhere")
            elif fragment and linked.suffix == ".md":
                headings = {anchor(h) for h in HEADING.findall(linked.read_text(encoding="utf-8"))}
                if fragment not in headings:
                    problems.append(f"{where} names no heading of {linked.relative_to(top)}")
    for problem in problems:
        print(problem)
    if not pages:
        print("no Markdown file found under", top)
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
