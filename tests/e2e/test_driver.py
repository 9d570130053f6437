"""The run driver's argument rules, its messages and its exit statuses."""

import os
import unittest

from harness import BADGE, WINDOWS, TreeTest


class ArgumentRules(TreeTest):
    def test_no_argument_writes_exactly_the_missing_input_message(self):
        status, out, err = self.dunwick()
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        self.assertEqual(err, BADGE + b" \x1b[93mMissing input path\x1b[39m\n\n")
        self.assertEqual(len(err), 59)

    def test_missing_argument_is_named_exactly_as_given(self):
        for argument in ["gone", "", "-rf", "d\u00e9j\u00e0 \u6f22", "/no/such/place"]:
            with self.subTest(argument=argument):
                status, out, err = self.dunwick(argument)
                self.assertEqual(status, 0)
                self.assertEqual(out, b"")
                self.assertEqual(err, BADGE + b" No such dir or file: " +
                                 argument.encode() + b"\n")

    def test_missing_third_argument_stops_before_anything_is_removed(self):
        os.makedirs(self.path("a", "sub"))
        with open(self.path("b"), "w") as f:
            f.write("b")
        status, _, err = self.dunwick("a", "b", "c")
        self.assertEqual(status, 0)
        self.assertEqual(err, BADGE + b" No such dir or file: c\n")
        self.assertKept("a/sub", "b")

    @unittest.skipIf(WINDOWS, "Wine does not show Unix symbolic links as links")
    def test_dangling_link_counts_as_missing_and_stays(self):
        os.symlink("nowhere", self.path("dangling"))
        status, _, err = self.dunwick("dangling")
        self.assertEqual(status, 0)
        self.assertEqual(err, BADGE + b" No such dir or file: dangling\n")
        self.assertTrue(os.path.islink(self.path("dangling")))


class NormalEnd(TreeTest):
    def test_a_redirected_run_writes_nothing_and_removes_everything(self):
        os.makedirs(self.path("t", "a", "b"))
        with open(self.path("t", "a", "b", "f"), "w") as f:
            f.write("f")
        with open(self.path("single"), "w") as f:
            f.write("s")
        for target in ["t", "single"]:
            with self.subTest(target=target):
                status, out, err = self.dunwick(target)
                self.assertEqual((status, out, err), (0, b"", b""))
                self.assertGone(target)


if __name__ == "__main__":
    unittest.main()
