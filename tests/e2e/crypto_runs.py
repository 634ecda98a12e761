#!/usr/bin/env python3
"""Password-protected and signed self-extractors made by `orx sfx`, run as a user runs them.

The Linux stub in a pseudo-terminal (its text prompts) and unattended, and the Windows stub
under Wine driven through its dialogs by the test driver. Covered: encrypted entries (right
password; a wrong one asks again and the partial file goes; two entries ask once; cancel),
encrypted archive directories (asked again until the check passes), an encrypted entry split
over volumes, and signatures: each digest kind with the signer and time shown, a changed byte in
front of the block (9009), a certificate from another root (9034), a signed digest of 67 or 69
bytes (9008), and bytes after the block that change nothing.

Environment as for sfx_runs.py: ORX, ORX_WIN32_STUB, ORX_RUN_WINE, ORX_WINE_TEMPLATE, and
ORX_WIN32_DRIVER (the Wine driver program).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sfx_runs import ORX, RUN_WINE, WINE_TEMPLATE, WIN32_STUB, Terminal, TreeCase, read  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEST_ROOT = os.path.join(SOURCE, "tests", "keys", "test-root.key")
OTHER_ROOT = os.path.join(SOURCE, "tests", "keys", "other-root.key")
WIN32_DRIVER = os.environ.get("ORX_WIN32_DRIVER", "")
HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, RUN_WINE, WIN32_DRIVER)) and bool(
    shutil.which("wine"))

SIGN_TIME = "2024-03-05 14:07:08"
SIGNER = "Test Signer"
KEYS = None  # folder with signer.key, signer.cert (test root), other.cert (another root)


def setUpModule():
    global KEYS
    KEYS = tempfile.mkdtemp(prefix="orx-keys-")
    for args in (["keygen", os.path.join(KEYS, "signer")],
                 ["cert", "--root", TEST_ROOT, "--name", SIGNER, "-o",
                  os.path.join(KEYS, "signer.cert"), os.path.join(KEYS, "signer.pub")],
                 ["cert", "--root", OTHER_ROOT, "--name", SIGNER, "-o",
                  os.path.join(KEYS, "other.cert"), os.path.join(KEYS, "signer.pub")]):
        subprocess.run([ORX, *args], check=True, capture_output=True)


def tearDownModule():
    shutil.rmtree(KEYS, ignore_errors=True)


def sign_args(digest="sha512", cert="signer.cert"):
    return ["--sign", os.path.join(KEYS, "signer.key"), "--cert", os.path.join(KEYS, cert),
            "--digest", digest, "--sign-time", SIGN_TIME]


def crc_check(data):
    """HeaderCrc: the low 16 bits of the CRC-32 register, no final inversion."""
    return (zlib.crc32(data) ^ 0xFFFFFFFF) & 0xFFFF


def signature_block_at(data):
    """Offset of the plain signature block (type 'A', size 520, format 11)."""
    for kind in (0, 1, 2):
        at = data.rfind(b"A" + bytes([kind, 0]) + b"\x08\x02\x0b")
        if at > 0:
            return at - 2
    raise AssertionError("no signature block")


def other_root_certificate(sfx):
    """Puts the signer's certificate under another root in place of the one signed with. orx
    sfx refuses to sign with a certificate the stub's root did not make, so the stub's own check
    of one is reached this way: the certificate lies in the signature block, outside what the
    signature covers (the block's CRC is made anew)."""
    with open(os.path.join(KEYS, "other.cert"), "rb") as f:
        other = f.read()
    with open(sfx, "rb") as f:
        data = bytearray(f.read())
    at = signature_block_at(data)
    data[at + 8:at + 392] = other
    data[at:at + 2] = crc_check(bytes(data[at + 2:at + 520])).to_bytes(2, "little")
    with open(sfx, "wb") as f:
        f.write(data)


def resign_field(sfx, plaintext_length):
    """Replaces the signature field with a valid RSA block (the signer's key) over a plaintext of
    plaintext_length bytes, and fixes the block's CRC, as a faulty signing tool would."""
    with open(os.path.join(KEYS, "signer.key"), "rb") as f:
        key = f.read()
    n = int.from_bytes(key[10:138], "big")
    d = int.from_bytes(key[266:394], "big")
    with open(sfx, "rb") as f:
        data = bytearray(f.read())
    at = signature_block_at(data)
    plain = bytes(range(plaintext_length))
    block = b"\x00\x01" + b"\xff" * (128 - 3 - len(plain)) + b"\x00" + plain
    data[at + 392:at + 520] = pow(int.from_bytes(block, "big"), d, n).to_bytes(128, "big")
    data[at:at + 2] = crc_check(bytes(data[at + 2:at + 520])).to_bytes(2, "little")
    with open(sfx, "wb") as f:
        f.write(data)


def flip(path, at):
    with open(path, "r+b") as f:
        f.seek(at)
        b = f.read(1)
        f.seek(at)
        f.write(bytes([b[0] ^ 0x01]))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Sources(TreeCase):
    def two_files(self):
        """Two files (one compressible, one not) that make more than one read of the reader."""
        src = os.path.join(self.tmp, "src")
        write(os.path.join(src, "first.txt"), b"ORVEX-FIRST " * 30000)
        write(os.path.join(src, "sub", "second.bin"), os.urandom(150000))
        return src

    def signed_sfx(self, stub, name, *extra, digest="sha512", cert="signer.cert", src=None):
        sfx = os.path.join(self.tmp, name)
        src = src or self.two_files()
        self.orx("sfx", "-q", "--stub", stub, "--target", os.path.join(self.tmp, "out"),
                 *sign_args(digest, cert), *extra, sfx, src)
        return sfx


class LinuxStubCrypto(Sources):
    def start(self, sfx):
        return Terminal([sfx], dict(os.environ, TMPDIR=self.stub_temp, TERM="dumb"))

    def test_wrong_then_right_password_asks_again_and_two_entries_ask_once(self):
        src = self.two_files()
        out = os.path.join(self.tmp, "out")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "-m3", "--stub", "linux", "--target", out, "-psecret word", sfx, src)
        t = self.start(sfx)
        t.expect("Options:")
        t.send("e")
        t.expect('The file "first.txt" is password protected.')
        t.expect("(Enter alone cancels): ")
        t.send("wrong")
        # The same file is asked for again; the right answer then serves both entries.
        t.expect('The file "first.txt" is password protected.')
        t.expect("(Enter alone cancels): ")
        t.send("secret word")
        t.expect("3 file(s)/folder(s) extracted/tested.")  # the folder sub counts too
        self.assertEqual(0, t.wait())
        self.assertNotIn(b"password protected", t.seen)
        self.assertSameTree(src, out)

    def test_password_typed_ahead_with_a_slash_and_umlauts(self):
        # The answer is on its way before the prompt is shown: switching the echo off must not
        # throw it away; a '/' in it is a character, not a path separator; and the umlauts
        # typed in UTF-8 are the same code page 1252 text that orx stored.
        src = self.two_files()
        out = os.path.join(self.tmp, "out")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "--stub", "linux", "--target", out, "-pGr\u00fc\u00dfe/zwei", sfx,
                 src)
        t = self.start(sfx)
        t.expect("Options:")
        t.send("e")
        t.send("Gr\u00fc\u00dfe/zwei")
        t.expect("3 file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())
        self.assertSameTree(src, out)
        # orx itself reads it with the same password, given or typed.
        shutil.rmtree(out)
        self.orx("x", "-q", "-pGr\u00fc\u00dfe/zwei", sfx, out)
        self.assertSameTree(src, out)

    def test_cancel_after_a_wrong_password_leaves_no_wrong_data(self):
        src = self.two_files()
        out = os.path.join(self.tmp, "out")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "-m0", "--stub", "linux", "--target", out, "-psecret", sfx, src)
        t = self.start(sfx)
        t.expect("Options:")
        t.send("e")
        t.expect("(Enter alone cancels): ")
        t.send("wrong")
        t.expect("(Enter alone cancels): ")
        t.send("")
        t.expect("Canceled by user.")
        self.assertEqual(9, t.wait())
        # The file decoded with the wrong password is gone, and so is the empty one made for
        # the attempt whose password prompt was cancelled.
        self.assertFalse(os.path.exists(os.path.join(out, "first.txt")))

    def test_unattended_without_a_terminal_cancels(self):
        src = self.two_files()
        out = os.path.join(self.tmp, "out")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", "--target", out, "-psecret",
                 sfx, src)
        r = subprocess.run([sfx], capture_output=True, stdin=subprocess.DEVNULL,
                           start_new_session=True, env=dict(os.environ, TMPDIR=self.stub_temp))
        self.assertEqual(9, r.returncode)  # 2926
        self.assertFalse(os.path.exists(os.path.join(out, "first.txt")))  # nothing left behind
        self.assertFalse(os.path.exists(os.path.join(out, "sub", "second.bin")))

    def test_encrypted_directory_is_asked_again_until_right(self):
        src = self.two_files()
        out = os.path.join(self.tmp, "out")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "-m2", "--stub", "linux", "--target", out, "-hpdirectory", sfx, src)
        with open(sfx, "rb") as f:
            self.assertNotIn(b"first.txt", f.read())  # the names are enciphered too
        t = self.start(sfx)
        # The archive check at the start reads the directory: wrong, wrong, right.
        for answer in ("nope", "still wrong", "directory"):
            t.expect("The directory of the archive setup is encrypted.")
            t.expect("(Enter alone cancels): ")
            t.send(answer)
        t.expect("Options:")
        t.send("e")
        # Without a valid signature nothing is kept: Extract checks the archive again and then
        # opens it afresh for the extraction, each asking once.
        for _ in range(2):
            t.expect("(Enter alone cancels): ")
            t.send("directory")
        t.expect("file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())
        self.assertSameTree(src, out)

    def test_split_encrypted_entry_is_decrypted_as_one_run(self):
        src = os.path.join(self.tmp, "src")
        write(os.path.join(src, "big.bin"), os.urandom(120000))
        write(os.path.join(src, "text.txt"), b"split over volumes " * 8000)
        vol = os.path.join(self.tmp, "vol.orx")
        # 40001-byte volumes: the volume boundaries fall inside the reader's 16352-byte runs and
        # inside 16-byte cipher units.
        self.orx("a", "-q", "-m0", "-v", "40001", "-pvolumes", vol, "-C", src, "big.bin", "text.txt")
        volumes = sorted(f for f in os.listdir(self.tmp) if f.startswith("vol."))
        self.assertGreater(len(volumes), 3)
        out = os.path.join(self.tmp, "out")
        sfx = os.path.join(self.tmp, "setup")
        self.orx("sfx", "-q", "--stub", "linux", "--unattended", "--target", out, "--archive",
                 vol, "--first-volume", sfx)
        for v in volumes:
            if v != "vol.orx":
                shutil.copy(os.path.join(self.tmp, v), os.path.join(self.tmp, "setup" + v[3:]))
        t = self.start(sfx)
        t.expect("(Enter alone cancels): ")
        t.send("volumes")
        self.assertEqual(0, t.wait())
        self.assertSameTree(src, out)

    def check_signature_shown(self, sfx):
        t = self.start(sfx)
        t.expect("Testing setup (")  # the progress of the check names the program it reads
        t.expect("Digital Signature")
        t.expect("The archive setup contains a valid digital signature. This archive was "
                 "created on Tuesday, March 5, 2024 at 14:07:08 by Test Signer and was not "
                 "altered.")
        t.expect("Press Enter to continue.")
        t.send("")
        t.expect("Options:")
        t.send("e")
        t.expect("file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())

    def test_each_digest_kind_verifies_and_shows_signer_and_time(self):
        for digest in ("sha512", "sha256", "md5"):
            with self.subTest(digest=digest):
                shutil.rmtree(os.path.join(self.tmp, "src"), ignore_errors=True)
                shutil.rmtree(os.path.join(self.tmp, "out"), ignore_errors=True)
                self.check_signature_shown(self.signed_sfx("linux", "setup", digest=digest))

    def test_signed_encrypted_directory_asks_once(self):
        sfx = self.signed_sfx("linux", "setup", "-hpdirectory", digest="sha256")
        t = self.start(sfx)
        t.expect("(Enter alone cancels): ")
        t.send("directory")
        t.expect("valid digital signature")
        t.expect("Press Enter to continue.")
        t.send("")
        t.expect("Options:")
        t.send("e")
        t.expect("file(s)/folder(s) extracted/tested.")
        self.assertEqual(0, t.wait())
        # The header password typed for the check serves the extraction too.
        self.assertNotIn(b"Enter alone cancels", t.seen)

    def expect_failure(self, sfx, code):
        # The question comes before the dialog; No ends the run with the check's code.
        t = self.start(sfx)
        t.expect("This archive was altered and contains a broken digital signature!")
        t.expect("[y/n] ")
        self.assertNotIn(b"Options:", t.seen)
        t.send("n")
        t.expect("Error (%d) in setup." % code)
        self.assertEqual(8, t.wait())

    def test_damaged_and_foreign_signatures(self):
        cases = []

        def one_byte_in_front(sfx):
            with open(sfx, "rb") as f:
                data = f.read()
            flip(sfx, data.index(b"ORVEX-FIRST", 100000) + 3)
        cases.append(("a changed byte of entry data", one_byte_in_front, {}, 9009))
        cases.append(("a certificate of another root", other_root_certificate, {}, 9034))
        cases.append(("a 67-byte signed digest", lambda sfx: resign_field(sfx, 67), {}, 9008))
        cases.append(("a 69-byte signed digest", lambda sfx: resign_field(sfx, 69), {}, 9008))
        for what, damage, options, code in cases:
            with self.subTest(what):
                shutil.rmtree(os.path.join(self.tmp, "src"), ignore_errors=True)
                sfx = self.signed_sfx("linux", "setup", "-m0", **options)
                damage(sfx)
                self.expect_failure(sfx, code)

    def test_bytes_after_the_block_change_nothing(self):
        sfx = self.signed_sfx("linux", "setup", "-m0")
        with open(sfx, "rb") as f:
            data = bytearray(f.read())
        at = signature_block_at(data)
        data[at + 520 + 3] ^= 0xFF  # inside the end block behind the signature
        data += b"appended after the archive"
        with open(sfx, "wb") as f:
            f.write(data)
        self.check_signature_shown(sfx)


@unittest.skipUnless(HAVE_WINE, "needs wine, the Windows stub and the test driver")
class WindowsStubCryptoUnderWine(Sources):
    """The Windows stub driven through its dialogs by the test driver."""

    def drive(self, *steps):
        args = [RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                "--drive", "t=" + os.path.dirname(WIN32_DRIVER), "--", r"t:\driver.exe", *steps]
        r = subprocess.run(args, capture_output=True, text=True, timeout=300)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)
        return r

    def run_unattended(self, sfx_name):
        r = subprocess.run([RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                            "--", "d:\\" + sfx_name], capture_output=True, text=True, timeout=300)
        return r.returncode

    MAIN = "Orvex Self Extractor - setup.exe"
    ENTRY = "Prompt for Password"

    def test_unattended_signed_and_encrypted_entries(self):
        # Unattended: the signature is checked without a word (it is valid), and the password
        # prompts appear without an owner.
        src = self.two_files()
        sfx = os.path.join(self.tmp, "setup.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out",
                 "-psecret", *sign_args("md5"), sfx, src)
        self.drive("start", r"d:\setup.exe",
                   "window", self.ENTRY, "set-text", "1015", "wrong", "click", "1", "gone",
                   "window", self.ENTRY, "set-text", "1015", "secret", "click", "1", "gone",
                   "no-window", self.ENTRY, "1500", "exit", "0")
        self.assertSameTree(src, os.path.join(self.tmp, "out"))

    def test_cancelled_password_prompt_gives_exit_9(self):
        src = self.two_files()
        sfx = os.path.join(self.tmp, "setup.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out",
                 "-psecret", sfx, src)
        self.drive("start", r"d:\setup.exe", "window", self.ENTRY, "click", "2", "exit", "9")
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "out", "first.txt")))

    def test_encrypted_directory_asked_again(self):
        src = self.two_files()
        sfx = os.path.join(self.tmp, "setup.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out",
                 "-hpdirectory", sfx, src)
        self.drive("start", r"d:\setup.exe",
                   "window", self.ENTRY, "set-text", "1018", "nope", "click", "1", "gone",
                   "window", self.ENTRY, "set-text", "1018", "directory", "click", "1", "gone",
                   "exit", "0")
        self.assertSameTree(src, os.path.join(self.tmp, "out"))

    def test_split_encrypted_entry(self):
        src = os.path.join(self.tmp, "src")
        write(os.path.join(src, "big.bin"), os.urandom(120000))
        vol = os.path.join(self.tmp, "vol.orx")
        self.orx("a", "-q", "-m0", "-v", "40001", "-pvolumes", vol, "-C", src, "big.bin")
        sfx = os.path.join(self.tmp, "setup.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out",
                 "--archive", vol, "--first-volume", sfx)
        for v in os.listdir(self.tmp):
            if v.startswith("vol.") and v != "vol.orx":
                shutil.copy(os.path.join(self.tmp, v), os.path.join(self.tmp, "setup" + v[3:]))
        self.drive("start", r"d:\setup.exe",
                   "window", self.ENTRY, "set-text", "1015", "volumes", "click", "1", "gone",
                   "exit", "0")
        self.assertSameTree(src, os.path.join(self.tmp, "out"))

    def signature_text(self):
        return ("The archive setup.exe contains a valid digital signature. This archive was "
                "created on Tuesday, March 5, 2024 at 2:07:08 PM by Test Signer and was not "
                "altered.")

    def test_signatures_of_each_digest_kind_are_shown(self):
        for digest in ("sha512", "sha256", "md5"):
            with self.subTest(digest=digest):
                shutil.rmtree(os.path.join(self.tmp, "src"), ignore_errors=True)
                shutil.rmtree(os.path.join(self.tmp, "out"), ignore_errors=True)
                self.signed_sfx(WIN32_STUB, "setup.exe", "--target", r"d:\out", digest=digest)
                self.drive("start", r"d:\setup.exe", "window", "Digital Signature",
                           "text", "1024", self.signature_text(), "click", "1", "gone",
                           "window", self.MAIN, "click", "1",
                           "window", "Information",
                           "box-text", "setup.exe: 3 file(s)/folder(s) extracted/tested.",
                           "click", "1", "exit", "0")
                self.assertSameTree(os.path.join(self.tmp, "src"), os.path.join(self.tmp, "out"))

    def test_signed_encrypted_directory_asks_once_in_the_dialog(self):
        # The check at the start asks for the directory's password and shows the signer; the
        # extraction then reuses the password (header password known): no second prompt.
        self.signed_sfx(WIN32_STUB, "setup.exe", "--target", r"d:\out", "-hpdirectory",
                        "-pdata", digest="sha256")
        self.drive("start", r"d:\setup.exe",
                   "window", self.ENTRY, "text", "1019",
                   "The directory of the archive setup.exe is encrypted. Please enter the "
                   "correct password for the archive directory.",
                   "set-text", "1018", "directory", "click", "1", "gone",
                   "window", "Digital Signature", "text", "1024", self.signature_text(),
                   "click", "1", "gone",
                   "window", self.MAIN, "click", "1",
                   "owned-window", self.ENTRY, "text", "1013",
                   'The file "first.txt" is password protected. Please enter the correct '
                   "password.",
                   "set-text", "1015", "data", "click", "1", "gone",
                   "window", "Information", "click", "1", "exit", "0")
        self.assertSameTree(os.path.join(self.tmp, "src"), os.path.join(self.tmp, "out"))

    def test_bytes_after_the_block_change_nothing(self):
        sfx = self.signed_sfx(WIN32_STUB, "setup.exe", "-m0", "--target", r"d:\out")
        with open(sfx, "rb") as f:
            data = bytearray(f.read())
        data[signature_block_at(data) + 520 + 3] ^= 0xFF
        data += b"appended after the archive"
        with open(sfx, "wb") as f:
            f.write(data)
        self.drive("start", r"d:\setup.exe", "window", "Digital Signature",
                   "text", "1024", self.signature_text(), "click", "1", "gone",
                   "window", self.MAIN, "click", "2", "exit", "0")

    def test_damaged_and_foreign_signatures(self):
        def one_byte_in_front(sfx):
            with open(sfx, "rb") as f:
                data = f.read()
            flip(sfx, data.index(b"ORVEX-FIRST", 100000) + 3)
        for what, damage, options, code in (
                ("changed entry data", one_byte_in_front, {}, 9009),
                ("another root", other_root_certificate, {}, 9034),
                ("a 69-byte signed digest", lambda sfx: resign_field(sfx, 69), {}, 9008)):
            with self.subTest(what):
                shutil.rmtree(os.path.join(self.tmp, "src"), ignore_errors=True)
                sfx = self.signed_sfx(WIN32_STUB, "setup.exe", "-m0", "--target", r"d:\out",
                                      **options)
                damage(sfx)
                self.drive("start", r"d:\setup.exe", "window", "Digital Signature",
                           "owner-title", self.MAIN,
                           "box-text", "This archive was altered and contains a broken "
                           "digital signature!\r\nOpen/Extract it anyway?", "click", "no",
                           "window", "Error", "box-text", "Error (%d) in setup.exe." % code,
                           "click", "1", "exit", "8")


if __name__ == "__main__":
    if not os.path.exists(ORX):
        sys.exit("ORX must name the orx tool")
    unittest.main(verbosity=2)
