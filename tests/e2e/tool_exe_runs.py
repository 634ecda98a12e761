#!/usr/bin/env python3
"""orx.exe, the tool built for 64-bit Windows, run under Wine as a Windows user runs it.

It makes a Windows and a Linux self-extractor of a folder, encrypted with a password and signed
(with a key pair made by the Linux orx: orx.exe has no key generation), then lists, tests and
extracts both; the extracted trees are compared with the original. What orx.exe wrote is then
checked from the other side: the Linux orx tests it, the Windows stub extracts it under Wine
(and checks the signature before that), the Linux stub extracts it in a pseudo-terminal. A
changed byte makes orx.exe refuse the signature; a wrong password fails the test of an entry.

Environment: ORX (the Linux orx), ORX_EXE_DIR (build/win64: cli\\orx.exe and lib\\orvex),
ORX_RUN_WINE, ORX_WINE64_TEMPLATE (a 64-bit prefix), ORX_WIN32_DRIVER and ORX_WINE_TEMPLATE (the
Windows stub's run through the test driver).
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sfx_runs import ORX, RUN_WINE, WINE_TEMPLATE, Terminal, TreeCase, read  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEST_ROOT = os.path.join(SOURCE, "tests", "keys", "test-root.key")
EXE_DIR = os.environ.get("ORX_EXE_DIR", "")
WINE64_TEMPLATE = os.environ.get("ORX_WINE64_TEMPLATE", "")
WIN32_DRIVER = os.environ.get("ORX_WIN32_DRIVER", "")
HAVE_WINE = bool(shutil.which("wine")) and all(
    os.path.exists(p) for p in (os.path.join(EXE_DIR, "cli", "orx.exe"), RUN_WINE, WIN32_DRIVER))

PASSWORD = "secret word"
SIGNER = "Test Signer"
SIGN_TIME = "2024-03-05 14:07:08"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


@unittest.skipUnless(HAVE_WINE, "needs wine, orx.exe (preset win64-tool) and the test driver")
class ToolExeUnderWine(TreeCase):
    def setUp(self):
        super().setUp()
        # Drive D: is the test's folder: d:\src, d:\keys, the outputs.
        self.src = os.path.join(self.tmp, "src")
        write(os.path.join(self.src, "first.txt"), b"ORVEX-FIRST " * 30000)
        write(os.path.join(self.src, "sub", "second.bin"), os.urandom(150000))
        write(os.path.join(self.src, "sub", "with space.txt"), b"a name with a blank\r\n")
        # A name beyond ASCII (in code page 1252): UTF-8 on the Linux side, UTF-16 in Windows.
        write(os.path.join(self.src, "sub", "caf\u00e9 \u00fc.txt"), b"accents\r\n")
        os.makedirs(os.path.join(self.src, "empty"))
        keys = os.path.join(self.tmp, "keys")
        os.makedirs(keys)
        for args in (["keygen", os.path.join(keys, "signer")],
                     ["cert", "--root", TEST_ROOT, "--name", SIGNER, "-o",
                      os.path.join(keys, "signer.cert"), os.path.join(keys, "signer.pub")]):
            self.orx(*args)

    def exe(self, *args, expect=0):
        """orx.exe ARGS in a fresh 64-bit prefix; O: is build/win64, D: the test's folder."""
        r = subprocess.run(
            [RUN_WINE, "--template", WINE64_TEMPLATE, "--drive", "o=" + EXE_DIR,
             "--drive", "d=" + self.tmp, "--cwd", self.tmp, "--", r"o:\cli\orx.exe", *args],
            capture_output=True, text=True, timeout=300, env=dict(os.environ, WINEARCH="win64"))
        out = r.stdout + "".join(l + "\n" for l in r.stderr.splitlines()
                                 if not l.startswith("run-wine:"))
        self.assertEqual(expect, r.returncode, "orx.exe %s:\n%s" % (" ".join(args), out))
        return out

    def make(self, stub, name, *extra):
        self.exe("sfx", "-q", "--stub", stub, "-p" + PASSWORD, "--sign", r"d:\keys\signer.key",
                 "--cert", r"d:\keys\signer.cert", "--sign-time", SIGN_TIME, *extra,
                 "d:\\" + name, r"d:\src")
        return os.path.join(self.tmp, name)

    def test_self_extractors_made_listed_tested_and_extracted(self):
        made = {"win32": self.make("win32", "setup.exe", "--unattended", "--target",
                                   r"d:\out-stub"),
                "linux": self.make("linux", "setup")}
        for stub, sfx in made.items():
            name = os.path.basename(sfx)
            with self.subTest(stub=stub):
                magic = b"MZ" if stub == "win32" else b"\x7fELF"
                with open(sfx, "rb") as f:
                    self.assertEqual(magic, f.read(len(magic)))
                listing = self.exe("l", "d:\\" + name)
                for entry in ("first.txt", r"sub\second.bin", r"sub\with space.txt",
                              "sub\\caf\u00e9 \u00fc.txt", "empty"):
                    self.assertIn(entry, listing)
                self.assertIn("Signature: valid", listing)
                self.assertIn(SIGNER, listing)
                info = json.loads(self.exe("i", "--json", "d:\\" + name).strip().splitlines()[-1])
                self.assertEqual((True, True, SIGNER),
                                 (info["signed"], info["signatureValid"], info["signer"]))
                tested = self.exe("t", "-p" + PASSWORD, "d:\\" + name)
                self.assertIn("4 entries tested, 0 failed", tested)
                # A wrong password given: the entry fails and the run ends with exit code 8, as
                # with the Linux orx.
                failed = self.exe("t", "-pnot the password", "d:\\" + name, expect=8)
                self.assertIn("FAILED first.txt", failed)
                self.assertIn("wrong password for first.txt", failed)
                out = "x-" + stub
                self.exe("x", "-q", "-p" + PASSWORD, "d:\\" + name, "d:\\" + out)
                self.assertSameTree(self.src, os.path.join(self.tmp, out))
                # The Linux orx reads what orx.exe wrote, signature and all.
                self.orx("t", "-q", "-p" + PASSWORD, sfx)

        # The Windows stub checks the signature (unattended: silently, refusing a bad one) and
        # asks for the password.
        entry = "Prompt for Password"
        r = subprocess.run(
            [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
             "--drive", "t=" + os.path.dirname(WIN32_DRIVER), "--", r"t:\driver.exe",
             "start", r"d:\setup.exe", "window", entry, "set-text", "1015", PASSWORD,
             "click", "1", "gone", "no-window", entry, "1500", "exit", "0"],
            capture_output=True, text=True, timeout=300)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        self.assertSameTree(self.src, os.path.join(self.tmp, "out-stub"))

        # The Linux stub, made on Windows: no execute bit came with it.
        linux = made["linux"]
        os.chmod(linux, os.stat(linux).st_mode | stat.S_IXUSR)
        out = os.path.join(self.tmp, "out-linux")
        t = Terminal([linux, "--target", out],
                     dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))
        # The signature made by orx.exe, as the stub shows it before its dialog.
        t.expect("contains a valid digital signature")
        t.expect("by " + SIGNER + " and was not altered.")
        t.expect("Press Enter to continue.")
        t.send("")
        t.expect("Options:")
        t.send("e")
        t.expect("(Enter alone cancels): ")
        t.send(PASSWORD)
        t.expect("extracted/tested.")
        self.assertEqual(0, t.wait())
        self.assertSameTree(self.src, out)

    def test_changed_byte_fails_the_signature(self):
        sfx = self.make("win32", "setup.exe")
        with open(sfx, "r+b") as f:
            f.seek(98304 + 40)  # the texts behind the stub, which the signature covers
            b = f.read(1)
            f.seek(98304 + 40)
            f.write(bytes([b[0] ^ 0x01]))
        out = self.exe("t", "-p" + PASSWORD, r"d:\setup.exe", expect=8)
        self.assertIn("signature", out.lower())
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "x")))
        self.exe("x", "-q", "-p" + PASSWORD, r"d:\setup.exe", r"d:\x", expect=8)
        self.assertEqual([], os.listdir(os.path.join(self.tmp, "x"))
                         if os.path.exists(os.path.join(self.tmp, "x")) else [])

    def test_outputs_among_the_inputs(self):
        # An existing output that is one of the inputs, or lies in a folder being archived,
        # would destroy what is read: refused, the same file and the folder that holds it told
        # by the file index.
        write(os.path.join(self.src, "sub", "old.orx"), b"not an archive yet")
        write(os.path.join(self.src, "old.exe"), b"not a program yet")
        cases = [
            (["a", r"d:\src\first.txt", r"d:\src\first.txt"], "is also an input"),
            (["a", r"d:\src\sub\old.orx", r"d:\src"], "lies inside the folder"),
            (["sfx", r"d:\src\old.exe", r"d:\src"], "lies inside the folder"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                self.assertIn(said, self.exe(*args, expect=2))
        self.assertEqual(b"ORVEX-FIRST " * 30000, read(os.path.join(self.src, "first.txt"), "rb"))
        self.assertEqual(b"not an archive yet", read(os.path.join(self.src, "sub", "old.orx"), "rb"))
        self.assertEqual(b"not a program yet", read(os.path.join(self.src, "old.exe"), "rb"))
        # A new archive inside the folder it is made of leaves itself out.
        self.exe("a", "-q", r"d:\src\sub\new.orx", r"d:\src")
        listing = self.orx("l", os.path.join(self.src, "sub", "new.orx")).stdout
        self.assertIn(r"src\sub\old.orx", listing)
        self.assertNotIn("new.orx", listing.replace(os.path.join(self.src, "sub", "new.orx"), ""))

    def test_adding_to_a_solid_archive(self):
        # A solid archive is written anew: orx.exe extracts it beside itself with a second
        # orx.exe (a path with a blank and an accent on its command line) and compresses
        # everything again.
        os.makedirs(os.path.join(self.tmp, "a b\u00e9"))
        self.exe("a", "-q", "-s", "d:\\a b\u00e9\\solid.orx", r"d:\src")
        write(os.path.join(self.tmp, "extra.txt"), b"added later\r\n")
        self.exe("a", "-q", "d:\\a b\u00e9\\solid.orx", r"d:\extra.txt")
        out = os.path.join(self.tmp, "solid-out")
        self.orx("x", "-q", os.path.join(self.tmp, "a b\u00e9", "solid.orx"), out)
        self.assertSameTree(self.src, os.path.join(out, "src"))
        self.assertEqual(b"added later\r\n", read(os.path.join(out, "extra.txt"), "rb"))
        self.assertEqual(["solid.orx"], os.listdir(os.path.join(self.tmp, "a b\u00e9")))

    def test_archive_and_key_generation(self):
        # orx a: an ordinary archive (the folder under its name), which the Linux orx extracts
        # as it was.
        self.exe("a", "-q", "-p" + PASSWORD, r"d:\plain.orx", r"d:\src")
        # Stored under the folder's name, without the drive.
        with open(os.path.join(self.tmp, "plain.orx"), "rb") as f:
            self.assertFalse(b"d:\\src" in f.read())
        out = os.path.join(self.tmp, "plain-out")
        self.orx("x", "-q", "-p" + PASSWORD, os.path.join(self.tmp, "plain.orx"), out)
        self.assertSameTree(self.src, os.path.join(out, "src"))
        # A link back into a folder being walked (Wine shows the Linux link as the folder it
        # points to) is a loop: skipped with a warning, not followed forever.
        looped = os.path.join(self.tmp, "looped")
        write(os.path.join(looped, "sub", "f.txt"), b"f")
        os.symlink("..", os.path.join(looped, "sub", "up"))
        said = self.exe("a", r"d:\looped.orx", r"d:\looped")
        self.assertIn(r"skipped d:\looped\sub\up (a loop: it is a folder it is in)", said)
        listing = self.orx("l", os.path.join(self.tmp, "looped.orx")).stdout
        self.assertIn(r"looped\sub\f.txt", listing)
        self.assertNotIn(r"sub\up", listing)
        # This build has no RSA prime generator: it says so and writes no key file.
        said = self.exe("keygen", r"d:\new", expect=8)
        self.assertIn("not available in this build", said)
        self.assertFalse(any(n.startswith("new.") for n in os.listdir(self.tmp)))


if __name__ == "__main__":
    unittest.main()
