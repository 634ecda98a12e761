#!/usr/bin/env python3
"""What `orx sfx` checks before it writes, with the real stubs, and the progress line of orx.

WrappedInputs: the stub must be a stub (its marker block), the archive one complete volume that
reads well, the settings in range; nothing is written otherwise. RootKeys: a signer's
certificate must come from the root key the stub trusts, read from the stub's marker; stubs that
trust the published test key are warned about; what passes verifies in the Linux stub (and in
the Windows stub under Wine). Progress: orx a, x and t show one line of overall progress on a
terminal (a real pseudo-terminal), none on a pipe or with -q.

Environment: ORX, ORX_SOURCE_DIR (for tests/keys), ORX_LINUX_STUB, ORX_SIGNED_ONLY_STUB,
ORX_WIN32_STUB, ORX_RUN_WINE, ORX_WINE_TEMPLATE (the Wine run only when they exist).
"""
import os
import pty
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sfx_runs import ORX, RUN_WINE, WINE_TEMPLATE, WIN32_STUB, Terminal, TreeCase, read  # noqa: E402

SOURCE = os.environ.get("ORX_SOURCE_DIR", "")
LINUX_STUB = os.environ.get("ORX_LINUX_STUB", "")
SIGNED_ONLY_STUB = os.environ.get("ORX_SIGNED_ONLY_STUB", "")
KEYS = os.path.join(SOURCE, "tests", "keys")
HAVE_WIN32_STUB = os.path.exists(WIN32_STUB)
HAVE_WINE = HAVE_WIN32_STUB and os.path.exists(RUN_WINE) and bool(shutil.which("wine"))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Case(TreeCase):
    def setUp(self):
        super().setUp()
        self.src = os.path.join(self.tmp, "src")
        write(os.path.join(self.src, "readme.txt"), b"read me\n")
        write(os.path.join(self.src, "bin", "data.bin"), random.Random(5).randbytes(60000))

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def refused(self, *args, says):
        """orx sfx ... ends with exit code 2, says why, and leaves no file behind."""
        before = set(os.listdir(self.tmp))
        r = subprocess.run([ORX, "sfx", *args], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, start_new_session=True, cwd=self.tmp)
        self.assertEqual(2, r.returncode, r.stdout + r.stderr)
        self.assertIn(says, r.stderr)
        self.assertEqual(before, set(os.listdir(self.tmp)), "a refused run writes nothing")
        return r


class WrappedInputs(Case):
    def test_only_a_stub_of_a_known_kind_is_wrapped(self):
        write(self.path("text.txt"), b"MZ this is not a program\n")
        marker_only = self.path("marker-elsewhere")
        write(marker_only, b"\x7fELF" + bytes(100) + b"ORX-STUB" + bytes([9, 1, 0, 0]) + bytes(16))
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        for stub, says in ((ORX, "is not a stub"),
                           ("/dev/zero", "not a regular file"),
                           (fifo, "not a regular file"),
                           ("/bin/ls", "carries no stub marker"),
                           (self.path("text.txt"), "carries no stub marker"),
                           (marker_only, "is not a stub (its marker names kind 9")):
            with self.subTest(stub):
                self.refused("--stub", stub, "setup", self.src, says=says)
        # The real stub passes and runs.
        r = self.orx("sfx", "-q", "--stub", LINUX_STUB, "--target", self.path("out"),
                     "--unattended", self.path("setup"), self.src)
        self.assertEqual("", r.stderr)
        run = subprocess.run([self.path("setup")], capture_output=True, text=True,
                             env=dict(os.environ, TMPDIR=self.stub_temp))
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(b"read me\n", read(self.path("out", "readme.txt"), "rb"))

    def test_an_archive_that_is_no_regular_file_is_refused_before_it_is_opened(self):
        # Opening a FIFO to check it would wait for a writer that never comes.
        fifo = self.path("archive-fifo")
        os.mkfifo(fifo)
        for archive in (fifo, "/dev/zero"):
            with self.subTest(archive):
                r = subprocess.run([ORX, "sfx", "--archive", archive, self.path("setup")],
                                   capture_output=True, text=True, stdin=subprocess.DEVNULL,
                                   cwd=self.tmp, timeout=30)
                self.assertEqual(2, r.returncode, r.stderr)
                self.assertIn("not a regular file", r.stderr)
                self.assertFalse(os.path.exists(self.path("setup")))

    @unittest.skipUnless(os.path.exists(SIGNED_ONLY_STUB), "needs the signed-only Linux stub")
    def test_a_stub_that_opens_only_signed_archives_needs_a_signature(self):
        self.refused("--stub", SIGNED_ONLY_STUB, "setup", self.src,
                     says="opens only archives signed under its root key")

    def test_settings_out_of_range_are_refused(self):
        write(self.path("number-target.json"), b'{"targetFolder": 5}')
        write(self.path("mode.ini"), b"[settings]\nmode = 7\n")
        cases = [
            (["--mode", "7"], "the setting mode is 7"),
            (["--settings", self.path("mode.ini")], "the setting mode is 7"),
            (["--settings", self.path("number-target.json")],
             "the setting targetFolder is a text: give it as a string, not 5"),
            (["--prompt-style", "9"], "the setting promptStyle is 9"),
            (["--settings", self.path("number-target.json"), "--target", "/opt/x", "--mode",
              "-1"], "bad mode: -1"),
            (["--target", "C:\\Program Files\\app"], "is a Windows path"),
            (["--target", "d:/out"], "is a Windows path"),
            (["--target", "\\\\server\\share"], "is a Windows path"),
        ]
        for options, says in cases:
            with self.subTest(options):
                self.refused("--stub", "linux", *options, "setup", self.src, says=says)
        # The Windows stub takes a drive path, and JSON numbers where numbers belong.
        if HAVE_WIN32_STUB:
            write(self.path("ok.json"), b'{"mode": 2, "unattended": true, "targetFolder": "d:\\\\o"}')
            self.orx("sfx", "-q", "--stub", WIN32_STUB, "--settings", self.path("ok.json"),
                     self.path("setup.exe"), self.src)

    def test_the_archive_must_be_one_complete_volume_that_reads_well(self):
        archive = self.path("data.orx")
        self.orx("a", "-q", "-m0", "-v", "20k", archive, "-C", self.src, ".")
        later = sorted(n for n in os.listdir(self.tmp) if n.startswith("data.0"))
        self.assertEqual(["data.%03d" % k for k in range(1, len(later) + 1)], later)
        self.assertGreaterEqual(len(later), 2)
        # Found by the names orx a gives (data.001, ...), not data.orx.001.
        r = self.refused("--stub", "linux", "--archive", archive, "setup",
                         says="data.orx is the first volume of a multi-volume set")
        self.assertIn(self.path(later[-1]), r.stderr)
        self.assertIn("--first-volume", r.stderr)
        # Wrapped on request, the self-extractor names the files it reads beside itself.
        r = self.orx("sfx", "--stub", "linux", "--unattended", "--target", self.path("out"),
                     "--first-volume", "--archive", archive, self.path("setup"))
        self.assertIn("%s -> %s" % (self.path("data.001"), self.path("setup.001")), r.stdout)
        for k in range(1, len(later) + 1):
            shutil.copy(self.path("data.%03d" % k), self.path("setup.%03d" % k))
        run = subprocess.run([self.path("setup")], capture_output=True, text=True,
                             env=dict(os.environ, TMPDIR=self.stub_temp))
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertSameTree(self.src, self.path("out"))
        for k in range(1, len(later) + 1):
            os.remove(self.path("setup.%03d" % k))
        os.remove(self.path("setup"))
        # An incomplete set: refused, or on request wrapped with a warning (the stub asks for
        # the volume it does not find, as on another disk).
        os.remove(self.path("data.002"))
        self.refused("--stub", "linux", "--archive", archive, "setup",
                     says="data.002 is missing")
        r = self.orx("sfx", "-q", "--stub", "linux", "--first-volume", "--archive", archive,
                     self.path("setup"))
        self.assertIn("warning: %s is not beside %s" % (self.path("data.002"), archive), r.stderr)
        os.remove(self.path("setup"))
        for name in later:
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))

        # Damaged, cut short, or not an archive at all (a self-extractor is none either).
        good = self.path("good.orx")
        self.orx("a", "-q", "-m0", good, "-C", self.src, ".")
        data = read(good, "rb")
        at = data.index(b"read me")
        write(self.path("crc.orx"), data[:at] + b"READ ME" + data[at + 7:])
        write(self.path("cut.orx"), data[:len(data) - 30])
        self.orx("sfx", "-q", "--stub", "linux", "--archive", good, self.path("made"))
        for name, says in (("crc.orx", "cannot wrap"), ("cut.orx", "cannot wrap"),
                           ("made", "is not an ORX archive")):
            with self.subTest(name):
                self.refused("--stub", "linux", "--archive", self.path(name), "setup", says=says)

    def test_the_output_is_none_of_its_inputs(self):
        stub = self.path("mystub")
        shutil.copy(LINUX_STUB, stub)
        self.refused("--stub", stub, stub, self.src, says="is also an input")
        self.assertEqual(read(LINUX_STUB, "rb"), read(stub, "rb"))


class RootKeys(Case):
    def setUp(self):
        super().setUp()
        self.keys = self.path("keys")
        os.makedirs(self.keys)
        self.orx("keygen", os.path.join(self.keys, "signer"))
        for root, cert in (("test-root", "test.cert"), ("other-root", "other.cert")):
            self.orx("cert", "--root", os.path.join(KEYS, root + ".key"), "--name", "Jane Doe",
                     "-o", os.path.join(self.keys, cert), os.path.join(self.keys, "signer.pub"))

    def sign(self, cert):
        return ["--sign", os.path.join(self.keys, "signer.key"), "--cert",
                os.path.join(self.keys, cert)]

    def fingerprint(self, stub):
        data = read(stub, "rb")
        at = data.index(b"ORX-STUB")
        return data[at + 12:at + 28].hex()

    def test_the_certificate_must_come_from_the_stubs_root(self):
        import hashlib
        test_fp = hashlib.sha256(read(os.path.join(KEYS, "test-root.pub"), "rb")).hexdigest()[:32]
        stubs = [("linux", LINUX_STUB, "setup")]
        if HAVE_WIN32_STUB:
            stubs.append(("win32", WIN32_STUB, "setup.exe"))
        for which, stub, name in stubs:
            with self.subTest(which):
                # These stubs trust the test root (the build's default): a certificate of
                # another root would end every run with error 9034, so it is refused.
                self.assertEqual(test_fp, self.fingerprint(stub))
                r = self.refused("--stub", which, *self.sign("other.cert"), name, self.src,
                                 says="the certificate was not made under the root key the "
                                      "stub trusts")
                self.assertIn(test_fp, r.stderr)
                # One of the stub's root passes, with a warning about that root.
                r = self.orx("sfx", "-q", "--stub", which, "--unattended", "--target",
                             "d:\\out" if which == "win32" else self.path("out"),
                             *self.sign("test.cert"), self.path(name), self.src)
                self.assertIn("trusts the published TEST root key", r.stderr)
                listing = self.orx("l", self.path(name))
                self.assertIn("Signature: valid, signed by Jane Doe", listing.stdout)
        # The Linux stub's own check passes: an unattended run would end with exit code 8
        # without extracting anything otherwise.
        run = subprocess.run([self.path("setup")], capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, start_new_session=True,
                             env=dict(os.environ, TMPDIR=self.stub_temp))
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        self.assertSameTree(self.src, self.path("out"))

    def test_a_stub_of_a_root_this_orx_does_not_know_is_not_signed_for(self):
        # A stub whose marker names a root that is neither orx's nor the test key: the
        # certificate cannot be checked against it, so nothing is signed.
        data = bytearray(read(LINUX_STUB, "rb"))
        at = data.index(b"ORX-STUB")
        data[at + 12:at + 28] = bytes(range(16))
        write(self.path("foreign-stub"), bytes(data))
        r = self.refused("--stub", self.path("foreign-stub"), *self.sign("test.cert"), "setup",
                         self.src, says="trusts a root key (fingerprint 000102030405060708090a0b0c0d0e0f)")
        self.assertIn("cannot be checked", r.stderr)

    @unittest.skipUnless(HAVE_WINE, "needs wine and the Windows stub")
    def test_what_passes_verifies_in_the_windows_stub(self):
        self.orx("sfx", "-q", "--stub", "win32", "--unattended", "--target", "d:\\out",
                 *self.sign("test.cert"), self.path("setup.exe"), self.src)
        r = subprocess.run([RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                            "--", "d:\\setup.exe"], capture_output=True, text=True, timeout=300)
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertSameTree(self.src, self.path("out"))


def run_in_terminal(argv, cwd, timeout=300):
    """Runs argv with a pseudo-terminal as its terminal and standard streams; returns the exit
    code and everything it wrote there."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execv(argv[0], argv)
    seen = b""
    end = time.time() + timeout
    while True:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            seen += chunk
            if chunk:
                continue
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            try:
                while True:
                    chunk = os.read(fd, 65536)
                    if not chunk:
                        break
                    seen += chunk
            except OSError:
                pass
            os.close(fd)
            return os.waitstatus_to_exitcode(status), seen
        if time.time() > end:
            os.kill(pid, signal.SIGKILL)
            raise AssertionError("%s did not end" % argv)


# "12.3 MiB of 41.0 MiB  30 %" and, once a rate can be measured, "  9.8 MiB/s  0:03 left".
PROGRESS = re.compile(rb"\r\x1b\[K(\d+(?:\.\d)? (?:B|KiB|MiB|GiB)) of (\d+(?:\.\d)? (?:B|KiB|MiB|GiB))"
                      rb"  (\d+) %(  \d+(?:\.\d)? (?:B|KiB|MiB|GiB)/s  \d+:\d\d left)?")


class Progress(Case):
    def setUp(self):
        super().setUp()
        # 48 files of 1 MiB of text-like data: -m5 takes a few seconds, and the line moves on
        # between files.
        rng = random.Random(7)
        words = [bytes(rng.choice(b"abcdefghij") for _ in range(rng.randint(2, 9))) for _ in range(3000)]
        self.big = self.path("big")
        for k in range(48):
            text = b" ".join(rng.choice(words) for _ in range(190000))[:1 << 20]
            write(os.path.join(self.big, "f%02d.txt" % k), text)

    def lines(self, seen):
        return PROGRESS.findall(seen)

    def test_one_overall_line_on_a_terminal_none_on_a_pipe_or_with_q(self):
        archive = self.path("big.orx")
        # Testing and extracting on one decoding thread: on four the 48 MiB take less than the
        # line's tenth of a second, and the line is drawn once.
        one = ["/usr/bin/env", "ORX_SFX_THREADS=1"]
        runs = [("a", [ORX, "a", "-m5", archive, "big"]),
                ("t", one + [ORX, "t", archive]),
                ("x", one + [ORX, "x", "-y", archive, "out"])]
        for what, argv in runs:
            with self.subTest(what):
                code, seen = run_in_terminal(argv, self.tmp)
                self.assertEqual(0, code, seen.decode(errors="replace")[-2000:])
                lines = self.lines(seen)
                self.assertGreater(len(lines), 1, seen[-2000:])
                # One line for the whole run: its total is the 48 MiB throughout, and the bytes
                # done only grow.
                self.assertEqual({b"48.0 MiB"}, {total for _, total, _, _ in lines})
                percents = [int(p) for _, _, p, _ in lines]
                self.assertEqual(sorted(percents), percents)
                if what == "a":
                    # A few seconds of work: the rate and the time left appear.
                    self.assertTrue(any(rate for _, _, _, rate in lines), seen[-2000:])
                # No per-file bar any more.
                self.assertNotIn(b"[####", seen)
        # On a pipe: nothing of it.
        for what, argv in ((("a", [ORX, "a", "-N", "-m1", archive, "big"]), ("t", [ORX, "t", archive]),
                            ("x", [ORX, "x", "-y", archive, "out"]))):
            with self.subTest(what + " on a pipe"):
                r = subprocess.run(argv, capture_output=True, cwd=self.tmp)
                self.assertEqual(0, r.returncode, r.stderr)
                self.assertNotIn(b"\r", r.stdout + r.stderr)
                self.assertNotIn(b" of 48.0 MiB", r.stdout + r.stderr)
        # Inside one large file the line moves on as the coder goes.
        rng = random.Random(8)
        words = [bytes(rng.choice(b"klmnopqrst") for _ in range(rng.randint(2, 9))) for _ in range(3000)]
        write(self.path("one", "big.txt"), b" ".join(rng.choice(words) for _ in range(1600000))[:8 << 20])
        # At -m5, where each MiB takes the coder well over the line's tenth of a second on any
        # machine (at -m3 a fast one codes the file between two redraws).
        code, seen = run_in_terminal([ORX, "a", "-m5", self.path("one.orx"), "one"], self.tmp)
        self.assertEqual(0, code, seen[-2000:])
        done = [d for d, total, _, _ in self.lines(seen) if total == b"8.0 MiB"]
        self.assertGreaterEqual(len(set(done)), 4, seen[-2000:])
        # With -q on a terminal: nothing either.
        for what, argv in ((("a", [ORX, "a", "-q", "-N", "-m1", archive, "big"]),
                            ("t", [ORX, "t", "-q", archive]), ("x", [ORX, "x", "-q", "-y", archive, "out"]))):
            with self.subTest(what + " -q"):
                code, seen = run_in_terminal(argv, self.tmp)
                self.assertEqual(0, code, seen)
                self.assertEqual([], self.lines(seen))
                self.assertNotIn(b" of 48.0 MiB", seen)


class ReplacePrompt(Case):
    """orx x asks as the Linux stub's terminal dialog does: the same question, the same keys."""

    def test_orx_x_and_the_stub_take_one_key_set(self):
        archive = self.path("a.orx")
        self.orx("a", "-q", archive, "-C", self.src, ".")
        out = self.path("out")
        write(os.path.join(out, "readme.txt"), b"old\n")
        write(os.path.join(out, "bin", "data.bin"), b"old\n")
        keys = "? [Y]es, [N]o, [A]ll, [C]ancel: "
        env = dict(os.environ, TERM="dumb", TMPDIR=self.stub_temp)
        # orx x: N keeps the first, an upper-case A replaces the rest.
        t = Terminal([ORX, "x", archive, out], env)
        t.expect(keys)
        t.send("N")
        t.expect(keys)
        t.send("A")
        self.assertEqual(0, t.wait())
        self.assertEqual(b"old\n", read(os.path.join(out, "bin", "data.bin"), "rb"))
        self.assertEqual(b"read me\n", read(os.path.join(out, "readme.txt"), "rb"))
        # C cancels: exit code 9, the file kept.
        write(os.path.join(out, "readme.txt"), b"old\n")
        t = Terminal([ORX, "x", archive, out], env)
        t.expect(keys)
        t.send("c")
        self.assertEqual(9, t.wait())
        self.assertEqual(b"old\n", read(os.path.join(out, "readme.txt"), "rb"))
        # The Linux stub's dialog asks with the same keys.
        sfx = self.path("setup")
        self.orx("sfx", "-q", "--stub", "linux", "--target", out, "--archive", archive, sfx)
        t = Terminal([sfx], env)
        t.expect("Options:")
        t.send("e")
        t.expect(keys)
        t.send("c")
        t.wait()


if __name__ == "__main__":
    unittest.main()
