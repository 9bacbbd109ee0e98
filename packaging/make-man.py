#!/usr/bin/env python3
"""Writes a tool's manual page from its own --help and --version, with the
sections a help text has no room for taken from a hand-written file, so
that the page and --help never disagree.

    make-man.py TOOL SECTIONS OUTPUT

SECTIONS starts with the page's NAME line ("pendrel-pack - what it does"),
then roff text (its own .SH sections), appended after those of the help.
The help text is read paragraph by paragraph (blank lines between):
  "usage: TOOL ..." and the lines below it      SYNOPSIS
  "Exit status: ..."                            EXIT STATUS
  "Title:" and a list below it                  TITLE (e.g. ENVIRONMENT)
  a list ("  -x, --xyz VALUE   what it does")   OPTIONS
  any other paragraph                           DESCRIPTION
(a list paragraph whose lines are no such list stays as plain text).
OUTPUT ending in .gz is compressed (best, no name or time in the header).
With SOURCE_DATE_EPOCH set, the page's date is that day.
"""
import datetime
import gzip
import os
import re
import subprocess
import sys


def roff(text):
    """Plain text as roff: backslashes and hyphens escaped, no line read as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\n".join("\\&" + line if line[:1] in (".", "'") else line for line in text.split("\n"))


def with_options_bold(text):
    return re.sub(r"(?<![\w\\])(\\-(?:\\-)?[A-Za-z]\w*(?:\\-\w+)*)", r"\\fB\1\\fR", roff(text))


def list_items(lines):
    """The items of a list paragraph: (term, description); the description
    starts two spaces after the term or on the lines below, further in.
    None when the lines are no such list."""
    items = []
    for line in lines:
        if re.match(r"^  \S", line):
            term, _, what = line.strip().partition("  ")
            items.append([term, what.strip()])
        elif items and line.startswith("   "):
            items[-1][1] = (items[-1][1] + " " + line.strip()).strip()
        else:
            return None
    return items


def prose_roff(lines):
    return roff("\n".join(line.strip() for line in lines)) + "\n"


def list_roff(lines):
    """A list as tagged paragraphs; other text as it stands."""
    items = list_items(lines)
    if items is None:
        return ".PP\n" + prose_roff(lines)
    return "".join(f".TP\n{with_options_bold(term)}\n{roff(what)}\n" for term, what in items)


def synopsis(lines, tool):
    entries = []
    for line in lines:
        line = re.sub(r"^usage:\s*", "", line).strip()
        if line.startswith(tool + " ") or line == tool or not entries:
            entries.append(line)
        else:
            entries[-1] += " " + line
    out = []
    for entry in entries:
        rest = entry[len(tool):].strip() if entry.startswith(tool) else entry
        out.append(f".B {roff(tool)}\n{with_options_bold(rest)}\n")
    return ".br\n".join(out)


def page(tool, help_text, version_text, sections_text, date):
    name_line, _, hand = sections_text.partition("\n")
    sections = {"SYNOPSIS": "", "DESCRIPTION": "", "OPTIONS": "", "EXIT STATUS": ""}
    for paragraph in re.split(r"\n\s*\n", help_text.strip("\n")):
        lines = paragraph.split("\n")
        if lines[0].startswith("usage:"):
            sections["SYNOPSIS"] += synopsis(lines, tool)
        elif lines[0].startswith("Exit status:"):
            sections["EXIT STATUS"] += roff(" ".join(lines)[len("Exit status:"):].strip()) + "\n"
        elif re.match(r"^[A-Z][\w ]*:$", lines[0]) and len(lines) > 1:
            title = lines[0][:-1].upper()
            sections[title] = sections.get(title, "") + list_roff(lines[1:])
        elif lines[0].startswith("  "):
            sections["OPTIONS"] += list_roff(lines)
        else:
            sections["DESCRIPTION"] += (".PP\n" if sections["DESCRIPTION"] else "") + prose_roff(lines)
    name, _, summary = name_line.partition(" - ")
    assert name == tool, f"{name!r} is not {tool!r}"
    out = [f'.TH "{tool.upper()}" "1" "{date}" "{version_text}" "User Commands"\n',
           f".SH NAME\n{roff(tool)} \\- {roff(summary.strip())}\n"]
    out += [f'.SH "{title}"\n{body}' for title, body in sections.items() if body]
    out.append(hand.lstrip("\n"))
    return "".join(out)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    tool_path, sections_path, output = sys.argv[1:]
    tool = os.path.basename(tool_path)
    help_text = subprocess.run([tool_path, "--help"], check=True, capture_output=True, text=True).stdout
    version_text = subprocess.run([tool_path, "--version"], check=True, capture_output=True, text=True).stdout.strip()
    with open(sections_path, encoding="utf-8") as f:
        sections_text = f.read()
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch else datetime.datetime.now()
    text = page(tool, help_text, version_text.replace(tool, "pendrel", 1), sections_text, when.strftime("%Y-%m-%d"))
    data = text.encode("utf-8")
    if output.endswith(".gz"):
        with open(output, "wb") as f, gzip.GzipFile(filename="", mode="wb", fileobj=f, compresslevel=9, mtime=0) as z:
            z.write(data)
    else:
        with open(output, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
