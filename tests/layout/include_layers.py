"""Every folder of src/ includes only folders of lower layers (the layers of
docs/development.md): no include upward, none sideways between folders of one layer."""
import pathlib
import re
import sys

LAYERS = {
    "base": 0,
    "sequence": 1,
    "seeds": 2,
    "stats": 2,
    "mask": 2,
    "records": 3,
    "parts": 4,
    "align": 4,
    "hits": 5,
    "output": 6,
    "cli": 7,
    "driver": 8,
    "api": 9,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def faults(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src:
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LAYERS:
            found.append(f"{path}: folder {folder} has no layer")
            continue
        for target in INCLUDE.findall(path.read_text()):
            if target == folder or target not in LAYERS:
                continue
            if LAYERS[target] >= LAYERS[folder]:
                found.append(f"{path.relative_to(src)}: includes {target}/ (layer {LAYERS[target]}) "
                             f"from {folder}/ (layer {LAYERS[folder]})")
    return found


if __name__ == "__main__":
    problems = faults(pathlib.Path(sys.argv[1]))
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)
