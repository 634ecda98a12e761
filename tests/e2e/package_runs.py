#!/usr/bin/env python3
"""The Debian package as a user gets it: made by cpack, unpacked with dpkg -x into a folder of
its own, and used from there with the build and source trees out of sight.

The installed orx makes a Linux and a Windows self-extractor of a folder, lists and tests them,
and both are run (the Windows one under Wine) and extract the folder exactly. While orx runs, the
build and source trees are covered by empty folders (a private mount namespace), so a path into
them, compiled in or derived, fails the run; every installed file is also searched for those
paths.

Environment: ORX_BUILD_DIR (the native build, with CPackConfig.cmake), ORX_SOURCE_DIR,
ORX_WIN32_BUILD_DIR, ORX_VERSION; ORX_RUN_WINE and ORX_WINE_TEMPLATE for the Wine run.
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("ORX_BUILD_DIR", "")
SOURCE = os.environ.get("ORX_SOURCE_DIR", "")
WIN32_BUILD = os.environ.get("ORX_WIN32_BUILD_DIR", "")
VERSION = os.environ.get("ORX_VERSION", "")
RUN_WINE = os.environ.get("ORX_RUN_WINE", "")
WINE_TEMPLATE = os.environ.get("ORX_WINE_TEMPLATE", "")
HAVE_WINE = os.path.exists(RUN_WINE) and bool(shutil.which("wine"))

# What the package holds, below /usr.
LAYOUT = {
    "bin/orx",
    "lib/orvex/orx-sfx",
    "lib/orvex/orx-sfx.exe",
    "lib/orvex/lang/english.ini",
    "lib/orvex/lang/french.ini",
    "lib/orvex/lang/german.ini",
    "share/man/man1/orx.1.gz",
}


def hidden_trees():
    """The folders that installed files must not need: the source tree (which holds the build
    trees of the presets) and the two build trees wherever they are."""
    out = []
    for d in (SOURCE, BUILD, WIN32_BUILD):
        d = os.path.realpath(d)
        if d and not any(d == o or d.startswith(o + os.sep) for o in out):
            out = [o for o in out if not o.startswith(d + os.sep)] + [d]
    return out


def sandbox_prefix():
    """A command prefix that runs a program in a private mount namespace where every hidden tree
    is an empty folder, or None when this machine allows no such namespace."""
    mounts = "; ".join("mount -t tmpfs orx-hidden '%s'" % d for d in hidden_trees())
    for unshare in (["unshare", "--mount"], ["unshare", "--mount", "--map-root-user"]):
        probe = subprocess.run(unshare + ["sh", "-c", mounts + "; test -z \"$(ls -A '%s')\"" %
                                          hidden_trees()[0]], capture_output=True)
        if probe.returncode == 0:
            return unshare + ["sh", "-c", mounts + '; exec "$@"', "sandbox"]
    return None


def tree(root):
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for d in dirnames:
            out[os.path.relpath(os.path.join(dirpath, d), root)] = None
        for f in filenames:
            with open(os.path.join(dirpath, f), "rb") as fh:
                out[os.path.relpath(os.path.join(dirpath, f), root)] = fh.read()
    return out


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="orx-package-")
        out = os.path.join(cls.tmp, "package")
        r = subprocess.run(["cpack", "-G", "DEB", "--config",
                            os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError("cpack failed:\n" + r.stdout + r.stderr)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError("cpack made %r" % debs)
        cls.deb_name = debs[0]
        cls.deb = os.path.join(cls.tmp, debs[0])
        shutil.copy(os.path.join(out, debs[0]), cls.deb)
        cls.root = os.path.join(cls.tmp, "root")
        subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True)
        cls.prefix = os.path.join(cls.root, "usr")
        cls.orx_path = os.path.join(cls.prefix, "bin", "orx")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True,
                              text=True, check=True).stdout.strip()

    def test_name_fields_and_dependencies(self):
        self.assertEqual("orvex_%s_amd64.deb" % VERSION, self.deb_name)
        self.assertEqual(("orvex", VERSION, "amd64"),
                         (self.field("Package"), self.field("Version"),
                          self.field("Architecture")))
        depends = [d.strip() for d in self.field("Depends").split(",")]
        names = [d.split()[0] for d in depends]
        # What dpkg-shlibdeps found in orx (C++ runtime, libcrypto for keygen) and the stub.
        self.assertEqual(["libc6", "libgcc-s1", "libssl3", "libstdc++6"], sorted(names))
        for name in names:  # all of them are in Debian 12 as this machine has it
            r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name], capture_output=True,
                               text=True)
            self.assertIn("install ok installed", r.stdout, name)

    def test_layout_and_no_build_paths(self):
        files = set()
        for dirpath, _, filenames in os.walk(self.root):
            files.update(os.path.relpath(os.path.join(dirpath, f), self.prefix)
                         for f in filenames)
        self.assertEqual(LAYOUT, files)
        self.assertTrue(os.access(self.orx_path, os.X_OK))
        self.assertTrue(os.access(os.path.join(self.prefix, "lib/orvex/orx-sfx"), os.X_OK))
        for name in files:
            with open(os.path.join(self.prefix, name), "rb") as f:
                data = f.read()
            if name.endswith(".gz"):
                data = gzip.decompress(data)
            for d in hidden_trees():
                self.assertFalse(d.encode() in data, "%s names %s" % (name, d))
        # The man page has a section for every command of orx --help.
        with gzip.open(os.path.join(self.prefix, "share/man/man1/orx.1.gz"), "rt") as f:
            page = f.read()
        for command in ("a", "l", "i", "x", "t", "sfx", "keygen", "cert"):
            self.assertIn('.SS "orx %s"' % command, page)
        self.assertIn("--stub win32|linux|FILE", page)

    def test_installed_files_make_and_run_self_extractors(self):
        sandbox = sandbox_prefix()
        if sandbox is None:
            self.skipTest("no private mount namespace here to hide the build tree")
        work = tempfile.mkdtemp(prefix="work-", dir=self.tmp)
        src = os.path.join(work, "app")
        os.makedirs(os.path.join(src, "docs", "empty"))
        with open(os.path.join(src, "readme.txt"), "w") as f:
            f.write("installed\n" * 100)
        with open(os.path.join(src, "docs", "data.bin"), "wb") as f:
            f.write(bytes(range(256)) * 300)

        def orx(*args):
            r = subprocess.run(sandbox + [self.orx_path, *args], capture_output=True, text=True,
                               cwd=work, env={"PATH": "/usr/bin:/bin", "HOME": work})
            self.assertEqual(0, r.returncode, " ".join(args) + "\n" + r.stdout + r.stderr)
            return r.stdout

        self.assertIn("orx " + VERSION, orx("--version"))
        linux_out = os.path.join(work, "linux-out")
        # The shipped languages by name (from the installed data folder) and by file.
        orx("sfx", "-q", "--unattended", "--lang", "fr", "--target", linux_out, "setup", src)
        orx("sfx", "-q", "--unattended", "--target", r"d:\win-out",
            "--lang", os.path.join(self.prefix, "lib/orvex/lang/german.ini"), "setup.exe",
            src)
        for sfx in ("setup", "setup.exe"):
            self.assertIn("readme.txt", orx("l", sfx))
            orx("t", "-q", sfx)
        with open(os.path.join(work, "setup.exe"), "rb") as f:
            self.assertEqual(b"MZ", f.read(2))

        r = subprocess.run(sandbox + [os.path.join(work, "setup")], capture_output=True,
                           text=True, stdin=subprocess.DEVNULL, env={"TMPDIR": work})
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertEqual(tree(src), tree(linux_out))

        if not HAVE_WINE:
            self.skipTest("no Wine: the Windows self-extractor was made, not run")
        r = subprocess.run([RUN_WINE, "--template", WINE_TEMPLATE, "--drive", "d=" + work, "--",
                            r"d:\setup.exe"], capture_output=True, text=True, timeout=300)
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertEqual(tree(src), tree(os.path.join(work, "win-out")))


if __name__ == "__main__":
    for name in ("ORX_BUILD_DIR", "ORX_SOURCE_DIR", "ORX_WIN32_BUILD_DIR", "ORX_VERSION"):
        if not os.environ.get(name):
            sys.exit(name + " must be set")
    unittest.main(verbosity=2)
