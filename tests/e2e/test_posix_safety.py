"""Linux: permissions as an unprivileged user, deep chains, mount points, and links swapped in
while the program runs. None of this can be set up under Wine."""

import errno
import os
import shutil
import subprocess
import sys
import time
import unittest

from harness import BADGE, IS_ROOT, WINDOWS, TreeTest, listing, make_tree

NOBODY_UID = 65534


def chown_tree(path, uid):
    os.lchown(path, uid, uid)
    for dirpath, dirnames, filenames in os.walk(path):
        for n in dirnames + filenames:
            os.lchown(os.path.join(dirpath, n), uid, uid)


def make_chain(base, depth, name_length):
    """A chain of `depth` directories below `base`, one file in the deepest; built through
    descriptors, since its full path is far longer than the system's path limit."""
    fd = os.open(base, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for i in range(depth):
            name = ("%05d" % i) + "x" * (name_length - 5)
            os.mkdir(name, dir_fd=fd)
            nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nfd
        os.close(os.open("leaf", os.O_CREAT | os.O_WRONLY, dir_fd=fd))
    finally:
        os.close(fd)


def remove_chain(base):
    subprocess.run(["rm", "-rf", base], check=False)


@unittest.skipIf(WINDOWS, "Linux only")
class UnprivilegedUser(TreeTest):
    def setUp(self):
        super().setUp()
        if not IS_ROOT:
            self.skipTest("needs root to set up fixtures for the unprivileged user")
        # The named paths' parent is the user's own, as it would be for a real user.
        os.chown(self.tmp, NOBODY_UID, NOBODY_UID)

    def run_as_nobody(self, *args):
        return self.dunwick(*args, as_nobody=True)

    def test_a_go_module_cache_is_removed_completely(self):
        make_tree(self.tmp, ["cache/mod/a@v1/x.go", "cache/mod/a@v1/sub/y.go", "cache/mod/b@v2/z.go",
                             "cache/mod/b@v2/empty/"])
        chown_tree(self.path("cache"), NOBODY_UID)
        for dirpath, dirnames, filenames in os.walk(self.path("cache"), topdown=False):
            for n in filenames:
                os.chmod(os.path.join(dirpath, n), 0o444)
            os.chmod(dirpath, 0o555)
        status, _, err = self.run_as_nobody("cache")
        self.assertEqual((status, err), (0, b""))
        self.assertGone("cache")

    def test_an_undeletable_leftover_fails_the_first_path_only(self):
        for first in (True, False):
            with self.subTest(first=first):
                make_tree(self.tmp, ["t/a/f", "t/b/g", "t/rootdir/locked", "t/ro:readonly", "other/x"])
                chown_tree(self.path("t"), NOBODY_UID)
                chown_tree(self.path("other"), NOBODY_UID)
                os.chown(self.path("t", "rootdir"), 0, 0)
                os.chown(self.path("t", "rootdir", "locked"), 0, 0)
                args = ("t", "other") if first else ("other", "t")
                status, _, err = self.run_as_nobody(*args)
                if first:
                    self.assertEqual(status, 1)
                    self.assertEqual(err, BADGE + b" " + os.strerror(errno.EACCES).encode() +
                                     b" (os error 13)\n")
                else:
                    self.assertEqual((status, err), (0, b""))
                self.assertEqual(listing(self.path("t")), ["rootdir", "rootdir/locked"])
                self.assertGone("other")
                shutil.rmtree(self.path("t"))

    def test_an_unlistable_directory_is_removable_when_it_is_ours(self):
        make_tree(self.tmp, ["t/closed/inner/f", "t/open/g"])
        chown_tree(self.path("t"), NOBODY_UID)
        os.chmod(self.path("t", "closed", "inner"), 0)
        os.chmod(self.path("t", "closed"), 0o300)
        status, _, err = self.run_as_nobody("t")
        self.assertEqual((status, err), (0, b""))
        self.assertGone("t")


@unittest.skipIf(WINDOWS, "Linux only")
class DeepChains(TreeTest):
    def test_a_chain_far_beyond_the_path_limit_is_removed(self):
        os.mkdir(self.path("deep"))
        self.addCleanup(remove_chain, self.path("deep"))
        make_chain(self.path("deep"), 2000, 50)
        status, _, err = self.dunwick("deep")
        self.assertEqual((status, err), (0, b""))
        self.assertGone("deep")


@unittest.skipIf(WINDOWS or not IS_ROOT, "needs root on Linux to mount")
class MountPoints(TreeTest):
    def test_a_mount_inside_the_tree_is_never_entered(self):
        make_tree(self.tmp, ["t/a/f", "t/mnt/", "t/z/g"])
        subprocess.run(["mount", "-t", "tmpfs", "dunwick-test", self.path("t", "mnt")], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", self.path("t", "mnt")])
        make_tree(self.path("t", "mnt"), ["kept/one", "two"])
        status, _, err = self.dunwick("t")
        self.assertEqual(status, 1)
        self.assertEqual(err, BADGE + b" " + os.strerror(errno.EBUSY).encode() + b" (os error 16)\n")
        self.assertEqual(listing(self.path("t")), ["mnt", "mnt/kept", "mnt/kept/one", "mnt/two"])


RACER = r"""
import os, sys
tree, victim = sys.argv[1], sys.argv[2]
# Keeps turning directories of the tree into links to the victim and back.
dirs = [os.path.join(tree, d) for d in ("a/b", "a", "c/d/e", "c")]
print("ready", flush=True)
while True:
    for p in dirs:
        try:
            os.rename(p, p + ".away")
        except OSError:
            continue
        try:
            os.symlink(victim, p)
            os.unlink(p)
        except OSError:
            pass
        try:
            os.rename(p + ".away", p)
        except OSError:
            pass
"""


@unittest.skipIf(WINDOWS, "Linux only")
class SwappedLinks(TreeTest):
    def test_links_swapped_in_during_the_run_never_lead_outside(self):
        # The victim holds the names the tree holds, wherever a swapped link would lead.
        victim_files = (["v/x%d" % i for i in range(100)] + ["v/b/f%d" % i for i in range(100)] +
                        ["v/f%d" % i for i in range(100)] + ["v/y%d" % i for i in range(100)] +
                        ["v/d/e/g%d" % i for i in range(100)] + ["v/g%d" % i for i in range(100)])
        make_tree(self.tmp, victim_files)
        before = listing(self.path("v"))
        for round_ in range(30):
            layout = ["t/a/b/f%d" % i for i in range(100)] + ["t/c/d/e/g%d" % i for i in range(100)]
            layout += ["t/a/x%d" % i for i in range(100)] + ["t/c/y%d" % i for i in range(100)]
            make_tree(self.tmp, layout)
            racer = subprocess.Popen([sys.executable, "-c", RACER, self.path("t"), self.path("v")],
                                     stdout=subprocess.PIPE)
            try:
                racer.stdout.readline()
                self.dunwick("t")
            finally:
                racer.kill()
                racer.wait()
            self.assertEqual(listing(self.path("v")), before, "round %d" % round_)
            subprocess.run(["rm", "-rf", self.path("t")], check=True)


if __name__ == "__main__":
    unittest.main()
