#!/usr/bin/env python3
"""Mutation campaign against the self-extractor and orx t, under ASan and UBSan.

Builds small self-extractors of every kind with the real orx and the real Linux stub (stored,
LZ -m1..-m5, solid, multimedia, sample codec, encrypted data, encrypted directory, signed),
makes variants of each (single-byte and multi-byte flips in the stub, the payload header, the
language texts, the settings, the archive's headers and its data; truncations), and runs every
variant through

  * the sanitized Linux stub (build/asan/fuzz/orx-sfx-sanitized, which reads the variant as its
    own program file) with --unattended --noexec --target DIR, on a pseudo-terminal that gives
    the password when the stub waits for one;
  * the sanitized orx t (with the password), and when that passes, orx x into a second folder.

Each run has a timeout. Outcomes:
  sanitizer   an AddressSanitizer or UBSan report on standard error
  hang        the run did not end in time
  signal      the run ended by a signal
  wrong-data  exit 0, but the extracted tree differs from the files archived (stub or orx x
              after orx t passed); for a signed self-extractor every variant that changes a
              byte in front of the end block is altered, so exit 0 of the stub or of orx t is
              wrong-data too (the end block behind the signature block is read by nothing)
  refused     a non-zero exit without any of the above (what damage should give)
  clean       exit 0 and the right tree (a byte that changes nothing the run uses)

Usage: fuzz/mutation_campaign.py [--variants N] [--jobs N] [--timeout S] [--seed S] [--keep DIR]
Run from the source tree after scripts/build and cmake --build --preset asan --target orx
orx-sfx-sanitized. Exit status 1 when any run ended in one of the first four classes; the
variants of those runs are kept in the --keep folder.
"""

import argparse
import collections
import concurrent.futures
import fcntl
import hashlib
import json
import os
import pty
import random
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = "campaign-secret"
PAYLOAD_HEADER = 18
PAYLOAD_MARK = b"OR5SFX" + struct.pack("<I", 0x0001B0CE)
SANITIZER_MARKS = (b"ERROR: AddressSanitizer", b"runtime error:", b"ERROR: LeakSanitizer",
                   b"UndefinedBehaviorSanitizer")
BAD_CLASSES = ("sanitizer", "hang", "signal", "wrong-data")


def make_sources(folder):
    rnd = random.Random(7)
    os.makedirs(os.path.join(folder, "sub", "deeper"))
    with open(os.path.join(folder, "readme.txt"), "w") as f:
        f.write("hello from the campaign\n")
    with open(os.path.join(folder, "sub", "text.txt"), "w") as f:
        for i in range(60):
            f.write("line %d: the quick brown fox jumps over the lazy dog\n" % (i % 7))
    with open(os.path.join(folder, "sub", "deeper", "noise.bin"), "wb") as f:
        f.write(bytes(rnd.getrandbits(8) for _ in range(700)))
    open(os.path.join(folder, "empty.txt"), "w").close()
    # 16-bit stereo PCM: what the multimedia blocks and the sample codec code.
    frames = 900
    samples = []
    for i in range(frames):
        v = int(9000 * ((i * 37 % 200) / 100.0 - 1.0))
        samples += [v, -v // 2]
    data = struct.pack("<%dh" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 1, 2, 22050, 22050 * 4, 4, 16)
    wav = (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE" +
           b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) +
           data)
    with open(os.path.join(folder, "sound.wav"), "wb") as f:
        f.write(wav)


def tree(folder):
    """Relative path -> content hash of every file, plus the folders (contents only: modes and
    times are not compared)."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(root, d), folder) + "/"] = "dir"
        for name in files:
            p = os.path.join(root, name)
            if os.path.islink(p):
                out[os.path.relpath(p, folder)] = "link"
                continue
            with open(p, "rb") as f:
                out[os.path.relpath(p, folder)] = hashlib.sha256(f.read()).hexdigest()
    return out


def remove_tree(folder):
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            try:
                os.chmod(os.path.join(root, d), 0o700)
            except OSError:
                pass
    shutil.rmtree(folder, ignore_errors=True)


def sanitizer_report(stderr):
    return any(m in stderr for m in SANITIZER_MARKS)


def run_plain(argv, timeout, env):
    """Runs argv without a terminal. Returns (class-or-None, returncode, stderr)."""
    try:
        p = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=timeout, env=env,
                           start_new_session=True)
    except subprocess.TimeoutExpired as e:
        return "hang", None, e.stderr or b""
    return None, p.returncode, p.stderr


def waiting_on_terminal(pid, tty_path):
    """True when the process sits in a read of its terminal."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
        if not fields or fields[0] != "0":
            return False
        fd = int(fields[1], 16)
        return os.readlink("/proc/%d/fd/%d" % (pid, fd)) in (tty_path, "/dev/tty")
    except (OSError, ValueError, IndexError):
        return False


def run_on_terminal(argv, timeout, env, answer):
    """Runs argv with a pseudo-terminal as its controlling terminal; each time it waits for a
    line there, answer is typed (four times, then an empty line, which a prompt takes as Cancel;
    after ten lines the terminal is closed). Standard error is a pipe. Returns (class-or-None, returncode, stderr)."""
    master, slave = pty.openpty()
    tty_path = os.ttyname(slave)

    def child_setup():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

    p = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env,
                         preexec_fn=child_setup, close_fds=True)
    os.close(slave)
    stderr = bytearray()
    answers = 0
    deadline = time.monotonic() + timeout
    master_open = True
    err_fd = p.stderr.fileno()
    err_open = True
    try:
        while True:
            fds = [err_fd] if err_open else []
            if master_open:
                fds.append(master)
            ready, _, _ = select.select(fds, [], [], 0.02)
            for fd in ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    chunk = b""
                if fd == err_fd:
                    if chunk:
                        stderr += chunk
                    else:
                        err_open = False
                elif not chunk:
                    os.close(master)
                    master_open = False
            if p.poll() is not None and not err_open:
                break
            if p.poll() is not None and not ready:
                # Exited; collect what stderr still holds.
                rest = p.stderr.read()
                if rest:
                    stderr += rest
                break
            if master_open and waiting_on_terminal(p.pid, tty_path):
                if answers < 10:
                    # The answer four times (a wrong one is asked again), then Enter alone,
                    # which cancels a prompt.
                    os.write(master, ((answer if answers < 4 else "") + "\n").encode())
                    answers += 1
                    time.sleep(0.01)
                else:
                    os.close(master)
                    master_open = False
            if time.monotonic() > deadline:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
                return "hang", None, bytes(stderr)
    finally:
        if master_open:
            os.close(master)
        p.stderr.close()
    return None, p.wait(), bytes(stderr)


class Base:
    """One self-extractor made with the real tools, and the layout of its file."""

    def __init__(self, kind, path, orx_args, password, signed):
        self.kind, self.path, self.orx_args = kind, path, orx_args
        self.password, self.signed = password, signed
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        # The payload stands right behind the stub's image.
        self.payload = d.find(PAYLOAD_MARK)
        if self.payload < 0:
            raise SystemExit("%s: no payload header" % path)
        language = struct.unpack_from("<I", d, self.payload + 14)[0]
        self.language = (self.payload + PAYLOAD_HEADER, self.payload + PAYLOAD_HEADER + language)
        mark = d.find(b"-orx-", self.language[1])
        if mark < 7:
            raise SystemExit("%s: no archive found after the texts" % path)
        self.archive = mark - 7
        self.settings = (self.language[1], self.archive)
        # Headers: the main header, and around every stored name the block that holds it.
        self.headers = set(range(self.archive, min(self.archive + 40, len(d))))
        for name in (b"readme.txt", b"text.txt", b"noise.bin", b"empty.txt", b"sound.wav",
                     b"deeper", b"sub"):
            at = d.find(name, self.archive)
            while at >= 0:
                self.headers.update(range(max(self.archive, at - 40), min(len(d), at + len(name))))
                at = d.find(name, at + 1)
        self.headers = sorted(self.headers)
        self.data_bytes = [i for i in range(self.archive, len(d)) if i not in set(self.headers)]
        # A signed archive ends with its signature block and a 7-byte end block.
        self.behind_signature = len(d) - 7 if signed else len(d)

    def password_args(self):
        if not self.password:
            return []
        header = any(a.startswith("-hp") for a in self.orx_args)
        return [("-hp" if header else "-p") + self.password]

    def region(self, name, rnd):
        d = self.data
        if name == "stub":
            return rnd.randrange(0, self.payload)
        if name == "payload-header":
            return rnd.randrange(self.payload, self.payload + PAYLOAD_HEADER)
        if name == "texts":
            return rnd.randrange(*self.language)
        if name == "settings":
            return rnd.randrange(*self.settings)
        if name == "archive-headers":
            return rnd.choice(self.headers)
        if name == "archive-data":
            return rnd.choice(self.data_bytes) if self.data_bytes else rnd.randrange(self.archive, len(d))
        raise ValueError(name)


FLIP_REGIONS = ("stub", "payload-header", "texts", "settings", "archive-headers", "archive-data")


def make_variant(base, index, rnd):
    """Returns (mutation kind, description, bytes, first changed offset)."""
    d = bytearray(base.data)
    choice = index % 10
    if choice < 6:  # one byte of one region
        region = FLIP_REGIONS[choice]
        at = base.region(region, rnd)
        mask = rnd.choice([1 << rnd.randrange(8), rnd.randrange(1, 256)])
        d[at] ^= mask
        return "flip:" + region, "byte %d ^= 0x%02x" % (at, mask), bytes(d), at
    if choice < 8:  # several bytes spread over the payload and the archive
        n = rnd.randrange(2, 9)
        spots = []
        first = len(d)
        for _ in range(n):
            at = rnd.randrange(base.payload, len(d)) if rnd.random() < 0.9 else rnd.randrange(0, len(d))
            mask = rnd.randrange(1, 256)
            d[at] ^= mask
            first = min(first, at)
            spots.append("%d^%02x" % (at, mask))
        return "flip:multiple", " ".join(spots), bytes(d), first
    # Truncations, mostly inside the archive, some in the texts and settings.
    if rnd.random() < 0.8:
        cut = rnd.randrange(base.archive, len(d))
    else:
        cut = rnd.randrange(base.payload, base.archive)
    return "truncate", "cut at %d of %d" % (cut, len(d)), bytes(d[:cut]), cut


def judge(base, label, ran, expected_tree, out_dir, signed_must_fail):
    cls, rc, stderr = ran
    if sanitizer_report(stderr):
        return "sanitizer"
    if cls == "hang":
        return "hang"
    if rc is not None and rc < 0:
        return "signal"
    if rc == 0:
        if signed_must_fail:
            return "wrong-data"
        if out_dir is not None and tree(out_dir) != expected_tree:
            return "wrong-data"
        return "clean"
    return "refused"


def check_variant(job):
    base, index, seed, tools, timeout, keep = job
    rnd = random.Random("%s-%d-%d" % (base.kind, index, seed))
    mutation, description, data, first = make_variant(base, index, rnd)
    # The signature covers every byte in front of its block; the end block behind it is read by
    # nothing (the scan stops at the signature), so a change there alone may pass.
    signed_must_fail = base.signed and first < base.behind_signature
    work = tempfile.mkdtemp(prefix="orx-campaign-")
    results = {}
    try:
        program = os.path.join(work, "setup")
        with open(program, "wb") as f:
            f.write(data)
        os.chmod(program, 0o755)
        env = dict(os.environ, ORX_SFX_PROGRAM_FILE=program, TMPDIR=work,
                   ASAN_OPTIONS="detect_leaks=0:abort_on_error=0",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        out = os.path.join(work, "out")
        os.mkdir(out)
        ran = run_on_terminal([tools["stub"], "--unattended", "--noexec", "--target", out],
                              timeout, env, base.password or "")
        results["stub"] = judge(base, "stub", ran, tools["tree"], out, signed_must_fail)
        stub_stderr = ran[2]

        pw = base.password_args()
        ran_t = run_plain([tools["orx"], "t"] + pw + [program], timeout, env)
        cls_t = judge(base, "orx t", ran_t, None, None, signed_must_fail)
        if cls_t == "clean":
            # orx t passed: the extraction must then be the files archived.
            out2 = os.path.join(work, "out2")
            ran_x = run_plain([tools["orx"], "x", "-y"] + pw + [program, out2 + "/"], timeout, env)
            cls_x = judge(base, "orx x", ran_x, tools["tree"], out2, False)
            if cls_x in BAD_CLASSES:
                cls_t = cls_x
            elif cls_x == "refused":
                cls_t = "wrong-data"  # orx t said the archive is fine, orx x could not extract it
            if cls_x == "sanitizer":
                ran_t = ran_x
        results["orx t"] = cls_t
        bad = [k for k, v in results.items() if v in BAD_CLASSES]
        kept = None
        if bad and keep:
            os.makedirs(keep, exist_ok=True)
            kept = os.path.join(keep, "%s-%d-%d" % (base.kind, seed, index))
            with open(kept + ".sfx", "wb") as f:
                f.write(data)
            with open(kept + ".txt", "wb") as f:
                f.write(("%s %s: %s\nstub: %s (exit %s)\norx t: %s (exit %s)\n" %
                         (base.kind, mutation, description, results["stub"], ran[1],
                          results["orx t"], ran_t[1])).encode())
                f.write(b"--- stub stderr\n" + stub_stderr[-20000:] + b"\n--- orx stderr\n" +
                        ran_t[2][-20000:])
        return base.kind, mutation, description, results, kept
    finally:
        remove_tree(work)


def build_bases(work, orx, stub):
    src = os.path.join(work, "src")
    make_sources(src)
    keys = os.path.join(work, "keys")
    os.mkdir(keys)
    root_key = os.path.join(SOURCE, "tests", "keys", "test-root.key")
    subprocess.run([orx, "keygen", os.path.join(keys, "signer")], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([orx, "cert", "--root", root_key, "--name", "Campaign Signer",
                    os.path.join(keys, "signer.pub")], check=True, stdout=subprocess.DEVNULL,
                   cwd=keys)
    cert = os.path.join(keys, "signer.cert")
    kinds = [("stored", ["-m0"], None, False)]
    kinds += [("lz-m%d" % m, ["-m%d" % m], None, False) for m in range(1, 6)]
    kinds += [
        ("solid", ["-s"], None, False),
        ("multimedia", ["--multimedia"], None, False),
        ("sample-codec", ["--sample-codec=always"], None, False),
        ("encrypted", ["-p" + PASSWORD], PASSWORD, False),
        ("encrypted-directory", ["-hp" + PASSWORD], PASSWORD, False),
        ("signed", ["--sign", os.path.join(keys, "signer.key"), "--cert", cert], None, True),
    ]
    bases = []
    for kind, args, password, signed in kinds:
        path = os.path.join(work, kind + ".sfx")
        subprocess.run([orx, "sfx", "--stub", stub, "-q", "--run", "readme.txt|x",
                        "--prompt-text", "Install?", "--about", "campaign"] + args + [path, "."],
                       check=True, cwd=src)
        bases.append(Base(kind, path, args, password, signed))
    return src, bases


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--variants", type=int, default=600, help="variants per self-extractor")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--timeout", type=float, default=30.0, help="seconds per run")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", default="campaign-findings", help="folder for bad variants")
    ap.add_argument("--orx", default=os.path.join(SOURCE, "build/native/cli/orx"),
                    help="orx that builds the self-extractors")
    ap.add_argument("--stub", default=os.path.join(SOURCE, "build/native/shell/orx-sfx"),
                    help="the real Linux stub they carry")
    ap.add_argument("--asan", default=os.path.join(SOURCE, "build/asan"),
                    help="the sanitized build (orx and fuzz/orx-sfx-sanitized)")
    ap.add_argument("--json", help="write the outcomes here")
    args = ap.parse_args()

    tools = {"orx": os.path.join(args.asan, "cli/orx"),
             "stub": os.path.join(args.asan, "fuzz/orx-sfx-sanitized")}
    for p in (args.orx, args.stub, tools["orx"], tools["stub"]):
        if not os.access(p, os.X_OK):
            raise SystemExit("missing program: %s" % p)

    work = tempfile.mkdtemp(prefix="orx-campaign-bases-")
    try:
        src, bases = build_bases(work, args.orx, args.stub)
        tools["tree"] = tree(src)
        # The unchanged self-extractors must extract and test clean (a signed one too).
        for b in bases:
            kept = tempfile.mkdtemp(prefix="orx-campaign-base-")
            try:
                shutil.copy(b.path, os.path.join(kept, "setup"))
                out = os.path.join(kept, "out")
                os.mkdir(out)
                env = dict(os.environ, ORX_SFX_PROGRAM_FILE=os.path.join(kept, "setup"),
                           TMPDIR=kept)
                ran = run_on_terminal([tools["stub"], "--unattended", "--noexec", "--target", out],
                                      args.timeout, env, b.password or "")
                if judge(b, "stub", ran, tools["tree"], out, False) != "clean":
                    raise SystemExit("%s: the unchanged self-extractor does not extract: %s" %
                                     (b.kind, ran[2].decode(errors="replace")))
                ran = run_plain([tools["orx"], "t"] + b.password_args() + [b.path], args.timeout,
                                env)
                if judge(b, "orx t", ran, None, None, False) != "clean":
                    raise SystemExit("%s: the unchanged self-extractor does not test: %s" %
                                     (b.kind, ran[2].decode(errors="replace")))
            finally:
                remove_tree(kept)

        jobs = [(b, i, args.seed, tools, args.timeout, os.path.abspath(args.keep))
                for b in bases for i in range(args.variants)]
        counts = collections.defaultdict(collections.Counter)
        findings = []
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for n, (kind, mutation, description, results, kept) in enumerate(
                    pool.map(check_variant, jobs), 1):
                for program, cls in results.items():
                    counts[(kind, program)][cls] += 1
                    counts[("mutation " + mutation, program)][cls] += 1
                    counts[("all", program)][cls] += 1
                if any(v in BAD_CLASSES for v in results.values()):
                    findings.append((kind, mutation, description, results, kept))
                    print("FINDING %s %s %s %s %s" % (kind, mutation, description, results, kept),
                          flush=True)
                if n % 500 == 0:
                    print("%d/%d variants, %.0f s" % (n, len(jobs), time.monotonic() - started),
                          flush=True)
        elapsed = time.monotonic() - started
    finally:
        remove_tree(work)

    classes = ("clean", "refused") + BAD_CLASSES
    print("\n%d variants in %.0f s (%d jobs, timeout %.0f s per run)" %
          (len(jobs), elapsed, args.jobs, args.timeout))
    print("%-32s %-6s %7s %7s %9s %5s %6s %10s" % (("group", "run") + classes))
    for key in sorted(counts, key=lambda k: (k[0] != "all", k[0].startswith("mutation"), k)):
        c = counts[key]
        print("%-32s %-6s %7d %7d %9d %5d %6d %10d" % ((key[0], key[1]) + tuple(c[x] for x in classes)))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"variants": len(jobs), "seconds": elapsed,
                       "counts": {"%s|%s" % k: dict(v) for k, v in counts.items()},
                       "findings": findings}, f, indent=1)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
