#!/usr/bin/env python3
"""deps.py's private source list, made from made-up system sources in both forms, and read back
by apt itself: whatever the system's apt accepts, the private list must be accepted too.

    python3 web/deps_test.py
"""
import base64
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import deps  # noqa: E402

KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"
ARCHIVE = "http://archive.invalid/debian"
SECURITY = "http://security.invalid/debian-security"
SUITES = {"bookworm", "bookworm-updates", "bookworm-security"}
ONE_LINE = f"""\
# as the installer writes it
deb {ARCHIVE} bookworm main non-free-firmware
deb-src {ARCHIVE} bookworm main
deb {SECURITY} bookworm-security main
deb {ARCHIVE} bookworm-updates main
deb {ARCHIVE} bookworm-backports main
deb {ARCHIVE} bookworm contrib
"""
DEB822 = f"""\
Types: deb
URIs: {ARCHIVE}/
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEYRING}

Types: deb
URIs: {SECURITY}
Suites: bookworm-security
Components: main
Signed-By: {KEYRING}

Types: deb
URIs: http://disabled.invalid/debian
Suites: bookworm
Components: main
Enabled: no
"""
EVERY = {(ARCHIVE + "/", "bookworm"), (ARCHIVE + "/", "bookworm-updates"), (SECURITY + "/", "bookworm-security")}


def armored(key):
    """The lines of an ASCII-armored public key block of KEY's bytes, its CRC-24 last."""
    crc = 0xB704CE
    for byte in key:
        crc ^= byte << 16
        for _ in range(8):
            crc = (crc << 1) ^ (0x1864CFB if crc & 0x800000 else 0)
    text = base64.b64encode(key).decode()
    return (["-----BEGIN PGP PUBLIC KEY BLOCK-----", ""] + [text[i:i + 64] for i in range(0, len(text), 64)] +
            ["=" + base64.b64encode((crc & 0xFFFFFF).to_bytes(3, "big")).decode(), "-----END PGP PUBLIC KEY BLOCK-----"])


def apt(etc, source_list, source_parts):
    """What apt makes of a source list: (status, its errors, {(uri, suite): signed-by})."""
    options = ["-o", f"Dir::Etc::SourceList={source_list}", "-o", f"Dir::Etc::SourceParts={source_parts}",
               "-o", f"Dir::State::Lists={etc / 'lists'}", "-o", f"Dir::Cache={etc / 'cache'}"]
    result = subprocess.run(["apt-get", *options, "indextargets", "--no-release-info", "--format", "$(TARGET_OF) $(REPO_URI) $(RELEASE)"],
                            capture_output=True, text=True)
    targets = {tuple(line.split()[1:]) for line in result.stdout.splitlines() if line.startswith("deb-src ")}
    return result.returncode, result.stderr, targets


class PrivateList(unittest.TestCase):
    def check(self, files, expected=EVERY, options=None):
        """Writes FILES ({relative path: text}) as the system's /etc/apt, makes the private list,
        and checks it with apt: accepted, one entry per archive and suite, with these options."""
        with tempfile.TemporaryDirectory() as folder:
            etc = pathlib.Path(folder)
            (etc / "sources.list.d").mkdir()
            (etc / "lists" / "partial").mkdir(parents=True)
            for name, text in files.items():
                (etc / name).write_text(text)
            status, errors, _ = apt(etc, etc / "sources.list", etc / "sources.list.d")
            self.assertEqual(status, 0, f"the made-up system sources are not apt's: {errors}")
            private = etc / "private.sources"
            private.write_text(deps.source_stanzas(SUITES, etc))
            status, errors, targets = apt(etc, private, "/dev/null")
            self.assertEqual(status, 0, f"apt refuses the private list:\n{private.read_text()}{errors}")
            self.assertEqual(errors, "")
            self.assertEqual(targets, expected)
            stanzas = list(deps.stanzas(private.read_text()))
            self.assertEqual(len(stanzas), len(expected), "an archive and suite given twice")
            for stanza in stanzas:
                self.assertEqual(stanza["types"], "deb-src")
                self.assertEqual(stanza["components"], "main")
                for field, value in (options or {}).items():
                    self.assertEqual(stanza.get(field), value, stanza)

    def test_one_line_only(self):
        self.check({"sources.list": ONE_LINE})

    def test_deb822_only(self):
        self.check({"sources.list.d/debian.sources": DEB822}, options={"signed-by": KEYRING})

    def test_both_forms_of_the_same_archives(self):
        # The Signed-By of one entry holds for the archive the other names without it.
        self.check({"sources.list": ONE_LINE, "sources.list.d/debian.sources": DEB822},
                   options={"signed-by": KEYRING})
        self.check({"sources.list": ONE_LINE.replace(" main", f" [signed-by={KEYRING}] main", 0),
                    "sources.list.d/debian.list": ONE_LINE})

    def test_both_forms_with_signed_by_in_each(self):
        signed = "\n".join(line.replace(" ", f" [signed-by={KEYRING}] ", 1) if line.startswith("deb") else line
                           for line in ONE_LINE.splitlines())
        self.check({"sources.list": signed, "sources.list.d/debian.sources": DEB822}, options={"signed-by": KEYRING})

    def test_options_are_kept(self):
        text = (f"deb [ arch=amd64,i386 signed-by={KEYRING} check-valid-until=no ] {ARCHIVE} bookworm main\n"
                f"deb [trusted=yes] {SECURITY} bookworm-security main\n")
        self.check({"sources.list": text}, {(ARCHIVE + "/", "bookworm"), (SECURITY + "/", "bookworm-security")})
        stanzas = list(deps.stanzas(self.private_of({"sources.list": text})))
        self.assertEqual(stanzas[0]["architectures"], "amd64 i386")
        self.assertEqual(stanzas[0]["check-valid-until"], "no")
        self.assertEqual(stanzas[1]["trusted"], "yes")

    def test_an_inline_key_is_kept_whole(self):
        block = "\n".join(" " + (line or ".") for line in armored(pathlib.Path(KEYRING).read_bytes()))
        text = DEB822.replace(f"Signed-By: {KEYRING}", "Signed-By:\n" + block, 1)
        self.check({"sources.list.d/debian.sources": text})
        first = next(deps.stanzas(self.private_of({"sources.list.d/debian.sources": text})))
        self.assertEqual(first["signed-by"].split("\n"), [""] + [line[1:] for line in block.splitlines()])

    def test_local_entries_are_left_out(self):
        text = ("deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm main\n"
                "deb file:/srv/mirror bookworm main\n"
                f"deb {ARCHIVE} bookworm main\n")
        self.check({"sources.list": text}, {(ARCHIVE + "/", "bookworm")})

    def test_no_entry_for_the_release_is_said(self):
        with self.assertRaises(SystemExit):
            self.private_of({"sources.list": f"deb {ARCHIVE} trixie main\n"})

    def private_of(self, files):
        with tempfile.TemporaryDirectory() as folder:
            etc = pathlib.Path(folder)
            (etc / "sources.list.d").mkdir()
            for name, text in files.items():
                (etc / name).write_text(text)
            return deps.source_stanzas(SUITES, etc)


class Versions(unittest.TestCase):
    def test_the_installed_version_first_then_the_same_upstream_newest_first(self):
        offered = {"2.13.3+dfsg-1+deb13u1", "2.13.3+dfsg-1", "2.13.3+dfsg-1+deb13u2", "2.14.1-1", "2.13.2-3"}
        self.assertEqual(deps.candidates("2.13.3+dfsg-1+deb13u2", offered),
                         ["2.13.3+dfsg-1+deb13u2", "2.13.3+dfsg-1+deb13u1", "2.13.3+dfsg-1"])
        self.assertEqual(deps.candidates("1:3.40.1-2", {"1:3.40.1-1", "3.40.1-9", "1:3.41.0-1"}),
                         ["1:3.40.1-2", "1:3.40.1-1", "3.40.1-9"])


if __name__ == "__main__":
    unittest.main()
