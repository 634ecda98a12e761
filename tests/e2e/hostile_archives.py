#!/usr/bin/env python3
"""Damaged and hostile archives against the real programs: orx x, orx t and orx l, the Linux stub
(unattended and in a pseudo-terminal) and the Windows stub under Wine.

The archives are made with `orx a` and then cut or patched here (block headers re-sealed with
their check value), so every case is an archive a user could be handed:

- damage: an entry cut short, a cut in a header, a cut at an entry boundary (the end block gone),
  a stored entry that declares far more than it holds. Every entry in front of the damage is
  extracted whole, the damaged one at most as far as its data goes, and the run ends with
  "This archive contains invalid data." (exit code 4);
- a full disk: "Floppy or disk is full." (exit code 6), for plain and encrypted entries alike,
  never a damaged archive or a wrong password;
- names: Windows device names, characters Windows refuses and control characters are written
  under safe names and counted as warnings; on a terminal control characters are shown escaped.

Environment as for sfx_runs.py: ORX, ORX_WIN32_STUB, ORX_MARKER_EXE, ORX_RUN_WINE and
ORX_WINE_TEMPLATE (the Wine cases run only when the stub, run-wine.sh and wine exist).
"""
import json
import os
import random
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sfx_runs import Terminal  # noqa: E402  (the pseudo-terminal driver)

ORX = os.environ.get("ORX", "")
WIN32_STUB = os.environ.get("ORX_WIN32_STUB", "")
RUN_WINE = os.environ.get("ORX_RUN_WINE", "")
WINE_TEMPLATE = os.environ.get("ORX_WINE_TEMPLATE", "")
WIN32_DRIVER = os.environ.get("ORX_WIN32_DRIVER", "")
HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, RUN_WINE)) and bool(shutil.which("wine"))
HAVE_DRIVER = HAVE_WINE and os.path.exists(WIN32_DRIVER)

INVALID_DATA = "This archive contains invalid data."
DISK_FULL = "Floppy or disk is full."
ESC_NAME = "payload.sh\x1b[10Dreadme.txt"


# --- Archive bytes ---------------------------------------------------------------------------

def check_value(header):
    """The 16-bit check value of a block header: the low half of its CRC-32 register."""
    return (zlib.crc32(header[2:]) ^ 0xFFFFFFFF) & 0xFFFF


def seal(header):
    header = bytearray(header)
    struct.pack_into("<H", header, 5, len(header))
    struct.pack_into("<H", header, 0, check_value(header))
    return bytes(header)


def blocks(data):
    """(offset, type, header bytes, packed size) of every block of a plain archive file."""
    at, out = 0, []
    while at + 7 <= len(data):
        typ, flags, size = data[at + 2], struct.unpack_from("<H", data, at + 3)[0], \
            struct.unpack_from("<H", data, at + 5)[0]
        packed = 0
        if typ == ord("D"):
            packed = struct.unpack_from("<I", data, at + 25)[0]
            if flags & 0x80:
                packed |= struct.unpack_from("<I", data, at + 33)[0] << 32
        # An entry's extension chain (FHF_EXTRA) lies between its header and its data.
        end, chained = at + size, flags
        while chained & 0x8000 and end + 7 <= len(data):
            chained = struct.unpack_from("<H", data, end + 3)[0]
            end += struct.unpack_from("<H", data, end + 5)[0]
        out.append((at, chr(typ), data[at:at + size], packed))
        at = end + packed
    return out


def entry(data, name):
    """(offset, header, packed size) of the file entry called name."""
    for at, typ, header, packed in blocks(data):
        if typ == "D" and name.encode("latin-1") in header:
            return at, header, packed
    raise AssertionError("no entry " + name)


def declare_size(header, unpacked):
    """The file header with 64-bit sizes (FHF_LARGE) and the unpacked size replaced."""
    h = bytearray(header)
    flags = struct.unpack_from("<H", h, 3)[0]
    packed_low = struct.unpack_from("<I", h, 25)[0]
    h = h[:33] + struct.pack("<II", 0, unpacked >> 32) + h[33:]
    struct.pack_into("<H", h, 3, flags | 0x80)
    struct.pack_into("<I", h, 25, packed_low)
    struct.pack_into("<I", h, 29, unpacked & 0xFFFFFFFF)
    return seal(h)


def permission_records(data):
    """Stored name -> offset of the permission record ('P' in the extension chain) of every
    entry of a plain archive that has one."""
    at, out = 0, {}
    while at + 7 <= len(data):
        typ, flags, size = data[at + 2], struct.unpack_from("<H", data, at + 3)[0], \
            struct.unpack_from("<H", data, at + 5)[0]
        packed, name = 0, None
        if typ == ord("D"):
            packed = struct.unpack_from("<I", data, at + 25)[0]
            large = flags & 0x80
            if large:
                packed |= struct.unpack_from("<I", data, at + 33)[0] << 32
            length = struct.unpack_from("<H", data, at + (41 if large else 33))[0]
            name = data[at + (43 if large else 35):][:length]
        elif typ == ord("V"):
            length = struct.unpack_from("<H", data, at + 11)[0]
            name = data[at + 13:at + 13 + length]
        end, chained = at + size, flags
        while chained & 0x8000 and end + 7 <= len(data):
            if data[end + 2] == ord("P") and name is not None:
                out[name.decode("latin-1")] = end
            chained = struct.unpack_from("<H", data, end + 3)[0]
            end += struct.unpack_from("<H", data, end + 5)[0]
        at = end + packed
    return out


def with_permissions(data, name, mode, version=1):
    """The archive with the permission record of the entry stored as name rewritten (and
    re-sealed): mode as the u16 of the record, and its version byte."""
    at = permission_records(data)[name]
    record = bytearray(data[at:at + 10])
    record[7] = version
    struct.pack_into("<H", record, 8, mode)
    return data[:at] + seal(record) + data[at + 10:]


# --- Attack cases ----------------------------------------------------------------------------

INTACT = "1-intact.txt"
DAMAGED = "2-damaged.bin"


def intact_data():
    return b"".join(b"intact line %05d\n" % i for i in range(400))  # 7,200 bytes


def damaged_data():
    return random.Random(12).randbytes(50000)


def cut_inside_data(data):
    at, header, packed = entry(data, DAMAGED)
    return data[:at + len(header) + packed // 2]


def cut_inside_header(data):
    at, header, _ = entry(data, DAMAGED)
    return data[:at + 20]


def cut_at_boundary(data):
    at, _, _ = entry(data, DAMAGED)
    return data[:at]


def declares_a_tebibyte(data):
    at, header, packed = entry(data, DAMAGED)
    return data[:at] + declare_size(header, 1 << 40) + data[at + len(header):]


# name, patch of the stored archive, whether the damaged entry has a header that the programs
# can still read, whether the listing sees the damage (a size that lies shows only in decoding).
DAMAGE_CASES = [
    ("entry cut inside its data", cut_inside_data, True, True),
    ("cut inside a header", cut_inside_header, False, True),
    ("cut at an entry boundary: no end block", cut_at_boundary, False, True),
    ("stored entry of 50000 bytes declaring 1 TiB", declares_a_tebibyte, True, False),
]


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orx-hostile-")
        self.stub_temp = os.path.join(self.tmp, "stub-temp")
        os.makedirs(self.stub_temp)
        self.terminals = []

    def tearDown(self):
        for t in self.terminals:  # a failed expectation leaves its program running
            try:
                os.kill(t.pid, signal.SIGKILL)
                os.waitpid(t.pid, 0)
            except OSError:
                pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    def terminal(self, argv, **env):
        t = Terminal(argv, dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb", **env))
        self.terminals.append(t)
        return t

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def run_orx(self, *args, **kw):
        return subprocess.run([ORX, *args], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, start_new_session=True, **kw)

    def orx(self, *args):
        r = self.run_orx(*args)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        return r

    def make_source(self, files):
        src = self.path("src")
        for name, data in files.items():
            p = os.path.join(src, name)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, "wb") as f:
                f.write(data)
        return src

    def archive(self, files, *options, name="a.orx"):
        src = self.make_source(files)
        archive = self.path(name)
        self.orx("a", "-q", *options, archive, "-C", src, ".")
        shutil.rmtree(src)
        return archive

    def linux_sfx(self, archive, target, name="setup", unattended=True, extra=(), patch=None):
        """A Linux self-extractor of archive; with patch, of the archive patch makes of it. orx sfx
        wraps only archives that read well, so the damage is done to the self-extractor's copy,
        the last bytes of its file."""
        sfx = self.path(name)
        self.orx("sfx", "-q", "--stub", "linux", *(["--unattended"] if unattended else []),
                 "--target", target, *extra, "--archive", archive, sfx)
        self.patch_wrapped(sfx, archive, patch)
        return sfx

    def patch_wrapped(self, sfx, archive, patch):
        if not patch:
            return
        with open(archive, "rb") as f:
            data = f.read()
        with open(sfx, "rb") as f:
            whole = f.read()
        self.assertTrue(whole.endswith(data))
        with open(sfx, "wb") as f:
            f.write(whole[:len(whole) - len(data)] + patch(data))

    def run_linux_sfx(self, sfx, **kw):
        env = dict(os.environ, TMPDIR=self.stub_temp)
        return subprocess.run([sfx], capture_output=True, text=True, env=env,
                              stdin=subprocess.DEVNULL, start_new_session=True, **kw)

    def wine(self, program):
        args = [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp]
        return subprocess.run(args + ["--", program], capture_output=True, text=True, timeout=300)

    def windows_sfx(self, archive, target, name="setup.exe", patch=None):
        sfx = self.path(name)
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", target,
                 "--archive", archive, sfx)
        self.patch_wrapped(sfx, archive, patch)
        return sfx


class Damage(Case):
    """Each damage case through every program that extracts or tests."""

    def intact_archive(self):
        return self.archive({INTACT: intact_data(), DAMAGED: damaged_data()}, "-m0")

    def damaged_archive(self, patch):
        whole = self.intact_archive()
        with open(whole, "rb") as f:
            data = f.read()
        # The intact entry comes first, so that the damage lies behind it.
        self.assertLess(entry(data, INTACT)[0], entry(data, DAMAGED)[0])
        hostile = self.path("hostile.orx")
        with open(hostile, "wb") as f:
            f.write(patch(data))
        return hostile

    def assertExtractedUpToTheDamage(self, out, context):
        with open(os.path.join(out, INTACT), "rb") as f:
            self.assertEqual(intact_data(), f.read(), context)
        damaged = os.path.join(out, DAMAGED)
        if os.path.exists(damaged):  # as far as its data went, never more, never other bytes
            with open(damaged, "rb") as f:
                got = f.read()
            self.assertLessEqual(len(got), len(damaged_data()), context)
            self.assertEqual(damaged_data()[:len(got)], got, context)

    def test_orx_x_and_t(self):
        for name, patch, readable, listed_as_damaged in DAMAGE_CASES:
            with self.subTest(name):
                hostile = self.damaged_archive(patch)
                out = self.path("out-" + name)
                x = self.run_orx("x", hostile, out)
                self.assertEqual(4, x.returncode, x.stdout + x.stderr)
                self.assertIn(INVALID_DATA, x.stderr)
                self.assertExtractedUpToTheDamage(out, name)

                t = self.run_orx("t", hostile)
                self.assertEqual(4, t.returncode, t.stdout + t.stderr)
                self.assertIn("OK     " + INTACT + "\n", t.stdout)
                if readable:
                    self.assertIn("FAILED " + DAMAGED + "\n", t.stdout)
                self.assertIn("%d entries tested, %d failed" % (2 if readable else 1,
                                                                1 if readable else 0), t.stdout)
                listing = self.run_orx("l", hostile)
                self.assertEqual(4 if listed_as_damaged else 0, listing.returncode,
                                 listing.stderr)
                self.assertIn(INTACT, listing.stdout)

    def test_a_cut_archive_says_so(self):
        hostile = self.damaged_archive(cut_at_boundary)
        for command in (["l", hostile], ["t", hostile], ["x", hostile, self.path("out")]):
            with self.subTest(command[0]):
                r = self.run_orx(*command)
                self.assertEqual(4, r.returncode)
                self.assertIn("ends without its end block: it was cut short", r.stderr)

    def test_linux_stub(self):
        for name, patch, _, _ in DAMAGE_CASES:
            with self.subTest(name):
                out = self.path("out-" + name.replace(" ", "-"))
                sfx = self.linux_sfx(self.intact_archive(), out, patch=patch)
                r = self.run_linux_sfx(sfx)
                self.assertEqual((4, ""), (r.returncode, r.stderr), name)  # unattended: silent
                self.assertExtractedUpToTheDamage(out, name)

    def test_linux_stub_dialog(self):
        out = self.path("dialog-out")
        sfx = self.linux_sfx(self.intact_archive(), out, unattended=False, patch=cut_inside_data)
        t = self.terminal([sfx])
        t.expect("Options:")
        t.send("e")
        t.expect(INVALID_DATA)
        self.assertEqual(4, t.wait())
        self.assertExtractedUpToTheDamage(out, "dialog")

    def test_decoder_output_of_another_size_than_declared(self):
        # The sample codec stops on the counts of its own stream: a header that declares 1000
        # bytes more or less than the stream holds got an exact-looking file, CRC and all.
        frames = b"".join(struct.pack("<h", (i * 37) % 8000 - 4000) for i in range(30000))
        wav = (b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " +
               struct.pack("<IHHIIHH", 16, 1, 1, 22050, 44100, 2, 16) + b"data" +
               struct.pack("<I", len(frames)) + frames)
        whole = self.archive({"tone.wav": wav}, "-m5", "--sample-codec=always")
        with open(whole, "rb") as f:
            data = f.read()
        at, header, _ = entry(data, "tone.wav")
        self.assertEqual(5, header[12])  # method 5
        for delta in (1000, -1000):
            with self.subTest(delta):
                h = bytearray(header)
                struct.pack_into("<I", h, 29, len(wav) + delta)
                hostile = self.path("lies%d.orx" % delta)
                with open(hostile, "wb") as f:
                    f.write(data[:at] + seal(h) + data[at + len(header):])
                self.assertEqual(4, self.run_orx("x", hostile, self.path("x%d" % delta)).returncode)
                t = self.run_orx("t", hostile)
                self.assertEqual(4, t.returncode)
                self.assertIn("FAILED tone.wav", t.stdout)
                sfx = self.linux_sfx(whole, self.path("stub%d" % delta),
                                     patch=lambda d, h=h: d[:at] + seal(h) + d[at + len(header):])
                self.assertEqual(4, self.run_linux_sfx(sfx).returncode)

    @unittest.skipUnless(HAVE_WINE, "needs wine and the Windows stub")
    def test_windows_stub(self):
        # Two of the cases (a Wine run takes seconds): the damage in front of which the stub
        # used to write an empty file, and the cut that used to pass; the others differ only in
        # code both stubs share.
        for i, (name, patch, _, _) in enumerate(DAMAGE_CASES[0:3:2]):
            with self.subTest(name):
                sfx = self.windows_sfx(self.intact_archive(), "d:\\out%d" % i, patch=patch)
                r = self.wine("d:\\setup.exe")
                self.assertEqual(4, r.returncode, name + r.stderr)
                self.assertExtractedUpToTheDamage(self.path("out%d" % i), name)


# --- A full disk -----------------------------------------------------------------------------

class SmallDisk:
    """A folder on which writing fails for want of room: a 64 KiB tmpfs where mounting is
    allowed (root), else a limit of 64 KiB on the size of the files a process writes (writes past
    it fail with EFBIG, SIGXFSZ ignored), which the stub reports as the same short write."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder)
        self.mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                      capture_output=True).returncode == 0 if os.geteuid() == 0 \
            else False

    def limits(self):
        """preexec_fn for a process that writes there (none needed on a real small disk)."""
        if self.mounted:
            return None

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))
        return limit

    def close(self):
        if self.mounted and subprocess.run(["umount", self.folder], capture_output=True).returncode:
            subprocess.run(["umount", "-l", self.folder], capture_output=True)  # still busy


class DiskFull(Case):
    def setUp(self):
        super().setUp()
        self.disk = SmallDisk(self.path("disk"))
        self.big = random.Random(3).randbytes(300000)  # random: stored or packed, it stays big

    def tearDown(self):
        self.disk.close()  # before the folder it is mounted on goes
        super().tearDown()

    def test_orx_x_plain_and_encrypted(self):
        for name, options in (("plain", []), ("encrypted", ["-ppw"])):
            with self.subTest(name):
                archive = self.archive({"big.bin": self.big}, *options, name=name + ".orx")
                r = self.run_orx("x", *options, archive, os.path.join(self.disk.folder, name),
                                 preexec_fn=self.disk.limits())
                self.assertEqual(6, r.returncode, r.stdout + r.stderr)
                self.assertIn(DISK_FULL, r.stderr)
                self.assertNotIn("Password", r.stdout + r.stderr)  # no second password asked
                shutil.rmtree(os.path.join(self.disk.folder, name), ignore_errors=True)

    def test_linux_stub_unattended(self):
        archive = self.archive({"big.bin": self.big})
        sfx = self.linux_sfx(archive, os.path.join(self.disk.folder, "out"))
        r = self.run_linux_sfx(sfx, preexec_fn=self.disk.limits())
        self.assertEqual((6, ""), (r.returncode, r.stderr))

    def test_linux_stub_dialog_encrypted(self):
        # The password is right: a full disk is said as such, and the password is not asked for
        # a second time.
        if not self.disk.mounted:
            self.skipTest("a pseudo-terminal run needs a real small disk (mount as root)")
        archive = self.archive({"big.bin": self.big}, "-ppw")
        sfx = self.linux_sfx(archive, os.path.join(self.disk.folder, "out"), unattended=False)
        t = self.terminal([sfx])
        t.expect("Options:")
        t.send("e")
        t.expect("(Enter alone cancels): ")
        t.send("pw")
        t.expect(DISK_FULL)
        self.assertEqual(6, t.wait())
        self.assertNotIn(b"Enter alone cancels", t.seen)

    @unittest.skipUnless(HAVE_WINE, "needs wine and the Windows stub")
    def test_windows_stub(self):
        if not self.disk.mounted:
            self.skipTest("needs a real small disk (mount as root) for drive E:")
        archive = self.archive({"big.bin": self.big})
        sfx = self.windows_sfx(archive, "e:\\out")
        args = [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                "--drive", "e=" + self.disk.folder, "--", "d:\\setup.exe"]
        r = subprocess.run(args, capture_output=True, text=True, timeout=300)
        self.assertEqual(6, r.returncode, r.stderr)


# --- Names -----------------------------------------------------------------------------------

# Stored name -> the name it is written under by the Windows stub, and on Linux.
NAME_CASES = [
    ("NUL.txt", "_NUL.txt", "NUL.txt"),
    ("aux", "_aux", "aux"),
    ("COM1.log", "_COM1.log", "COM1.log"),
    ("CON", "_CON", "CON"),
    ("lpt9.dat", "_lpt9.dat", "lpt9.dat"),
    ("prn/inner.txt", "_prn/inner.txt", "prn/inner.txt"),
    ("a<b>c.txt", "a_b_c.txt", "a<b>c.txt"),
    ('q?"*|.txt', "q____.txt", 'q?"*|.txt'),
    ("trailing dot.", "trailing dot_", "trailing dot."),
    ("trailing space ", "trailing space_", "trailing space "),
    ("bell\x07.txt", "bell_.txt", "bell_.txt"),
    (ESC_NAME, "payload.sh_[10Dreadme.txt", "payload.sh_[10Dreadme.txt"),
    ("plain.txt", "plain.txt", "plain.txt"),
]


def name_files():
    return {stored: ("data of %r\n" % stored).encode() for stored, _, _ in NAME_CASES}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def written(root):
    out = {}
    for dirpath, _, filenames in os.walk(root):
        for f in filenames:
            p = os.path.join(dirpath, f)
            with open(p, "rb") as fh:
                out[os.path.relpath(p, root)] = fh.read()
    return out


class Names(Case):
    maxDiff = None

    def expected(self, column):
        files = name_files()
        return {case[column]: files[case[0]] for case in NAME_CASES}

    @unittest.skipUnless(HAVE_WINE, "needs wine and the Windows stub")
    def test_windows_stub_writes_safe_names(self):
        sfx = self.windows_sfx(self.archive(name_files()), "d:\\out")
        r = self.wine("d:\\setup.exe")
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertEqual(self.expected(1), written(self.path("out")))

    @unittest.skipUnless(HAVE_DRIVER, "needs wine, the Windows stub and the test driver")
    def test_windows_dialog_counts_the_warnings(self):
        archive = self.archive({"NUL.txt": b"n", "dir/aux.c": b"a", "plain.txt": b"p"})
        sfx = self.path("setup.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--target", "d:\\out", "--archive", archive,
                 sfx)
        args = [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                "--drive", "t=" + os.path.dirname(WIN32_DRIVER), "--", "t:\\driver.exe",
                "start", "d:\\setup.exe", "window", "Orvex Self Extractor - setup.exe",
                "click", "1", "window", "Information",
                "box-text", "setup.exe: 4 file(s)/folder(s) extracted/tested.\n\n"
                            "Files extracted: 4   Errors: 0   Warnings: 2.",
                "click", "ok", "exit", "0"]
        r = subprocess.run(args, capture_output=True, text=True, timeout=300)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertEqual({"_NUL.txt": b"n", os.path.join("dir", "_aux.c"): b"a", "plain.txt": b"p"},
                         written(self.path("out")))

    def test_linux_stub_and_orx_x_replace_control_characters(self):
        archive = self.archive(name_files())
        x = self.run_orx("x", archive, self.path("tool"))
        self.assertEqual(0, x.returncode, x.stderr)
        self.assertEqual(self.expected(2), written(self.path("tool")))
        self.assertIn("names made safe (warnings): 2", x.stdout)
        self.assertIn("warning: bell\\007.txt is written as %s/bell_.txt\n" % self.path("tool"),
                      x.stderr)
        sfx = self.linux_sfx(archive, self.path("stub"))
        r = self.run_linux_sfx(sfx)
        self.assertEqual((0, ""), (r.returncode, r.stderr))
        self.assertEqual(self.expected(2), written(self.path("stub")))

    def test_terminal_shows_control_characters_escaped(self):
        archive = self.archive({ESC_NAME: b"x" * 3000000, "bell\x07.txt": b"y", "plain.txt": b"z"})
        shown = "payload.sh\\033[10Dreadme.txt"
        for command in (["l", archive], ["t", archive]):
            with self.subTest(command[0]):
                r = self.orx(*command)
                self.assertIn(shown, r.stdout)
                self.assertIn("bell\\007.txt", r.stdout)
                self.assertNotIn("\x1b", r.stdout + r.stderr)
                self.assertNotIn("\x07", r.stdout + r.stderr)
        # orx x's progress line on a terminal.
        # orx x's warning on a terminal, between its progress lines.
        t = self.terminal([ORX, "x", archive, self.path("out")])
        t.expect("warning: " + shown + " is written as")
        self.assertEqual(0, t.wait())
        self.assertNotIn(b"\x1b[10D", t.seen)
        # JSON keeps the name exactly, in JSON's escapes.
        listing = self.orx("l", "--json", archive)
        self.assertIn("payload.sh\\u001b[10Dreadme.txt", listing.stdout)
        self.assertIn(ESC_NAME, [e["name"] for e in json.loads(listing.stdout)["entries"]])

    def test_linux_stub_dialog_escapes_and_counts_warnings(self):
        archive = self.archive({ESC_NAME: b"x" * 100000, "plain.txt": b"z"})
        out = self.path("out")
        sfx = self.linux_sfx(archive, out, unattended=False)
        t = self.terminal([sfx])
        t.expect("Options:")
        t.send("e")
        t.expect("Extracting payload.sh\\033[10Dreadme.txt")
        t.expect("file(s)/folder(s) extracted/tested.")
        t.expect("Warnings: 1.")
        self.assertEqual(0, t.wait())
        self.assertNotIn(b"\x1b[10D", t.seen)
        self.assertEqual({"payload.sh_[10Dreadme.txt": b"x" * 100000, "plain.txt": b"z"},
                         written(out))


IS_ROOT = os.geteuid() == 0
OTHER_UID = 65534  # nobody


def modes_of(root):
    """Relative path -> permission bits of everything below root. Folders that keep their owner
    out are opened (after their bits are taken) so that what is inside them can be seen."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for n in dirnames + filenames:
            p = os.path.join(dirpath, n)
            st = os.lstat(p)
            out[os.path.relpath(p, root)] = stat.S_IMODE(st.st_mode)
            if n in dirnames:
                os.chmod(p, 0o700)
    return out


class Permissions(Case):
    """The POSIX permissions that orx a records, as orx x and the Linux stub apply them: the rwx
    bits the umask leaves, never setuid, setgid or sticky, a folder's only once everything in it
    is written. The extractions run as a user other than root (nobody) when the tests run as
    root, for whom no permission bit would stand in the way."""

    SOURCE = {  # name: (contents, mode); folders have no contents
        "app": (None, 0o755),
        "app/bin": (None, 0o755),
        "app/bin/helper": (b"#!/bin/sh\necho helper ran\n", 0o755),
        "app/bin/suid-tool": (b"#!/bin/sh\n", 0o4755),
        "app/secret": (b"private key", 0o600),
        "app/readme": (b"read me", 0o644),
        "app/ro": (None, 0o555),
        "app/ro/inside": (b"in a read-only folder", 0o444),
        "app/shared": (None, 0o1777),
        "app/box": (None, 0o700),
        "app/box/deep": (None, 0o700),
        "app/box/deep/file": (b"in a closed folder", 0o640),
    }

    TIME = 981173106  # 2001-02-03, an even second: every entry's time, folders' too

    def source_archive(self, *options):
        src = self.path("src")
        for name, (data, _) in self.SOURCE.items():
            p = os.path.join(src, name)
            if data is None:
                os.makedirs(p, exist_ok=True)
            else:
                with open(p, "wb") as f:
                    f.write(data)
        for name, (_, mode) in sorted(self.SOURCE.items(), key=lambda kv: -kv[0].count("/")):
            os.utime(os.path.join(src, name), (self.TIME, self.TIME))
            os.chmod(os.path.join(src, name), mode)
        archive = self.path("a%d.orx" % len(os.listdir(self.tmp)))
        self.orx("a", "-q", *options, archive, "-C", src, ".")
        for name in self.SOURCE:
            os.chmod(os.path.join(src, name), 0o755)
        shutil.rmtree(src)
        return archive

    def as_user(self):
        """subprocess arguments that run a program as the extracting user."""
        if not IS_ROOT:
            return {}
        for dirpath, dirnames, filenames in os.walk(self.tmp):
            for n in [dirpath] + [os.path.join(dirpath, f) for f in dirnames + filenames]:
                os.lchown(n, OTHER_UID, OTHER_UID)
        return {"user": OTHER_UID, "group": OTHER_UID, "extra_groups": []}

    def extract(self, how, archive, out, umask, expect=0):
        """Extracts archive into out with orx x or the Linux stub under umask."""
        def run():
            os.umask(umask)
        if how == "orx x":
            argv = [ORX, "x", "-q", "-k", "-y", archive, out]
        else:
            argv = [self.linux_sfx(archive, out, name="setup-" + os.path.basename(out))]
        r = subprocess.run(argv, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                           env=dict(os.environ, TMPDIR=self.stub_temp), preexec_fn=run,
                           **self.as_user())
        self.assertEqual(expect, r.returncode, r.stdout + r.stderr)
        return r

    def test_recorded_permissions_apply_under_the_umask(self):
        archive = self.source_archive()
        plain = self.source_archive("--no-permissions")
        for how in ("orx x", "Linux stub"):
            for umask in (0o022, 0o077):
                with self.subTest(how=how, umask=oct(umask)):
                    out = self.path("out-%s-%o" % (how[0], umask))
                    self.extract(how, archive, out, umask)
                    want = {n: m & 0o777 & ~umask for n, (_, m) in self.SOURCE.items()}
                    times = {n: os.lstat(os.path.join(out, n)).st_mtime for n in self.SOURCE}
                    self.assertEqual({n: self.TIME for n in self.SOURCE}, times)
                    self.assertEqual(want, modes_of(out))
                    r = subprocess.run([os.path.join(out, "app/bin/helper")], capture_output=True)
                    self.assertEqual(b"helper ran\n", r.stdout)
                    with open(os.path.join(out, "app/box/deep/file"), "rb") as f:
                        self.assertEqual(b"in a closed folder", f.read())
                with self.subTest(how=how, umask=oct(umask), archive="without permissions"):
                    # As before the record: files 0666 and folders 0777 under the umask, write
                    # permission gone where the read-only attribute says so.
                    out = self.path("plain-%s-%o" % (how[0], umask))
                    self.extract(how, plain, out, umask)
                    def default(name, mode):
                        bits = 0o666 if self.SOURCE[name][0] is not None else 0o777
                        return (bits & ~0o222 if not mode & 0o200 else bits) & ~umask
                    self.assertEqual({n: default(n, m) for n, (_, m) in self.SOURCE.items()},
                                     modes_of(out))

    def test_extracting_again_replaces_files_in_read_only_folders(self):
        archive = self.source_archive()
        for how in ("orx x", "Linux stub"):
            with self.subTest(how):
                out = self.path("out-" + how[0])
                self.extract(how, archive, out, 0o022)
                self.extract(how, archive, out, 0o022)  # app/ro is 0555 now
                want = {n: m & 0o777 & ~0o022 for n, (_, m) in self.SOURCE.items()}
                self.assertEqual(want, modes_of(out))

    def test_hostile_records(self):
        data = read_bytes(self.source_archive())
        # A folder closed to everyone with a file inside it, setuid, setgid and sticky bits on
        # a writable program, records of another version or with bits no mode has: the closed
        # folder is filled and closed at the end, the special bits never set, the records that
        # cannot be trusted ignored.
        data = with_permissions(data, "app\\box", 0)
        data = with_permissions(data, "app\\box\\deep", 0o500)
        data = with_permissions(data, "app\\readme", 0o7777)
        data = with_permissions(data, "app\\secret", 0o600, version=2)
        data = with_permissions(data, "app\\bin\\helper", 0o170755)
        archive = self.path("hostile.orx")
        with open(archive, "wb") as f:
            f.write(data)
        for how in ("orx x", "Linux stub"):
            with self.subTest(how):
                out = self.path("out-" + how[0])
                self.extract(how, archive, out, 0o022)
                modes = modes_of(out)
                self.assertEqual(0, modes["app/box"])
                self.assertEqual(0o500, modes["app/box/deep"])
                self.assertEqual(0o640, modes["app/box/deep/file"])
                self.assertEqual(0o755, modes["app/readme"])  # 7777 less the special bits, umask
                self.assertEqual(0o644, modes["app/secret"])  # version 2: as without a record
                self.assertEqual(0o644, modes["app/bin/helper"])  # not a mode: as without
                with open(os.path.join(out, "app/box/deep/file"), "rb") as f:
                    self.assertEqual(b"in a closed folder", f.read())

    def test_a_record_behind_a_refused_link_changes_nothing(self):
        archive = self.path("link.orx")
        src = self.make_source({"lnk/f": b"through the link"})
        os.chmod(os.path.join(src, "lnk"), 0o500)
        os.chmod(os.path.join(src, "lnk/f"), 0o777)
        self.orx("a", "-q", archive, "-C", src, ".")
        os.chmod(os.path.join(src, "lnk"), 0o700)
        shutil.rmtree(src)
        data = with_permissions(read_bytes(archive), "lnk", 0)
        with open(archive, "wb") as f:
            f.write(data)
        for how in ("orx x", "Linux stub"):
            with self.subTest(how):
                elsewhere = self.path("elsewhere-" + how[0])
                out = self.path("out-" + how[0])
                os.makedirs(elsewhere)
                os.makedirs(out)
                os.chmod(elsewhere, 0o755)
                os.symlink(elsewhere, os.path.join(out, "lnk"))
                r = self.extract(how, archive, out, 0o022, expect=5)
                self.assertIn("lnk", r.stderr)
                self.assertEqual(0o755, stat.S_IMODE(os.stat(elsewhere).st_mode))
                self.assertEqual([], os.listdir(elsewhere))

    @unittest.skipUnless(HAVE_WINE, "needs wine and the Windows stub")
    def test_windows_stub_steps_over_the_records(self):
        for options in ([], ["--no-permissions"]):
            with self.subTest(options=options):
                archive = self.source_archive(*options)
                self.assertEqual(bool(options), not permission_records(read_bytes(archive)))
                shutil.rmtree(self.path("out"), ignore_errors=True)
                sfx = self.windows_sfx(archive, "d:\\out")
                r = self.wine("d:\\setup.exe")
                self.assertEqual(0, r.returncode, r.stderr)
                files = {n: d for n, (d, _) in self.SOURCE.items() if d is not None}
                self.assertEqual(files, written(self.path("out")))
                os.remove(sfx)


if __name__ == "__main__":
    if not os.path.exists(ORX):
        sys.exit("ORX must name the orx tool")
    unittest.main(verbosity=2)
