"""Checks kova's config dialect against Python's configparser on INI-style files.

    python3 configparser_check.py KOVA FILE...

For each file that configparser reads (RawConfigParser, strict off, "=" as the only
delimiter, "#" and ";" comment lines, no interpolation, names kept as spelled), kova get
must give each value that configparser gives (values continued over several lines are left
out: kova reads their first line), and `kova get FILE` the section names. Then on copies of
the file: each value replaced (a continued one whole), an entry added to each section, each
entry erased and each section erased. After each write configparser must read the change and every other value
as before, the file must keep its line ends (no CR written into an LF file, no LF into a CR
file), and no header may stand twice where it stood once. Prints one line per mismatch and
a last line "checked N files, M cases, K mismatches"; exits 1 when any case failed.
"""

import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile

KOVA = sys.argv[1]


def parse(path):
    parser = configparser.RawConfigParser(
        strict=False,
        delimiters=("=",),
        comment_prefixes=("#", ";"),
        inline_comment_prefixes=None,
        interpolation=None,
    )
    parser.optionxform = str
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        parser.read_file(f)
    return {s: dict(parser[s]) for s in parser.sections()}


def kova(*args):
    run = subprocess.run(
        [KOVA, *args], capture_output=True, env={**os.environ, "LC_ALL": "C.UTF-8"}
    )
    return run.returncode, run.stdout.decode("utf-8", "surrogateescape"), run.stderr


def line_ends(data):
    if b"\r\n" in data:
        return "crlf"
    if b"\r" in data:
        return "cr"
    return "lf"


def headers(data):
    counts = {}
    for line in re.split(rb"\r\n|\r|\n", data):
        text = line.strip(b" \t")
        if text.startswith(b"[") and text.endswith(b"]"):
            name = text[1:-1].strip(b" \t").lower()
            counts[name] = counts.get(name, 0) + 1
    return counts


class Checker:
    def __init__(self):
        self.cases = 0
        self.mismatches = 0

    def fail(self, path, what):
        self.mismatches += 1
        print(f"{path}: {what}")

    def check_reads(self, path, model):
        self.cases += 1
        status, out, _ = kova("get", path)
        if status != 0 or out.splitlines() != list(model):
            self.fail(path, f"sections {out.splitlines()!r} != {list(model)!r}")
        for section, entries in model.items():
            for name, value in entries.items():
                if "\n" in value:
                    continue
                self.cases += 1
                status, out, err = kova("get", path, section, name)
                if status != 0 or out != value + "\n":
                    self.fail(path, f"get [{section}] {name}: {out!r} {err!r}, not {value!r}")

    def check_write(self, path, what, args, expected):
        """Runs kova on a copy of path with args (FILE first) and compares the result."""
        self.cases += 1
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, os.path.basename(path))
            shutil.copyfile(path, copy)
            with open(path, "rb") as f:
                before = f.read()
            status, _, err = kova(args[0], copy, *args[1:])
            with open(copy, "rb") as f:
                after = f.read()
            if status != 0:
                self.fail(path, f"{what}: status {status} {err!r}")
                return
            try:
                model = parse(copy)
            except configparser.Error as error:
                self.fail(path, f"{what}: configparser refuses the result: {error}")
                return
            if model != expected:
                self.fail(path, f"{what}: configparser reads {model!r}")
            ends = line_ends(before)
            if ends == "lf" and b"\r" in after:
                self.fail(path, f"{what}: a CR written into an LF file")
            if ends == "cr" and b"\n" in after:
                self.fail(path, f"{what}: an LF written into a CR file")
            if ends == "crlf" and after.count(b"\n") != after.count(b"\r\n"):
                self.fail(path, f"{what}: a line end other than CR LF written")
            old, new = headers(before), headers(after)
            for name, count in new.items():
                if count > max(old.get(name, 0), 1):
                    self.fail(path, f"{what}: the header [{name!r}] stands {count} times")

    def check_writes(self, path, model):
        def changed(section, name=None, value=None):
            copy = {s: dict(e) for s, e in model.items()}
            if name is None:
                del copy[section]
            elif value is None:
                del copy[section][name]
            else:
                copy[section][name] = value
            return copy

        for section, entries in model.items():
            for name in entries:
                # A value continued over several lines is replaced and erased whole.
                new = "kova wrote this"
                self.check_write(path, f"set [{section}] {name}", ["set", section, name, new],
                                 changed(section, name, new))
                self.check_write(path, f"del [{section}] {name}", ["del", section, name],
                                 changed(section, name))
            self.check_write(path, f"add to [{section}]", ["set", section, "kova_added", "1"],
                             changed(section, "kova_added", "1"))
            self.check_write(path, f"del [{section}]", ["del", section], changed(section))


def main():
    checker = Checker()
    files = 0
    for path in sys.argv[2:]:
        try:
            model = parse(path)
        except (configparser.Error, UnicodeDecodeError) as error:
            print(f"{path}: skipped, configparser refuses it: {type(error).__name__}")
            continue
        files += 1
        checker.check_reads(path, model)
        checker.check_writes(path, model)
    print(f"checked {files} files, {checker.cases} cases, {checker.mismatches} mismatches")
    return 1 if checker.mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
