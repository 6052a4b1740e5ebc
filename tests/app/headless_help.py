#!/usr/bin/env python3
"""The README's table of headless commands, `--help`, the manual page and the script itself
agree: the same commands with the same arguments, the same key names, and every command and key
of the table taken by a headless run without an error.

    headless_help.py QUINTAROLE README.md quintarole.6
"""
import re
import shlex
import subprocess
import sys
import tempfile

binary, readme, manual = sys.argv[1:4]
failures = []

with open(readme, encoding="utf-8") as f:
    text = f.read()
section = text.split("## Headless\n", 1)[1].split("\n## ", 1)[0]
rows = [line for line in section.split("\n") if line.startswith("| `")]
readme_commands = [re.match(r"\| `([^`]+)`", row).group(1) for row in rows]
key_row = next(row for row in rows if row.startswith("| `key NAME`"))
# The names between "a letter or digit," and the first semicolon.
readme_keys = re.findall(r"`([^`]+)`", key_row.split("a letter or digit,", 1)[1].split(";", 1)[0])

help_text = subprocess.run([binary, "--help"], capture_output=True, text=True, check=True).stdout
script_help = " ".join(help_text.split("one a line:", 1)[1].split("--help", 1)[0].split())
help_commands = [c.strip() for c in script_help.split(";", 1)[0].split(",")]
help_keys = [k.strip() for k in script_help.split("a letter or digit,", 1)[1].split(", after", 1)[0].split(",")]

with open(manual, encoding="utf-8") as f:
    page = f.read()
# The --headless paragraph's commands, as `.BI "tap " "X Y" ,` and `.BR idle ,` lines.
paragraph = page.split(".B \\-\\-headless\n", 1)[1].split(".TP", 1)[0]
manual_commands = []
for line in paragraph.split("\n"):
    if line.startswith((".BI ", ".BR ")):
        manual_commands.append(" ".join(w.strip() for w in shlex.split(line)[1:] if w not in (",", ".")))

if readme_commands != help_commands:
    failures.append(f"commands: README {readme_commands}, --help {help_commands}")
if manual_commands != help_commands:
    failures.append(f"commands: quintarole.6 {manual_commands}, --help {help_commands}")
if readme_keys != help_keys:
    failures.append(f"key names: README {readme_keys}, --help {help_keys}")

with tempfile.TemporaryDirectory() as work:
    examples = {"X": "10", "Y": "10", "MS": "1", "FILE.png": f"{work}/shot.png"}
    script = []
    for command in readme_commands:
        words = command.split()
        if words[0] == "key":
            script += [f"key {name}" for name in ["a", "7"] + readme_keys] + ["key escape"] * 3
        else:
            script.append(" ".join(examples.get(w, w) for w in words))
    done = subprocess.run([binary, "--headless", "--store", work], input="\n".join(script) + "\n",
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0 or done.stderr.strip():
        failures.append(f"the table's commands as a script: status {done.returncode}, stderr {done.stderr!r}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
