// The rules by which kova::Profile (kova/profile.h), the C interface (kova/kova.h, see
// kova_set_dialect) and the kova command read and write a profile file.
//
// - classic: the rules of the classic calls of kova/kovad.h and of the tutorial: CR LF
//   lines, "[name]" headers at the start of a line, a section running to the next "[",
//   "name=string" lines with nothing trimmed.
// - windows: the rules of the Windows profile functions (kova/winprofile.h), on the named
//   file (never the held one, so never in a batch): LF, CR LF or CR line ends, trimmed
//   names and values, quotes around a value taken off, ";" comments; the first block of a
//   repeated section and the first line of a repeated entry count.
// - config: Linux configuration files, read as their own parsers read them (Python's
//   configparser without strict, systemd, GLib's key files, git, inih): systemd units and
//   their .conf files, desktop entries, setup.cfg, tox.ini, pip.conf, php.ini, git's config.
//
// What config reads:
// - A line ends at LF, CR LF or CR. Blanks (spaces, tabs) at the start and end of a line
//   and around names and values are ignored.
// - A line whose first byte other than blanks is "#" or ";" is a comment; empty lines are
//   nothing.
// - A header is a line whose first byte other than blanks is "[" and whose last is "]"; its
//   name is what lies between, trimmed ([remote "origin"] names remote "origin"). Any other
//   "[" or "]" is an ordinary byte: Name[de]=... is an entry named Name[de], and
//   listen = [::1]:80 has the value [::1]:80.
// - An entry line is a name, "=" and a value, split at the first "=". A line with more
//   indent than the entry line above it (with no header between) continues that entry's
//   value, as in setup.cfg and tox.ini: the value read is its first line's alone, and the
//   continuation lines are neither entries nor listed. Any other line without "=" is no
//   entry: a search by name never finds it, and a section's listing gives it as it stands.
// - Names match without regard to case, as the code page says (setCodePage); values come
//   back as their bytes, quotes kept.
// - A section that appears several times is one section, and of an entry given twice the
//   last line counts: listings give each name once, in the order of first appearance.
//
// What config writes (every guarantee of the library holds: the file edited in place block
// by block, its locks, its journal, the durability chosen, batches of writes):
// - A replaced value changes only the value's bytes (of the line a read returns); the name,
//   the "=" with its blanks and the rest of the line stay as they were. A value that
//   continues over several lines is replaced whole: its continuation lines go. A write of
//   the value the file already holds changes nothing.
// - A new entry goes behind the last entry line of the last block of its section and the
//   lines that continue it, or, in a block without entries, behind its last comment line,
//   else behind the header; always before the block's trailing empty lines. It is written
//   in the style of the section's last entry line: its indent, and "name = value" where
//   that line has blanks around "=", "name=value" otherwise.
// - A new section goes at the end of the file, after one empty line, as "[name]" and its
//   entry "name=value".
// - New lines end as the file's first line does (LF for a new file, or one without a line
//   end); the file's last line keeps lacking a line end when it lacked one.
// - No write adds a second header for a section that exists, or a second line for an entry
//   that exists. Erasing an entry erases every line of it in the section (with the lines
//   that continue it); erasing a section erases every block of it, from its header up to
//   the next header line. Erasing what is not there changes nothing, and a missing file is
//   not created.
// - Names are trimmed of blanks. Refused, with nothing opened and the file as it was: a
//   section name that is empty or holds a CR, an LF or "]" (error 80); an entry name that is
//   empty, holds a CR, an LF or "=", or begins with "[", "#" or ";" (error 81); a value
//   holding a CR or an LF (error 82). A value's blanks at its ends are written, but read
//   back trimmed.
//
// What config does not do: it reads no inline comments ("a = 1 ; note" has the value
// "1 ; note"), no ":" separators, no interpolation (%(name)s, ${name}), no includes, no
// escapes (\n, \t, \; stay as their bytes), no quotes taken off, and no line continued by a
// "\" at its end; a value continued over several lines is kept whole but read as its first
// line. A header line is a header wherever it stands, also inside a continued value. Lines
// are at most 32767 bytes (error 14 for a longer one).
#pragma once

namespace kova {

enum class Dialect { classic, windows, config };

} // namespace kova
