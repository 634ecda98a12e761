"""Self-extractors whose stub decodes on several threads against the same ones told to use one
(ORX_SFX_THREADS=1): on archives of many solid groups, whole, with damaged bytes and with
encrypted entries, a run shows the same text in the terminal (the dialog, every progress line,
the password questions, the errors, in the same order), ends with the same exit code and leaves
the same files. The Linux stub runs in a pseudo-terminal; the Windows stub unattended under Wine
(its dialog's password questions need the dialog driver: encrypted entries decode on its main
thread anyway), where the exit code and the files are compared.

Environment: as sfx_runs.py (ORX, ORX_WIN32_STUB, ORX_RUN_WINE, ORX_WINE_TEMPLATE)."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sfx_runs import (ORX, RUN_WINE, WINE_TEMPLATE, WIN32_STUB, Terminal, TreeCase,  # noqa: E402
                      make_tree, tree)

HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, RUN_WINE)) and bool(WINE_TEMPLATE)
THREADS = ("1", "4")


def damage(path, fractions):
    """Flips a byte at each fraction of the part of the file behind the stub."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    start = data.index(b"OR5SFX\xce\xb0\x01\x00\x05\x00\x00\x00")
    for fraction in fractions:
        at = start + int((len(data) - start) * fraction)
        data[at] ^= 0x5A
    with open(path, "wb") as f:
        f.write(data)


class Runs(TreeCase):
    def source(self):
        return make_tree(os.path.join(self.tmp, "src"), 120, 3 << 20)

    def sfx(self, src, name, *options, stub="linux"):
        sfx = os.path.join(self.tmp, name)
        self.orx("sfx", "-q", "-s", "--solid-group=128k", "--stub", stub, *options, sfx, src)
        return sfx

    def files(self, root):
        return {path: info[:2] for path, info in tree(root).items()} if os.path.isdir(root) else {}


class LinuxStubThreads(Runs):
    def run_in_terminal(self, sfx, threads, out, answers=(), switches=()):
        """The dialog answered with Extract (and the answers to what it asks): the terminal's text
        from the first question on, the exit code and the files."""
        shutil.rmtree(out, ignore_errors=True)
        env = dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb", ORX_SFX_THREADS=threads)
        t = Terminal([sfx, "--target", out, *switches], env)
        # Each answer is typed only once its whole question is on the screen (an answer typed
        # early is echoed into the middle of the question, and the texts of two runs would differ
        # by where the echo landed); the whole text is kept for the comparison.
        if not switches:
            t.expect("[R]un: ", keep=True)
            t.send("e")
        for question, text in answers:
            t.expect(question, keep=True)
            t.send(text)
        code = t.wait()
        return t.seen.decode(errors="replace").replace(out, "<out>"), code, self.files(out)

    def same_for_every_thread_count(self, sfx, **kwargs):
        runs = [self.run_in_terminal(sfx, n, os.path.join(self.tmp, "out" + n), **kwargs)
                for n in THREADS]
        for n, run in zip(THREADS[1:], runs[1:]):
            self.assertEqual(runs[0][0], run[0], "the terminal, ORX_SFX_THREADS=" + n)
            self.assertEqual(runs[0][1], run[1], "the exit code, ORX_SFX_THREADS=" + n)
            self.assertTrue(runs[0][2] == run[2], "the files, ORX_SFX_THREADS=" + n)
        return runs[0]

    def test_whole_archive(self):
        src = self.source()
        sfx = self.sfx(src, "setup")
        text, code, files = self.same_for_every_thread_count(sfx)
        self.assertEqual(0, code, text)
        self.assertIn("(50 %)", text)  # progress lines were shown
        self.assertSameTree(src, os.path.join(self.tmp, "out1"))

    def test_damaged_archives(self):
        src = self.source()
        for fractions in ((0.3,), (0.55, 0.8), (0.95,)):
            for switches in ((), ("--check",)):
                with self.subTest(fractions=fractions, switches=switches):
                    sfx = self.sfx(src, "bad")
                    damage(sfx, fractions)
                    text, code, files = self.same_for_every_thread_count(sfx, switches=switches)
                    self.assertNotEqual(0, code, text)

    def test_encrypted_archive_wrong_then_right_password(self):
        src = self.source()
        sfx = self.sfx(src, "secret", "-psecret word")
        question = "(Enter alone cancels): "
        text, code, files = self.same_for_every_thread_count(
            sfx, answers=((question, "wrong"), (question, "secret word")))
        self.assertEqual(0, code, text)
        self.assertSameTree(src, os.path.join(self.tmp, "out1"))


@unittest.skipUnless(HAVE_WINE, "no Windows stub or Wine")
class WindowsStubThreads(Runs):
    def run_under_wine(self, sfx, threads):
        out = os.path.join(self.tmp, "out")
        shutil.rmtree(out, ignore_errors=True)
        r = subprocess.run([RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                            "--", "d:\\" + os.path.basename(sfx)], capture_output=True, text=True,
                           timeout=300, env=dict(os.environ, ORX_SFX_THREADS=threads))
        return r.returncode, self.files(out)

    def test_whole_and_damaged_archives(self):
        src = self.source()
        for fractions in ((), (0.3,), (0.55, 0.8)):
            with self.subTest(fractions=fractions):
                sfx = self.sfx(src, "setup.exe", "--unattended", "--target", "d:\\out",
                               stub=WIN32_STUB)
                damage(sfx, fractions)
                runs = [self.run_under_wine(sfx, n) for n in THREADS]
                self.assertEqual(runs[0][0], runs[1][0])
                self.assertTrue(runs[0][1] == runs[1][1])
                self.assertEqual(0 if not fractions else 4, runs[0][0])


if __name__ == "__main__":
    if not os.path.exists(ORX):
        sys.exit("ORX must name the orx tool")
    unittest.main(verbosity=2)
