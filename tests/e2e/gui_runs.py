#!/usr/bin/env python3
"""The Windows stub's dialogs under Wine, operated by the test driver as a user would.

The main dialog (title, texts, folder field, the two check boxes, about and help, Extract into a
changed folder with the closing message, Cancel), the start prompt in each style, the
confirm-replace prompt (No, Replace all, Cancel), the progress bar and a Cancel during a long
extraction, and the new-disk prompt of a self-extractor whose archive continues in a volume
elsewhere. Pictures of the dialogs go to ORX_SHOTS for a person to look at. The password and
signature prompts are run by crypto_runs.py.

Environment: ORX, ORX_WIN32_STUB, ORX_WIN32_DRIVER, ORX_RUN_WINE, ORX_WINE_TEMPLATE, ORX_SHOTS.
"""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sfx_runs import ORX, RUN_WINE, WINE_TEMPLATE, WIN32_STUB, TreeCase, read  # noqa: E402

WIN32_DRIVER = os.environ.get("ORX_WIN32_DRIVER", "")
SHOTS = os.environ.get("ORX_SHOTS", "")
HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, RUN_WINE, WIN32_DRIVER)) and bool(
    shutil.which("wine"))

MAIN = "Orvex Self Extractor - setup.exe"
EXPLANATION = "Click on 'Extract' to extract all files from this\r\narchive to the specified folder."


def esc(text):
    """A text as a driver step writes it: backslashes doubled."""
    return text.replace("\\", "\\\\")


def write(path, data, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


@unittest.skipUnless(HAVE_WINE, "needs wine, the Windows stub and the test driver")
class WindowsDialogs(TreeCase):
    def drive(self, *steps):
        args = [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                "--drive", "t=" + os.path.dirname(WIN32_DRIVER)]
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            args += ["--drive", "s=" + SHOTS]
        r = subprocess.run(args + ["--", r"t:\driver.exe", *steps], capture_output=True,
                           text=True, timeout=300, env=dict(os.environ, TZ="UTC"))
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        return r

    def shot(self, name):
        return ["shot", "s:\\" + name + ".bmp"] if SHOTS else []

    def sfx(self, src, *options):
        sfx = os.path.join(self.tmp, "setup.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, *options, sfx, src)
        return sfx

    def files(self, names, size=100):
        src = os.path.join(self.tmp, "src")
        for i, name in enumerate(names):
            write(os.path.join(src, name), bytes([65 + i]) * size)
        return src

    def test_main_dialog_extracts_into_a_changed_folder(self):
        src = self.files(["a.txt", "b.txt", "c.txt"])
        os.makedirs(os.path.join(self.tmp, "first"))
        self.sfx(src, "--target", r"d:\first", "--offer-overwrite", "--about", "About text")
        self.drive("start", r"d:\setup.exe", "window", MAIN,
                   "text", "1005", EXPLANATION, "text", "1000", esc(r"d:\first"),
                   "text", "-1", "&Folder:", "text", "1012", "...", "text", "1", "&Extract",
                   "text", "2", "Cancel", "text", "3", "I&nfo about", "text", "4", "&Help",
                   "text", "1016", "&Overwrite Files Without Prompting.",
                   "expect-visible", "1016", "1", "expect-check", "1016", "1",
                   "expect-visible", "1017", "0", "expect-visible", "1004", "0",
                   *self.shot("main-dialog"),
                   "click", "3", "owned-window", "Information",
                   "box-text", "About text\n\nOrvex Self Extractor\r\nUnpacks the archive appended"
                   " to this program.\r\nCopyright (c) 2026 the Orvex developers.",
                   "click", "ok", "gone", "window", MAIN,
                   "click", "4", "owned-window", "Help", "click", "ok", "gone", "window", MAIN,
                   "set-text", "1000", esc(r"d:\chosen folder"), "click", "1",
                   "window", "Information",
                   "box-text", "setup.exe: 3 file(s)/folder(s) extracted/tested.",
                   "click", "ok", "exit", "0")
        self.assertSameTree(src, os.path.join(self.tmp, "chosen folder"))
        self.assertEqual([], os.listdir(os.path.join(self.tmp, "first")))

    def test_run_after_box_and_cancel_before_extracting(self):
        src = self.files(["a.txt"])
        self.sfx(src, "--target", r"d:\out", "--run", "tool.exe|-x")
        self.drive("start", r"d:\setup.exe", "window", MAIN,
                   "expect-visible", "1016", "0", "expect-visible", "1017", "1",
                   "expect-check", "1017", "1",
                   "text", "1017", "When Done Extracting &Run: 'tool.exe'.",
                   "click", "2", "exit", "0")
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "out")))

    def test_start_prompt_styles(self):
        src = self.files(["a.txt"])
        # (style, caption option, shown caption, buttons that must exist, answer, exit code or
        # None when the main dialog follows)
        for style, caption, shown, buttons, answer, code in (
                ("yesno", ["--prompt-caption", "Question"], "Question", ["6", "7"], "no", 0),
                ("okcancel", [], "Information", ["1", "2"], "cancel", 0),
                ("ok", [], "Information", ["1"], "ok", None)):
            with self.subTest(style=style):
                self.sfx(src, "--target", r"d:\out", "--prompt-text", "Ready?",
                         "--prompt-style", style, *caption)
                checks = []
                for b in buttons:
                    checks += ["expect-visible", b, "1"]
                then = (["exit", str(code)] if code is not None else
                        ["gone", "window", MAIN, "click", "2", "exit", "0"])
                self.drive("start", r"d:\setup.exe", "window", shown, "box-text", "Ready?",
                           *checks, *self.shot("start-prompt-" + style),
                           "click", answer, *then)
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "out")))

    def test_confirm_replace(self):
        old_time, new_time = 1709647620, 1672628646  # 2024-03-05 14:07, 2023-01-02 03:04:06
        src = os.path.join(self.tmp, "src")
        for name in ("a.txt", "b.txt", "c.txt"):
            write(os.path.join(src, name), b"n" * 2047, new_time)
        out = os.path.join(self.tmp, "out")

        def old_files():
            for name in ("a.txt", "b.txt", "c.txt"):
                write(os.path.join(out, name), b"o" * 1023, old_time)
        old_files()
        self.sfx(src, "--target", r"d:\out")
        replace = ["owned-window", "Confirm Replace"]
        # No keeps a.txt; Replace all at b.txt replaces it and c.txt without another prompt.
        self.drive("start", r"d:\setup.exe", "window", MAIN, "click", "1", *replace,
                   "text", "1001", "File 'a.txt' already exists in this folder.",
                   "text", "103", "Replace the existing file", "text", "1022", "with this one?",
                   "text", "1011", "1023 Bytes\r\nlast modified Tuesday, March 5, 2024, 2:07 PM",
                   "text", "1013", "1 KB\r\nlast modified Monday, January 2, 2023, 3:04 AM",
                   "text", "1", "Ok", "text", "1030", "Replace all", "text", "7", "No",
                   "text", "2", "Cancel", "expect-visible", "1020", "0",
                   *self.shot("confirm-replace"),
                   "click", "7", "gone", "window", MAIN, *replace,
                   "text", "1001", "File 'b.txt' already exists in this folder.",
                   "click", "1030", "gone", "no-window", "Confirm Replace", "500",
                   "window", "Information",
                   "box-text", "setup.exe: 3 file(s)/folder(s) extracted/tested.",
                   "click", "ok", "exit", "0")
        self.assertEqual(b"o" * 1023, read(os.path.join(out, "a.txt"), "rb"))
        self.assertEqual(b"n" * 2047, read(os.path.join(out, "b.txt"), "rb"))
        self.assertEqual(b"n" * 2047, read(os.path.join(out, "c.txt"), "rb"))

        # Cancel (here the close box's answer) ends the run: "Canceled by user.", exit code 9.
        old_files()
        self.drive("start", r"d:\setup.exe", "window", MAIN, "click", "1", *replace,
                   "click", "2", "window", "Error", "box-text", "Canceled by user.",
                   "click", "ok", "exit", "9")
        self.assertEqual(b"o" * 1023, read(os.path.join(out, "a.txt"), "rb"))

    def test_progress_bar_and_cancel_during_extraction(self):
        src = os.path.join(self.tmp, "src")
        words = [b"archive ", b"stub ", b"volume ", b"entry ", b"header\r\n"]
        block = b"".join(words[(i * 7) % 5] + str(i).encode() for i in range(200000))
        for i in range(40):
            write(os.path.join(src, "part%02d.txt" % i), block)
        self.sfx(src, "--target", r"d:\out")
        # A file in the way holds the extraction at its replace prompt: the progress bar is
        # shown and Extract, about, help, the folder and browse are off while Cancel stays on.
        # Cancel in the prompt ends the run.
        write(os.path.join(self.tmp, "out", "part05.txt"), b"old")
        self.drive("start", r"d:\setup.exe", "window", MAIN, "click", "1",
                   "owned-window", "Confirm Replace", "window", MAIN,
                   "expect-visible", "1004", "1", "expect-enabled", "1", "0",
                   "expect-enabled", "3", "0", "expect-enabled", "4", "0",
                   "expect-enabled", "2", "1", "expect-enabled", "1000", "0",
                   "expect-enabled", "1012", "0",
                   *self.shot("progress"),
                   "owned-window", "Confirm Replace", "click", "2",
                   "window", "Error", "box-text", "Canceled by user.", "click", "ok", "exit", "9")
        self.assertEqual(b"old", read(os.path.join(self.tmp, "out", "part05.txt"), "rb"))
        # Cancel clicked while the extraction runs: the click waits in the queue behind Extract
        # and is seen by the first progress report, so the run stops after its first file.
        shutil.rmtree(os.path.join(self.tmp, "out"))
        self.drive("start", r"d:\setup.exe", "window", MAIN, "click", "1", "click", "2",
                   "window", "Error", "box-text", "Canceled by user.", "click", "ok", "exit", "9")
        out = os.path.join(self.tmp, "out")
        self.assertLessEqual(len(os.listdir(out)) if os.path.exists(out) else 0, 1)

    def test_new_disk_prompt_finds_the_next_volume(self):
        src = os.path.join(self.tmp, "src")
        write(os.path.join(src, "big.bin"), os.urandom(150000))
        parts = os.path.join(self.tmp, "parts")
        os.makedirs(parts)
        self.orx("a", "-q", "-m0", "-v", "60000", os.path.join(parts, "vol.orx"), "-C", src,
                 "big.bin")
        # The self-extractor carries the first volume; the others, named after it, wait in
        # another folder.
        first = os.path.join(self.tmp, "first.orx")
        shutil.move(os.path.join(parts, "vol.orx"), first)
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--target", r"d:\out", "--archive", first,
                 "--first-volume", os.path.join(self.tmp, "setup.exe"))
        disk = os.path.join(self.tmp, "disk 2")
        os.makedirs(disk)
        for v in sorted(os.listdir(parts)):
            shutil.move(os.path.join(parts, v), os.path.join(disk, "setup" + v[3:]))
        self.drive("start", r"d:\setup.exe", "window", MAIN, "click", "1",
                   "owned-window", "New Disk Required",
                   "text", "1005", esc("Please insert disk 2 in drive d:\\ or enter a new path."),
                   "text", "1000", esc("d:\\"), "text", "1", "Ok", "text", "2", "Cancel",
                   *self.shot("new-disk"),
                   "set-text", "1000", esc(r"d:\disk 2"), "click", "1", "gone",
                   "window", "Information",
                   "box-text", "setup.exe: 1 file(s)/folder(s) extracted/tested.",
                   "click", "ok", "exit", "0")
        self.assertSameTree(src, os.path.join(self.tmp, "out"))


if __name__ == "__main__":
    if not os.path.exists(ORX):
        sys.exit("ORX must name the orx tool")
    unittest.main(verbosity=2)
