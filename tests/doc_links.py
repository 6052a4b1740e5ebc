#!/usr/bin/env python3
"""Every link and picture in the README and docs/ leads to a file of the checkout, and every
#anchor to a heading of that file (headings get the anchors the usual Markdown renderers give).

    doc_links.py SOURCE_DIR        # exit 1 and one line a broken link
    doc_links.py --self-test       # the checker on broken and sound pages of its own
"""
import os
import re
import sys
import tempfile

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def outside_code(text):
    """The lines outside fenced and indented code blocks, which hold no links or headings."""
    fenced = False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif not (fenced or line.startswith("    ") or line.startswith("\t")):
            yield line


def anchors(path):
    """The anchors of a page's headings: lower case, punctuation dropped, spaces as hyphens, and
    a repeated heading numbered from -1."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found, seen = set(), {}
    for line in outside_code(text):
        heading = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def broken_links(source_dir):
    pages = [os.path.join(source_dir, "README.md")]
    docs = os.path.join(source_dir, "docs")
    if os.path.isdir(docs):
        pages += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))
    root = os.path.realpath(source_dir)
    broken = []
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for line in outside_code(text):
            for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
                if re.match(r"[a-z][a-z0-9+.-]*:", target):
                    continue  # a web address: not this checkout's to check
                path, _, anchor = target.partition("#")
                where = os.path.realpath(os.path.join(os.path.dirname(page), path)) if path else page
                name = os.path.relpath(page, source_dir)
                if not (where == root or where.startswith(root + os.sep)):
                    broken.append(f"{name}: {target} leads out of the checkout")
                elif not os.path.exists(where):
                    broken.append(f"{name}: {target}: no such file")
                elif anchor and (not where.endswith(".md") or anchor not in anchors(where)):
                    broken.append(f"{name}: {target}: no heading #{anchor}")
    return broken


def self_test():
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "docs"))
        pages = {
            "README.md": "# Top\n\n[a](docs/a.md) [b](docs/a.md#the-engine-quintarole-engine) "
                         "![p](docs/p.png)\n\n    [in code](nowhere.md)\n\n`[inline](nowhere.md)`\n"
                         "[web](https://example.invalid/x)\n",
            "docs/a.md": "# The engine: `quintarole-engine`\n\n## Twice\n\n## Twice\n\n"
                         "[up](../README.md#top) [second](#twice-1)\n",
            "docs/p.png": "",
        }
        for name, text in pages.items():
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        if broken_links(d):
            return f"sound pages reported broken: {broken_links(d)}"
        with open(os.path.join(d, "docs/a.md"), "a") as f:
            f.write("[gone](b.md) [no heading](../README.md#bottom) [out](../../x.md) [third](#twice-2)\n")
        found = broken_links(d)
        if len(found) != 4:
            return f"four broken links, {len(found)} found: {found}"
    return None


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        failure = self_test()
        print(failure or "the checker finds broken links and passes sound ones")
        sys.exit(1 if failure else 0)
    found = broken_links(sys.argv[1])
    for line in found:
        print(line)
    sys.exit(1 if found else 0)
