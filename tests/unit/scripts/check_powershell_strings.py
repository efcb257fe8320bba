#!/usr/bin/env python3
"""PowerShell reads "$name:" inside a double-quoted string as a drive- or scope-qualified
variable: "below $kits: install" does not parse at all (':' not followed by a name), and
"$kits:install" is silently the variable 'install' of a drive named 'kits'. No PowerShell runs
here, so every tracked PowerShell script is searched for that shape instead; "${kits}:" is the
way to write a colon after a variable. Scope modifiers and the standard variable drives
($env:PATH, $script:x, ...) are what the shape is meant for and pass.

usage: check_powershell_strings.py SOURCE_DIR
"""
import pathlib
import re
import subprocess
import sys

QUALIFIERS = {"env", "global", "local", "script", "private", "using", "variable", "function", "alias", "workflow"}
VARIABLE = re.compile(r"\$([A-Za-z_][A-Za-z0-9_]*):")


def double_quoted_strings(text):
    """(line number, contents) of every double-quoted string and here-string, outside comments
    and single-quoted strings."""
    found = []
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("<#", i):
            end = text.find("#>", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "#":
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith('@"', i) or text.startswith("@'", i):
            quote = text[i + 1]
            end = text.find("\n" + quote + "@", i + 2)
            end = n if end < 0 else end + 3
            if quote == '"':
                found.append((line, text[i + 2 : end]))
            line += text.count("\n", i, end)
            i = end
        elif c == "'":
            j = i + 1
            while j < n and not (text[j] == "'" and text[j + 1 : j + 2] != "'"):
                j += 2 if text[j] == "'" else 1
            line += text.count("\n", i, j)
            i = j + 1
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"' or (j < n and text[j + 1 : j + 2] == '"'):
                j += 2 if text[j] in '`"' else 1
            found.append((line, text[i + 1 : j]))
            line += text.count("\n", i, j)
            i = j + 1
        elif c == "`":
            i += 2
        else:
            i += 1
    return found


def problems_in(text):
    problems = []
    for line, contents in double_quoted_strings(text):
        for match in VARIABLE.finditer(contents):
            if match.start() > 0 and contents[match.start() - 1] == "`":
                continue
            if match.group(1).lower() not in QUALIFIERS:
                problems.append((line, match.group(0)))
    return problems


# The checker on its own fixtures: a shape it must find, and the ones it must let pass.
FIXTURES = [
    ('throw "$name not found below $kits: install the SDK"', ["$kits:"]),
    ('Write-Host "$kits:install"', ["$kits:"]),
    ('$x = @"\nbelow $kits: here\n"@', ["$kits:"]),
    ('throw "$name not found below ${kits}: install the SDK"', []),
    ('$p = "$env:LOCALAPPDATA\\Programs"; $q = "$Script:count"', []),
    ("Write-Host 'single $kits: is literal'", []),
    ('# a comment about "$kits: x"', []),
    ('Write-Host "escaped `$kits: stays text"', []),
    ('Write-Host "a ""quoted"" word, then $kits: here"', ["$kits:"]),
]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    failures = 0
    for text, expected in FIXTURES:
        got = [shape for _, shape in problems_in(text)]
        if got != expected:
            print(f"FAIL: the checker finds {got} in {text!r}, not {expected}")
            failures += 1
    top = pathlib.Path(argv[1]).resolve()
    listed = subprocess.run(["git", "-C", str(top), "ls-files", "*.ps1", "*.psm1", "*.psd1"], capture_output=True,
                            text=True, check=True).stdout.split()
    if not listed:
        print("FAIL: no PowerShell script found to check")
        failures += 1
    for name in listed:
        for line, shape in problems_in((top / name).read_text(encoding="utf-8-sig")):
            print(f"FAIL: {name}:{line}: \"{shape}\" in a double-quoted string is a drive-qualified variable; "
                  "write ${name}: instead")
            failures += 1
    if not failures:
        print(f"PowerShell strings: no $name: shape in {len(listed)} script(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
