#!/usr/bin/env python3
"""Builds SQLite, FreeType and zstd for the browser from Debian's own source packages, the very
versions the desktop build links, into DEPS_DIR (once; later runs only check the versions).

    web/deps.py DEPS_DIR

The sources are fetched through a private apt source list made from the system's own Debian
entries (as deb-src), so the system's apt configuration is read, never changed, and no mirror is
named here. DEPS_DIR/prefix then holds include/ and lib/ for the three libraries.
"""
import functools
import glob
import os
import pathlib
import shutil
import subprocess
import sys

# Debian source package -> the binary package of the desktop build whose version it must match.
PACKAGES = {"sqlite3": "libsqlite3-dev", "freetype": "libfreetype-dev", "libzstd": "libzstd-dev"}


def run(args, **kwargs):
    print("deps:", " ".join(str(a) for a in args), flush=True)
    subprocess.run(args, check=True, **kwargs)


def codename():
    for line in pathlib.Path("/etc/os-release").read_text().splitlines():
        if line.startswith("VERSION_CODENAME="):
            return line.split("=", 1)[1].strip().strip('"')
    sys.exit("deps: no VERSION_CODENAME in /etc/os-release")


# deb822 field -> the name of the same option in a one-line entry's [ ... ].
FIELDS = {"architectures": "arch", "architectures-add": "arch+", "architectures-remove": "arch-",
          "languages": "lang", "languages-add": "lang+", "languages-remove": "lang-",
          "targets": "target", "targets-add": "target+", "targets-remove": "target-",
          "pdiffs": "pdiffs", "by-hash": "by-hash", "trusted": "trusted", "signed-by": "signed-by",
          "check-valid-until": "check-valid-until", "valid-until-min": "valid-until-min",
          "valid-until-max": "valid-until-max", "check-date": "check-date",
          "date-max-future": "date-max-future", "inrelease-path": "inrelease-path",
          "allow-insecure": "allow-insecure", "allow-weak": "allow-weak",
          "allow-downgrade-to-insecure": "allow-downgrade-to-insecure", "snapshot": "snapshot"}
OPTIONS = {option: field for field, option in FIELDS.items()}
# Options whose value is a list: comma-separated in a one-line entry, space-separated in deb822.
LISTS = {"arch", "arch+", "arch-", "lang", "lang+", "lang-", "target", "target+", "target-"}
# Places apt cannot fetch a source package from over the network.
LOCAL_SCHEMES = ("file:", "cdrom:", "copy:", "mirror+file:")


def stanzas(text):
    """The stanzas of a deb822 .sources file as {field: value}, comment lines left out. A value
    keeps its continuation lines (an inline Signed-By key), each without its leading space."""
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
            stanza[key] += "\n" + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            key = key.strip().lower()
            stanza[key] = value.strip()


def deb822_entries(text):
    """(types, uris, suites, components, options) of each enabled stanza of a .sources file."""
    for s in stanzas(text):
        if s.get("enabled", "yes").lower() == "no":
            continue
        options = {}
        for field, value in s.items():
            if field in ("types", "uris", "suites", "components", "enabled"):
                continue
            name = FIELDS.get(field, field)
            options[name] = value.split() if name in LISTS else value
        yield (s.get("types", "").split(), s.get("uris", "").split(), s.get("suites", "").split(),
               s.get("components", "").split(), options)


def one_line_entries(text):
    """(types, uris, suites, components, options) of each line of a sources.list."""
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if len(words) < 3 or words[0] not in ("deb", "deb-src"):
            continue
        kind, rest = words[0], words[1:]
        options = {}
        if rest[0].startswith("["):
            inside = []
            while rest:
                inside.append(rest.pop(0))
                if inside[-1].endswith("]"):
                    break
            for option in " ".join(inside).strip("[] ").split():
                name, _, value = option.partition("=")
                options[name] = value.split(",") if name in LISTS else value
        if rest and "[" in rest[0] and "]" not in rest[0]:
            # A cdrom: entry names its disc in brackets, with spaces.
            while len(rest) > 1 and "]" not in rest[0]:
                rest[0:2] = [rest[0] + " " + rest[1]]
        if len(rest) < 2:
            continue
        yield [kind], [rest[0]], [rest[1]], rest[2:], options


def system_entries(etc="/etc/apt"):
    """Every entry of the system's apt sources, both forms, in the order apt reads them."""
    etc = pathlib.Path(etc)
    entries = []
    if (etc / "sources.list").exists():
        entries += one_line_entries((etc / "sources.list").read_text())
    for path in sorted((etc / "sources.list.d").glob("*")):
        if path.suffix == ".list":
            entries += one_line_entries(path.read_text())
        elif path.suffix == ".sources":
            entries += deb822_entries(path.read_text())
    return entries


def source_stanzas(suites, etc="/etc/apt"):
    """A deb822 source list of deb-src entries for the release's main component, one per archive
    and suite the system's own entries name, each with the options of all of them (one entry
    may give Signed-By where another repeats the archive without it; apt takes that from the
    system's files, but not from two entries of one list that disagree)."""
    merged = {}
    for types, uris, entry_suites, components, options in system_entries(etc):
        if not {"deb", "deb-src"} & set(types) or "main" not in components:
            continue
        for uri in uris:
            if uri.startswith(LOCAL_SCHEMES):
                continue
            for suite in entry_suites:
                if suite not in suites:
                    continue
                kept = merged.setdefault((uri.rstrip("/") + "/", suite), {})
                for name, value in options.items():
                    kept.setdefault(name, value)
    if not merged:
        sys.exit("deps: the system's apt sources have no Debian main entry to fetch sources from")
    text = []
    for (uri, suite), options in merged.items():
        lines = ["Types: deb-src", f"URIs: {uri}", f"Suites: {suite}", "Components: main"]
        for name, value in sorted(options.items()):
            value = " ".join(value) if isinstance(value, list) else value
            lines.append(f"{OPTIONS.get(name, name).title()}: {value}".rstrip().replace("\n", "\n "))
        text.append("\n".join(lines) + "\n")
    return "\n".join(text)


def wanted_versions():
    versions = {}
    for source, binary in PACKAGES.items():
        result = subprocess.run(["dpkg-query", "-W", "-f=${source:Version}", binary],
                                capture_output=True, text=True)
        if result.returncode != 0 or not result.stdout:
            sys.exit(f"deps: {binary} is not installed; ./run installs it")
        versions[source] = result.stdout.strip()
    return versions


def upstream(version):
    """A Debian version without its epoch and its Debian revision."""
    return version.split(":", 1)[-1].rsplit("-", 1)[0]


def newest_first(versions):
    def compare(a, b):
        if a == b:
            return 0
        return 1 if subprocess.run(["dpkg", "--compare-versions", a, "gt", b]).returncode == 0 else -1

    return sorted(versions, key=functools.cmp_to_key(compare), reverse=True)


def candidates(version, offered):
    """The installed version, then the other versions the archive offers of the same upstream
    version, newest first: an index can name a revision its pool does not hold yet."""
    return [version] + newest_first({v for v in offered if v != version and upstream(v) == upstream(version)})


def fetch(deps, versions):
    """Unpacks each source package (Debian's patches applied) into deps/src/NAME and says in
    deps/src/NAME.version which version it is, for which installed one."""
    apt = deps / "apt"
    (apt / "lists" / "partial").mkdir(parents=True, exist_ok=True)
    (apt / "archives" / "partial").mkdir(parents=True, exist_ok=True)
    release = codename()
    # A deb822 list, so that each entry keeps its options whatever they are (an inline key too).
    (apt / "private.sources").write_text(source_stanzas({release, f"{release}-updates", f"{release}-security"}))
    options = [
        "-o", f"Dir::Etc::SourceList={apt / 'private.sources'}",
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
        shown = subprocess.run(["apt-cache", *options, "showsrc", source], capture_output=True, text=True)
        offered = {s["version"] for s in stanzas(shown.stdout) if s.get("package") == source and "version" in s}
        fetched = None
        for candidate in candidates(version, offered):
            if candidate != version:
                print(f"deps: {source} {version} could not be fetched; trying {candidate}, "
                      "the newest left of the same upstream version", flush=True)
            for stale in download.glob(f"{source}_*"):
                stale.unlink()
            print("deps: apt-get source --download-only", f"{source}={candidate}", flush=True)
            if subprocess.run(["apt-get", "-qq", *options, "source", "--download-only", f"{source}={candidate}"],
                              cwd=download).returncode == 0:
                fetched = candidate
                break
        if fetched is None:
            sys.exit(f"deps: no {source} source package of upstream version {upstream(version)} could be fetched")
        found = glob.glob(str(download / f"{source}_*.dsc"))
        if len(found) != 1:
            sys.exit(f"deps: apt fetched no {source} source package")
        dsc = pathlib.Path(found[0])
        target = deps / "src" / source
        shutil.rmtree(target, ignore_errors=True)
        target.parent.mkdir(parents=True, exist_ok=True)
        # apt checked every file against the signed index; the keyring check is apt's, not ours.
        run(["dpkg-source", "--no-check", "-x", str(dsc), str(target)], cwd=download)
        (deps / "src" / f"{source}.version").write_text(f"{fetched} {version}\n")
        if fetched != version:
            print(f"deps: building {source} {fetched} for the installed {version}", flush=True)


def unpacked(deps, source):
    """(the unpacked version, the installed version it was fetched for), or None."""
    try:
        fetched, installed = (deps / "src" / f"{source}.version").read_text().split()
    except (OSError, ValueError):
        return None
    if changelog_version(deps / "src" / source) != fetched:
        return None
    return fetched, installed


# SQLite and FreeType are built for size: the browser compiles each function the first time it
# runs, and the first start of the game runs much of both (the store's tables made, the fonts
# opened); smaller code compiles sooner, and neither library is where the game spends its time.
SizeOptimised = "-Oz"
# What the libraries are built with besides their versions: a change rebuilds them.
BuildKind = f"sqlite {SizeOptimised}, freetype MinSizeRel"


def build_sqlite(deps, prefix, jobs):
    src = deps / "src" / "sqlite3"
    work = deps / "build" / "sqlite3"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # The amalgamation is made by host tools (and tclsh); only sqlite3.c is compiled for the browser.
    run([str(src / "configure"), "--disable-tcl", "--disable-readline"], cwd=work, stdout=subprocess.DEVNULL)
    run(["make", f"-j{jobs}", "sqlite3.c"], cwd=work, stdout=subprocess.DEVNULL)
    flags = [SizeOptimised, "-pthread", "-DSQLITE_THREADSAFE=1", "-DSQLITE_OMIT_LOAD_EXTENSION",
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
    # FreeType still asks for the ways of CMake 2.8, which Debian 13's CMake warns it will drop: the
    # library builds as it is, so the warning is FreeType's, not ours to show (-Wno-deprecated).
    run(["emcmake", "cmake", "-Wno-deprecated", "-S", str(src), "-B", str(work), "-G", "Ninja",
         "-DCMAKE_BUILD_TYPE=MinSizeRel", "-DCMAKE_C_FLAGS=-pthread", f"-DCMAKE_INSTALL_PREFIX={prefix}",
         "-DBUILD_SHARED_LIBS=OFF", *disabled],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", str(work), "-j", str(jobs)], stdout=subprocess.DEVNULL)
    run(["cmake", "--install", str(work)], stdout=subprocess.DEVNULL)


def build_zstd(deps, prefix):
    """The library alone (no command-line tool): its common, compress and decompress sources."""
    src = deps / "src" / "libzstd" / "lib"
    work = deps / "build" / "libzstd"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    sources = sorted(str(p) for part in ("common", "compress", "decompress") for p in (src / part).glob("*.c"))
    flags = ["-O2", "-pthread", "-DZSTD_DISABLE_ASM", f"-I{src}", f"-I{src / 'common'}"]
    objects = []
    for source in sources:
        target = work / (pathlib.Path(source).stem + ".o")
        run(["emcc", *flags, "-c", source, "-o", str(target)])
        objects.append(str(target))
    (prefix / "lib").mkdir(parents=True, exist_ok=True)
    (prefix / "include").mkdir(parents=True, exist_ok=True)
    (prefix / "lib" / "libzstd.a").unlink(missing_ok=True)
    run(["emar", "rcs", str(prefix / "lib" / "libzstd.a"), *objects])
    for header in ("zstd.h", "zstd_errors.h"):
        shutil.copy(src / header, prefix / "include" / header)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    deps = pathlib.Path(sys.argv[1]).resolve()
    prefix = deps / "prefix"
    versions = wanted_versions()
    stamp = deps / "versions"
    wanted = "".join(f"{name} {version}\n" for name, version in sorted(versions.items())) + BuildKind + "\n"
    if stamp.exists() and stamp.read_text() == wanted:
        return
    jobs = min(6, os.cpu_count() or 1)
    stamp.unlink(missing_ok=True)
    if not all((unpacked(deps, n) or ("", ""))[1] == v for n, v in versions.items()):
        fetch(deps, versions)
    for name, version in versions.items():
        if (unpacked(deps, name) or ("", ""))[1] != version:
            sys.exit(f"deps: the unpacked {name} is not one for version {version}")
    build_sqlite(deps, prefix, jobs)
    build_freetype(deps, prefix, jobs)
    build_zstd(deps, prefix)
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
