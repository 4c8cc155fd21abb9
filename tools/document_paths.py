#!/usr/bin/env python3
"""Lists every file path that the project's documents name and the repository does not hold.

  python3 tools/document_paths.py

Reads README.md, HACKING.md, CONTRIBUTING.md, CHANGELOG.md, bench/README.md, demo/README.md
and the manual page's source, doc/zem10k.1.in. In the Markdown files a path is a word inside
backticks that holds a "/" or ends in a source file's extension; in the manual page every word
so. A path is found when it names a file or a folder of the checkout (outside build/), taken
from the top, from the document's own folder, or from src/, tests/, src/platform/ or
tests/support/ (the documents name files of a room by their room's folder); a bare file name
is found anywhere in the checkout. Words with a placeholder (<...>), a wildcard or a shell
variable, absolute paths, paths into build/ and the game directories of the examples are no
paths of the repository, and neither are the paths inside the packages that the table of
known names below lists. Exits with 1 when a path is missing.
"""

import os
import re
import subprocess
import sys
from pathlib import Path

DOCUMENTS = ["README.md", "HACKING.md", "CONTRIBUTING.md", "CHANGELOG.md", "bench/README.md",
             "demo/README.md", "doc/zem10k.1.in"]
EXTENSIONS = (".md", ".cpp", ".h", ".cmake", ".sh", ".py", ".in", ".json", ".txt", ".svg")
# Words that look like paths but name none of the repository: message texts, the packages'
# install layout, module names without their extension, output of the benchmark.
NO_PATHS = {"zem/b", "bin/zem10k", "share/man/man1/zem10k.1.gz", "share/doc/zem10k/README.md",
            "share/doc/zem10k", "share/man/man1", "driver/run_inputs", "bench-picture.svg",
            ".cpp", ".dat"}
NOT_IN_REPOSITORY = ("/", "build", "http", "-", "..", "mygame", "game/", "g/", "real/", "dir/",
                     "%", "C:", "Z:", "DIR/")


def checkout_entries(root):
    files, folders = set(), set()
    for folder, subfolders, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        subfolders[:] = [s for s in subfolders if s != ".git" and
                         not (relative == "." and s.startswith("build"))]
        for name in names:
            path = os.path.normpath(os.path.join(relative, name))
            files.add(path)
            parent = os.path.dirname(path)
            while parent:
                folders.add(parent)
                parent = os.path.dirname(parent)
    return files, folders


def words_of(document, text):
    if document.endswith(".in"):
        text = re.sub(r"\\f[BIPR]", "", text).replace("\\-", "-")
        return re.findall(r"[A-Za-z0-9_./-]+", text)
    return [word for code in re.findall(r"`([^`]+)`", text) for word in code.split()]


def main():
    root = Path(__file__).resolve().parent.parent
    files, folders = checkout_entries(root)
    known = files | folders
    names = {os.path.basename(f) for f in files}
    missing = 0
    for document in DOCUMENTS:
        for word in words_of(document, (root / document).read_text(encoding="utf-8")):
            word = word.lstrip("(\"'").rstrip("),;:\"'.")
            if word.startswith("./"):
                word = word[2:]
            if (not word or any(c in word for c in "<*$~\"")
                    or word.startswith(NOT_IN_REPOSITORY) or word in NO_PATHS
                    or re.match(r"^\d", word)):
                continue
            if "/" not in word and not word.endswith(EXTENSIONS):
                continue
            bases = ["", os.path.dirname(document), "src", "tests", "src/platform",
                     "tests/support"]
            if any(os.path.normpath(os.path.join(base, word)) in known for base in bases):
                continue
            if "/" not in word and word in names:
                continue
            print(f"{document}: {word}")
            missing += 1
    if missing:
        sys.exit(f"{missing} paths named in the documents are not in the checkout")
    print("every path that the documents name is in the checkout")


if __name__ == "__main__":
    main()
