"""Whole runs on real trees: what must go is gone, what must stay is there."""

import os
import stat
import subprocess
import unittest

from harness import BADGE, IS_ROOT, WINDOWS, TreeTest, listing, make_tree


class Trees(TreeTest):
    def test_every_tree_is_removed_completely(self):
        cases = [
            ("single file", ["victim"], "victim"),
            ("empty directory", ["victim/"], "victim"),
            ("nested with hidden entries",
             ["victim/a/x", "victim/b", "victim/.git/objects/ab/cdef", "victim/.env",
              "victim/a/.hidden/deeper/f"], "victim"),
            ("read-only files and a read-only nested file",
             ["victim/ro:readonly", "victim/sub/ro2:readonly", "victim/sub/rw"], "victim"),
            ("trailing separator", ["victim/a/b/c"], "victim" + os.sep),
            ("non-ASCII names", ["victim/d\u00e9j\u00e0/\u6f22\u5b57", "victim/\u00fc"], "victim"),
        ]
        for name, layout, argument in cases:
            with self.subTest(name):
                make_tree(self.tmp, layout)
                make_tree(self.tmp, ["neighbour/keep"])
                status, out, err = self.dunwick(argument)
                self.assertEqual((status, out, err), (0, b"", b""))
                self.assertGone("victim")
                self.assertKept("neighbour/keep")

    def test_the_same_path_twice_and_overlapping_paths(self):
        for args in (["t", "t"], ["t", "t/a"], ["t/a", "t"], ["t/a/b", "t/a", "t"]):
            with self.subTest(args=args):
                make_tree(self.tmp, ["t/a/b/c/f", "t/a/g", "t/h"])
                status, _, err = self.dunwick(*[a.replace("/", os.sep) for a in args])
                self.assertEqual((status, err), (0, b""))
                self.assertGone("t")

    def test_a_tree_deeper_than_twice_the_processors(self):
        depth = 2 * (os.cpu_count() or 1) + 9
        chain = "/".join("d%d" % i for i in range(depth))
        make_tree(self.tmp, ["t/%s/leaf" % chain, "t/%s/side/f" % chain[:20]])
        status, _, err = self.dunwick("t")
        self.assertEqual((status, err), (0, b""))
        self.assertGone("t")

    def test_a_directory_of_many_files(self):
        count = 5000 if WINDOWS else 100000
        os.mkdir(self.path("big"))
        for i in range(count):
            open(self.path("big", "file-%06d" % i), "w").close()
        status, _, err = self.dunwick("big")
        self.assertEqual((status, err), (0, b""))
        self.assertGone("big")

    def test_later_paths_are_removed_and_never_swept(self):
        make_tree(self.tmp, ["first/a/f", "second/b/g", "third"])
        status, _, err = self.dunwick("first", "second", "third")
        self.assertEqual((status, err), (0, b""))
        self.assertGone("first", "second", "third")


@unittest.skipIf(WINDOWS, "Wine shows Unix symbolic links without a reparse tag and deletes "
                 "through them: no Windows test tree may hold one")
class Links(TreeTest):
    def setUp(self):
        super().setUp()
        make_tree(self.tmp, ["outside/precious", "outside/sub/deep"])
        os.chmod(self.path("outside"), 0o751)
        self.outside_before = listing(self.path("outside"))

    def assertOutsideUntouched(self):
        self.assertEqual(listing(self.path("outside")), self.outside_before)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("outside")).st_mode), 0o751)

    def test_links_inside_the_tree_go_and_their_targets_stay(self):
        make_tree(self.tmp, ["t/a/f", "t/dirlink->../outside", "t/a/filelink->../../outside/precious",
                             "t/dangling->nowhere", "t/a/deeper/up->../../../outside/sub"])
        status, _, err = self.dunwick("t")
        self.assertEqual((status, err), (0, b""))
        self.assertGone("t")
        self.assertOutsideUntouched()

    def test_a_link_named_as_argument_removes_the_link_only(self):
        for argument in ["link", "link/"]:
            with self.subTest(argument=argument):
                os.symlink("outside", self.path("link"))
                status, _, err = self.dunwick(argument)
                self.assertEqual((status, err), (0, b""))
                self.assertFalse(os.path.lexists(self.path("link")))
                self.assertOutsideUntouched()

    def test_read_only_link_targets_keep_their_mode(self):
        os.chmod(self.path("outside", "precious"), 0o444)
        make_tree(self.tmp, ["t/ro:readonly", "t/l->../outside/precious"])
        status, _, err = self.dunwick("t")
        self.assertEqual((status, err), (0, b""))
        self.assertGone("t")
        self.assertEqual(stat.S_IMODE(os.stat(self.path("outside", "precious")).st_mode), 0o444)


if __name__ == "__main__":
    unittest.main()
