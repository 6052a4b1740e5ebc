#!/usr/bin/env python3
"""./run as a user without sudo: one line on stderr that names what to run as root, no attempt to
install, and a failing exit status (not sudo's "command not found").

    run_without_sudo.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

source = sys.argv[1]
failures = []
with tempfile.TemporaryDirectory() as bin_dir:
    # A PATH of only what ./run needs before it installs anything, an id that is not root's and a
    # dpkg-query that knows no package: so sudo is surely not found, whatever this machine has.
    for tool in ("bash", "dirname", "grep", "nproc"):
        os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
    for name, body in (("id", "echo 1000"), ("dpkg-query", "exit 1")):
        with open(os.path.join(bin_dir, name), "w") as f:
            f.write(f"#!{shutil.which('bash')}\n{body}\n")
        os.chmod(os.path.join(bin_dir, name), 0o755)
    cases = [
        (["play"], "apt-get install g++ clang cmake"),
        (["test"], "apt-get install g++ clang cmake"),
        (["uninstall"], "apt-get remove -y quintarole"),
    ]
    for args, wanted in cases:
        done = subprocess.run([shutil.which("bash"), os.path.join(source, "run"), *args], capture_output=True,
                              text=True, env={"PATH": bin_dir, "HOME": bin_dir}, timeout=60)
        lines = done.stderr.splitlines()
        what = f"./run {' '.join(args)}"
        if done.returncode == 0 or done.returncode == 127:
            failures.append(f"{what}: exit status {done.returncode}")
        if len(lines) != 1 or "as root, run: " + wanted not in lines[0] or "sudo" not in lines[0]:
            failures.append(f"{what}: stderr is not one line naming '{wanted}': {done.stderr!r}")
        if "Installing" in done.stdout:
            failures.append(f"{what}: set about installing: {done.stdout!r}")
        if args == ["test"] and "lintian" not in done.stderr.split("as root, run: ")[-1]:
            failures.append(f"{what}: the line leaves out the test command's own packages: {done.stderr!r}")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
