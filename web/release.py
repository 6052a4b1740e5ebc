#!/usr/bin/env python3
"""Makes the page's site from the files the build wrote, under names that change with them.

    web/release.py FILES TEMPLATES SITE

FILES holds the files of one release (the programs Emscripten wrote, the page's script, styles,
manifest and icons). They go into SITE/release-HASH/, HASH taken from their names and contents,
so that no cache anywhere can mix the files of two releases. TEMPLATES holds index.html,
engine.html and sw.js, the only files with fixed names: @RELEASE@ in them becomes the release's
folder, /*@RELEASE_FILES@*/ in sw.js the list of the files the game needs, and @RELEASE_SIZES@
in index.html their sizes. SITE/favicon.ico,
asked for by browsers at the site's root whatever the page says, holds FILES/32x32.png.
"""
import hashlib
import json
import os
import re
import shutil
import struct
import sys
import zlib

FIXED = ("index.html", "engine.html", "sw.js")
FAVICON = "favicon.ico"


def packed_png(data):
    """The PNG with its image data deflated at the highest level; the same pixels."""
    out = [data[:8]]
    at = 8
    image = b""
    while at < len(data):
        (size,) = struct.unpack(">I", data[at:at + 4])
        tag = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + size]
        at += 12 + size
        if tag == b"IDAT":
            image += body
            continue
        if tag == b"IEND":
            packed = zlib.compress(zlib.decompress(image), 9)
            out.append(struct.pack(">I", len(packed)) + b"IDAT" + packed +
                       struct.pack(">I", zlib.crc32(b"IDAT" + packed)))
        out.append(data[at - 12 - size:at])
    return b"".join(out)


PACKAGE_ID = re.compile(rb'"package_uuid":"[0-9a-f-]{36}"')


def steady_package_id(script, package):
    """The loader with the id of its data package made from the package's bytes, not drawn at
    random at each link: only a loader that keeps packages in IndexedDB reads it (this one does
    not), and a random one would make every link a new release."""
    digest = hashlib.sha256(package).hexdigest()
    package_id = "-".join((digest[:8], digest[8:12], digest[12:16], digest[16:20], digest[20:32]))
    return PACKAGE_ID.sub(f'"package_uuid":"{package_id}"'.encode(), script)


def icon_of(png):
    """An icon file holding one PNG image, as browsers read it."""
    width, height = struct.unpack(">II", png[16:24])
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + png


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    files, templates, site = sys.argv[1:]
    names = sorted(name for name in os.listdir(files) if os.path.isfile(os.path.join(files, name)))
    contents = {}
    digest = hashlib.sha256()
    for name in names:
        with open(os.path.join(files, name), "rb") as f:
            data = f.read()
        if name.endswith(".png"):
            data = packed_png(data)
        package = os.path.join(files, name[:-len(".js")] + ".data")
        if name.endswith(".js") and os.path.isfile(package):
            with open(package, "rb") as f:
                data = steady_package_id(data, f.read())
        contents[name] = data
        digest.update(name.encode() + b"\0" + hashlib.sha256(data).digest())
    release = "release-" + digest.hexdigest()[:12]

    # The site holds one release: what an earlier build wrote goes.
    os.makedirs(site, exist_ok=True)
    for entry in os.listdir(site):
        path = os.path.join(site, entry)
        if entry != release and (entry.startswith("release-") or entry in FIXED or entry in names or
                                 entry == FAVICON):
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    folder = os.path.join(site, release)
    os.makedirs(folder, exist_ok=True)
    for name, data in contents.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    # The files' sizes, for the page's count of its download (no name holds the ' that ends them).
    sizes = json.dumps({name: len(data) for name, data in contents.items()}, separators=(",", ":"))
    # The game's files; the engine's page fetches its own when it is opened.
    game = [f"'{release}/{name}'" for name in names if not name.startswith("engine.")]
    for name in FIXED:
        with open(os.path.join(templates, name), encoding="utf-8") as f:
            text = f.read()
        text = (text.replace("@RELEASE@", release).replace("/*@RELEASE_FILES@*/", ", ".join(game))
                .replace("@RELEASE_SIZES@", sizes))
        with open(os.path.join(site, name), "w", encoding="utf-8") as f:
            f.write(text)
    if "32x32.png" in contents:
        with open(os.path.join(site, FAVICON), "wb") as f:
            f.write(icon_of(contents["32x32.png"]))
    print(release)


if __name__ == "__main__":
    main()
