"""Shared parts of the benchmark commands: the tools under comparison, how one deletion is
timed, the file systems, and a description of the machine."""

import os
import platform
import shutil
import subprocess
import sys
import time

import gen

BENCH = gen.BENCH
REPO = os.path.dirname(BENCH)
OUT = os.path.join(BENCH, "out")
TOOL_NAMES = ("dunwick", "rm", "find", "rsync", "rimraf")
LABELS = {"dunwick": "dunwick", "rm": "rm -rf", "find": "find -delete",
          "rsync": "rsync --delete", "rimraf": "rimraf"}
RIMRAF_VERSION = "6"


def apt_install(pkg):
    if os.geteuid() != 0:
        raise RuntimeError("%s is missing; install it (apt-get install %s)" % (pkg, pkg))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    print("installing %s with apt-get ..." % pkg, flush=True)
    r = subprocess.run(["apt-get", "install", "-y", pkg], env=env, stdout=subprocess.DEVNULL)
    if r.returncode:
        subprocess.run(["apt-get", "update"], env=env, stdout=subprocess.DEVNULL)
        subprocess.run(["apt-get", "install", "-y", pkg], env=env, check=True, stdout=subprocess.DEVNULL)


def find_dunwick(path=None):
    if path:
        if not os.access(path, os.X_OK):
            raise RuntimeError("not an executable: " + path)
        return os.path.abspath(path)
    exe = os.path.join(REPO, "build", "native", "dunwick")
    if not os.access(exe, os.X_OK):
        print("building dunwick (cmake --preset native) ...", flush=True)
        subprocess.run(["cmake", "--preset", "native"], cwd=REPO, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "native"], cwd=REPO, check=True,
                       stdout=subprocess.DEVNULL)
    return exe


def find_rimraf():
    """The rimraf bin in bench/out/tools, installed from the npm registry when missing."""
    prefix = os.path.join(OUT, "tools")
    exe = os.path.join(prefix, "node_modules", ".bin", "rimraf")
    if not os.access(exe, os.X_OK):
        if not shutil.which("npm"):
            apt_install("npm")
        print("installing rimraf@%s from the npm registry into bench/out/tools ..." % RIMRAF_VERSION, flush=True)
        os.makedirs(prefix, exist_ok=True)
        subprocess.run(["npm", "install", "--prefix", prefix, "--no-audit", "--no-fund",
                        "--cache", os.path.join(OUT, "npm-cache"), "rimraf@" + RIMRAF_VERSION],
                       check=True, stdout=subprocess.DEVNULL)
    return exe


class Tools:
    def __init__(self, names, dunwick=None, empty_dir=None):
        self.names = list(names)
        self.exe = {}
        for n in self.names:
            if n == "dunwick":
                self.exe[n] = find_dunwick(dunwick)
            elif n == "rsync":
                if not shutil.which("rsync"):
                    apt_install("rsync")
            elif n == "rimraf":
                self.exe[n] = find_rimraf()
        self.empty = empty_dir
        need_gnu_time()

    def commands(self, name, target):
        """The commands, run one after another, that delete target."""
        if name == "dunwick":
            return [[self.exe["dunwick"], target]]
        if name == "rm":
            return [["rm", "-rf", "--", target]]
        if name == "find":
            return [["find", target, "-delete"]]
        if name == "rsync":
            os.makedirs(self.empty, exist_ok=True)
            return [["rsync", "-a", "--delete", self.empty + "/", target + "/"], ["rmdir", target]]
        if name == "rimraf":
            return [[self.exe["rimraf"], target]]
        raise ValueError(name)

    def version(self, name):
        try:
            if name == "dunwick":
                return "this tree's build"
            if name == "rimraf":
                node = subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()
                v = subprocess.run([self.exe["rimraf"], "--version"], capture_output=True, text=True).stdout.strip()
                return "rimraf %s (node %s)" % (v, node)
            cmd = {"rm": "rm", "find": "find", "rsync": "rsync"}[name]
            out = subprocess.run([cmd, "--version"], capture_output=True, text=True).stdout
            return out.splitlines()[0].strip()
        except Exception as e:  # noqa
            return "?"


GNU_TIME = "/usr/bin/time"


def need_gnu_time():
    if not os.access(GNU_TIME, os.X_OK):
        apt_install("time")


def run_timed(commands, errfile=None):
    """Runs the commands one after another; returns (wall seconds, peak RSS bytes, ok).

    The wall time is taken here around the whole child. The peak is ru_maxrss of the tool as
    GNU time reports it (%M, from wait4, which covers the tool's waited-for children). The tool
    is not spawned straight from Python because Linux keeps a process's RSS high-water mark
    across execve, and a child forked from this interpreter would inherit its 15+ MiB; forked
    from GNU time it inherits only that small program's own resident size (about 1-2 MiB)."""
    wall = 0.0
    rss = 0
    ok = True
    err = open(errfile, "ab") if errfile else subprocess.DEVNULL
    rfd, wfd = os.pipe()
    try:
        for argv in commands:
            t0 = time.perf_counter()
            p = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", "/dev/fd/%d" % wfd, "--"] + argv,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                 pass_fds=(wfd,))
            _, status, ru = os.wait4(p.pid, 0)
            wall += time.perf_counter() - t0
            p.returncode = os.waitstatus_to_exitcode(status)
            os.set_blocking(rfd, False)
            try:
                text = os.read(rfd, 4096).decode(errors="replace")
            except BlockingIOError:
                text = ""
            kib = [int(x) for x in text.split() if x.isdigit()]
            rss = max(rss, (kib[-1] if kib else ru.ru_maxrss) * 1024)
            if p.returncode != 0:
                ok = False
                break
    finally:
        os.close(rfd)
        os.close(wfd)
        if errfile:
            err.close()
    return wall, rss, ok


# ---------------------------------------------------------------------------------------------
# File systems

def mount_info(path):
    """(fstype, options) of the mount that holds path."""
    path = os.path.realpath(path)
    best = ("?", "?", "")
    with open("/proc/self/mounts") as f:
        for line in f:
            dev, mnt, fstype, opts = line.split()[:4]
            mnt = mnt.replace("\\040", " ")
            if (path == mnt or path.startswith(mnt.rstrip("/") + "/")) and len(mnt) >= len(best[2]):
                best = (fstype, opts, mnt)
    return best[0], best[1]


class FileSystem:
    """A folder where the copies are made: the disk (a folder, default bench/out/disk) or a
    tmpfs (mounted by us at bench/out/tmpfs when root, else a folder in /dev/shm)."""

    def __init__(self, kind, folder=None):
        self.kind = kind
        self.mounted = None
        if kind == "disk":
            self.root = os.path.abspath(folder or os.path.join(OUT, "disk"))
            os.makedirs(self.root, exist_ok=True)
        elif kind == "tmpfs":
            if folder:
                self.root = os.path.abspath(folder)
                os.makedirs(self.root, exist_ok=True)
            elif os.geteuid() == 0:
                self.root = os.path.join(OUT, "tmpfs")
                os.makedirs(self.root, exist_ok=True)
                if mount_info(self.root)[0] != "tmpfs":
                    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=60%,mode=0755",
                                    "dunwick-bench", self.root], check=True)
                self.mounted = self.root
            else:
                self.root = "/dev/shm/dunwick-bench-%d" % os.getuid()
                os.makedirs(self.root, exist_ok=True)
            fstype = mount_info(self.root)[0]
            if fstype != "tmpfs":
                raise RuntimeError("not a tmpfs: %s (%s)" % (self.root, fstype))
        else:
            raise ValueError(kind)
        self.fstype, self.options = mount_info(self.root)

    def describe(self):
        opts = [o for o in self.options.split(",") if not o.startswith(("size=", "nr_inodes=", "mode=", "uid=", "gid="))]
        return "%s (%s)" % (self.fstype, ",".join(opts))

    def close(self):
        gen.force_remove(os.path.join(self.root, "work"))
        if self.mounted:
            subprocess.run(["umount", self.mounted])
            try:
                os.rmdir(self.mounted)
            except OSError:
                pass


def machine():
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    quota = None
    try:
        with open("/sys/fs/cgroup/cpu.max") as f:
            q, per = f.read().split()
            if q != "max":
                quota = round(int(q) / int(per), 2)
    except (OSError, ValueError):
        pass
    mem = None
    try:
        with open("/proc/meminfo") as f:
            mem = round(int(f.readline().split()[1]) / 1024 / 1024, 1)
    except (OSError, ValueError, IndexError):
        pass
    return {"nproc": usable, "cpu_count": os.cpu_count(), "cpu_quota": quota, "cpu": cpu,
            "kernel": platform.release(), "system": platform.system(), "mem_gib": mem,
            "python": platform.python_version()}
