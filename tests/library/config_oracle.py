#!/usr/bin/env python3
"""What the reference parsers read in each file named: config_oracle.py [--keyfile] FILE...

For every file, a line "F", then for each section "S<US>name" and for each of its entries
"K<US>name<US>value" (or "M<US>name" for a value that continues over several lines), as
Python's configparser reads the file (strict off, "=" the only delimiter, "#" and ";"
comment lines, no interpolation, no default section). With --keyfile the same follows as
GLib's GKeyFile reads it, with "G" and "H" in place of "S" and "K", or one line "NOKEYFILE"
when GLib's Python bindings are missing. US is the unit separator, 0x1F.
"""
import configparser
import sys

US = "\x1f"


def out(*fields):
    sys.stdout.buffer.write((US.join(fields) + "\n").encode("utf-8", "surrogateescape"))


def configparser_view(path):
    parser = configparser.RawConfigParser(
        strict=False, delimiters=("=",), comment_prefixes=("#", ";"),
        interpolation=None, default_section="\x00")
    with open(path, encoding="utf-8", errors="surrogateescape", newline=None) as f:
        try:
            parser.read_file(f)
        except configparser.ParsingError:
            pass  # lines it cannot take are left out; everything else is read
    for section in parser.sections():
        out("S", section)
        for name in parser.options(section):
            value = parser.get(section, name, raw=True)
            if value is not None and "\n" in value:
                out("M", name)
            else:
                out("K", name, value or "")


def keyfile_view(path, GLib):
    keyfile = GLib.KeyFile()
    keyfile.load_from_file(path, GLib.KeyFileFlags.KEEP_TRANSLATIONS)
    # get_keys() leaves out localised keys (Name[de]): those the file's lines name are
    # asked for by name.
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        localised = [line.split("=", 1)[0].strip() for line in f
                     if "=" in line and "[" in line.split("=", 1)[0]]
    for group in keyfile.get_groups()[0]:
        out("G", group)
        names = list(keyfile.get_keys(group)[0])
        values = [(name, keyfile.get_value(group, name)) for name in names]
        for name in localised:
            if name in names:
                continue
            try:
                values.append((name, keyfile.get_value(group, name)))
                names.append(name)
            except GLib.Error:
                pass  # a key of another group
        for name, value in values:
            out("H", name, value)


def main(args):
    keyfile = args[:1] == ["--keyfile"]
    if keyfile:
        args = args[1:]
        try:
            import gi
            gi.require_version("GLib", "2.0")
            from gi.repository import GLib
        except (ImportError, ValueError):
            GLib = None
    for path in args:
        out("F")
        configparser_view(path)
        if keyfile:
            if GLib is None:
                out("NOKEYFILE")
            else:
                keyfile_view(path, GLib)


main(sys.argv[1:])
