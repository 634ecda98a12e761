#!/usr/bin/env python3
"""Signed self-extractors altered after signing, run as a user runs them.

Each alteration of a signed self-extractor (one byte of the stub's padding, a text of the stub,
a text of the language section, the run-after setting, the archive data, the signature block cut
off with the signed flag kept) is run every way there is: the Linux stub in a pseudo-terminal
answering the question No and Yes, unattended, without a terminal, with the archive check at
Extract (a program above 16 MiB), and through orx x, orx t and orx x --ignore-signature; the
Windows stub under Wine through its dialogs (No, Yes) and unattended. The stubs built to require
a signature (orx-sfx-signed-only) extract a validly signed program and refuse an unsigned one, a
stripped one (with and without the flag) and an altered one.

Environment as for crypto_runs.py, and ORX_SIGNED_ONLY_STUB, ORX_WIN32_SIGNED_ONLY_STUB (the
variant stubs) and ORX_MARKER_EXE (the Windows run-after program of the tests).
"""
import os
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crypto_runs  # noqa: E402
from crypto_runs import crc_check, sign_args, signature_block_at  # noqa: E402
from sfx_runs import ORX, RUN_WINE, WINE_TEMPLATE, WIN32_STUB, Terminal, TreeCase, read  # noqa: E402

WIN32_DRIVER = os.environ.get("ORX_WIN32_DRIVER", "")
MARKER_EXE = os.environ.get("ORX_MARKER_EXE", "")
SIGNED_ONLY_STUB = os.environ.get("ORX_SIGNED_ONLY_STUB", "")
WIN32_SIGNED_ONLY_STUB = os.environ.get("ORX_WIN32_SIGNED_ONLY_STUB", "")
HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, RUN_WINE, WIN32_DRIVER, MARKER_EXE)) \
    and bool(shutil.which("wine"))

PAYLOAD = b"ORVEX-PAYLOAD " * 3000
QUESTION = ("This archive was altered and contains a broken digital signature!\r\n"
            "Open/Extract it anyway?")


def payload_start(data):
    """Where the payload block begins: the first payload header (magic, format mark, version 5)."""
    return data.index(b"OR5SFX\xce\xb0\x01\x00\x05\x00\x00\x00")


def setUpModule():
    crypto_runs.setUpModule()


def tearDownModule():
    crypto_runs.tearDownModule()


# --- Alterations of a finished self-extractor (data: its bytes, changed in place) -------------

def header_padding(data):
    """(start, end) of zeros in the stub's headers that nothing reads: for the PE between the
    section table and the end of the headers (SizeOfHeaders), for the ELF the padding of its
    identification bytes (9 to 15)."""
    if data[:2] == b"MZ":
        pe = struct.unpack("<I", data[60:64])[0]
        count = struct.unpack("<H", data[pe + 6:pe + 8])[0]
        optional = struct.unpack("<H", data[pe + 20:pe + 22])[0]
        headers = struct.unpack("<I", data[pe + 24 + 60:pe + 24 + 64])[0]
        return pe + 24 + optional + 40 * count, headers
    return 9, 16


def padding_byte(data):
    start, end = header_padding(data)
    at = (start + end) // 2
    assert end - start >= 4 and data[start:end] == bytes(end - start), (start, end)
    data[at] = 0x01


def stub_text(data):
    at = data.index(b"Could not locate meta data.")
    assert at < payload_start(data)
    data[at] = ord("c")


def language_text(data):
    at = data.index(b"Unpacks the archive appended", payload_start(data))
    data[at] = ord("u")


def run_after_setting(data):
    # The settings come in front of the archive, whose entries are named good.* and evil.* too.
    at = data.index(b"good.", payload_start(data))
    data[at:at + 4] = b"evil"


def archive_data(data):
    data[data.index(b"ORVEX-PAYLOAD", payload_start(data)) + 3] ^= 0x01


def signature_stripped(data):
    del data[signature_block_at(data):]  # the block and the end block; the flag stays


def flag_and_block_removed(data):
    """What someone who knows the format does: no block, no flag, a resealed main header."""
    del data[signature_block_at(data):]
    main = data.index(b"-orx-", payload_start(data)) - 7
    flags = int.from_bytes(data[main + 3:main + 5], "little") & ~0x2000
    data[main + 3:main + 5] = flags.to_bytes(2, "little")
    size = int.from_bytes(data[main + 5:main + 7], "little")
    data[main:main + 2] = crc_check(bytes(data[main + 2:main + size])).to_bytes(2, "little")


# (name, alteration, code of the failed check, exit code of a run that extracts it anyway, the
# payload extracted intact). A file cut at its signature block also lacks its end block: all
# entries are extracted, and the run ends as for a file cut short (damaged data, exit code 4).
ALTERATIONS = [
    ("padding", padding_byte, 9009, 0, True),
    ("stub-text", stub_text, 9009, 0, True),
    ("language-text", language_text, 9009, 0, True),
    ("run-after", run_after_setting, 9009, 0, True),
    ("archive-data", archive_data, 9009, 4, False),
    ("stripped", signature_stripped, 9008, 4, True),
]


def alter(path, alteration):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    alteration(data)
    with open(path, "wb") as f:
        f.write(data)


class Sources(TreeCase):
    def sources(self, program_kind, big=False):
        """The payload, and a good and an evil run-after program."""
        src = os.path.join(self.tmp, "src")
        os.makedirs(src, exist_ok=True)
        with open(os.path.join(src, "payload.txt"), "wb") as f:
            f.write(PAYLOAD)
        for name in ("good", "evil"):
            if program_kind == "sh":
                path = os.path.join(src, name + ".sh")
                with open(path, "w") as f:
                    f.write("#!/bin/sh\necho %s > ran-%s.txt\n" % (name, name))
                os.chmod(path, 0o755)
            else:
                shutil.copy(MARKER_EXE, os.path.join(src, name + ".exe"))
        if big:  # above 16 MiB: the archive is checked when Extract is pressed
            with open(os.path.join(src, "big.bin"), "wb") as f:
                f.write(os.urandom(17 << 20))
        return src

    def make(self, stub, name, target, src, *extra, sign=True):
        sfx = os.path.join(self.tmp, name)
        if not sign and stub in (SIGNED_ONLY_STUB, WIN32_SIGNED_ONLY_STUB):
            return self.unsigned_for_signed_only_stub(stub, sfx, target, src, *extra)
        self.orx("sfx", "-q", "-m0", "--stub", stub, "--target", target,
                 *(sign_args() if sign else []), *extra, sfx, src)
        return sfx

    def unsigned_for_signed_only_stub(self, stub, sfx, target, src, *extra):
        """orx sfx refuses to wrap a stub that opens only signed archives without signing (the
        program could never extract), so an unsigned one is made with the default stub of its
        kind, whose place in front of the payload the other takes: the two are built alike and
        are of one size (they differ in their marker's flag)."""
        default = os.path.join(os.path.dirname(stub),
                               "orx-sfx.exe" if stub.endswith(".exe") else "orx-sfx")
        self.orx("sfx", "-q", "-m0", "--stub", default, "--target", target, *extra, sfx, src)
        plain, wanted = read(default, "rb"), read(stub, "rb")
        whole = read(sfx, "rb")
        self.assertTrue(whole.startswith(plain))
        self.assertEqual(len(plain), len(wanted))
        with open(sfx, "wb") as f:
            f.write(wanted + whole[len(plain):])
        return sfx


class LinuxStubAltered(Sources):
    def start(self, sfx):
        return Terminal([sfx], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))

    def without_terminal(self, sfx):
        return subprocess.run([sfx], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              start_new_session=True, env=dict(os.environ, TMPDIR=self.stub_temp))

    def expect_question(self, t):
        t.expect("Digital Signature")
        t.expect("This archive was altered and contains a broken digital signature!")
        t.expect("Open/Extract it anyway?")
        t.expect("[y/n] ")

    def assertExtracted(self, out):
        self.assertEqual(PAYLOAD, read(os.path.join(out, "payload.txt"), "rb"))

    def test_each_alteration_every_way(self):
        src = self.sources("sh")
        for name, alteration, code, accepted, intact in ALTERATIONS:
            with self.subTest(name):
                for d in os.listdir(self.tmp):
                    if d.startswith("out"):
                        shutil.rmtree(os.path.join(self.tmp, d))
                out = os.path.join(self.tmp, "out")
                sfx = self.make("linux", "setup", out, src, "--run", "good.sh")
                quiet = self.make("linux", "quiet", os.path.join(self.tmp, "out-quiet"), src,
                                  "--unattended", "--run", "good.sh")
                alter(sfx, alteration)
                alter(quiet, alteration)

                # The question comes before the dialog waits; No ends the run: exit 8.
                t = self.start(sfx)
                self.expect_question(t)
                self.assertNotIn(b"Options:", t.seen)
                t.send("n")
                t.expect("Error (%d) in setup." % code)
                self.assertEqual(8, t.wait())
                self.assertFalse(os.path.exists(out))

                # Without a terminal the dialog cannot run at all (exit 9, it says why);
                # unattended, the check refuses it: exit 8, no message. Nothing is written.
                r = self.without_terminal(sfx)
                self.assertEqual(9, r.returncode)
                self.assertIn("no terminal to ask on", r.stderr)
                r = self.without_terminal(quiet)
                self.assertEqual((8, ""), (r.returncode, r.stderr))
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "out-quiet")))

                # orx x and orx t refuse it; --ignore-signature extracts what the data allows.
                tool_out = os.path.join(self.tmp, "out-tool")
                x = self.orx("x", sfx, tool_out, expect=8)
                self.assertIn("Signature: FAILED (%d)" % code, x.stdout)
                self.assertFalse(os.path.exists(tool_out))
                self.orx("t", sfx, expect=8)
                self.orx("x", "-q", "--ignore-signature", sfx, tool_out, expect=accepted)
                if intact:
                    self.assertExtracted(tool_out)

                # Yes: the dialog and a normal extraction, without the valid-signature report.
                t = self.start(sfx)
                self.expect_question(t)
                t.send("y")
                t.expect("Options:")
                t.send("e")
                self.assertEqual(accepted, t.wait())
                if accepted:  # damaged data: a CRC error or invalid data
                    self.assertRegex(t.seen, b"CRC-Error.|This archive contains invalid data.")
                if intact:
                    self.assertExtracted(out)
                self.assertNotIn(b"valid digital signature", t.seen)

    def test_the_valid_program_still_runs_every_way(self):
        src = self.sources("sh")
        out = os.path.join(self.tmp, "out-quiet")
        quiet = self.make("linux", "quiet", out, src, "--unattended", "--run", "good.sh")
        r = self.without_terminal(quiet)
        self.assertEqual((0, ""), (r.returncode, r.stderr))
        self.assertExtracted(out)
        sfx = self.make("linux", "setup", os.path.join(self.tmp, "out"), src)
        self.assertEqual(9, self.without_terminal(sfx).returncode)  # nobody to press Extract
        t = self.start(sfx)
        t.expect("valid digital signature")
        t.expect("Press Enter to continue.")
        t.send("")
        t.expect("Options:")
        t.send("e")
        t.expect("file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())
        self.assertNotIn(b"altered", t.seen)
        self.assertExtracted(os.path.join(self.tmp, "out"))
        self.orx("x", "-q", sfx, os.path.join(self.tmp, "out-tool"))
        self.assertExtracted(os.path.join(self.tmp, "out-tool"))

    def test_yes_then_cancel_reports_the_failed_check(self):
        src = self.sources("sh")
        out = os.path.join(self.tmp, "out")
        sfx = self.make("linux", "setup", out, src)
        alter(sfx, language_text)
        t = self.start(sfx)
        self.expect_question(t)
        t.send("y")
        t.expect("Options:")
        t.send("c")
        t.expect("Error (9009) in setup.")
        self.assertEqual(8, t.wait())
        self.assertFalse(os.path.exists(out))

    def test_above_16_mib_the_question_comes_at_extract(self):
        src = self.sources("sh", big=True)
        out = os.path.join(self.tmp, "out")
        sfx = self.make("linux", "setup", out, src, "--run", "good.sh")
        alter(sfx, run_after_setting)
        t = self.start(sfx)
        t.expect("Options:")
        self.assertNotIn(b"altered", t.seen)
        t.send("e")
        self.expect_question(t)
        t.send("n")
        t.expect("Error (9009) in setup.")
        self.assertEqual(8, t.wait())
        self.assertFalse(os.path.exists(out))


@unittest.skipUnless(os.path.exists(SIGNED_ONLY_STUB), "needs ORX_SIGNED_ONLY_STUB")
class LinuxSignedOnlyStub(Sources):
    def test_only_a_valid_signature_opens(self):
        src = self.sources("sh")
        # (what, signed, alteration, code shown in the dialog run)
        cases = [("valid", True, None, 0), ("unsigned", False, None, 9009),
                 ("stripped", True, signature_stripped, 9008),
                 ("flag and block removed", True, flag_and_block_removed, 9009),
                 ("altered", True, run_after_setting, 9009)]
        for what, signed, alteration, code in cases:
            with self.subTest(what):
                for d in os.listdir(self.tmp):
                    if d.startswith("out"):
                        shutil.rmtree(os.path.join(self.tmp, d))
                out = os.path.join(self.tmp, "out")
                quiet = self.make(SIGNED_ONLY_STUB, "quiet", out.replace("/", "\\"), src,
                                  "--unattended", "--run", "good.sh", sign=signed)
                sfx = self.make(SIGNED_ONLY_STUB, "setup",
                                os.path.join(self.tmp, "out-dialog").replace("/", "\\"), src,
                                "--run", "good.sh", sign=signed)
                if alteration:
                    alter(quiet, alteration)
                    alter(sfx, alteration)
                r = subprocess.run([quiet], capture_output=True, text=True,
                                   stdin=subprocess.DEVNULL, start_new_session=True,
                                   env=dict(os.environ, TMPDIR=self.stub_temp))
                t = Terminal([sfx], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))
                if code == 0:
                    self.assertEqual((0, ""), (r.returncode, r.stderr))
                    self.assertEqual(PAYLOAD, read(os.path.join(out, "payload.txt"), "rb"))
                    t.expect("valid digital signature")
                    t.send("")
                    t.expect("Options:")
                    t.send("e")
                    self.assertEqual(0, t.wait())
                    self.assertTrue(os.path.exists(os.path.join(self.tmp, "out-dialog")))
                else:
                    self.assertEqual((8, ""), (r.returncode, r.stderr))
                    self.assertFalse(os.path.exists(out))
                    # No question: the run ends as after a failed check, exit 8.
                    t.expect("Error (%d) in setup." % code)
                    self.assertEqual(8, t.wait())
                    self.assertNotIn(b"anyway", t.seen)
                    self.assertFalse(os.path.exists(os.path.join(self.tmp, "out-dialog")))


@unittest.skipUnless(HAVE_WINE, "needs wine, the Windows stub, the test driver and marker.exe")
class WindowsStubAlteredUnderWine(Sources):
    """One driver session per alteration: No, Yes and unattended, each on a program of its own."""

    def drive(self, *steps):
        args = [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                "--drive", "t=" + os.path.dirname(WIN32_DRIVER), "--", r"t:\driver.exe", *steps]
        r = subprocess.run(args, capture_output=True, text=True, timeout=300)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        return r

    def run_alteration(self, alteration, code, accepted, intact):
        src = self.sources("exe")
        names = ("no.exe", "yes.exe", "quiet.exe")
        for name in names:
            extra = ["--unattended"] if name == "quiet.exe" else []
            sfx = self.make(WIN32_STUB, name, "d:\\out-" + name[:-4], src,
                            "--run", "good.exe", *extra)
            alter(sfx, alteration)
        main = "Orvex Self Extractor - %s"
        if accepted == 0:
            yes_end = ["exit", "0"]  # a run-after program is set: no closing message
        else:
            # Damaged data: exit code 4 (the box names a CRC error or invalid data).
            yes_end = ["window", "Error", "click", "ok", "exit", str(accepted)]
        self.drive(
            # No: the question over the main dialog, then the error of the failed check.
            # (The main dialog shows itself once the check at its start has ended.)
            "start", r"d:\no.exe", "window", "Digital Signature", "owner-title", main % "no.exe",
            "box-text", QUESTION,
            "expect-visible", "6", "1", "expect-visible", "7", "1", "click", "no", "gone",
            "window", "Error", "box-text", "Error (%d) in no.exe." % code, "click", "ok",
            "exit", "8",
            # Yes: the main dialog waits, Extract extracts; no valid-signature report.
            "start", r"d:\yes.exe", "window", "Digital Signature",
            "owner-title", main % "yes.exe", "box-text", QUESTION, "click", "yes", "gone",
            "no-window", "Digital Signature", "300",
            "window", main % "yes.exe", "click", "1", *yes_end,
            # Unattended: no window at all, exit 8.
            "start", r"d:\quiet.exe", "exit", "8")
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "out-no")))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "out-quiet")))
        if intact:
            self.assertEqual(PAYLOAD, read(os.path.join(self.tmp, "out-yes", "payload.txt"), "rb"))

    def test_above_16_mib_the_question_comes_at_extract(self):
        src = self.sources("exe", big=True)
        sfx = self.make(WIN32_STUB, "setup.exe", r"d:\out", src, "--run", "good.exe")
        alter(sfx, run_after_setting)
        main = "Orvex Self Extractor - setup.exe"
        self.drive("start", r"d:\setup.exe", "window", main,
                   "no-window", "Digital Signature", "500", "click", "1",
                   "owned-window", "Digital Signature", "box-text", QUESTION, "click", "no",
                   "window", "Error", "box-text", "Error (9009) in setup.exe.", "click", "ok",
                   "exit", "8")
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "out")))

    def test_signed_only_stub(self):
        if not os.path.exists(WIN32_SIGNED_ONLY_STUB):
            self.skipTest("needs ORX_WIN32_SIGNED_ONLY_STUB")
        src = self.sources("exe")
        # (program, signed, alteration, exit code of its unattended run)
        cases = [("valid", True, None, 0), ("unsigned", False, None, 8),
                 ("stripped", True, signature_stripped, 8),
                 ("bare", True, flag_and_block_removed, 8),
                 ("altered", True, archive_data, 8)]
        steps = []
        for name, signed, alteration, code in cases:
            sfx = self.make(WIN32_SIGNED_ONLY_STUB, name + ".exe", "d:\\out-" + name, src,
                            "--unattended", sign=signed)
            if alteration:
                alter(sfx, alteration)
            steps += ["start", "d:\\%s.exe" % name, "exit", str(code)]
        # In a dialog run an unsigned program is refused without a question: string 44, 9009.
        self.make(WIN32_SIGNED_ONLY_STUB, "dialog.exe", r"d:\out-dialog", src, sign=False)
        steps += ["start", r"d:\dialog.exe", "window", "Error",
                  "box-text", "Error (9009) in dialog.exe.", "click", "ok", "exit", "8"]
        self.drive(*steps)
        self.assertEqual(PAYLOAD, read(os.path.join(self.tmp, "out-valid", "payload.txt"), "rb"))
        for name, _, _, code in cases[1:]:
            self.assertFalse(os.path.exists(os.path.join(self.tmp, "out-" + name)), name)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "out-dialog")))


def _alteration_test(*case):
    return lambda self: self.run_alteration(*case)


for _name, *_case in ALTERATIONS:
    setattr(WindowsStubAlteredUnderWine, "test_" + _name.replace("-", "_"),
            _alteration_test(*_case))


if __name__ == "__main__":
    if not os.path.exists(ORX):
        sys.exit("ORX must name the orx tool")
    unittest.main(verbosity=2)
