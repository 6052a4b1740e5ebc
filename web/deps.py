#!/usr/bin/env python3
"""Builds SQLite and FreeType for the browser from Debian's own source packages, the very
versions the desktop build links, into DEPS_DIR (once; later runs only check the versions).

    web/deps.py DEPS_DIR

The sources are fetched through a private apt source list made from the system's own Debian
entries (as deb-src), so the system's apt configuration is read, never changed, and no mirror is
named here. DEPS_DIR/prefix then holds include/ and lib/ for both libraries.
"""
import glob
import os
import pathlib
import shutil
import subprocess
import sys

# Debian source package -> the binary package of the desktop build whose version it must match.
PACKAGES = {"sqlite3": "libsqlite3-dev", "freetype": "libfreetype-dev"}


def run(args, **kwargs):
    print("deps:", " ".join(str(a) for a in args), flush=True)
    subprocess.run(args, check=True, **kwargs)


def codename():
    for line in pathlib.Path("/etc/os-release").read_text().splitlines():
        if line.startswith("VERSION_CODENAME="):
            return line.split("=", 1)[1].strip().strip('"')
    sys.exit("deps: no VERSION_CODENAME in /etc/os-release")


def stanzas(text):
    """The stanzas of a deb822 .sources file, comment lines left out."""
    stanza = {}
    key = None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if stanza:
                yield stanza
            stanza, key = {}, None
        elif line[0].isspace() and key:
            stanza[key] += " " + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            key = key.strip().lower()
            stanza[key] = value.strip()


def source_entries(suites):
    """deb-src lines for the system's own `deb` entries of the release's main component."""
    entries = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        for s in stanzas(pathlib.Path(path).read_text()):
            if "deb" not in s.get("types", "").split() or s.get("enabled", "yes") == "no":
                continue
            if "main" not in s.get("components", "").split():
                continue
            options = f"[signed-by={s['signed-by']}] " if "signed-by" in s else ""
            for uri in s.get("uris", "").split():
                for suite in s.get("suites", "").split():
                    if suite in suites:
                        entries.append(f"deb-src {options}{uri} {suite} main")
    lists = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for path in lists:
        if not os.path.exists(path):
            continue
        for line in pathlib.Path(path).read_text().splitlines():
            words = line.split("#", 1)[0].split()
            if len(words) < 4 or words[0] != "deb":
                continue
            options = []
            rest = words[1:]
            if rest[0].startswith("["):
                while rest and not rest[0].endswith("]"):
                    options.append(rest.pop(0))
                options.append(rest.pop(0))
            uri, suite, components = rest[0], rest[1], rest[2:]
            if suite in suites and "main" in components:
                entries.append(" ".join(["deb-src"] + options + [uri, suite, "main"]))
    if not entries:
        sys.exit("deps: the system's apt sources have no Debian main entry to fetch sources from")
    return entries


def wanted_versions():
    versions = {}
    for source, binary in PACKAGES.items():
        result = subprocess.run(["dpkg-query", "-W", "-f=${source:Version}", binary],
                                capture_output=True, text=True)
        if result.returncode != 0 or not result.stdout:
            sys.exit(f"deps: {binary} is not installed; ./run installs it")
        versions[source] = result.stdout.strip()
    return versions


def fetch(deps, versions):
    """Unpacks each source package (Debian's patches applied) into deps/src/NAME."""
    apt = deps / "apt"
    (apt / "lists" / "partial").mkdir(parents=True, exist_ok=True)
    (apt / "archives" / "partial").mkdir(parents=True, exist_ok=True)
    release = codename()
    entries = source_entries({release, f"{release}-updates", f"{release}-security"})
    (apt / "sources.list").write_text("\n".join(entries) + "\n")
    options = [
        "-o", f"Dir::Etc::SourceList={apt / 'sources.list'}",
        "-o", "Dir::Etc::SourceParts=/dev/null",
        "-o", f"Dir::State::Lists={apt / 'lists'}",
        "-o", f"Dir::Cache={apt}",
        "-o", "Dir::Cache::pkgcache=",
        "-o", "Dir::Cache::srcpkgcache=",
    ]
    if os.geteuid() == 0:
        # apt's download user could not write into a folder of ours.
        options += ["-o", "APT::Sandbox::User=root"]
    run(["apt-get", "-qq", *options, "update"])
    download = deps / "download"
    shutil.rmtree(download, ignore_errors=True)
    download.mkdir(parents=True)
    for source, version in versions.items():
        run(["apt-get", "-qq", *options, "source", "--download-only", f"{source}={version}"], cwd=download)
        found = glob.glob(str(download / f"{source}_*.dsc"))
        if len(found) != 1:
            sys.exit(f"deps: apt fetched no {source} source package")
        dsc = pathlib.Path(found[0])
        target = deps / "src" / source
        shutil.rmtree(target, ignore_errors=True)
        target.parent.mkdir(parents=True, exist_ok=True)
        # apt checked every file against the signed index; the keyring check is apt's, not ours.
        run(["dpkg-source", "--no-check", "-x", str(dsc), str(target)], cwd=download)


def build_sqlite(deps, prefix, jobs):
    src = deps / "src" / "sqlite3"
    work = deps / "build" / "sqlite3"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # The amalgamation is made by host tools (and tclsh); only sqlite3.c is compiled for the browser.
    run([str(src / "configure"), "--disable-tcl", "--disable-readline"], cwd=work, stdout=subprocess.DEVNULL)
    run(["make", f"-j{jobs}", "sqlite3.c"], cwd=work, stdout=subprocess.DEVNULL)
    flags = ["-O2", "-pthread", "-DSQLITE_THREADSAFE=1", "-DSQLITE_OMIT_LOAD_EXTENSION",
             "-DSQLITE_DEFAULT_MEMSTATUS=0"]
    run(["emcc", *flags, "-c", "sqlite3.c", "-o", "sqlite3.o"], cwd=work)
    (prefix / "lib").mkdir(parents=True, exist_ok=True)
    (prefix / "include").mkdir(parents=True, exist_ok=True)
    (prefix / "lib" / "libsqlite3.a").unlink(missing_ok=True)
    run(["emar", "rcs", str(prefix / "lib" / "libsqlite3.a"), "sqlite3.o"], cwd=work)
    shutil.copy(work / "sqlite3.h", prefix / "include" / "sqlite3.h")


def build_freetype(deps, prefix, jobs):
    src = deps / "src" / "freetype"
    work = deps / "build" / "freetype"
    shutil.rmtree(work, ignore_errors=True)
    disabled = [f"-DFT_DISABLE_{name}=ON" for name in ("ZLIB", "BZIP2", "PNG", "HARFBUZZ", "BROTLI")]
    run(["emcmake", "cmake", "-S", str(src), "-B", str(work), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_C_FLAGS=-pthread", f"-DCMAKE_INSTALL_PREFIX={prefix}", "-DBUILD_SHARED_LIBS=OFF", *disabled],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", str(work), "-j", str(jobs)], stdout=subprocess.DEVNULL)
    run(["cmake", "--install", str(work)], stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    deps = pathlib.Path(sys.argv[1]).resolve()
    prefix = deps / "prefix"
    versions = wanted_versions()
    stamp = deps / "versions"
    wanted = "".join(f"{name} {version}\n" for name, version in sorted(versions.items()))
    if stamp.exists() and stamp.read_text() == wanted:
        return
    jobs = min(6, os.cpu_count() or 1)
    stamp.unlink(missing_ok=True)
    present = all((deps / "src" / name / "debian" / "changelog").exists() for name in versions)
    if not present or not all(changelog_version(deps / "src" / n) == v for n, v in versions.items()):
        fetch(deps, versions)
    for name, version in versions.items():
        if changelog_version(deps / "src" / name) != version:
            sys.exit(f"deps: the unpacked {name} is not version {version}")
    build_sqlite(deps, prefix, jobs)
    build_freetype(deps, prefix, jobs)
    stamp.write_text(wanted)


def changelog_version(src):
    """The version a source tree's debian/changelog begins with."""
    try:
        first = (src / "debian" / "changelog").read_text().splitlines()[0]
    except (OSError, IndexError):
        return None
    return first.split("(", 1)[1].split(")", 1)[0]


if __name__ == "__main__":
    main()
