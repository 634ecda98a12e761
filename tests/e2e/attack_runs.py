#!/usr/bin/env python3
"""Archives and target folders prepared by an attacker, extracted by every real program.

Each case of ATTACKS prepares a target folder (links to places outside it, a hard link, files
that must survive) and the entries to extract; it is run through `orx x`, the Linux stub
unattended, the Linux stub's text dialog in a pseudo-terminal, and the Windows stub under Wine
where Wine can build the case. After each run the case checks that nothing outside the target
changed, what stands in the target, the exit code and the message.

Environment: ORX (the orx tool), and for the Wine runs ORX_WIN32_STUB, ORX_RUN_WINE and
ORX_WINE_TEMPLATE.
"""
import concurrent.futures
import os
import pty
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

ORX = os.environ.get("ORX", "")
WIN32_STUB = os.environ.get("ORX_WIN32_STUB", "")
RUN_WINE = os.environ.get("ORX_RUN_WINE", "")
WINE_TEMPLATE = os.environ.get("ORX_WINE_TEMPLATE", "")
HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, RUN_WINE)) and bool(shutil.which("wine"))
IS_ROOT = os.geteuid() == 0
OTHER_UID = 65534  # nobody


def write(path, data, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    if mode is not None:
        os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(root):
    """Everything under root, links not followed: path -> (kind, content or target, mode)."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for n in dirnames + filenames:
            p = os.path.join(dirpath, n)
            st = os.lstat(p)
            rel = os.path.relpath(p, root)
            if stat.S_ISLNK(st.st_mode):
                out[rel] = ("link", os.readlink(p), 0)
            elif stat.S_ISDIR(st.st_mode):
                out[rel] = ("dir", None, stat.S_IMODE(st.st_mode))
            else:
                out[rel] = ("file", read(p), stat.S_IMODE(st.st_mode))
    return out


def crc_check(data):
    """HeaderCrc: the low 16 bits of the CRC-32 register, no final inversion."""
    return (zlib.crc32(data) ^ 0xFFFFFFFF) & 0xFFFF


def rename_entry(data, old, new):
    """The archive bytes with the file entry named old renamed to new (header size, name length
    and header CRC fixed). Names are bytes as stored (code page 1252, '\\' separators)."""
    at = data.find(struct.pack("<H", len(old)) + old)
    assert at >= 33, old
    start = at - 33
    size = struct.unpack_from("<H", data, start + 5)[0]
    assert size == 35 + len(old) and data[start + 2] == ord("D"), (size, data[start + 2])
    header = bytearray(data[start:start + size])
    header[33:] = struct.pack("<H", len(new)) + new
    struct.pack_into("<H", header, 5, 35 + len(new))
    struct.pack_into("<H", header, 0, crc_check(bytes(header[2:])))
    return data[:start] + bytes(header) + data[start + size:]


class Case:
    """One attack: what the target holds before, the entries, and what must hold after."""

    def __init__(self, name, entries, prepare, check, code=0, message=None, tool_args=("-y",),
                 renames=(), archive_options=(), corrupt=None, dialog=True, wine=True):
        self.name, self.entries, self.prepare, self.check = name, entries, prepare, check
        # code: the exit code, or a dict of them by runner ("tool", "stub").
        self.code, self.message, self.tool_args = code, message, tool_args
        self.renames, self.archive_options, self.corrupt = renames, archive_options, corrupt
        self.dialog, self.wine = dialog, wine  # runs through the text dialog, under Wine

    def code_for(self, runner):
        return self.code.get(runner) if isinstance(self.code, dict) else self.code


def link(target, name):
    os.symlink(target, name)


# Each prepare(base) gets the case's folder; the target is base/out, the outside base/outside.
def prepare_dangling(base):
    os.makedirs(base + "/out")
    os.makedirs(base + "/outside")
    link("../outside/created.txt", base + "/out/dangling.txt")


def check_dangling(t, base):
    t.assertFalse(os.path.lexists(base + "/outside/created.txt"))
    t.assertEqual(b"payload", read(base + "/out/dangling.txt"))
    t.assertFalse(os.path.islink(base + "/out/dangling.txt"))


def prepare_file_link(base):
    write(base + "/outside/victim.txt", "victim data", 0o644)
    os.makedirs(base + "/out")
    link("../outside/victim.txt", base + "/out/filelink.txt")


def check_file_link(t, base):
    t.assertEqual(b"victim data", read(base + "/outside/victim.txt"))
    t.assertEqual(0o644, stat.S_IMODE(os.stat(base + "/outside/victim.txt").st_mode))
    t.assertFalse(os.path.islink(base + "/out/filelink.txt"))
    t.assertEqual(b"read-only entry", read(base + "/out/filelink.txt"))


def prepare_folder_link(base):
    os.makedirs(base + "/outside/dir")
    os.makedirs(base + "/out")
    link("../outside/dir", base + "/out/dirlink")


def check_folder_link(t, base):
    t.assertEqual([], os.listdir(base + "/outside/dir"))
    t.assertTrue(os.path.islink(base + "/out/dirlink"))


def prepare_folder_link_deeper(base):
    os.makedirs(base + "/outside/dir")
    os.makedirs(base + "/out/a")
    link("../../outside/dir", base + "/out/a/b")


def check_folder_link_deeper(t, base):
    t.assertEqual([], os.listdir(base + "/outside/dir"))


def prepare_hard_link(base):
    write(base + "/outside/shared.txt", "shared data", 0o644)
    os.makedirs(base + "/out")
    os.link(base + "/outside/shared.txt", base + "/out/hard.txt")


def check_hard_link(t, base):
    t.assertEqual(b"shared data", read(base + "/outside/shared.txt"))
    t.assertEqual(b"new data", read(base + "/out/hard.txt"))
    t.assertEqual(1, os.stat(base + "/out/hard.txt").st_nlink)


def prepare_folder_entry_link(base):
    os.makedirs(base + "/outside/dir", mode=0o755)
    os.makedirs(base + "/out")
    link("../outside/dir", base + "/out/ro")


def check_folder_entry_link(t, base):
    # The folder entry's attributes (read-only) are not set on the folder the link points to.
    t.assertEqual(0o755, stat.S_IMODE(os.stat(base + "/outside/dir").st_mode))
    t.assertEqual([], os.listdir(base + "/outside/dir"))


def prepare_empty(base):
    os.makedirs(base + "/out")
    os.makedirs(base + "/outside")


def check_names_that_name_nothing(t, base):
    t.assertEqual(b"first", read(base + "/out/first.txt"))
    t.assertEqual(b"last", read(base + "/out/last.txt"))
    t.assertEqual(["first.txt", "last.txt"], sorted(os.listdir(base + "/out")))
    t.assertEqual([], os.listdir(base + "/outside"))


def prepare_old_file(base):
    write(base + "/out/data.txt", "old data", 0o644)
    os.makedirs(base + "/outside")


def check_old_file(t, base):
    t.assertEqual(b"old data", read(base + "/out/data.txt"))
    t.assertEqual(["data.txt"], os.listdir(base + "/out"))


ATTACKS = [
    # A dangling link at the output path: replaced by the entry, never followed to create the
    # outside file. (Without -y orx keeps what is there: see test_tool_without_y_keeps_links.)
    Case("dangling link", {"dangling.txt": "payload"}, prepare_dangling, check_dangling),
    # A link to an outside file: replaced; the outside file keeps its data and its mode (the
    # entry is read-only).
    Case("file link", {"filelink.txt": ("read-only entry", 0o444)}, prepare_file_link,
         check_file_link),
    # A link as a folder of the entry's path: the entry is refused, naming the link.
    Case("folder link", {"dirlink/inner.txt": "escaped"}, prepare_folder_link,
         check_folder_link, code=5, message="dirlink"),
    Case("folder link deeper", {"a/b/c/inner.txt": "escaped"}, prepare_folder_link_deeper,
         check_folder_link_deeper, code=5, message="b"),
    # A hard link to an outside file: broken, the outside file keeps its data.
    Case("hard link", {"hard.txt": "new data"}, prepare_hard_link, check_hard_link),
    # A folder entry (read-only) whose path is a link: refused, nothing set through it.
    Case("folder entry on a link", {"ro/": 0o555, "ro/x.txt": "x"}, prepare_folder_entry_link,
         check_folder_entry_link, code=5, message="ro"),
    # Names that are nothing once their unsafe parts go: skipped with a warning, the run goes
    # on. ("..", "." and "\" are written as same-length names and renamed in the archive.)
    Case("names that name nothing",
         {"first.txt": "first", "aa": "dots", "b": "dot", "c": "slash", "last.txt": "last"},
         prepare_empty, check_names_that_name_nothing, message="warning",
         renames=((b"aa", b".."), (b"b", b"."), (b"c", b"\\"))),
    # A file is replaced only by a complete, checked one: a wrong password (orx x -pwrong), no
    # password at all (the unattended stub cannot ask) and damaged data all keep the old file,
    # and leave no partial file.
    Case("wrong or missing password", {"data.txt": "NEWDATA " * 500}, prepare_old_file,
         check_old_file, code={"tool": 8, "stub": 9}, tool_args=("-y", "-pwrong"),
         archive_options=("-psecret",), dialog=False, wine=False),
    Case("damaged data", {"data.txt": "NEWDATA " * 500}, prepare_old_file, check_old_file,
         code=4, corrupt=b"NEWDATA"),
]


def damaged(data, marker):
    """One bit of the byte two into the first occurrence of marker, flipped."""
    at = data.find(marker)
    assert at >= 0
    return data[:at + 2] + bytes([data[at + 2] ^ 0x20]) + data[at + 3:]


def wrap_archive(orx, case, archive, sfx, *options):
    """orx sfx OPTIONS --archive ARCHIVE SFX; a damaged archive is wrapped sound and damaged in
    the self-extractor the same way."""
    sound = archive + ".sound" if case and case.corrupt else archive
    orx("sfx", "-q", *options, "--archive", sound, sfx)
    if sound != archive:
        with open(sfx, "rb") as f:
            data = f.read()
        with open(sfx, "wb") as f:
            f.write(damaged(data, case.corrupt))


class Folders:
    """A folder of the test's own, removed afterwards, and the orx tool."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orx-attack-")

    def tearDown(self):
        for dirpath, dirnames, filenames in os.walk(self.tmp):
            for n in dirnames:
                try:
                    os.chmod(os.path.join(dirpath, n), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    def orx(self, *args, expect=0):
        r = subprocess.run([ORX, *args], capture_output=True, text=True)
        self.assertEqual(expect, r.returncode, r.stdout + r.stderr)
        return r


class AttackRuns(Folders):
    """The table run through one program; subclasses say how the program is run."""

    def make_archive(self, base, case):
        src = base + "/src"
        os.makedirs(src)
        for name, content in case.entries.items():
            if name.endswith("/"):
                os.makedirs(src + "/" + name, exist_ok=True)
                continue
            data, mode = content if isinstance(content, tuple) else (content, None)
            write(src + "/" + name, data, mode)
        for name, content in case.entries.items():
            if name.endswith("/"):
                os.chmod(src + "/" + name, content)
        archive = base + "/arc.orx"
        # Stored, so that renamed entries keep their data as it was.
        self.orx("a", "-q", "-m0", *case.archive_options, archive, "-C", src, ".")
        data = read(archive)
        for old, new in case.renames:
            data = rename_entry(data, old, new)
        if case.corrupt:
            # orx sfx wraps only archives that check out: the self-extractors get the sound
            # archive and the same damage afterwards (wrap_archive).
            with open(archive + ".sound", "wb") as f:
                f.write(data)
            data = damaged(data, case.corrupt)
        with open(archive, "wb") as f:
            f.write(data)
        for dirpath, dirnames, _ in os.walk(src):
            for d in dirnames:
                os.chmod(os.path.join(dirpath, d), 0o755)
        shutil.rmtree(src)
        return archive

    parallel = 1  # runs at once (Wine runs take seconds each, mostly waiting)

    def test_attacks(self):
        cases = [c for c in ATTACKS if self.runs(c)]
        prepared = []
        for case in cases:
            base = os.path.join(self.tmp, case.name.replace(" ", "-"))
            os.makedirs(base)
            archive = self.make_archive(base, case)
            case.prepare(base)
            prepared.append((case, base, archive, snapshot(base + "/outside")))
        with concurrent.futures.ThreadPoolExecutor(self.parallel) as pool:
            results = list(pool.map(lambda p: self.extract(p[1], p[2], p[0]), prepared))
        for (case, base, _, outside), (code, err) in zip(prepared, results):
            with self.subTest(case.name):
                self.assertEqual(case.code_for(self.runner), code, err)
                if case.message and self.shows_messages:
                    self.assertIn(case.message, err)
                self.assertEqual(outside, snapshot(base + "/outside"))
                case.check(self, base)
                self.assertNoTemporaryFiles(base + "/out")

    def runs(self, case):
        return True

    def assertNoTemporaryFiles(self, folder):
        for dirpath, dirnames, filenames in os.walk(folder):
            for n in filenames:
                self.assertFalse(n.endswith(".orx-part"), os.path.join(dirpath, n))


class ToolRuns(AttackRuns, unittest.TestCase):
    shows_messages = True
    runner = "tool"

    def extract(self, base, archive, case):
        r = subprocess.run([ORX, "x", "-q", *case.tool_args, archive, base + "/out"],
                           capture_output=True, text=True, stdin=subprocess.DEVNULL,
                           start_new_session=True)
        return r.returncode, r.stderr

    def test_tool_without_y_keeps_links(self):
        # Without -y and without a terminal an existing name is kept: a dangling link stays a
        # link, and the outside file it points to is not created.
        base = self.tmp + "/ask"
        os.makedirs(base)
        archive = self.make_archive(base, ATTACKS[0])
        prepare_dangling(base)
        r = subprocess.run([ORX, "x", "-q", archive, base + "/out"], capture_output=True,
                           text=True, stdin=subprocess.DEVNULL, start_new_session=True)
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertIn("exists, kept", r.stderr)
        self.assertTrue(os.path.islink(base + "/out/dangling.txt"))
        self.assertFalse(os.path.lexists(base + "/outside/created.txt"))

    def test_keep_going_past_a_refused_link(self):
        # With -k the entries behind a refused one are extracted; the exit code is the refused
        # entry's (5, file access), not damaged data.
        base = self.tmp + "/k"
        write(base + "/src/dirlink/inner.txt", "escaped")
        write(base + "/src/z.txt", "after")
        self.orx("a", "-q", base + "/arc.orx", "-C", base + "/src", ".")
        prepare_folder_link(base)
        code, err = run_tool(base + "/arc.orx", base + "/out", "-k")
        self.assertEqual(5, code, err)
        self.assertIn(base + "/out/dirlink is a link", err)
        self.assertEqual(b"after", read(base + "/out/z.txt"))
        self.assertEqual([], os.listdir(base + "/outside/dir"))

    def test_archive_reached_through_a_linked_folder(self):
        # "ln -s . here; orx x -y arc.orx here" with an entry arc.orx: 8908, the archive intact.
        src = self.tmp + "/src"
        write(src + "/arc.orx", "an entry named like the archive")
        self.orx("a", "-q", self.tmp + "/arc.orx", "-C", src, "arc.orx")
        os.symlink(".", self.tmp + "/here")
        before = read(self.tmp + "/arc.orx")
        for target in ("here", "./here/../here", self.tmp + "/here/"):
            with self.subTest(target):
                r = subprocess.run([ORX, "x", "-q", "-y", "arc.orx", target], cwd=self.tmp,
                                   capture_output=True, text=True, stdin=subprocess.DEVNULL)
                self.assertEqual(8, r.returncode, r.stderr)
                self.assertIn("8908", r.stderr)
                self.assertEqual(before, read(self.tmp + "/arc.orx"))
        # A hard link to the archive in the target is the archive too.
        os.makedirs(self.tmp + "/out")
        os.link(self.tmp + "/arc.orx", self.tmp + "/out/arc.orx")
        r = self.orx("x", "-q", "-y", self.tmp + "/arc.orx", self.tmp + "/out", expect=8)
        self.assertEqual(before, read(self.tmp + "/arc.orx"))


class LinuxStubRuns(AttackRuns, unittest.TestCase):
    shows_messages = True
    runner = "stub"

    def sfx(self, base, archive, target, options=(), case=None):
        sfx = base + "/setup"
        wrap_archive(self.orx, case, archive, sfx, "--stub", "linux", "--unattended", "--target",
                     target, *options)
        return sfx

    def run_sfx(self, sfx, env=None):
        r = subprocess.run([sfx], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                           start_new_session=True,
                           env=dict(os.environ, **dict({"TMPDIR": self.tmp}, **(env or {}))))
        return r.returncode, r.stderr

    def extract(self, base, archive, case):
        return self.run_sfx(self.sfx(base, archive, base + "/out", case=case))

    def test_planted_temporary_names_do_not_stop_the_start(self):
        # Every name a 15-bit counter makes for the start-up's temporary file, planted as a link
        # to a victim's file in the temporary folder: the stub starts and extracts, the victim
        # keeps its data.
        temp = self.tmp + "/temp"
        os.makedirs(temp)
        write(self.tmp + "/victim", "keep")
        for n in range(32768):
            os.symlink(self.tmp + "/victim", "%s/%d.~cx" % (temp, n))
        write(self.tmp + "/src/a.txt", "extracted")
        self.orx("a", "-q", self.tmp + "/arc.orx", "-C", self.tmp + "/src", "a.txt")
        sfx = self.sfx(self.tmp, self.tmp + "/arc.orx", self.tmp + "/out")
        code, err = self.run_sfx(sfx, env={"TMPDIR": temp})
        self.assertEqual(0, code, err)
        self.assertEqual(b"extracted", read(self.tmp + "/out/a.txt"))
        self.assertEqual(b"keep", read(self.tmp + "/victim"))
        self.assertEqual(32768, len(os.listdir(temp)))  # its own temporary file is gone again

    def test_the_program_reached_through_a_linked_target(self):
        # The target is a link to the program's own folder and an entry has the program's
        # name: 8908, the program intact.
        base = self.tmp + "/own"
        write(base + "/src/setup", "not the program")
        self.orx("a", "-q", base + "/arc.orx", "-C", base + "/src", "setup")
        os.symlink(".", base + "/here")
        sfx = self.sfx(base, base + "/arc.orx", base + "/here")
        before = read(sfx)
        self.assertEqual(8, self.run_sfx(sfx)[0])
        self.assertEqual(before, read(sfx))


class LinuxTextDialogRuns(AttackRuns, unittest.TestCase):
    """The stub's text dialog in a real pseudo-terminal: Extract, and Replace all when asked."""
    shows_messages = True
    runner = "stub"

    def runs(self, case):
        return case.dialog

    def extract(self, base, archive, case):
        sfx = base + "/setup"
        wrap_archive(self.orx, case, archive, sfx, "--stub", "linux", "--target", base + "/out")
        t = Terminal([sfx], dict(os.environ, TMPDIR=self.tmp, TERM="dumb"))
        t.expect("Options:")
        t.send("e")
        code = t.wait(answer=(b"[C]ancel: ", "a"))
        return code, t.seen.decode(errors="replace")


class Terminal:
    """A program in a pseudo-terminal."""

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(argv[0], argv, env)
        self.seen = b""
        self.unread = b""

    def pump(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return True
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        self.seen += chunk
        self.unread += chunk
        return bool(chunk)

    def expect(self, text, timeout=30):
        want = text.encode()
        end = time.time() + timeout
        while want not in self.unread:
            if time.time() > end or not self.pump(end - time.time()):
                raise AssertionError("no %r in the terminal:\n%s" % (text, self.seen.decode(
                    errors="replace")))
        self.unread = self.unread[self.unread.index(want) + len(want):]

    def send(self, line):
        os.write(self.fd, (line + "\n").encode())

    def wait(self, timeout=60, answer=None):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            if answer and answer[0] in self.unread:
                self.unread = self.unread[self.unread.index(answer[0]) + len(answer[0]):]
                self.send(answer[1])
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                while self.pump(0.05) and self.unread:
                    pass
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("the program did not end:\n" + self.seen.decode(errors="replace"))


def run_tool(archive, target, *options):
    r = subprocess.run([ORX, "x", "-q", *options, archive, target], capture_output=True,
                       text=True, stdin=subprocess.DEVNULL, start_new_session=True)
    return r.returncode, r.stderr


def run_linux_stub(orx, base, archive, target, tmpdir):
    sfx = base + "/setup"
    orx("sfx", "-q", "--stub", "linux", "--unattended", "--target", target, "--archive", archive,
        sfx)
    r = subprocess.run([sfx], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                       start_new_session=True, env=dict(os.environ, TMPDIR=tmpdir))
    return r.returncode, r.stderr


@unittest.skipUnless(IS_ROOT, "needs root to make folders that belong to another user")
class SharedTargetRuns(Folders, unittest.TestCase):
    """A target below a folder every user may write to (sticky, as /tmp), prepared by another
    user with a link to the victim's file: refused, exit 5, saying why."""

    def test_prepared_targets_are_refused(self):
        shared = self.tmp + "/shared"
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        write(self.tmp + "/home/.profile", "the victim's profile", 0o644)
        for folder in ("app", "mine/theirs"):
            os.makedirs(shared + "/" + folder)
        os.symlink(self.tmp + "/home/.profile", shared + "/app/run.sh")
        os.lchown(shared + "/app/run.sh", OTHER_UID, OTHER_UID)
        os.chown(shared + "/app", OTHER_UID, OTHER_UID)
        os.chown(shared + "/mine/theirs", OTHER_UID, OTHER_UID)
        write(self.tmp + "/src/run.sh", "#!/bin/sh\necho replaced\n", 0o755)
        archive = self.tmp + "/arc.orx"
        self.orx("a", "-q", archive, "-C", self.tmp + "/src", "run.sh")
        cases = [  # target below the shared folder, refused folder or None
            ("app", "app"),
            ("app/deeper", "app"),
            ("mine/theirs", "mine/theirs"),  # a folder of our own, then one of another user
            ("mine", None),                   # our own: used
            ("fresh/new", None),              # made by this run: used
        ]
        runners = {
            "tool": lambda base, target: run_tool(archive, shared + "/" + target),
            "stub": lambda base, target: run_linux_stub(
                self.orx, base, archive, "%Temp%\\" + target.replace("/", "\\"), shared),
        }
        for runner, run in runners.items():
            for target, refused in cases:
                with self.subTest(runner=runner, target=target):
                    base = tempfile.mkdtemp(dir=self.tmp)
                    code, err = run(base, target)
                    self.assertEqual(b"the victim's profile", read(self.tmp + "/home/.profile"))
                    if refused:
                        self.assertEqual(5, code, err)
                        self.assertIn(shared + "/" + refused + " belongs to another user", err)
                        self.assertFalse(os.path.exists(shared + "/" + target + "/run.sh") and
                                         not os.path.islink(shared + "/" + target + "/run.sh"))
                    else:
                        self.assertEqual(0, code, err)
                        self.assertIn(b"replaced", read(shared + "/" + target + "/run.sh"))
                        os.unlink(shared + "/" + target + "/run.sh")


class LongPathRuns(Folders, unittest.TestCase):
    """Paths beyond the 271 characters of the Windows A functions: Linux extracts them whole."""

    def test_deep_tree_and_names_sharing_a_long_start(self):
        src = self.tmp + "/src"
        deep = "/".join(["d"] * 500)  # a 500-level folder, 999 characters
        write(src + "/" + deep + "/leaf.txt", "at the bottom")
        long_dir = "B" * 200 + "/" + "C" * 80
        write(src + "/d1/" + long_dir + "_one.txt", "one")
        write(src + "/d1/" + long_dir + "_two.txt", "two")
        archive = self.tmp + "/arc.orx"
        self.orx("a", "-q", archive, "-C", src, ".")
        # A target of 250 characters (a self-extractor's setting holds 255): the two names
        # differ only behind the 271st character of their paths.
        target = self.tmp + "/" + "t" * (250 - len(self.tmp) - 1)
        reports = self.tmp + "/reports.orx"
        for year in ("2023", "2024"):
            write(self.tmp + "/reports/final_report_of_%s.txt" % year, year)
        self.orx("a", "-q", reports, "-C", self.tmp + "/reports", ".")
        runners = {
            "tool": lambda a, out: run_tool(a, out),
            "stub": lambda a, out: run_linux_stub(self.orx, tempfile.mkdtemp(dir=self.tmp), a,
                                                  out, self.tmp),
        }
        for runner, run in runners.items():
            with self.subTest(runner):
                out = self.tmp + "/out-" + runner
                self.assertEqual(0, run(archive, out)[0])
                self.assertEqual(b"at the bottom", read(out + "/" + deep + "/leaf.txt"))
                self.assertEqual(b"one", read(out + "/d1/" + long_dir + "_one.txt"))
                self.assertEqual(b"two", read(out + "/d1/" + long_dir + "_two.txt"))
                self.assertEqual(0, run(reports, target)[0])
                self.assertEqual(b"2023", read(target + "/final_report_of_2023.txt"))
                self.assertEqual(b"2024", read(target + "/final_report_of_2024.txt"))
                shutil.rmtree(target)


class SignalRuns(Folders, unittest.TestCase):
    """Ended by a signal while an entry's file is being written: the partial file goes, the file
    it would replace stays. The runs wait at the password prompt, when the file is open."""

    def partial_files(self, folder):
        return [n for n in os.listdir(folder) if n.endswith(".orx-part")]

    def test_signals_leave_no_partial_file(self):
        write(self.tmp + "/src/data.txt", "new data")
        archive = self.tmp + "/arc.orx"
        self.orx("a", "-q", "-psecret", archive, "-C", self.tmp + "/src", "data.txt")
        sfx = self.tmp + "/setup"
        self.orx("sfx", "-q", "--stub", "linux", "--target", self.tmp + "/out", "--archive",
                 archive, sfx)
        runners = {
            "tool": ([ORX, "x", "-y", archive, self.tmp + "/out"], []),
            "stub": ([sfx], [("Options:", "e"), ("[C]ancel: ", "a")]),
        }
        signals = {"tool": (signal.SIGTERM, signal.SIGINT, signal.SIGHUP),
                   "stub": (signal.SIGTERM, signal.SIGHUP)}  # Ctrl-C is the dialog's Cancel
        for runner, (argv, answers) in runners.items():
            for sig in signals[runner]:
                with self.subTest(runner=runner, signal=sig.name):
                    write(self.tmp + "/out/data.txt", "old data")
                    t = Terminal(argv, dict(os.environ, TMPDIR=self.tmp, TERM="dumb"))
                    for prompt, answer in answers:
                        t.expect(prompt)
                        t.send(answer)
                    t.expect("assword")
                    self.assertEqual(1, len(self.partial_files(self.tmp + "/out")))
                    os.kill(t.pid, sig)
                    self.assertEqual(-sig, t.wait())
                    self.assertEqual([], self.partial_files(self.tmp + "/out"))
                    self.assertEqual(b"old data", read(self.tmp + "/out/data.txt"))


class SplitFileRuns(Folders, unittest.TestCase):
    """A file split across volumes is written under its temporary name from the first volume to
    the last, and takes its name only when its last part has passed the check."""

    def test_split_file_takes_its_name_at_the_end(self):
        data = os.urandom(300 << 10)
        write(self.tmp + "/src/big.bin", data)
        archive = self.tmp + "/arc.orx"
        self.orx("a", "-q", "-m0", "-v", "100k", archive, "-C", self.tmp + "/src", "big.bin")
        volumes = sorted(n for n in os.listdir(self.tmp) if n.startswith("arc."))
        self.assertGreaterEqual(len(volumes), 3, volumes)
        os.rename(self.tmp + "/" + volumes[2], self.tmp + "/later")
        write(self.tmp + "/out/big.bin", "old data")
        t = Terminal([ORX, "x", "-y", archive, self.tmp + "/out"], dict(os.environ, TERM="dumb"))
        t.expect("is missing. Folder to look in")
        # Half the file is written, under its temporary name; the old file is still whole.
        parts = [n for n in os.listdir(self.tmp + "/out") if n.endswith(".orx-part")]
        self.assertEqual(1, len(parts))
        self.assertEqual(b"old data", read(self.tmp + "/out/big.bin"))
        t.send(self.tmp + "/elsewhere")  # no volume there: asked again
        t.expect("is missing. Folder to look in")
        os.makedirs(self.tmp + "/found")
        os.rename(self.tmp + "/later", self.tmp + "/found/" + volumes[2])
        t.send(self.tmp + "/found")
        self.assertEqual(0, t.wait())
        self.assertEqual(data, read(self.tmp + "/out/big.bin"))
        self.assertEqual(["big.bin"], os.listdir(self.tmp + "/out"))
        # Cancelled at the missing volume: the old file stays, nothing else is left.
        os.rename(self.tmp + "/found/" + volumes[2], self.tmp + "/later")
        write(self.tmp + "/out/big.bin", "old data")
        t = Terminal([ORX, "x", "-y", archive, self.tmp + "/out"], dict(os.environ, TERM="dumb"))
        t.expect("is missing. Folder to look in")
        t.send("")
        self.assertEqual(9, t.wait())
        self.assertEqual(["big.bin"], os.listdir(self.tmp + "/out"))
        self.assertEqual(b"old data", read(self.tmp + "/out/big.bin"))


@unittest.skipUnless(HAVE_WINE, "needs wine and the Windows stub")
class WindowsStubUnderWineRuns(AttackRuns, unittest.TestCase):
    """Wine maps drive D: to the case's folder: the unix links made there are what a Windows
    program meets in the folder."""
    shows_messages = False  # the Windows stub has no place for a line per entry
    runner = "stub"
    parallel = 4

    def runs(self, case):
        return case.wine  # the Windows stub asks for a password in a dialog even unattended

    def extract(self, base, archive, case):
        sfx = base + "/setup.exe"
        wrap_archive(self.orx, case, archive, sfx, "--stub", WIN32_STUB, "--unattended",
                     "--target", r"d:\out")
        return self.wine(base, r"d:\setup.exe")

    def wine(self, base, program):
        r = subprocess.run([RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + base, "--",
                            program], capture_output=True, text=True, timeout=300)
        return r.returncode, r.stderr

    def test_long_paths_fail_uncut(self):
        # Windows' A functions take 271 characters: a longer stored name or output path fails
        # its entry (exit 5), and nothing is written under a shortened name.
        src = self.tmp + "/src"
        write(src + "/" + "/".join(["d"] * 150) + "/leaf.txt", "deep")
        for year in ("2023", "2024"):
            write(self.tmp + "/reports/final_report_of_%s.txt" % year, year)
        for name, folder, target in (("deep", src, r"d:\out"),
                                     ("reports", self.tmp + "/reports", "d:\\" + "t" * 247)):
            with self.subTest(name):
                archive = self.tmp + "/" + name + ".orx"
                self.orx("a", "-q", archive, "-C", folder, ".")
                self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", target,
                         "--archive", archive, self.tmp + "/setup.exe")
                self.assertEqual(5, self.wine(self.tmp, r"d:\setup.exe")[0])
                out = self.tmp + "/" + target[3:]
                made = [os.path.join(d, f) for d, _, files in os.walk(out) for f in files]
                self.assertEqual([], made)


if __name__ == "__main__":
    if not os.path.exists(ORX):
        sys.exit("ORX must name the orx tool")
    unittest.main(verbosity=2)
