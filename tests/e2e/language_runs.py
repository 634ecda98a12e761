#!/usr/bin/env python3
"""The texts of the self-extractors: `orx sfx --lang/--title/--text` and what the stubs show.

LanguageFiles: what orx sfx takes and refuses (partial files completed from English, malformed
lines with their numbers, placeholders the stub could not fill), read back from the written
program. LinuxLanguages: the Linux stub in a pseudo-terminal with a partial file, in German and
French, and its progress line over the whole run. WindowsLanguages (Wine): the same programs'
main dialog, every text read from the controls and measured against the control that holds it,
a picture of the dialog per language, the other dialogs with their longest texts, and the
progress bar and the locked controls during an extraction.

Environment: ORX, and for Wine ORX_WIN32_STUB, ORX_WIN32_DRIVER, ORX_RUN_WINE,
ORX_WINE_TEMPLATE; ORX_SHOTS is where the pictures go (as .bmp from the driver and .png).
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sfx_runs import ORX, RUN_WINE, WINE_TEMPLATE, WIN32_STUB, Terminal, TreeCase  # noqa: E402

WIN32_DRIVER = os.environ.get("ORX_WIN32_DRIVER", "")
SHOTS = os.environ.get("ORX_SHOTS", "")
HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, RUN_WINE, WIN32_DRIVER)) and bool(
    shutil.which("wine"))
LANG_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                        "lang")


def language_file(name):
    """The texts of a shipped language file, index -> text as written (UTF-8)."""
    texts = {}
    with open(os.path.join(LANG_DIR, name), encoding="utf-8") as f:
        section = None
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == "[data]" and "=" in line:
                k, v = line.split("=", 1)
                texts[int(k)] = v.strip()
    return texts


ENGLISH = language_file("english.ini")
LANGUAGES = {"en": ENGLISH, "de": language_file("german.ini"), "fr": language_file("french.ini")}


def section_of(program):
    """index -> text (bytes, code page 1252) of the language section inside a self-extractor."""
    with open(program, "rb") as f:
        data = f.read()
    # The section follows the stub, wherever its image ends.
    start = data.index(b"[description]")
    end = data.index(b"\r\n73 = ", start)
    end = data.index(b"\r\n", end + 2)
    texts = {}
    for line in data[start:end].split(b"\r\n"):
        m = re.match(rb"(\d+) = (.*)$", line)
        if m:
            texts[int(m.group(1))] = m.group(2)
    return data[start:end], texts


def shown(text):
    """A text as the stub shows it: \\n a line break (CR LF)."""
    return text.replace("\\n", "\r\n")


class LanguageFiles(TreeCase):
    def setUp(self):
        super().setUp()
        self.src = os.path.join(self.tmp, "src")
        os.makedirs(self.src)
        with open(os.path.join(self.src, "a.txt"), "w") as f:
            f.write("a")

    def put(self, name, text, encoding="utf-8"):
        path = os.path.join(self.tmp, name)
        with open(path, "w", encoding=encoding, newline="") as f:
            f.write(text)
        return path

    def make(self, *options, expect=0):
        return self.orx("sfx", "-q", "--stub", "linux", *options,
                        os.path.join(self.tmp, "setup"), self.src, expect=expect)

    def test_partial_file_is_completed_from_english(self):
        lang = self.put("partial.ini", "; only two texts\n[description]\n0 = Mine\n\n[data]\n"
                        "6 = &Go\n52 = My Setup - %s\n")
        r = self.make("--lang", lang)
        self.assertEqual("orx sfx: %s has no text 0-5, 7-51, 53-73: taken from the built-in "
                         "English texts\n" % lang, r.stderr)
        raw, texts = section_of(os.path.join(self.tmp, "setup"))
        self.assertEqual(sorted(texts), list(range(74)))
        self.assertEqual(b"&Go", texts[6])
        self.assertEqual(b"My Setup - %s", texts[52])
        self.assertEqual(ENGLISH[14].encode(), texts[14])
        self.assertIn(b"[description]\r\n0 = Mine\r\n", raw)

    def test_shipped_languages_are_complete_and_in_code_page_1252(self):
        for code, name, sample in (("de", "Deutsch", "Vorhandene Dateien ohne Rückfrage "
                                    "&überschreiben"),
                                   ("fr", "Français", "&Remplacer les fichiers existants sans "
                                    "confirmation"),
                                   ("en", "English", "&Overwrite Files Without Prompting.")):
            with self.subTest(lang=code):
                r = self.make("--lang", code)
                self.assertEqual("", r.stderr)  # nothing taken from English
                raw, texts = section_of(os.path.join(self.tmp, "setup"))
                self.assertIn(("0 = " + name).encode("cp1252"), raw)
                self.assertEqual(sample.encode("cp1252"), texts[11])
                self.assertEqual(sorted(texts), list(range(74)))
                for i, text in LANGUAGES[code].items():
                    self.assertEqual(text.encode("cp1252"), texts[i], "text %d" % i)

    def test_title_and_single_texts(self):
        self.make("--lang", "de", "--title", "Acme Tools %s", "--text", "47=Acme Ltd\\nSupport: "
                  "acme.example", "--text", '45="Hinweis"', "--text", "6=  &Los  ")
        _, texts = section_of(os.path.join(self.tmp, "setup"))
        self.assertEqual(b"Acme Tools %s", texts[52])
        self.assertEqual(b"Acme Ltd\\nSupport: acme.example", texts[47])
        self.assertEqual(b'""Hinweis""', texts[45])  # the stub's reader takes one pair off
        self.assertEqual(b"&Los", texts[6])
        # A UTF-8 title becomes 1252.
        self.make("--title", "Café – %s")
        self.assertEqual("Café – %s".encode("cp1252"), section_of(
            os.path.join(self.tmp, "setup"))[1][52])

    def test_refused_language_files(self):
        head = "[description]\n0 = X\n[data]\n"
        for text, message in (
                (head + "6 = a\n74 = b\n", "partial.ini:5: there is no text 74 (the texts are "
                 "0 to 73)"),
                (head + "6 a\n", "partial.ini:4: expected KEY = VALUE, a [section] or a comment"),
                (head + "07 = a\n", "partial.ini:4: \"07\" is not a text number"),
                (head + "x = a\n", "partial.ini:4: \"x\" is not a text number"),
                (head + "6 = a\n6 = b\n", "partial.ini:5: text 6 is given twice (first on line 4)"),
                (head + "6 =\n", "partial.ini:4: text 6: the text is empty"),
                ("6 = a\n", "partial.ini:1: a text before the first [section]"),
                (head + "[data\n", "partial.ini:4: a section line must end with ']'"),
                (head + "52 = %s %s\n", "partial.ini:4: text 52: its placeholders must be"),
                (head + "13 = %lu files in %s\n", "partial.ini:4: text 13: its placeholders"),
                (head + "55 = %s %d\n", "partial.ini:4: text 55: its placeholders"),
                (head + "44 = %S\n", "partial.ini:4: text 44: the placeholder \"%S\" is not one"),
                (head + "12 = 100%\n", "partial.ini:4: text 12: the placeholder \"%\" is not one"),
                (head + "17 = %2 exists\n", "partial.ini:4: text 17: it names argument %2"),
                (head + "20 = %3 Bytes\n", "partial.ini:4: text 20: argument %3 must be written "
                 "%3!d!"),
                (head + "6 = " + "x" * 2047 + "\n", "partial.ini:4: text 6: the text has 2047 "
                 "characters"),
                (head + "6 = a\x01b\n", "partial.ini:4: text 6: it holds a control character"),
                ("[description]\n0 =\n", "partial.ini:2: the language's name: the text is empty"),
                ("[data]\n6 = a\n", "partial.ini: no language name")):
            with self.subTest(text=text[:40]):
                lang = self.put("partial.ini", text)
                r = self.make("--lang", lang, expect=2)
                self.assertIn("orx sfx: " + lang + message[len("partial.ini"):], r.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "setup")))
        # Texts the stub shows as they are may hold any percent sign.
        self.make("--lang", self.put("partial.ini", head + "14 = 100% %s %d\n"))

    def test_refused_title_and_texts(self):
        for options, message in ((["--title", "%d %s"], "--title: its placeholders"),
                                 (["--text", "74=x"], "--text takes N=VALUE with N from 0 to 73"),
                                 (["--text", "6"], "--text takes N=VALUE"),
                                 (["--text", "06=x"], "--text takes N=VALUE"),
                                 (["--text", "6="], "--text 6: the text is empty"),
                                 (["--title", "Привет %s"], "--title has characters that code "
                                  "page 1252 cannot hold")):
            with self.subTest(options=options):
                r = self.make(*options, expect=2)
                self.assertIn("orx sfx: " + message, r.stderr)

    def test_every_text_orx_sfx_takes_the_stub_loads(self):
        # orx sfx checks each text against the way the stub formats it; the stub checks again
        # when it loads the section and refuses to start over a text that asks for arguments it
        # does not pass. So whatever orx sfx writes must load: a program it makes must start.
        setup = os.path.join(self.tmp, "setup")
        for value in ("%d", "%s %s", "%s %lu", "%1!d! %2"):
            for index in range(74):
                with self.subTest(text=index, value=value):
                    if os.path.exists(setup):
                        os.remove(setup)
                    r = subprocess.run([ORX, "sfx", "-q", "--stub", "linux", "--text",
                                        "%d=%s" % (index, value), setup, self.src],
                                       capture_output=True, text=True)
                    if r.returncode != 0:
                        self.assertEqual(2, r.returncode, r.stderr)  # refused as a usage error
                        continue
                    started = subprocess.run([setup, "--list"], capture_output=True,
                                             stdin=subprocess.DEVNULL, start_new_session=True,
                                             env=dict(os.environ, TMPDIR=self.stub_temp))
                    self.assertEqual(0, started.returncode, started.stdout + started.stderr)

    def test_utf16_file_is_refused(self):
        lang = self.put("u16.ini", "[description]\n0 = X\n", encoding="utf-16")
        r = self.make("--lang", lang, expect=2)
        self.assertIn(lang + ": the file is UTF-16; save it as UTF-8 or in code page 1252",
                      r.stderr)

    def test_cp1252_language_file(self):
        lang = self.put("cp.ini", "[description]\n0 = Deutsch\n[data]\n11 = Über&schreiben\n",
                        encoding="cp1252")
        self.make("--lang", lang)
        self.assertEqual("Über&schreiben".encode("cp1252"),
                         section_of(os.path.join(self.tmp, "setup"))[1][11])


class LinuxLanguages(TreeCase):
    def start(self, sfx):
        return Terminal([sfx], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))

    def files(self, count, size):
        src = os.path.join(self.tmp, "src")
        os.makedirs(src)
        for i in range(count):
            with open(os.path.join(src, "f%d.bin" % i), "wb") as f:
                f.write(os.urandom(size))
        return src

    def test_partial_language_program_starts_and_extracts(self):
        src = self.files(1, 10)
        lang = os.path.join(self.tmp, "partial.ini")
        with open(lang, "w") as f:
            f.write("[description]\n0 = Mine\n[data]\n14 = Unpack it all.\n52 = My Setup - %s\n")
        sfx = os.path.join(self.tmp, "setup")
        out = os.path.join(self.tmp, "out")
        self.orx("sfx", "-q", "--stub", "linux", "--lang", lang, "--target", out, sfx, src)
        t = self.start(sfx)
        t.expect("My Setup - setup")
        t.expect("Unpack it all.")
        t.expect("Folder: " + out)  # English, taken from the built-in texts
        t.expect("Options: [E]xtract")
        t.send("e")
        t.expect("1 file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())
        self.assertEqual(["f0.bin"], os.listdir(out))

    def test_german_and_french_dialog(self):
        src = self.files(2, 10)
        for code in ("de", "fr"):
            with self.subTest(lang=code):
                texts = LANGUAGES[code]
                sfx = os.path.join(self.tmp, "setup-" + code)
                out = os.path.join(self.tmp, "out-" + code)
                self.orx("sfx", "-q", "--stub", "linux", "--lang", code, "--target", out,
                         "--offer-overwrite", sfx, src)
                t = self.start(sfx)
                t.expect(texts[52].replace("%s", "setup-" + code))
                t.expect(texts[14])
                t.expect(texts[49].replace("&", "") + " " + out)
                t.expect("[x] " + texts[11].replace("&", ""))
                t.expect(texts[72])
                t.send("e")
                t.expect(texts[13].replace("%s", "setup-" + code).replace("%lu", "2"))
                self.assertEqual(0, t.wait())
                self.assertEqual(["f0.bin", "f1.bin"], sorted(os.listdir(out)))

    def test_progress_line_shows_the_whole_run(self):
        # Four files of the same size: as each starts, the line names it with the share of the
        # run done so far (0, 25, 50, 75 %), and the run ends at 100 %.
        src = self.files(4, 300000)
        sfx = os.path.join(self.tmp, "setup")
        out = os.path.join(self.tmp, "out")
        self.orx("sfx", "-q", "--stub", "linux", "-m0", "--target", out, sfx, src)
        t = self.start(sfx)
        t.expect("Options:")
        t.send("e")
        self.assertEqual(0, t.wait())  # everything the terminal shows from here on is kept
        self.assertIn(b"4 file(s)/folder(s) extracted/tested.", t.seen)
        lines = [m.groups() for m in re.finditer(rb"Extracting (\S+) \((\d+) %\)", t.seen)]
        shown = [(n.decode(), int(p)) for n, p in lines]
        self.assertEqual([p for _, p in shown], sorted(p for _, p in shown), shown)
        for name, first in (("f0.bin", 0), ("f1.bin", 25), ("f2.bin", 50), ("f3.bin", 75)):
            self.assertIn((name, first), shown)
            self.assertTrue(all(first <= p <= first + 25 for n, p in shown if n == name), shown)
        self.assertEqual(("f3.bin", 100), shown[-1])
        # Unattended the line is ended too, so the shell's prompt starts on a line of its own.
        t = Terminal([sfx, "--unattended"], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))
        self.assertEqual(0, t.wait())
        self.assertTrue(t.seen.endswith(b"Extracting f3.bin (100 %)\r\n"), t.seen[-80:])


@unittest.skipUnless(HAVE_WINE, "needs wine, the Windows stub and the test driver")
class WindowsLanguages(TreeCase):
    def drive(self, *steps, expect=0):
        args = [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                "--drive", "t=" + os.path.dirname(WIN32_DRIVER),
                "--drive", "u=" + os.path.dirname(WIN32_STUB)]
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            args += ["--drive", "s=" + SHOTS]
        r = subprocess.run(args + ["--", r"t:\driver.exe", *steps], capture_output=True,
                           text=True, timeout=300, env=dict(os.environ, TZ="UTC"))
        self.assertEqual(expect, r.returncode, r.stdout + r.stderr)
        return r

    def shot(self, name):
        return ["shot", "s:\\" + name + ".bmp"] if SHOTS else []

    def png(self, name):
        """The driver's picture as PNG beside it (for the README)."""
        if not SHOTS or not shutil.which("convert"):
            return
        bmp = os.path.join(SHOTS, name + ".bmp")
        subprocess.run(["convert", bmp, "-strip", os.path.join(SHOTS, name + ".png")], check=True)

    def src(self, count=1, size=100):
        src = os.path.join(self.tmp, "src")
        if not os.path.exists(src):
            os.makedirs(src)
            for i in range(count):
                with open(os.path.join(src, "part%02d.txt" % i), "wb") as f:
                    f.write(bytes([65 + i % 26]) * size)
        return src

    def sfx(self, *options, name="setup.exe"):
        self.orx("sfx", "-q", "--stub", WIN32_STUB, *options, os.path.join(self.tmp, name),
                 self.src())

    @staticmethod
    def esc(text):
        """A 1252 text as a driver step writes it."""
        out = ""
        for ch in text:
            b = ch.encode("cp1252")[0]
            out += ch if 0x20 <= b < 0x7F and ch != "\\" else ("\\\\" if ch == "\\" else
                                                               "\\x%02X" % b)
        return out

    def test_partial_language_program_starts(self):
        lang = os.path.join(self.tmp, "partial.ini")
        with open(lang, "w") as f:
            f.write("[description]\n0 = Mine\n[data]\n6 = &Go\n52 = My Setup - %s\n")
        self.sfx("--lang", lang, "--target", r"d:\out")
        self.drive("start", r"d:\setup.exe", "window", "My Setup - setup.exe",
                   "text", "1", "&Go", "text", "2", "Cancel", "text", "-1", "&Folder:",
                   "click", "1", "window", "Information",
                   "box-text", "setup.exe: 1 file(s)/folder(s) extracted/tested.",
                   "click", "ok", "exit", "0")
        self.assertEqual(["part00.txt"], os.listdir(os.path.join(self.tmp, "out")))

    def test_title_and_about_product_lines(self):
        self.sfx("--title", "Acme Tools 2.1 - %s", "--text",
                 "47=Acme Tools 2.1\\nCopyright (c) 2026 Acme Ltd", "--about", "Installs Acme.",
                 "--target", r"d:\out")
        self.drive("start", r"d:\setup.exe", "window", "Acme Tools 2.1 - setup.exe",
                   "click", "3", "owned-window", "Information",
                   "box-text", "Installs Acme.\n\nAcme Tools 2.1\r\nCopyright (c) 2026 Acme Ltd",
                   "click", "ok", "gone", "window", "Acme Tools 2.1 - setup.exe",
                   "click", "2", "exit", "0")

    def test_main_dialog_in_each_language(self):
        # The longest name the run-after box may have to show: it is cut in its middle.
        run = "setup-helper-with-a-very-long-name-for-the-installer-x64.exe"
        for code, texts in LANGUAGES.items():
            with self.subTest(lang=code):
                self.sfx("--lang", code, "--target", r"d:\out", "--offer-overwrite",
                         "--run", run, "--about", "Acme 1.0")
                title = shown(texts[52]).replace("%s", "setup.exe")
                steps = ["start", r"d:\setup.exe", "window", self.esc(title)]
                for control, index in (("1005", 14), ("-1", 49), ("1012", 9), ("1", 6),
                                       ("2", 3), ("3", 7), ("4", 8), ("1016", 11)):
                    steps += ["text", control, self.esc(shown(texts[index])), "fits", control]
                steps += ["fits", "1017", "expect-visible", "1017", "1",
                          "expect-check", "1016", "1", "expect-check", "1017", "1"]
                steps += self.shot("main-dialog-" + code)
                about = "Acme 1.0\n\n" + shown(texts[47])
                steps += ["click", "3", "owned-window", self.esc(texts[50]),
                          "box-text", self.esc(about), "click", "ok", "gone",
                          "window", self.esc(title), "click", "2", "exit", "0"]
                r = self.drive(*steps)
                # The run-after text: string 12 with the name cut in its middle.
                m = re.search(r"fits 1017: \"(.*)\" needs", r.stdout)
                self.assertIsNotNone(m, r.stdout)
                before, after = shown(texts[12]).split("%s")
                box = m.group(1)
                self.assertTrue(box.startswith(self.esc(before)) and box.endswith(
                    self.esc(after)), box)
                name = box[len(self.esc(before)):len(box) - len(self.esc(after))]
                self.assertIn("...", name, r.stdout)
                head, tail = name.split("...")
                self.assertTrue(run.startswith(head) and run.endswith(tail) and
                                len(head) > 3 and tail.endswith(".exe"), name)
                self.png("main-dialog-" + code)

    def test_prompts_fit_their_texts(self):
        # Each prompt's template with its texts in each language, the placeholders filled with
        # names of a usual length: every text fits its control.
        stub = "u:\\" + os.path.basename(WIN32_STUB)
        for code, t in LANGUAGES.items():
            with self.subTest(lang=code):
                def fill(i, *args):
                    text = shown(t[i])
                    if re.search(r"%\d", text):  # message formatting: %1 %2 %3!d!
                        text = re.sub(r"%(\d)(!d!)?", lambda m: args[int(m.group(1)) - 1], text)
                    else:
                        for a in args:
                            text = re.sub(r"%l?[sud]", lambda m, a=a: a, text, count=1)
                        text = text.replace("%%", "%")
                    return self.esc(text)
                steps = []
                for template, text_id, index, arg in (("109", "1013", 24, "Quarterly report.xlsx"),
                                                      ("5022", "1019", 25, "setup.exe")):
                    steps += ["dialog", stub, template, "set-text", text_id, fill(index, arg),
                              "fits", text_id, "set-text", "1025", fill(26), "fits", "1025",
                              "set-text", "1", fill(0), "fits", "1", "set-text", "2", fill(3),
                              "fits", "2"]
                steps += ["dialog", stub, "5021",
                          "set-text", "1001", fill(17, "Quarterly report.xlsx"), "fits", "1001",
                          "set-text", "103", fill(18), "fits", "103",
                          "set-text", "1022", fill(19), "fits", "1022",
                          "set-text", "1011", fill(21, "Wednesday, September 24, 2025", "10:59 PM",
                                                   "1024"), "fits", "1011",
                          "set-text", "1", fill(0), "fits", "1", "set-text", "1030", fill(22),
                          "fits", "1030", "set-text", "7", fill(2), "fits", "7",
                          "set-text", "2", fill(3), "fits", "2"]
                steps += ["dialog", stub, "104", "set-text", "1005",
                          fill(28, "2", "C:\\Users\\Setup\\"), "fits", "1005",
                          "set-text", "1", fill(0), "fits", "1", "set-text", "2", fill(3),
                          "fits", "2"]
                steps += ["dialog", stub, "5023", "set-text", "1024",
                          fill(34, "setup.exe", "Wednesday, September 24, 2025", "10:59 PM",
                               "Example Software Ltd"), "fits", "1024"]
                steps += self.shot("prompt-signature-" + code)
                self.drive(*steps)

    def test_progress_of_the_whole_run(self):
        # 40 files of one size; a file in the way of the sixth holds the run at its prompt. The
        # bar names that file with the share of the run done before it (5 of 40: 12 %), and the
        # folder, browse, Extract, about and help are locked while Cancel is not.
        self.src(40, 100000)
        self.sfx("-m0", "--target", r"d:\out")
        os.makedirs(os.path.join(self.tmp, "out"))
        with open(os.path.join(self.tmp, "out", "part05.txt"), "wb") as f:
            f.write(b"old")
        main = "Orvex Self Extractor - setup.exe"
        self.drive("start", r"d:\setup.exe", "window", main, "click", "1",
                   "owned-window", "Confirm Replace", "window", main,
                   "text", "1004", "part05.txt (12 %)",
                   "expect-enabled", "1000", "0", "expect-enabled", "1012", "0",
                   "expect-enabled", "1", "0", "expect-enabled", "3", "0",
                   "expect-enabled", "4", "0", "expect-enabled", "2", "1",
                   *self.shot("progress-whole-run"),
                   "owned-window", "Confirm Replace", "click", "1", "gone",
                   "window", "Information",
                   "box-text", "setup.exe: 40 file(s)/folder(s) extracted/tested.",
                   "click", "ok", "exit", "0")
        self.assertEqual(40, len(os.listdir(os.path.join(self.tmp, "out"))))


if __name__ == "__main__":
    if not os.path.exists(ORX):
        sys.exit("ORX must name the orx tool")
    unittest.main(verbosity=2)
