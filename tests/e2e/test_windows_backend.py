"""Outcomes that only the Windows build has: the read-only attribute and its final sweep."""

import os
import stat
import subprocess
import unittest

from harness import BADGE, EMULATOR, WINDOWS, TreeTest, make_tree


@unittest.skipUnless(WINDOWS, "the read-only attribute is a Windows matter")
class ReadOnlyAttribute(TreeTest):
    def test_a_read_only_file_as_first_path_fails_the_sweep_with_267(self):
        make_tree(self.tmp, ["ro:readonly"])
        status, out, err = self.dunwick("ro")
        self.assertEqual((status, out), (1, b""))
        # The system's own words for 267 differ between Windows and Wine: only the frame is fixed.
        self.assertTrue(err.startswith(BADGE + b" "), err)
        self.assertTrue(err.endswith(b" (os error 267)\n"), err)
        self.assertNotIn(b"OS Error", err)
        self.assertEqual(err.count(b"\n"), 1)
        self.assertKept("ro")
        # The sweep cleared the bit before its tree removal refused the file.
        self.assertTrue(os.stat(self.path("ro")).st_mode & stat.S_IWUSR)

    def test_read_only_files_deep_down_are_swept_away(self):
        make_tree(self.tmp, ["t/a/b/c/ro:readonly", "t/a/ro2:readonly", "t/x/y", "keep/f"])
        status, out, err = self.dunwick("t")
        self.assertEqual((status, out, err), (0, b"", b""))
        self.assertGone("t")
        self.assertKept("keep/f")

    def test_read_only_files_of_a_later_path_stay_unreported(self):
        make_tree(self.tmp, ["first/f", "second/ro:readonly", "second/rw"])
        status, out, err = self.dunwick("first", "second")
        self.assertEqual((status, out, err), (0, b"", b""))
        self.assertGone("first", "second/rw")
        self.assertKept("second/ro")


@unittest.skipUnless(WINDOWS, "sharing modes are a Windows matter")
class SharingViolation(TreeTest):
    def test_a_file_held_open_without_delete_sharing_fails_the_sweep_with_32(self):
        make_tree(self.tmp, ["t/a/held", "t/a/other", "t/b/c"])
        holder = subprocess.Popen([EMULATOR, os.environ["DUNWICK_HOLD_OPEN"], "t\\a\\held",
                                   "release"], cwd=self.tmp, stdout=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL)
        try:
            self.assertEqual(holder.stdout.readline(), b"ready\n")
            status, out, err = self.dunwick("t")
        finally:
            open(self.path("release"), "w").close()
            holder.wait(timeout=60)
        self.assertEqual((status, out), (1, b""))
        self.assertTrue(err.startswith(BADGE + b" "), err)
        self.assertTrue(err.endswith(b" (os error 32)\n"), err)
        self.assertKept("t/a/held")
        self.assertGone("t/a/other", "t/b")


if __name__ == "__main__":
    unittest.main()
