"""Every relative link of README.md and docs/*.md names a file of the tree, and
every #anchor a heading of the page it points into, so that moving a section
to another page cannot leave a link behind."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
# Pages that other work in progress writes; a link to one of them is reported,
# not failed, until it exists. Empty this once they are in the tree.
PENDING = set()

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def anchors(page):
    # GitHub's rule: lowercase, drop what is not a letter, digit, blank, - or _,
    # blanks become -, repeated headings get -1, -2.
    seen = {}
    out = set()
    in_code = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            in_code = not in_code
        if in_code or not line.startswith("#"):
            continue
        text = line.lstrip("#").strip().lower()
        slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        out.add(slug if n == 0 else f"{slug}-{n}")
    return out


def links(page):
    in_code = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            in_code = not in_code
        if in_code or line.startswith("    "):
            continue
        for target in LINK.findall(line):
            yield target


bad, pending = [], []
pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
for page in pages:
    for target in links(page):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        dest = (page.parent / path).resolve() if path else page
        name = f"{page.relative_to(root)} -> {target}"
        rel = dest.relative_to(root.resolve()).as_posix() if dest.is_relative_to(root.resolve()) else str(dest)
        if not dest.exists():
            (pending if rel in PENDING else bad).append(name)
        elif anchor and dest.suffix == ".md" and anchor not in anchors(dest):
            bad.append(name + " (no such heading)")

for name in pending:
    print(f"not yet written: {name}")
for name in bad:
    print(f"broken link: {name}")
sys.exit(1 if bad else 0)
