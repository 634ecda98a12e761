#!/usr/bin/env python3
"""Self-extractors made by `orx sfx` and run as a user runs them.

The Linux stub unattended and through its text dialog in a real pseudo-terminal, and the Windows
stub unattended under Wine. Each run extracts a real folder (nested folders, empty files and
folders, read-only files) and the result is compared with the original byte for byte, with times
and the read-only attribute; the exit codes of the failure cases are checked on both builds.

Environment: ORX (the orx tool), ORX_WIN32_STUB, ORX_MARKER_EXE and ORX_RUN_WINE (the Wine tests
run only when all three exist), ORX_WINE_TEMPLATE. ORX_E2E_BIG=1 makes the big tree about 50 MB.
"""
import json
import os
import pty
import random
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

ORX = os.environ.get("ORX", "")
WIN32_STUB = os.environ.get("ORX_WIN32_STUB", "")
MARKER_EXE = os.environ.get("ORX_MARKER_EXE", "")
RUN_WINE = os.environ.get("ORX_RUN_WINE", "")
WINE_TEMPLATE = os.environ.get("ORX_WINE_TEMPLATE", "")
BIG = os.environ.get("ORX_E2E_BIG") == "1"
HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, MARKER_EXE, RUN_WINE)) and bool(
    shutil.which("wine"))


def make_tree(root, files, total_bytes, seed=1):
    """A deterministic folder: nested folders, text and random data, empty files and folders,
    read-only files, names with spaces and Latin-1 letters."""
    rng = random.Random(seed)
    os.makedirs(root)
    folders = [""]
    for i in range(files // 10 + 2):
        parent = rng.choice(folders)
        if parent.count(os.sep) < 4:
            folders.append(os.path.join(parent, "dir %d" % i if i % 7 == 0 else "d%d" % i))
    for f in folders:
        os.makedirs(os.path.join(root, f), exist_ok=True)
    os.makedirs(os.path.join(root, "empty folder", "inner empty"))
    words = [b"archive", b"stub", b"volume", b"entry", b"header", b"folder", b"\r\n"]
    per_file = total_bytes // files
    for i in range(files):
        name = os.path.join(root, rng.choice(folders), "file%03d%s" % (
            i, ["", ".txt", ".bin", " \u00e4\u00f6\u00fc.txt"][i % 4]))
        if i % 25 == 0:
            data = b""
        elif i % 3 == 0:
            data = rng.randbytes(rng.randint(1, per_file * 2))
        else:
            data = b" ".join(rng.choice(words) for _ in range(rng.randint(1, per_file // 4 + 1)))
        with open(name, "wb") as f:
            f.write(data)
        if i % 17 == 5:
            os.chmod(name, 0o444)
    return root


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def tree(root):
    """Relative path -> (kind, bytes, mtime, read-only) of everything under root."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for d in dirnames:
            out[os.path.relpath(os.path.join(dirpath, d), root)] = ("dir",)
        for f in filenames:
            p = os.path.join(dirpath, f)
            st = os.stat(p)
            with open(p, "rb") as fh:
                out[os.path.relpath(p, root)] = ("file", fh.read(), st.st_mtime,
                                                 not (st.st_mode & stat.S_IWUSR))
    return out


def make_sampled_tree(root, program):
    """Files that the compressor codes with its filters: 16-bit stereo and 8-bit mono WAV, a
    24-bit BMP (sampled data: delta filter, or multimedia blocks on request) and a copy of an
    x86 program (the call filter)."""
    import math
    import struct
    rng = random.Random(7)
    os.makedirs(root)

    def wav(name, bits, channels, frames):
        body = bytearray()
        for i in range(frames):
            for c in range(channels):
                v = math.sin(i * (0.013 + 0.004 * c)) * 0.6 + math.sin(i * 0.0017) * 0.3
                v += rng.uniform(-0.02, 0.02)
                if bits == 16:
                    body += struct.pack("<h", int(v * 20000))
                else:
                    body.append(int(128 + v * 100) & 255)
        fmt = struct.pack("<HHIIHH", 1, channels, 22050, 22050 * channels * bits // 8,
                          channels * bits // 8, bits)
        data = (b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVEfmt " +
                struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(body)) + body)
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)

    wav("music.wav", 16, 2, 120000)
    wav("speech.wav", 8, 1, 150000)
    width, height = 301, 200
    row_bytes = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(((x + rng.randint(0, 3)) & 255, (y * 2) & 255, (x + y) & 255))
        pixels += row + bytes(row_bytes - len(row))
    header = (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) +
              struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835,
                          0, 0))
    with open(os.path.join(root, "picture.bmp"), "wb") as f:
        f.write(header + pixels)
    shutil.copyfile(program, os.path.join(root, "program.bin"))
    return root


def make_wav_tree(root):
    """PCM WAV files of every kind the sample codec takes (16-bit and 8-bit, mono and stereo,
    lengths off the block sizes, a chunk behind the data, an odd byte), and a text file."""
    import math
    import struct
    rng = random.Random(11)
    os.makedirs(os.path.join(root, "sounds"))

    def wav(name, bits, channels, frames, trailer=b""):
        body = bytearray()
        for i in range(frames):
            for c in range(channels):
                v = math.sin(i * (0.021 + 0.005 * c)) * 0.5 + math.sin(i * 0.0031) * 0.3
                v += rng.uniform(-0.05, 0.05)
                if bits == 16:
                    body += struct.pack("<h", int(v * 30000))
                else:
                    body.append(int(128 + v * 110) & 255)
        fmt = struct.pack("<HHIIHH", 1, channels, 22050, 22050 * channels * bits // 8,
                          channels * bits // 8, bits)
        data = (b"RIFF" + struct.pack("<I", 36 + len(body) + len(trailer)) + b"WAVEfmt " +
                struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(body)) + body +
                trailer)
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)

    wav("music.wav", 16, 2, 60001, b"LIST\x04\x00\x00\x00abcd")
    wav(os.path.join("sounds", "voice.wav"), 16, 1, 384 * 104 + 1)  # a last block of one sample
    wav(os.path.join("sounds", "beep8.wav"), 8, 1, 30011)
    wav(os.path.join("sounds", "stereo8.wav"), 8, 2, 25000, b"\x07")
    with open(os.path.join(root, "readme.txt"), "w") as f:
        f.write("sound files\n" * 200)
    return root


class SampledDataCase:
    """The filters and multimedia blocks through a real stub: sfx(src, sfx_path, options) makes
    a self-extractor (src None: options name the archive), extract(sfx_path) runs it and returns
    the folder it extracted into."""

    def test_sample_codec_entries_extract_exactly(self):
        src = make_wav_tree(os.path.join(self.tmp, "wavs"))
        archive = os.path.join(self.tmp, "wavs.orx")
        self.orx("a", "-q", "-m5", "--sample-codec=always", archive, "-C", src, ".")
        listing = json.loads(self.orx("l", "--json", archive).stdout)
        methods = {e["name"]: e["method"] for e in listing["entries"] if not e["directory"]}
        self.assertEqual(5, len(methods))
        for name, method in methods.items():
            self.assertEqual(name.endswith(".wav"), method == 5, name)
        self.orx("t", "-q", archive)
        out = os.path.join(self.tmp, "tool-wavs")
        self.orx("x", "-q", archive, out)
        self.assertSameTree(src, out)
        sfx = self.sfx(None, "samples", ["--archive", archive])
        self.assertSameTree(src, self.extract(sfx, "samples"))
        # orx sfx makes such an archive itself.
        direct = self.sfx(src, "direct", ["-m5", "--sample-codec=always"])
        listing = json.loads(self.orx("l", "--json", direct).stdout)
        self.assertEqual(methods, {e["name"]: e["method"] for e in listing["entries"]
                                   if not e["directory"]})
        self.assertSameTree(src, self.extract(direct, "direct"))
        # -m5 by default: the WAV files where the sample codec is smaller, each a stream of its
        # own between the solid groups of the other files.
        best = self.sfx(src, "best", ["-m5"])
        listing = json.loads(self.orx("l", "--json", best).stdout)
        chosen = {e["name"]: e["method"] for e in listing["entries"] if not e["directory"]}
        self.assertIn(5, chosen.values())
        self.assertEqual(set(), {n for n, m in chosen.items() if m == 5 and not n.endswith(".wav")})
        self.assertSameTree(src, self.extract(best, "best"))

    def test_filters_and_multimedia_blocks_extract_exactly(self):
        src = make_sampled_tree(os.path.join(self.tmp, "src"), ORX)
        sizes = {}
        for name, options in (("default", ["-m5"]), ("multimedia", ["-m5", "--multimedia"]),
                              ("solid", ["-m3", "-s", "--multimedia"])):
            with self.subTest(name):
                sfx = self.sfx(src, name, options)
                sizes[name] = os.path.getsize(sfx)
                self.assertSameTree(src, self.extract(sfx, name))
        # Multimedia blocks were used: they change the stream.
        self.assertNotEqual(sizes["default"], sizes["multimedia"])


class SolidGroupsCase:
    """Self-extractors in solid groups: every group starts a fresh stream. The stubs extract
    them exactly; damage in a group stops the stub there with exit code 4 (it ends at the first
    failed entry), with what came before it extracted."""

    def make_group_tree(self):
        src = os.path.join(self.tmp, "group-tree")
        os.makedirs(src)
        words = [b"archive", b"stream", b"window", b"group", b"entry", b"\r\n", b"solid"]
        for i in range(8):
            rng = random.Random(40 + i)
            with open(os.path.join(src, "f%d.txt" % i), "wb") as f:
                f.write(b" ".join(rng.choice(words) for _ in range(3000)))
        return src

    def test_solid_groups_extract_and_damage_costs_one_group(self):
        src = self.make_group_tree()
        options = ["-s", "--solid-group=64k", "-j4"]
        self.assertSameTree(src, self.extract(self.sfx(src, "groups", options), "groups"))
        damaged = self.sfx(src, "damaged", options)
        with open(damaged, "rb") as f:
            data = bytearray(f.read())
        # Files of about 18 KB, three to a group: the first of each group starts a stream (no
        # FHF_SOLID, 0x0004, in the flags of its header, whose 35 bytes end with the name).
        for i in range(8):
            header = data.find(b"f%d.txt" % i) - 35
            flags = data[header + 3] | data[header + 4] << 8
            self.assertEqual(i % 3 != 0, bool(flags & 4), "f%d.txt" % i)
        # Damage in the second file's data.
        second, third = data.find(b"f1.txt"), data.find(b"f2.txt")
        self.assertGreater(third, second + 1000)
        data[second + 6 + (third - second - 6) // 2] ^= 0x55
        with open(damaged, "wb") as f:
            f.write(data)
        self.assertEqual(4, self.run_damaged(damaged, "damaged"))
        out = os.path.join(self.tmp, "out-damaged")
        self.assertEqual(read(os.path.join(src, "f0.txt"), "rb"),
                         read(os.path.join(out, "f0.txt"), "rb"))
        self.assertFalse(os.path.exists(os.path.join(out, "f1.txt")))


class TreeCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orx-e2e-")
        self.stub_temp = os.path.join(self.tmp, "stub-temp")
        os.makedirs(self.stub_temp)

    def tearDown(self):
        for dirpath, dirnames, filenames in os.walk(self.tmp):
            for n in dirnames + filenames:
                try:
                    os.chmod(os.path.join(dirpath, n), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    def orx(self, *args, expect=0):
        r = subprocess.run([ORX, *args], capture_output=True, text=True)
        self.assertEqual(expect, r.returncode, r.stdout + r.stderr)
        return r

    def assertSameTree(self, original, extracted):
        a, b = tree(original), tree(extracted)
        self.assertEqual(sorted(a), sorted(b))
        for path, info in a.items():
            got = b[path]
            self.assertEqual(info[0], got[0], path)
            if info[0] != "file":
                continue
            self.assertEqual(info[1], got[1], path)
            # MS-DOS times have a resolution of two seconds.
            self.assertLessEqual(abs(info[2] - got[2]), 2.0, path)
            self.assertEqual(info[3], got[3], "read-only of " + path)

    def corrupt_data(self, sfx, marker):
        """Flips one byte inside the stored data that begins with marker."""
        with open(sfx, "rb") as f:
            data = bytearray(f.read())
        # Behind the stub: from the payload header (magic, format mark, version 5) on.
        at = data.find(marker, data.index(b"OR5SFX\xce\xb0\x01\x00\x05\x00\x00\x00"))
        self.assertGreater(at, 0)
        data[at + 2] ^= 0x20
        with open(sfx, "wb") as f:
            f.write(data)


class LinuxStub(TreeCase, SampledDataCase, SolidGroupsCase):
    def run_damaged(self, sfx, name):
        return self.run_sfx(sfx).returncode

    def sfx(self, src, name, options):
        sfx = os.path.join(self.tmp, name)
        self.orx("sfx", "-q", *options, "--stub", "linux", "--unattended", "--target",
                 os.path.join(self.tmp, "out-" + name), sfx, *([src] if src else []))
        return sfx

    def extract(self, sfx, name):
        r = self.run_sfx(sfx)
        self.assertEqual(0, r.returncode, r.stderr)
        return os.path.join(self.tmp, "out-" + name)

    def run_sfx(self, sfx, **kw):
        env = dict(os.environ, TMPDIR=self.stub_temp)
        return subprocess.run([sfx], capture_output=True, text=True, env=env,
                              stdin=subprocess.DEVNULL, start_new_session=True, **kw)

    def test_unattended_extracts_the_tree_exactly(self):
        src = make_tree(os.path.join(self.tmp, "src"), 300, 50 << 20 if BIG else 4 << 20)
        out = os.path.join(self.tmp, "out", "nested")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", "--target", out, sfx, src)
        r = self.run_sfx(sfx)
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertEqual("", r.stderr)  # unattended runs say nothing
        self.assertSameTree(src, out)
        self.assertEqual([], os.listdir(self.stub_temp))  # no temporary file left

    def test_the_tool_extracts_what_the_stub_does(self):
        # The tool's decoder runs the delta filter of large entries on a second thread; the
        # stub's never does. Both must extract the same tree, solid or not.
        src = make_sampled_tree(os.path.join(self.tmp, "src"), ORX)
        for name, options in (("alone", ["-m5"]), ("solid", ["-m3", "-s"])):
            with self.subTest(name):
                archive = os.path.join(self.tmp, name + ".orx")
                self.orx("a", "-q", *options, archive, "-C", src, ".")
                self.orx("t", "-q", archive)
                out = os.path.join(self.tmp, "tool-" + name)
                self.orx("x", "-q", archive, out)
                self.assertSameTree(src, out)
                sfx = self.sfx(src, name, options)
                self.assertSameTree(src, self.extract(sfx, name))

    def test_temp_target_and_run_after_program(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        with open(os.path.join(src, "marker.sh"), "w") as f:
            f.write('#!/bin/sh\npwd > marker.txt\nfor a in "$@"; do echo "[$a]"; done >> marker.txt\n')
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", "--target", r"%Temp%\app",
                 "--run", 'marker.sh|-a "b c"', sfx, src)
        r = self.run_sfx(sfx)
        self.assertEqual(0, r.returncode, r.stderr)
        marker = os.path.join(self.stub_temp, "app", "marker.txt")
        for _ in range(500):
            if os.path.exists(marker) and read(marker).count("\n") >= 3:
                break
            time.sleep(0.01)
        self.assertEqual(os.path.join(self.stub_temp, "app") + "\n[-a]\n[b c]\n",
                         read(marker))

    def test_exit_codes(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        with open(os.path.join(src, "data.txt"), "wb") as f:
            f.write(b"ORVEX-DATA " * 1000)
        sfx = os.path.join(self.tmp, "setup")
        out = os.path.join(self.tmp, "out")

        # A CRC error: exit code 4, no message.
        self.orx("sfx", "-q", "-m0", "--stub", "linux", "--unattended", "--target", out, sfx, src)
        self.corrupt_data(sfx, b"ORVEX-DATA")
        r = self.run_sfx(sfx)
        self.assertEqual((4, ""), (r.returncode, r.stderr))

        # A run-after program that does not exist: everything is extracted, exit code 8.
        shutil.rmtree(out)
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", "--target", out,
                 "--run", "missing.exe", sfx, src)
        r = self.run_sfx(sfx)
        self.assertEqual((8, ""), (r.returncode, r.stderr))
        self.assertTrue(os.path.exists(os.path.join(out, "data.txt")))

        # No archive behind the payload: 9977, exit code 8. orx sfx wraps no empty file (it is
        # not an archive), so the archive is cut off a self-extractor.
        empty = os.path.join(self.tmp, "empty.orx")
        open(empty, "wb").close()
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", "--archive", empty, sfx,
                 expect=2)
        small = os.path.join(self.tmp, "small.orx")
        self.orx("a", "-q", small, os.path.join(src, "data.txt"))
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", "--archive", small, sfx)
        os.truncate(sfx, os.path.getsize(sfx) - os.path.getsize(small))
        self.assertEqual(8, self.run_sfx(sfx).returncode)

        # An entry that would overwrite the program itself (target: the program's folder): 8908.
        own = os.path.join(self.tmp, "own")
        os.makedirs(own)
        with open(os.path.join(own, "setup"), "wb") as f:
            f.write(b"not the program")
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", sfx, own)
        before = read(sfx, "rb")
        self.assertEqual(8, self.run_sfx(sfx).returncode)
        self.assertEqual(before, read(sfx, "rb"))


class LinuxStubSwitches(TreeCase):
    """The Linux stub's command line, run without a terminal as scripts run it."""

    def setUp(self):
        super().setUp()
        self.src = os.path.join(self.tmp, "src")
        os.makedirs(os.path.join(self.src, "sub"))
        with open(os.path.join(self.src, "data.txt"), "wb") as f:
            f.write(b"ORVEX-DATA " * 1000)
        with open(os.path.join(self.src, "sub", "note.txt"), "w") as f:
            f.write("note\n")
        with open(os.path.join(self.src, "run.sh"), "w") as f:
            f.write('#!/bin/sh\necho "$@" > ran.txt\nexit 7\n')
        self.sfx = os.path.join(self.tmp, "setup")
        self.made_target = os.path.join(self.tmp, "made-target")

    def make(self, *options):
        self.orx("sfx", "-q", "-m0", "--stub", "linux", "--target", self.made_target,
                 *options, self.sfx, self.src)

    def run_sfx(self, *args, cwd=None):
        return subprocess.run([self.sfx, *args], capture_output=True, text=True, cwd=cwd,
                              stdin=subprocess.DEVNULL, start_new_session=True,
                              env=dict(os.environ, TMPDIR=self.stub_temp))

    def test_switches_without_a_terminal(self):
        self.make("--run", "run.sh|-a b")
        other = os.path.join(self.tmp, "other")
        # switches, exit code, a text of standard error ("" for none at all), where the files
        # went (None: nowhere), whether the program ran
        cases = [
            ([], 9, "no terminal to ask on", None, False),
            (["--unattended"], 7, "", self.made_target, True),
            (["--quiet", "--target", other], 7, "", other, True),
            (["-q", "--target=" + other, "--noexec"], 0, "", other, False),
            (["--unattended", "--target", "relative/dir"], 7, "",
             os.path.join(self.tmp, "relative", "dir"), True),
            (["--bogus"], 2, "--bogus is not a switch", None, False),
            (["--target"], 2, "--target needs a folder", None, False),
            (["--list", "--check"], 2, "not both", None, False),
        ]
        for args, code, err, where, ran in cases:
            with self.subTest(args=args):
                for d in (self.made_target, other, os.path.join(self.tmp, "relative")):
                    shutil.rmtree(d, ignore_errors=True)
                r = self.run_sfx(*args, cwd=self.tmp)
                self.assertEqual(code, r.returncode, r.stderr)
                if err:
                    self.assertIn(err, r.stderr)
                else:
                    self.assertEqual("", r.stderr)
                if where is None:
                    self.assertFalse(os.path.exists(self.made_target))
                    self.assertFalse(os.path.exists(other))
                    continue
                self.assertEqual(read(os.path.join(self.src, "sub", "note.txt")),
                                 read(os.path.join(where, "sub", "note.txt")))
                # Waited for: the program has written its file when the stub ends.
                marker = os.path.join(where, "ran.txt")
                self.assertEqual(ran, os.path.exists(marker))
                if ran:
                    self.assertEqual("-a b\n", read(marker))

    def test_help_list_and_check(self):
        self.make()
        r = self.run_sfx("--help")
        self.assertEqual(0, r.returncode)
        for switch in ("--list", "--check", "--target DIR", "--unattended", "--quiet",
                       "--noexec", "--help"):
            self.assertIn(switch, r.stdout)
        self.assertIn("Usage: setup", r.stdout)

        r = self.run_sfx("--list")
        self.assertEqual((0, ""), (r.returncode, r.stderr))
        lines = r.stdout.splitlines()
        listed = {line.split()[-1]: line.split()[0] for line in lines[:-1]}
        self.assertEqual({"data.txt": "11000", "run.sh": str(os.path.getsize(
            os.path.join(self.src, "run.sh"))), "sub/": "0", "sub/note.txt": "5"}, listed)
        self.assertEqual(["%d" % (11000 + 5 + os.path.getsize(os.path.join(self.src, "run.sh"))),
                          "3", "file(s)"], lines[-1].split())

        r = self.run_sfx("--check")
        self.assertEqual((0, ""), (r.returncode, r.stderr))
        self.assertIn("setup: 4 file(s)/folder(s) extracted/tested.", r.stdout)
        self.assertEqual("", self.run_sfx("--check", "--quiet").stdout)
        self.assertFalse(os.path.exists(self.made_target))

        # A damaged entry: --check says so and ends with 4, as an extraction would.
        self.corrupt_data(self.sfx, b"ORVEX-DATA")
        r = self.run_sfx("--check")
        self.assertEqual(4, r.returncode, r.stdout + r.stderr)
        self.assertNotEqual("", r.stderr)
        self.assertFalse(os.path.exists(self.made_target))

    def test_help_needs_no_payload(self):
        stub = os.path.join(self.tmp, "orx-sfx")
        shutil.copy(os.path.join(os.path.dirname(ORX), "..", "shell", "orx-sfx"), stub)
        r = subprocess.run([stub, "--help"], capture_output=True, text=True)
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertIn("--unattended", r.stdout)
        r = subprocess.run([stub], capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(255, r.returncode)  # no payload: the fixed start-up message


class LinuxStubBareRoot(TreeCase):
    """The Linux stub in a root folder that holds nothing but the self-extractor, the loader,
    libc.so.6 and libpthread.so.0 (and /proc, where every Linux program finds its own file), run
    with an empty environment: it needs no other library, no /etc, no locale or time zone
    files."""

    def test_runs_with_only_loader_and_libc(self):
        src = make_tree(os.path.join(self.tmp, "src"), 20, 64 << 10)
        root = os.path.join(self.tmp, "root")
        for d in ("proc", "tmp", "lib64", "lib"):
            os.makedirs(os.path.join(root, d))
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", "--target", "/out",
                 os.path.join(root, "setup"), src)
        libs = subprocess.run(["ldd", os.path.join(root, "setup")], capture_output=True,
                              text=True).stdout
        paths = [w for w in libs.split() if w.startswith("/")]
        loader = [p for p in paths if "ld-linux" in p]
        libc = [p for p in paths if os.path.basename(p) == "libc.so.6"]
        threads = [p for p in paths if os.path.basename(p) == "libpthread.so.0"]
        self.assertEqual((1, 1, 1, 3), (len(loader), len(libc), len(threads), len(paths)), libs)
        shutil.copy(os.path.realpath(loader[0]), os.path.join(root, "lib64", os.path.basename(loader[0])))
        shutil.copy(os.path.realpath(libc[0]), os.path.join(root, "lib", "libc.so.6"))
        shutil.copy(os.path.realpath(threads[0]), os.path.join(root, "lib", "libpthread.so.0"))
        script = "mount --bind /proc '%s/proc' && exec chroot '%s' /setup" % (root, root)
        for unshare in (["unshare", "--mount"], ["unshare", "--mount", "--map-root-user"]):
            r = subprocess.run(unshare + ["sh", "-c", script], capture_output=True, text=True,
                               env={}, stdin=subprocess.DEVNULL, start_new_session=True)
            if "unshare failed" not in r.stderr and "Operation not permitted" not in r.stderr:
                break
        else:
            self.skipTest("no private mount namespace here for a chroot: " + r.stderr)
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertSameTree(src, os.path.join(root, "out"))


class Terminal:
    """The stub in a pseudo-terminal, answered like a person would."""

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(argv[0], argv, env)
        self.seen = b""
        self.mark = 0  # where the next expect looks from

    def expect(self, text, timeout=30, keep=False):
        """Waits for text in what the terminal shows; what it shows up to the text is dropped
        from seen, or with keep stays there, and the next expect looks behind the text."""
        want = text.encode()
        end = time.time() + timeout
        while want not in self.seen[self.mark:]:
            left = end - time.time()
            if left <= 0:
                raise AssertionError("no %r in the terminal; it shows:\n%s" % (
                    text, self.seen.decode(errors="replace")))
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("the terminal closed before %r:\n%s" % (
                        text, self.seen.decode(errors="replace")))
                self.seen += chunk
        found = self.seen.index(want, self.mark) + len(want)
        if keep:
            self.mark = found
        else:
            self.seen, self.mark = self.seen[found:], 0

    def send(self, line):
        os.write(self.fd, (line + "\n").encode())

    def wait(self, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if r:
                try:
                    self.seen += os.read(self.fd, 65536)
                except OSError:
                    pass
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.drain()
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("the stub did not end")

    def drain(self):
        # What the stub wrote just before it ended is still in the terminal: read it to the
        # end (EOF, or EIO once no process holds the terminal), or its last message is lost.
        while True:
            r, _, _ = select.select([self.fd], [], [], 0.2)
            if not r:
                return
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.seen += chunk


class LinuxTextDialog(TreeCase):
    def start(self, sfx):
        return Terminal([sfx], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))

    def test_dialog_extracts_into_a_changed_folder(self):
        src = make_tree(os.path.join(self.tmp, "src"), 300, 50 << 20 if BIG else 1 << 20)
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "--stub", "linux", "--target", os.path.join(self.tmp, "first"),
                 "--offer-overwrite", sfx, src)
        out = os.path.join(self.tmp, "chosen folder")
        t = self.start(sfx)
        t.expect("Orvex Self Extractor - setup")
        t.expect("Click on 'Extract' to extract all files from this")
        t.expect("Folder: " + os.path.join(self.tmp, "first"))
        t.expect("[x] Overwrite Files Without Prompting.")
        t.expect("Options: [E]xtract, [C]ancel, [F]older, [O]verwrite, [R]un: ")
        t.send("f")
        t.expect("Target folder [")
        t.send(out)
        t.expect("Folder: " + out)
        t.expect("Options:")
        t.send("e")
        t.expect("file(s)/folder(s) extracted/tested.", timeout=120)
        self.assertEqual(0, t.wait())
        self.assertSameTree(src, out)

    def test_replace_prompt_and_cancel(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        for name in ("a.txt", "b.txt"):
            with open(os.path.join(src, name), "w") as f:
                f.write("new " + name)
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        for name in ("a.txt", "b.txt"):
            with open(os.path.join(out, name), "w") as f:
                f.write("old")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "--stub", "linux", "--target", out, sfx, src)

        # No for a.txt keeps it; Cancel at b.txt ends the run: "Canceled by user.", exit 9.
        t = self.start(sfx)
        t.expect("Options:")
        t.send("e")
        t.expect("File 'a.txt' already exists in this folder.")
        t.expect("[C]ancel: ")
        t.send("n")
        t.expect("File 'b.txt' already exists")
        t.expect("[C]ancel: ")
        t.send("c")
        t.expect("Canceled by user.")
        self.assertEqual(9, t.wait())
        self.assertEqual("old", read(os.path.join(out, "a.txt")))
        self.assertEqual("old", read(os.path.join(out, "b.txt")))

        # Replace all: both files replaced, no further question.
        t = self.start(sfx)
        t.expect("Options:")
        t.send("e")
        t.expect("[C]ancel: ")
        t.send("a")
        t.expect("2 file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())
        self.assertEqual("new b.txt", read(os.path.join(out, "b.txt")))

    def test_new_disk_prompt_takes_the_folder_typed(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        with open(os.path.join(src, "big.bin"), "wb") as f:
            f.write(os.urandom(150000))
        parts = os.path.join(self.tmp, "parts")
        os.makedirs(parts)
        self.orx("a", "-q", "-m0", "-v", "60000", os.path.join(parts, "vol.orx"), "-C", src,
                 "big.bin")
        # The program carries the first volume; the others, named after it, wait in another
        # folder, which the prompt is told.
        first = os.path.join(self.tmp, "first.orx")
        shutil.move(os.path.join(parts, "vol.orx"), first)
        out = os.path.join(self.tmp, "out")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "--stub", "linux", "--target", out, "--archive", first,
                 "--first-volume", sfx)
        disk = os.path.join(self.tmp, "disk 2")
        os.makedirs(disk)
        for v in sorted(os.listdir(parts)):
            shutil.move(os.path.join(parts, v), os.path.join(disk, "setup" + v[3:]))

        # C alone cancels: nothing more is asked, exit 9.
        t = self.start(sfx)
        t.expect("Options:")
        t.send("e")
        t.expect("New Disk Required")
        t.expect("Please insert disk 2 in drive ")
        t.expect("Folder [" + self.tmp + "/] (C alone cancels): ")
        t.send("c")
        t.expect("Canceled by user.")
        self.assertEqual(9, t.wait())

        # The folder typed (without its trailing '/') is where the next volumes are found.
        shutil.rmtree(out)
        t = self.start(sfx)
        t.expect("Options:")
        t.send("e")
        t.expect("(C alone cancels): ")
        t.send(disk)
        t.expect("1 file(s)/folder(s) extracted/tested.", timeout=120)
        self.assertEqual(0, t.wait())
        self.assertSameTree(src, out)

    def test_without_a_terminal_the_dialog_is_refused(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        open(os.path.join(src, "x"), "w").close()
        sfx = os.path.join(self.tmp, "setup")
        out = os.path.join(self.tmp, "out")
        self.orx("sfx", "-q", "--stub", "linux", "--target", out, sfx, src)
        r = subprocess.run([sfx], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           start_new_session=True, env=dict(os.environ, TMPDIR=self.stub_temp))
        self.assertEqual(9, r.returncode)
        self.assertIn("no terminal to ask on", r.stderr)
        self.assertIn("--unattended", r.stderr)
        self.assertFalse(os.path.exists(out))

    def test_switches_in_the_terminal(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        with open(os.path.join(src, "run.sh"), "w") as f:
            f.write("#!/bin/sh\necho ran > ran.txt\n")
        with open(os.path.join(src, "data.txt"), "w") as f:
            f.write("data\n" * 50)
        sfx = os.path.join(self.tmp, "setup")
        first = os.path.join(self.tmp, "first")
        self.orx("sfx", "-q", "--stub", "linux", "--target", first, "--run", "run.sh", sfx, src)

        # --target is the dialog's folder; --noexec drops the run-after option.
        chosen = os.path.join(self.tmp, "chosen")
        t = Terminal([sfx, "--target", chosen, "--noexec"],
                     dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))
        t.expect("Folder: " + chosen)
        t.expect("Options:")
        self.assertNotIn(b"When Done Extracting", t.seen)
        t.send("e")
        t.expect("file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())
        self.assertEqual(["data.txt", "run.sh"], sorted(os.listdir(chosen)))
        self.assertFalse(os.path.exists(first))

        # --unattended in a terminal asks nothing, starts the program and waits for it.
        t = Terminal([sfx, "--unattended"], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))
        self.assertEqual(0, t.wait())
        self.assertNotIn(b"Options:", t.seen)
        self.assertEqual("ran\n", read(os.path.join(first, "ran.txt")))

        # --list and --check answer in the terminal and extract nothing.
        shutil.rmtree(first)
        t = Terminal([sfx, "--list"], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))
        t.expect("250  ")
        t.expect("data.txt")
        t.expect("2 file(s)")
        self.assertEqual(0, t.wait())
        t = Terminal([sfx, "--check"], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))
        t.expect("setup: 2 file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())
        self.assertFalse(os.path.exists(first))


@unittest.skipUnless(HAVE_WINE, "needs wine, the Windows stub and the marker program")
class WindowsStubUnderWine(TreeCase, SampledDataCase, SolidGroupsCase):
    def run_damaged(self, sfx, name):
        return self.wine("d:\\" + name + ".exe").returncode

    def sfx(self, src, name, options):
        sfx = os.path.join(self.tmp, name + ".exe")
        self.orx("sfx", "-q", *options, "--stub", WIN32_STUB, "--unattended", "--target",
                 "d:\\out-" + name, sfx, *([src] if src else []))
        return sfx

    def extract(self, sfx, name):
        r = self.wine("d:\\" + name + ".exe")
        self.assertEqual(0, r.returncode, r.stderr)
        return os.path.join(self.tmp, "out-" + name)

    def wine(self, program, wait=False):
        args = [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp]
        if wait:
            args.append("--wait")
        r = subprocess.run(args + ["--", program], capture_output=True, text=True, timeout=300)
        return r

    def test_unattended_extracts_the_tree_exactly(self):
        src = make_tree(os.path.join(self.tmp, "src"), 300, 50 << 20 if BIG else 4 << 20)
        sfx = os.path.join(self.tmp, "setup.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out\nested",
                 sfx, src)
        r = self.wine(r"d:\setup.exe")
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertSameTree(src, os.path.join(self.tmp, "out", "nested"))

    def test_run_after_program_starts_in_the_target_folder(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        shutil.copy(MARKER_EXE, os.path.join(src, "marker.exe"))
        sfx = os.path.join(self.tmp, "setup.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out",
                 "--run", "marker.exe|-a -b", sfx, src)
        r = self.wine(r"d:\setup.exe", wait=True)
        self.assertEqual(0, r.returncode, r.stderr)
        with open(os.path.join(self.tmp, "out", "marker.txt")) as f:
            cwd, line = f.read().split("\n", 1)
        self.assertEqual(r"d:\out".lower(), cwd.lower())
        self.assertTrue(line.endswith("-a -b"), line)

    def test_exit_codes(self):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        with open(os.path.join(src, "data.txt"), "wb") as f:
            f.write(b"ORVEX-DATA " * 1000)
        sfx = os.path.join(self.tmp, "setup.exe")
        self.orx("sfx", "-q", "-m0", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out",
                 sfx, src)
        self.corrupt_data(sfx, b"ORVEX-DATA")
        self.assertEqual(4, self.wine(r"d:\setup.exe").returncode)

        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out2",
                 "--run", "missing.exe", sfx, src)
        self.assertEqual(8, self.wine(r"d:\setup.exe").returncode)
        self.assertTrue(os.path.exists(os.path.join(self.tmp, "out2", "data.txt")))

        # No archive behind the payload (orx sfx wraps no empty file: the archive is cut off).
        small = os.path.join(self.tmp, "small.orx")
        self.orx("a", "-q", small, os.path.join(src, "data.txt"))
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--archive", small, sfx)
        os.truncate(sfx, os.path.getsize(sfx) - os.path.getsize(small))
        self.assertEqual(8, self.wine(r"d:\setup.exe").returncode)

        own = os.path.join(self.tmp, "own")
        os.makedirs(own)
        with open(os.path.join(own, "setup.exe"), "wb") as f:
            f.write(b"not the program")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", sfx, own)
        before = read(sfx, "rb")
        self.assertEqual(8, self.wine(r"d:\setup.exe").returncode)
        self.assertEqual(before, read(sfx, "rb"))


if __name__ == "__main__":
    if not os.path.exists(ORX):
        sys.exit("ORX must name the orx tool")
    unittest.main(verbosity=2)
