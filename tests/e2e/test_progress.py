"""The progress bar on a real terminal, and its silence everywhere else."""

import os
import re
import shutil
import subprocess
import time
import unittest

from harness import EMULATOR, EXE, WINDOWS, TreeTest, command, make_tree

try:
    import fcntl
    import pty
    import struct
    import termios
except ImportError:  # not a POSIX host
    pty = None

BAR = re.compile(r"[\u2588\u2591]* (\d+)/(\d+)")
SECONDS = re.compile(r"^\d+(\.\d+)?$")


class Screen:
    """Just enough of a terminal to replay what the program wrote: printable characters with
    the wrap deferred at the right edge, CR, LF and the erase-line and cursor-up/down
    sequences. `columns` 0 means no wrapping at all."""

    def __init__(self, columns):
        self.columns = columns
        self.rows = {}
        self.row = 0
        self.col = 0
        self.pending = False

    def feed(self, text):
        i = 0
        while i < len(text):
            ch = text[i]
            if ch == "\x1b":
                m = re.match(r"\x1b\[(\d*)([A-Za-z])", text[i:])
                if not m:
                    raise AssertionError("unknown escape sequence at %r" % text[i:i + 8])
                n = int(m.group(1) or "1")
                op = m.group(2)
                if op == "K":
                    self.rows[self.row] = []
                elif op == "A":
                    self.row = max(0, self.row - n)
                    self.pending = False
                elif op == "B":
                    self.row += n
                    self.pending = False
                elif op != "m":
                    raise AssertionError("unexpected sequence " + m.group(0))
                i += len(m.group(0))
                continue
            if ch == "\r":
                self.col = 0
                self.pending = False
            elif ch == "\n":
                self.row += 1
                self.pending = False
            else:
                if self.pending:
                    self.row += 1
                    self.col = 0
                    self.pending = False
                line = self.rows.setdefault(self.row, [])
                while len(line) <= self.col:
                    line.append(" ")
                line[self.col] = ch
                if self.columns and self.col == self.columns - 1:
                    self.pending = True
                else:
                    self.col += 1
            i += 1

    def lines(self):
        last = max(list(self.rows) + [self.row])
        return ["".join(self.rows.get(r, [])).rstrip() for r in range(last + 1)]


def tree_layout():
    """A tree with its directory and file counts, the root included among the directories."""
    layout = []
    for a in range(3):
        for b in range(2):
            layout.append("t/d%d/e%d/" % (a, b))
            for f in range(4):
                layout.append("t/d%d/e%d/f%d" % (a, b, f))
        layout.append("t/d%d/top" % a)
    directories = 1 + 3 + 6
    files = 3 * 2 * 4 + 3
    return layout, directories, files


@unittest.skipIf(WINDOWS or pty is None, "the Linux build on a Linux pseudo-terminal")
class OnAPseudoTerminal(TreeTest):
    def run_on_pty(self, args, columns, rows=24):
        master, slave = pty.openpty()
        if columns:
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        env = dict(os.environ, LC_ALL="C.UTF-8")
        proc = subprocess.Popen(command(args), cwd=self.tmp, stdin=subprocess.DEVNULL,
                                stdout=slave, stderr=slave, env=env)
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: every writer has closed the terminal
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        status = proc.wait(timeout=600)
        return status, out.decode("utf-8")

    def test_the_bar_counts_every_entry_and_only_the_seconds_stay(self):
        layout, directories, files = tree_layout()
        for columns in [80, 30, 5, 0]:
            with self.subTest(columns=columns):
                make_tree(self.tmp, layout)
                status, out = self.run_on_pty(["t"], columns)
                self.assertEqual(status, 0)
                self.assertGone("t")
                frames = BAR.findall(out)
                self.assertTrue(frames, "no bar was drawn: %r" % out)
                # The frame of the closing line, the last with a bar, has every entry counted;
                # the length is the directories alone.
                self.assertEqual(frames[-1], (str(directories + files), str(directories)))
                self.assertEqual({length for _, length in frames}, {str(directories)})
                screen = Screen(columns)
                screen.feed(out)
                # Only the seconds are left, wrapped over several rows on a narrow terminal.
                lines = [l for l in screen.lines() if l]
                self.assertTrue(lines)
                self.assertRegex("".join(lines), SECONDS)
                if columns == 0 or columns >= 20:
                    self.assertEqual(len(lines), 1, lines)
                # The bar's row was erased and the cursor waits at its start.
                self.assertEqual(screen.col, 0)
                self.assertEqual(screen.lines()[screen.row], "")

    def test_a_bar_line_fills_the_terminal_width(self):
        layout, directories, files = tree_layout()
        for columns, expected in [(80, 80), (40, 40), (0, 79)]:
            with self.subTest(columns=columns):
                make_tree(self.tmp, layout)
                status, out = self.run_on_pty(["t"], columns)
                self.assertEqual(status, 0)
                lines = re.findall(r"[\u2588\u2591]+ \d+/\d+ *", out)
                self.assertTrue(lines)
                for line in lines:
                    self.assertEqual(len(line), expected, line)

    def test_a_single_file_shows_a_full_bar_of_length_zero(self):
        with open(self.path("single"), "w") as f:
            f.write("s")
        status, out = self.run_on_pty(["single"], 40)
        self.assertEqual(status, 0)
        self.assertGone("single")
        self.assertIn("\u2588" * 36 + " 1/0", out)
        self.assertNotIn("\u2591", out)


@unittest.skipIf(pty is None, "needs a POSIX host for the terminal on standard output")
class RedirectedStandardError(TreeTest):
    def test_nothing_is_written_to_a_file_or_a_pipe(self):
        layout, _, _ = tree_layout()
        for where in ["file", "pipe", "file while stdout is a terminal"]:
            with self.subTest(where=where):
                make_tree(self.tmp, layout)
                log = self.path("stderr.log")
                master, slave = pty.openpty()
                with open(log, "wb") as err_file:
                    stdout = slave if where.endswith("terminal") else subprocess.DEVNULL
                    stderr = subprocess.PIPE if where == "pipe" else err_file
                    proc = subprocess.run(command(["t"]), cwd=self.tmp, stdin=subprocess.DEVNULL,
                                          stdout=stdout, stderr=stderr, timeout=600)
                os.close(slave)
                os.close(master)
                self.assertEqual(proc.returncode, 0)
                self.assertGone("t")
                with open(log, "rb") as f:
                    written = proc.stderr if where == "pipe" else f.read()
                self.assertEqual(written, b"")


def tmux_available():
    return shutil.which("tmux") is not None


@unittest.skipUnless(WINDOWS, "the Windows build in Wine's console")
@unittest.skipUnless(tmux_available(), "needs tmux to give Wine's console a terminal")
class InWinesConsole(TreeTest):
    """Wine's console host takes the terminal tmux gives it: the program sees a console and
    draws with the console functions; what reaches the terminal is the host's rendering."""

    def test_the_bar_is_drawn_and_erased_and_the_seconds_stay(self):
        layout, directories, files = tree_layout()
        make_tree(self.tmp, layout)
        session = "dunwick-e2e-%d" % os.getpid()
        raw = self.path("pane.log")
        script = "cd %s && %s %s t; echo EXIT:$?; sleep 60" % (
            shq(self.tmp), shq(EMULATOR), shq(EXE))
        subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "24",
                        "sh", "-c", "sleep 0.5; " + script], check=True)
        self.addCleanup(subprocess.run, ["tmux", "kill-session", "-t", session],
                        stderr=subprocess.DEVNULL)
        subprocess.run(["tmux", "pipe-pane", "-o", "-t", session, "cat >> " + shq(raw)],
                       check=True)
        screen = ""
        deadline = time.time() + 120
        while time.time() < deadline:
            screen = subprocess.run(["tmux", "capture-pane", "-p", "-t", session],
                                    capture_output=True, text=True).stdout
            if "EXIT:" in screen:
                break
            time.sleep(0.2)
        self.assertIn("EXIT:0", screen)
        self.assertGone("t")
        lines = [l.rstrip() for l in screen.splitlines()]
        before = lines[:[i for i, l in enumerate(lines) if l.startswith("EXIT:")][0]]
        shown = [l for l in before if l]
        self.assertTrue(shown and SECONDS.match(shown[-1]), before)
        self.assertNotIn("\u2588", screen)
        self.assertNotIn("\u2591", screen)
        self.assertNotIn("/%d" % directories, screen)
        with open(raw, "rb") as f:
            drawn = f.read().decode("utf-8", "replace")
        self.assertIn("%d/%d" % (directories + files, directories), drawn)
        self.assertIn("\u2588", drawn)


def shq(text):
    return "'" + text.replace("'", "'\\''") + "'"


if __name__ == "__main__":
    unittest.main()
