"""Shared helpers of the end-to-end tests: run the built program, build and inspect trees."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

EXE = os.environ.get("DUNWICK_EXE", "")
EMULATOR = os.environ.get("DUNWICK_EMULATOR", "")
PLATFORM = os.environ.get("DUNWICK_PLATFORM", "posix")
WINDOWS = PLATFORM == "windows"
IS_ROOT = hasattr(os, "geteuid") and os.geteuid() == 0

BADGE = b"\x1b[30m\x1b[101m ERROR \x1b[49m\x1b[39m"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def command(args, as_nobody=False):
    cmd = ([EMULATOR] if EMULATOR else []) + [EXE] + list(args)
    return (NOBODY + cmd) if as_nobody else cmd


def run(args, cwd=None, as_nobody=False, timeout=600, env=None):
    """Runs the program; returns (status, stdout bytes, stderr bytes)."""
    full_env = dict(os.environ)
    full_env.setdefault("LC_ALL", "C.UTF-8")
    if env:
        full_env.update(env)
    proc = subprocess.run(command(args, as_nobody), cwd=cwd, capture_output=True,
                          timeout=timeout, env=full_env, stdin=subprocess.DEVNULL)
    return proc.returncode, proc.stdout, proc.stderr


def make_tree(base, layout):
    """Builds files and directories below `base` from a list of specs:
    "a/b/" a directory, "a/f" a file, "a/f:readonly" a read-only file, "l->target" a symlink,
    "d/:mode=555" a directory with that mode (applied after everything else is made)."""
    modes = []
    for spec in layout:
        if "->" in spec:
            name, target = spec.split("->", 1)
            path = os.path.join(base, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(target, path)
            continue
        name, _, flags = spec.partition(":")
        path = os.path.join(base, name)
        if name.endswith("/"):
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path) or base, exist_ok=True)
            with open(path, "w") as f:
                f.write("x" * 10)
        if flags == "readonly":
            modes.append((path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH))
        elif flags.startswith("mode="):
            modes.append((path, int(flags[5:], 8)))
    for path, mode in reversed(modes):
        os.chmod(path, mode)


def listing(base):
    """Every path below `base`, relative, sorted; links are not followed."""
    found = []
    for dirpath, dirnames, filenames in os.walk(base):
        for n in dirnames + filenames:
            found.append(os.path.relpath(os.path.join(dirpath, n), base))
    return sorted(found)


def force_remove(path):
    """Removes a test tree whatever its modes."""
    if not os.path.lexists(path):
        return
    for dirpath, dirnames, _ in os.walk(path):
        for d in dirnames:
            p = os.path.join(dirpath, d)
            if not os.path.islink(p):
                try:
                    os.chmod(p, 0o700)
                except OSError:
                    pass
    try:
        os.chmod(path, 0o700)
    except OSError:
        pass
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    else:
        os.unlink(path)


class TreeTest(unittest.TestCase):
    """A test with a fresh temporary folder as `self.tmp`, also the program's working folder."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dunwick-e2e-")
        os.chmod(self.tmp, 0o755)
        self.addCleanup(force_remove, self.tmp)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def dunwick(self, *args, **kwargs):
        kwargs.setdefault("cwd", self.tmp)
        return run(list(args), **kwargs)

    def assertGone(self, *names):
        for n in names:
            self.assertFalse(os.path.lexists(self.path(n)), n + " should be gone")

    def assertKept(self, *names):
        for n in names:
            self.assertTrue(os.path.lexists(self.path(n)), n + " should stay")
