#!/usr/bin/env python3
"""Branded self-extractors and where the payload sits, checked on the written programs.

`orx sfx --icon --version-info` writes the publisher's icon group (16, 32 and 48 px bitmaps and a
256 px PNG, about 40 KB, made here with ImageMagick) and version information into the Windows
stub: `wrestool` must list and extract them as written, the program must still extract under
Wine (unattended, and through its dialog, which must show the new icon), and a signed branded
program must still verify. The payload follows the (branded) stub directly, and both stubs still
find payloads where other builders put them: behind a stub padded to 68000 or to 98304 bytes.

Environment: ORX, ORX_LINUX_STUB, ORX_WIN32_STUB, ORX_WIN32_DRIVER, ORX_RUN_WINE,
ORX_WINE_TEMPLATE (the Wine tests run only when the Windows stub, the driver and Wine exist).
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crypto_runs  # noqa: E402
from crypto_runs import sign_args  # noqa: E402
from sfx_runs import ORX, RUN_WINE, WINE_TEMPLATE, WIN32_STUB, TreeCase, make_tree  # noqa: E402

LINUX_STUB = os.environ.get("ORX_LINUX_STUB", "")
WIN32_DRIVER = os.environ.get("ORX_WIN32_DRIVER", "")
# The size the build holds the Windows stub to: a stub within it must take the full icon group.
WIN32_STUB_LIMIT = int(os.environ.get("ORX_WIN32_STUB_LIMIT") or 65536)
HAVE_WINE = all(os.path.exists(p) for p in (WIN32_STUB, RUN_WINE, WIN32_DRIVER)) and bool(
    shutil.which("wine"))
HAVE_WRESTOOL = bool(shutil.which("wrestool"))
HAVE_CONVERT = bool(shutil.which("convert"))

ARCHIVE_WINDOW = 131072  # the archive's main header must end within these bytes
CENTRE = "C03080"  # the colour of the middle of every image of the test icon
PAYLOAD_HEADER = b"OR5SFX\xce\xb0\x01\x00\x05\x00\x00\x00"  # magic, format mark, version 5
VERSION_INFO = {
    "ProductName": "Example Installer",
    "CompanyName": "Example Publishing Ltd.",
    "FileDescription": "Sets up Example \u00fcber alles",
    "FileVersion": "3.14.15.9",
    "ProductVersion": "3.14",
    "LegalCopyright": "\u00a9 2027 Example Publishing",
    "OriginalFilename": "setup.exe",
}
MAIN = "Orvex Self Extractor - setup.exe"
SIGNATURE_TEXT = ("The archive setup.exe contains a valid digital signature. This archive was "
                  "created on Tuesday, March 5, 2024 at 2:07:08 PM by Test Signer and was not "
                  "altered.")


def setUpModule():
    crypto_runs.setUpModule()


def tearDownModule():
    crypto_runs.tearDownModule()


def icon_image(folder, size, png):
    """One image of the test icon: plasma in a circle (transparent corners), a square of CENTRE
    in the middle. A bitmap (as ImageMagick writes it into a one-image .ico) or a PNG file."""
    path = os.path.join(folder, "image-%d.%s" % (size, "png" if png else "ico"))
    half, square = size // 2, max(2, size // 6)
    subprocess.run(
        ["convert", "-seed", "7", "-size", "%dx%d" % (size, size), "plasma:fractal",
         "-blur", "0x%d" % max(1, size // 6), "-depth", "8",
         "(", "-size", "%dx%d" % (size, size), "xc:black", "-fill", "white",
         "-draw", "circle %d,%d %d,%d" % (half, half, half, 1), ")",
         "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-compose", "Over",
         "-fill", "#" + CENTRE,
         "-draw", "rectangle %d,%d %d,%d" % (half - square, half - square, half + square,
                                             half + square),
         "-strip", *(["-define", "png:color-type=6", path] if png else ["ico:" + path])],
        check=True)
    with open(path, "rb") as f:
        data = f.read()
    if png:
        return (0, 0, 1, 32, data)
    w, h, _, _, planes, bits, n, at = struct.unpack("<BBBBHHII", data[6:22])
    return (w, h, planes, bits, data[at:at + n])


def write_icon(path, images):
    head = struct.pack("<HHH", 0, 1, len(images))
    at = 6 + 16 * len(images)
    entries, data = b"", b""
    for w, h, planes, bits, image in images:
        entries += struct.pack("<BBBBHHII", w, h, 0, 0, planes, bits, len(image), at + len(data))
        data += image
    with open(path, "wb") as f:
        f.write(head + entries + data)


def icon_images(ico):
    """The images of an icon file (a path or its bytes), as (directory entry, image bytes)."""
    data = ico
    if isinstance(ico, str):
        with open(ico, "rb") as f:
            data = f.read()
    count = struct.unpack("<H", data[4:6])[0]
    out = []
    for i in range(count):
        n, at = struct.unpack("<II", data[14 + 16 * i:22 + 16 * i])
        out.append((data[6 + 16 * i:14 + 16 * i], data[at:at + n]))
    return out


def version_strings(resource):
    """Key/text pairs of a VERSIONINFO resource and the file and product version numbers."""
    found = {}
    for key in VERSION_INFO:
        k = key.encode("utf-16-le") + b"\0\0"
        at = resource.find(k)
        if at < 0:
            continue
        value_length = struct.unpack("<H", resource[at - 4:at - 2])[0]
        at += len(k)
        at += (-at) % 4
        found[key] = resource[at:at + 2 * value_length].decode("utf-16-le").rstrip("\0")
    fixed = resource.find(struct.pack("<I", 0xFEEF04BD))
    numbers = struct.unpack("<4I", resource[fixed + 8:fixed + 24])
    return found, numbers


def pe_image_end(data):
    """The end of the section whose raw data ends last."""
    pe = struct.unpack("<I", data[60:64])[0]
    count, optional = struct.unpack("<H", data[pe + 6:pe + 8])[0], struct.unpack("<H", data[pe + 20:pe + 22])[0]
    table = pe + 24 + optional
    ends = [sum(struct.unpack("<II", data[table + 40 * i + 16:table + 40 * i + 24]))
            for i in range(count)]
    return max(ends)


def relaid(sfx, out, payload_at):
    """The self-extractor sfx laid out as padding builders do: the stub, zeros up to payload_at,
    then the payload block and the archive."""
    with open(sfx, "rb") as f:
        data = f.read()
    at = data.index(PAYLOAD_HEADER)
    assert at <= payload_at, (at, payload_at)
    with open(out, "wb") as f:
        f.write(data[:at] + bytes(payload_at - at) + data[at:])
    os.chmod(out, 0o755)


class Branding(TreeCase):
    def assert_refused_for_room(self, r):
        """orx sfx's refusal of a program whose archive would begin too late: its numbers add up.
        Returns the size of the branded stub it names."""
        m = re.search(r"the archive would begin at offset (\d+) \(stub (\d+) bytes, language "
                      r"section and settings (\d+)\).* (\d+) bytes too many", r.stderr)
        self.assertIsNotNone(m, r.stderr)
        start, stub, payload, over = map(int, m.groups())
        self.assertEqual(start, stub + payload)
        self.assertEqual(over, start + 25 - ARCHIVE_WINDOW)
        return stub

    def setUp(self):
        super().setUp()
        folder = os.path.join(self.tmp, "icon")
        os.makedirs(folder)
        self.images = [icon_image(folder, s, False) for s in (16, 32, 48)]
        self.images.append(icon_image(folder, 256, True))
        self.icon = os.path.join(self.tmp, "app.ico")
        write_icon(self.icon, self.images)
        self.small_icon = os.path.join(self.tmp, "small.ico")
        write_icon(self.small_icon, self.images[:3])

    def version_args(self):
        return [a for k, v in VERSION_INFO.items() for a in ("--version-info", k + "=" + v)]

    def brand(self, icon, name="setup.exe", extra=(), expect=0):
        src = os.path.join(self.tmp, "src")
        if not os.path.exists(src):
            make_tree(src, 20, 200000)
        sfx = os.path.join(self.tmp, name)
        r = subprocess.run([ORX, "sfx", "-q", "--stub", WIN32_STUB, "--icon", icon,
                            *self.version_args(), "--target", r"d:\out", *extra, sfx, src],
                           capture_output=True, text=True)
        self.assertEqual(expect, r.returncode, r.stdout + r.stderr)
        return sfx, r

    def icons_that_fit(self):
        """The full icon group, when the stub leaves room for it, and the bitmaps alone.

        The four images take about 40 KB; a stub within the size the build holds it to (at most
        65,536 bytes once it is within that budget) must take them. A larger stub may not: then
        orx sfx must refuse with the numbers, and those numbers must add up."""
        size = os.path.getsize(self.icon)
        self.assertGreater(size, 36000, "the test icon group should be about 40 KB")
        print("icon group: %d bytes; Windows stub %d bytes" % (size, os.path.getsize(WIN32_STUB)))
        src = os.path.join(self.tmp, "src")
        make_tree(src, 20, 200000)
        sfx = os.path.join(self.tmp, "try.exe")
        r = subprocess.run([ORX, "sfx", "-q", "--stub", WIN32_STUB, "--icon", self.icon,
                            *self.version_args(), sfx, src], capture_output=True, text=True)
        if r.returncode == 0:
            os.remove(sfx)
            return [self.icon, self.small_icon]
        self.assertGreater(os.path.getsize(WIN32_STUB), max(WIN32_STUB_LIMIT, 65536), r.stderr)
        stub = self.assert_refused_for_room(r)
        self.assertGreater(stub, os.path.getsize(WIN32_STUB))
        self.assertFalse(os.path.exists(sfx))
        print("the full icon group does not fit in front of the archive with this stub: %s"
              % r.stderr.strip())
        return [self.small_icon]


@unittest.skipUnless(HAVE_WRESTOOL and HAVE_CONVERT and os.path.exists(WIN32_STUB),
                     "needs wrestool (icoutils), ImageMagick and the Windows stub")
class BrandedResources(Branding):
    def test_new_icon_and_version_are_listed_and_extract(self):
        for icon in self.icons_that_fit():
            with self.subTest(icon=os.path.basename(icon)):
                sfx, _ = self.brand(icon)
                listing = subprocess.run(["wrestool", "-l", sfx], capture_output=True,
                                         text=True, check=True).stdout
                self.assertIn("--type=14 --name=107 ", listing)
                self.assertIn("--type=16 --name=1 --language=1033 [type=version", listing)
                # The group extracts as the icon file given, image for image.
                out = os.path.join(self.tmp, "extracted.ico")
                subprocess.run(["wrestool", "-x", "--type=14", "--name=107", "-o", out, sfx],
                               check=True)
                self.assertEqual(icon_images(icon), icon_images(out))
                # The stub's other icons are as they were. (wrestool writes a few stray bytes
                # behind the last image, so the images are compared, not the files.)
                for n in (110, 112, 116):
                    theirs = subprocess.run(["wrestool", "-x", "--type=14", "--name=%d" % n, sfx],
                                            capture_output=True, check=True).stdout
                    ours = subprocess.run(["wrestool", "-x", "--type=14", "--name=%d" % n,
                                           WIN32_STUB], capture_output=True, check=True).stdout
                    self.assertEqual(icon_images(ours), icon_images(theirs), n)
                resource = subprocess.run(["wrestool", "-x", "-R", "--type=16", sfx],
                                          capture_output=True, check=True).stdout
                strings, numbers = version_strings(resource)
                self.assertEqual(VERSION_INFO, strings)
                self.assertEqual((3 << 16 | 14, 15 << 16 | 9, 3 << 16 | 14, 0), numbers)
                # The payload follows the branded stub directly, and orx still reads the archive.
                with open(sfx, "rb") as f:
                    data = f.read()
                at = data.index(PAYLOAD_HEADER)
                print("%s: %d bytes, payload at %d" % (os.path.basename(icon), len(data), at))
                self.assertEqual(pe_image_end(data), at)
                self.assertLessEqual(at, ARCHIVE_WINDOW)
                self.assertEqual(0, subprocess.run([ORX, "t", sfx], capture_output=True).returncode)

    def test_hostile_icon_files_are_refused_with_a_reason(self):
        with open(self.small_icon, "rb") as f:
            good = f.read()
        count_at = 4

        def entry(data, i, size=None, at=None):
            d = bytearray(data)
            if size is not None:
                d[6 + 16 * i + 8:6 + 16 * i + 12] = struct.pack("<I", size)
            if at is not None:
                d[6 + 16 * i + 12:6 + 16 * i + 16] = struct.pack("<I", at)
            return bytes(d)
        first_at = struct.unpack("<I", good[18:22])[0]
        cases = [
            ("empty", b"", "it is empty"),
            ("header only", good[:5], "shorter than its 6-byte header"),
            ("a cursor", good[:2] + b"\2\0" + good[4:], "no icon header"),
            ("no images", good[:4] + b"\0\0" + good[6:], "holds no images"),
            ("huge count", good[:count_at] + b"\xff\xff" + good[6:], "claims 65535 images"),
            ("directory cut", good[:6 + 16 * 2], "directory of 3 images is cut short"),
            ("image cut", good[:len(good) - 10], "runs past the end of the file"),
            ("size past the end", entry(good, 2, size=0x7fffffff), "runs past the end"),
            ("offset wraps", entry(good, 2, at=0xfffffff0), "runs past the end"),
            ("overlap", entry(good, 1, at=first_at + 8), "two images overlap"),
            ("inside the directory", entry(good, 0, at=10), "lies inside the directory"),
            ("not an image", good[:first_at] + b"\0" * 40 + good[first_at + 40:],
             "neither a bitmap nor a PNG"),
        ]
        for what, data, message in cases:
            with self.subTest(what):
                bad = os.path.join(self.tmp, "bad.ico")
                with open(bad, "wb") as f:
                    f.write(data)
                sfx, r = self.brand(bad, expect=2)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(sfx))

    def test_an_icon_that_pushes_the_archive_too_far_is_refused_with_the_numbers(self):
        # A 100 KB image takes the archive beyond 131072 bytes with any stub.
        big = os.path.join(self.tmp, "big.ico")
        write_icon(big, [(0, 0, 1, 32, b"\x89PNG\r\n\x1a\n" + os.urandom(100000))])
        sfx, r = self.brand(big, expect=8)
        stub = self.assert_refused_for_room(r)
        self.assertGreater(stub, 100000)
        self.assertFalse(os.path.exists(sfx))

    def test_the_linux_stub_is_not_branded(self):
        src = os.path.join(self.tmp, "src")
        make_tree(src, 3, 1000)
        r = subprocess.run([ORX, "sfx", "--stub", "linux", "--icon", self.small_icon,
                            os.path.join(self.tmp, "setup"), src], capture_output=True, text=True)
        self.assertEqual(2, r.returncode)
        self.assertIn("brand a Windows stub only", r.stderr)


@unittest.skipUnless(HAVE_WINE and HAVE_CONVERT, "needs Wine, the Windows stub, the test driver "
                     "and ImageMagick")
class BrandedUnderWine(Branding):
    def wine(self, *program):
        return subprocess.run([RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + self.tmp,
                               "--drive", "t=" + os.path.dirname(WIN32_DRIVER), "--", *program],
                              capture_output=True, text=True, timeout=300)

    def drive(self, *steps):
        r = self.wine(r"t:\driver.exe", *steps)
        self.assertEqual(0, r.returncode, r.stdout + r.stderr)

    def test_branded_program_extracts_and_shows_its_icon(self):
        for icon in self.icons_that_fit():
            with self.subTest(icon=os.path.basename(icon)):
                shutil.rmtree(os.path.join(self.tmp, "out"), ignore_errors=True)
                self.brand(icon, extra=["--unattended"])
                r = self.wine(r"d:\setup.exe")
                self.assertEqual(0, r.returncode, r.stdout + r.stderr)
                self.assertSameTree(os.path.join(self.tmp, "src"), os.path.join(self.tmp, "out"))
                # The icon the dialog loads for its title bar is the new one (Wine does not
                # give a window's icon to another process, so the driver loads it as the dialog
                # does), the shell's sizes load, and Extract in the dialog still extracts.
                shutil.rmtree(os.path.join(self.tmp, "out"))
                self.brand(icon)
                self.drive("loaded-icon", r"d:\setup.exe", "107", CENTRE,
                           "icon", r"d:\setup.exe", "107", "48", "icon", r"d:\setup.exe", "107", "16",
                           "start", r"d:\setup.exe", "window", MAIN,
                           "click", "1", "window", "Information", "click", "1", "exit", "0")
                self.assertSameTree(os.path.join(self.tmp, "src"), os.path.join(self.tmp, "out"))

    def test_signed_branded_program_verifies(self):
        icon = self.icons_that_fit()[0]
        sfx, _ = self.brand(icon, extra=sign_args())
        info = subprocess.run([ORX, "i", "--json", sfx], capture_output=True, text=True)
        self.assertEqual(0, info.returncode, info.stderr)
        summary = json.loads(info.stdout)
        self.assertTrue(summary["signed"] and summary["signatureValid"], info.stdout)
        self.assertEqual("Test Signer", summary["signer"])
        self.drive("start", r"d:\setup.exe", "window", "Digital Signature",
                   "text", "1024", SIGNATURE_TEXT, "click", "1", "gone",
                   "window", MAIN, "click", "1", "window", "Information", "click", "1",
                   "exit", "0")
        self.assertSameTree(os.path.join(self.tmp, "src"), os.path.join(self.tmp, "out"))

    def test_payloads_of_padding_builders_are_found(self):
        src = os.path.join(self.tmp, "src")
        make_tree(src, 10, 50000)
        made = os.path.join(self.tmp, "made.exe")
        self.orx("sfx", "-q", "--stub", WIN32_STUB, "--unattended", "--target", r"d:\out", made,
                 src)
        for at in (68000, 98304):
            with self.subTest(payload_at=at):
                if os.path.getsize(WIN32_STUB) > at:
                    self.skipTest("the Windows stub (%d bytes) is larger than %d"
                                  % (os.path.getsize(WIN32_STUB), at))
                shutil.rmtree(os.path.join(self.tmp, "out"), ignore_errors=True)
                relaid(made, os.path.join(self.tmp, "setup.exe"), at)
                r = self.wine(r"d:\setup.exe")
                self.assertEqual(0, r.returncode, r.stdout + r.stderr)
                self.assertSameTree(src, os.path.join(self.tmp, "out"))


@unittest.skipUnless(os.path.exists(LINUX_STUB), "needs the Linux stub")
class LinuxPayloadPlaces(TreeCase):
    def test_payload_follows_the_stub_and_padded_layouts_are_found(self):
        src = os.path.join(self.tmp, "src")
        make_tree(src, 10, 50000)
        made = os.path.join(self.tmp, "made")
        out = os.path.join(self.tmp, "out")
        self.orx("sfx", "-q", "--stub", LINUX_STUB, "--unattended", "--target", out, made, src)
        with open(made, "rb") as f:
            self.assertEqual(os.path.getsize(LINUX_STUB), f.read().index(PAYLOAD_HEADER))
        for at in (None, 68000, 98304):
            with self.subTest(payload_at=at):
                if at and os.path.getsize(LINUX_STUB) > at:
                    self.skipTest("the Linux stub (%d bytes) is larger than %d"
                                  % (os.path.getsize(LINUX_STUB), at))
                shutil.rmtree(out, ignore_errors=True)
                sfx = made
                if at:
                    sfx = os.path.join(self.tmp, "setup-%d" % at)
                    relaid(made, sfx, at)
                r = subprocess.run([sfx], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                                   env=dict(os.environ, TMPDIR=self.stub_temp))
                self.assertEqual(0, r.returncode, r.stderr)
                self.assertSameTree(src, out)
                self.assertEqual(0, subprocess.run([ORX, "t", sfx], capture_output=True).returncode)


if __name__ == "__main__":
    unittest.main()
