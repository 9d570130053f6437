#!/usr/bin/env python3
"""Tree generator for the dunwick benchmarks.

Builds template trees once under bench/out/templates/ (or --out DIR); the runner copies a
template afresh for every timed deletion. Generated shapes are seeded and repeatable: the same
shape, scale and seed give the same names, sizes and modes.

Shapes:
  nm        node_modules-like: about 100,000 mostly tiny files (x scale), depth up to 12,
            directories of 5 to 50 entries, package-like names
  wide      200,000 files (x scale) in about 2,000 directories (x scale), depth 4
  huge      300,000 files (x scale) in one directory
  deep      a chain of 2,000 directories, one file each (not scaled); the full path is far
            longer than PATH_MAX, so it is built through directory descriptors
  readonly  the nm shape with read-only files and r-x directories (as in a Go module cache)
  npm       a real node_modules: `npm ci` of bench/npm/package.json (needs the npm registry)
  linux     the Linux kernel source from Debian's linux-source package (large; only with
            --with-linux; installs the package with apt-get when run as root)

Python 3 standard library only.
"""

import argparse
import glob
import json
import os
import random
import resource
import shutil
import stat
import subprocess
import sys
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(BENCH, "out", "templates")
GENERATED = ("nm", "wide", "huge", "deep", "readonly")
REAL = ("npm", "linux")
ALL_SHAPES = GENERATED + REAL


def raise_fd_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard == resource.RLIM_INFINITY or hard > soft:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard if hard != resource.RLIM_INFINITY else 1 << 20, hard))
        except (ValueError, OSError):
            pass


raise_fd_limit()

# ---------------------------------------------------------------------------------------------
# Counting and removal helpers that work below PATH_MAX limits (descriptor based, iterative).

O_DIR = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | getattr(os, "O_CLOEXEC", 0)


def count_tree(path):
    """Entries of a tree, the root included: files, dirs, links, max depth, entries per dir,
    and the longest path below the root (in bytes)."""
    st = os.lstat(path)
    if not stat.S_ISDIR(st.st_mode):
        kind = "links" if stat.S_ISLNK(st.st_mode) else "files"
        res = {"entries": 1, "files": 0, "dirs": 0, "links": 0, "max_depth": 0,
               "min_dir_entries": 0, "max_dir_entries": 0, "bytes": st.st_size, "max_path": 0}
        res[kind] = 1
        return res
    files = links = 0
    dirs = 1
    max_depth = max_path = 0
    min_de, max_de = None, 0
    total_bytes = 0
    stack = [(os.open(path, O_DIR), 0, 0)]
    while stack:
        fd, depth, plen = stack.pop()
        subs = []
        n = 0
        try:
            with os.scandir(fd) as it:
                for e in it:
                    n += 1
                    max_path = max(max_path, plen + 1 + len(os.fsencode(e.name)))
                    if e.is_dir(follow_symlinks=False):
                        subs.append(e.name)
                    elif e.is_symlink():
                        links += 1
                    else:
                        files += 1
                        try:
                            total_bytes += e.stat(follow_symlinks=False).st_size
                        except OSError:
                            pass
            if n:
                max_depth = max(max_depth, depth + 1)
            min_de = n if min_de is None else min(min_de, n)
            max_de = max(max_de, n)
            for name in subs:
                stack.append((os.open(name, O_DIR, dir_fd=fd), depth + 1,
                              plen + 1 + len(os.fsencode(name))))
                dirs += 1
        finally:
            os.close(fd)
    return {"entries": files + dirs + links, "files": files, "dirs": dirs, "links": links,
            "max_depth": max_depth, "min_dir_entries": min_de or 0, "max_dir_entries": max_de,
            "bytes": total_bytes, "max_path": max_path}


def copy_tree_fd(src, dst):
    """Copies a tree through directory descriptors (for paths longer than PATH_MAX, which
    cp -a refuses). Keeps modes and symbolic links; hard links are not kept."""
    sst = os.lstat(src)
    os.mkdir(dst, 0o700)
    stack = [(os.open(src, O_DIR), os.open(dst, O_DIR), sst.st_mode)]
    while stack:
        sfd, dfd, mode = stack.pop()
        try:
            with os.scandir(sfd) as it:
                entries = list(it)
            for e in entries:
                est = e.stat(follow_symlinks=False)
                if stat.S_ISDIR(est.st_mode):
                    os.mkdir(e.name, 0o700, dir_fd=dfd)
                    stack.append((os.open(e.name, O_DIR, dir_fd=sfd),
                                  os.open(e.name, O_DIR, dir_fd=dfd), est.st_mode))
                elif stat.S_ISLNK(est.st_mode):
                    os.symlink(os.readlink(e.name, dir_fd=sfd), e.name, dir_fd=dfd)
                else:
                    i = os.open(e.name, os.O_RDONLY | os.O_NOFOLLOW, dir_fd=sfd)
                    try:
                        o = os.open(e.name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600, dir_fd=dfd)
                        try:
                            left = est.st_size
                            while left > 0:
                                n = os.sendfile(o, i, None, left)
                                if n <= 0:
                                    break
                                left -= n
                            os.fchmod(o, stat.S_IMODE(est.st_mode))
                        finally:
                            os.close(o)
                    finally:
                        os.close(i)
            os.fchmod(dfd, stat.S_IMODE(mode))
        finally:
            os.close(sfd)
            os.close(dfd)


def copy_tree(src, dst, stats=None):
    """A fresh, hard-link-free copy of a template: cp -a, or the descriptor copy when the
    template's paths are too long for cp."""
    if stats and stats.get("max_path", 0) + len(os.fsencode(dst)) + 16 >= 4096:
        copy_tree_fd(src, dst)
    else:
        subprocess.run(["cp", "-a", "--", src, dst], check=True)


def force_remove(path):
    """Remove a tree whatever its modes (used for clean-up, never timed)."""
    if not os.path.lexists(path):
        return
    subprocess.run(["chmod", "-R", "u+rwx", path], stderr=subprocess.DEVNULL)
    subprocess.run(["rm", "-rf", "--", path])
    if os.path.lexists(path):
        raise RuntimeError("could not remove " + path)


# ---------------------------------------------------------------------------------------------
# Content

PKG_NAMES = """lodash react react-dom chalk debug ms semver commander yargs minimist glob
minimatch rimraf mkdirp uuid axios express body-parser cookie qs mime mime-types
safe-buffer inherits once wrappy graceful-fs fs-extra through2 readable-stream string_decoder
util-deprecate core-util-is isarray process-nextick-args escape-string-regexp supports-color
has-flag ansi-styles color-convert color-name strip-ansi ansi-regex wrap-ansi cliui y18n
get-caller-file require-directory which isexe cross-spawn path-key shebang-command
shebang-regex signal-exit execa get-stream is-stream npm-run-path onetime mimic-fn
strip-final-newline human-signals picomatch micromatch braces fill-range to-regex-range
is-number anymatch chokidar fsevents normalize-path binary-extensions is-binary-path
readdirp glob-parent is-glob is-extglob fast-glob merge2 reusify fastq run-parallel
queue-microtask slash ignore balanced-match brace-expansion concat-map tslib typescript
acorn acorn-walk esprima estraverse esutils esrecurse eslint-scope eslint-visitor-keys espree
levn prelude-ls type-check optionator deep-is fast-levenshtein word-wrap json5 jsesc
source-map source-map-js source-map-support buffer-from convert-source-map resolve
is-core-module path-parse function-bind hasown has-symbols get-intrinsic call-bind
define-properties object-keys es-abstract es-errors es-define-property gopd side-channel
object-hash postcss nanoid picocolors browserslist caniuse-lite electron-to-chromium
node-releases update-browserslist-db escalade webpack webpack-sources tapable enhanced-resolve
terser terser-webpack-plugin serialize-javascript randombytes schema-utils ajv fast-deep-equal
json-schema-traverse uri-js punycode punycode.js loader-runner neo-async events
watchpack jest-worker merge-stream babel-loader find-cache-dir make-dir pkg-dir find-up
locate-path p-locate p-limit yocto-queue path-exists camelcase decamelize js-yaml argparse
sprintf-js esquery flatted keyv json-buffer rxjs zone.js core-js regenerator-runtime
prop-types loose-envify js-tokens object-assign scheduler hoist-non-react-statics""".split()

SCOPES = {
    "@babel": "core parser traverse types generator template helpers code-frame compat-data "
              "helper-plugin-utils helper-module-imports highlight runtime preset-env".split(),
    "@types": "node react react-dom estree json-schema istanbul-lib-coverage yargs "
              "babel__core babel__traverse graceful-fs prop-types".split(),
    "@jest": "core types environment expect fake-timers globals reporters schemas "
             "source-map test-result transform console".split(),
    "@jridgewell": "gen-mapping resolve-uri set-array sourcemap-codec trace-mapping "
                   "source-map".split(),
    "@eslint": "eslintrc js".split() + ["eslint-utils", "regexpp", "config-array"],
    "@webassemblyjs": "ast helper-api-error helper-buffer helper-numbers wasm-edit "
                      "wasm-gen wasm-opt wasm-parser wast-printer leb128 utf8".split(),
}

MOD_WORDS = """index utils parse format compile helpers constants types errors stream buffer
async sync core plugin config options validate transform normalize resolve loader runtime
client server cache hash encode decode path string array object map set queue emit events
logger color glob match walk read write watch debounce throttle merge clone assign keys
values entries iterator generator promise callback wrap unwrap define create build render
scheduler reconciler hooks context reducer selector adapter driver codec lexer tokenizer
printer visitor scope binding node tree ast source mapping chunk module request response
headers cookies session router middleware handler""".split()

MOD_EXTS = [".js", ".js", ".js", ".js", ".d.ts", ".d.ts", ".js.map", ".mjs", ".cjs", ".json"]
DIR_WORDS = """internal helpers utils plugins core cjs esm umd es lib types src operators
adapters parsers rules util browser node shared compat locale locales fp internals
""".split()


class Writer:
    """Writes files with seeded sizes; content is a fixed seeded filler."""

    def __init__(self, rng):
        self.rng = rng
        r = random.Random(rng.random())
        words = MOD_WORDS + PKG_NAMES
        text = []
        size = 0
        while size < 300_000:
            w = r.choice(words)
            text.append(w)
            size += len(w) + 1
        self.filler = (" ".join(text)).encode()
        self.files = 0
        self.dirs = 0

    def size(self, mu=6.3, sigma=1.3, cap=200_000):
        return min(cap, int(self.rng.lognormvariate(mu, sigma)))

    def file(self, path, size, dir_fd=None):
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_CLOEXEC", 0),
                     0o644, dir_fd=dir_fd)
        try:
            if size:
                start = self.rng.randrange(0, len(self.filler) - size) if size < len(self.filler) else 0
                os.write(fd, self.filler[start:start + size])
        finally:
            os.close(fd)
        self.files += 1

    def mkdir(self, path, dir_fd=None):
        os.mkdir(path, 0o755, dir_fd=dir_fd)
        self.dirs += 1


def unique(names, name):
    if name not in names:
        names.add(name)
        return name
    i = 2
    while "%s-%d" % (name, i) in names:
        i += 1
    name = "%s-%d" % (name, i)
    names.add(name)
    return name


class NmGen:
    MAX_DEPTH = 11  # deepest directory; its entries are at depth 12

    def __init__(self, root, target_files, seed):
        self.root = root
        self.target = max(50, int(target_files))
        self.rng = random.Random(seed)
        self.w = Writer(self.rng)

    def done(self):
        return self.w.files >= self.target

    def dir_count(self):
        # 5 to 50 entries, most directories small as in real packages
        return min(50, 5 + int(self.rng.expovariate(1 / 9.0)))

    def run(self):
        r, w = self.rng, self.w
        w.mkdir(self.root)
        j = os.path.join
        w.file(j(self.root, "package.json"), w.size(6.5, 0.5))
        w.file(j(self.root, "package-lock.json"), w.size(10.5, 0.5, 400_000))
        w.file(j(self.root, "README.md"), w.size(7, 0.8))
        w.file(j(self.root, "index.js"), w.size(6, 0.8))
        w.file(j(self.root, ".gitignore"), 40)
        stack = [(j(self.root, "node_modules"), 1)]
        while stack and not self.done():
            # mostly depth first, so that nesting reaches deep, sometimes anywhere
            i = len(stack) - 1 if r.random() < 0.6 else r.randrange(len(stack))
            path, depth = stack.pop(i)
            self.fill_node_modules(path, depth, stack)

    def fill_node_modules(self, path, depth, stack):
        r, w = self.rng, self.w
        w.mkdir(path)
        n = self.dir_count()
        names = set()
        k = 0
        while k < n and (k < 5 or not self.done()):
            if r.random() < 0.08 and depth + 3 <= self.MAX_DEPTH:
                scope = r.choice(sorted(SCOPES))
                if scope in names:
                    continue
                names.add(scope)
                sp = os.path.join(path, scope)
                w.mkdir(sp)
                sub = set()
                members = SCOPES[scope]
                m = max(5, min(len(members), 5 + int(r.expovariate(1 / 3.0))))
                for q in range(m):
                    nm = unique(sub, members[q % len(members)])
                    self.package(os.path.join(sp, nm), depth + 2, stack)
            else:
                nm = unique(names, r.choice(PKG_NAMES))
                self.package(os.path.join(path, nm), depth + 1, stack)
            k += 1

    def package(self, path, depth, stack):
        r, w = self.rng, self.w
        j = os.path.join
        w.mkdir(path)
        w.file(j(path, "package.json"), w.size(7, 0.5, 8000))
        w.file(j(path, "README.md"), w.size(7.5, 1.0, 60_000))
        w.file(j(path, "LICENSE"), 1000 + r.randrange(120))
        w.file(j(path, "index.js"), w.size(5.5, 1.0))
        for name, p in (("CHANGELOG.md", 0.3), ("index.d.ts", 0.4), (".npmignore", 0.1),
                        ("tsconfig.json", 0.1), ("index.mjs", 0.2)):
            if r.random() < p:
                w.file(j(path, name), w.size(6.5, 1.0))
        if depth + 1 <= self.MAX_DEPTH:
            self.modules(j(path, "lib"), depth + 1, 1)
            if r.random() < 0.35:
                self.dist(j(path, "dist"))
        if r.random() < 0.6 and depth + 2 <= self.MAX_DEPTH - 1:
            stack.append((j(path, "node_modules"), depth + 1))

    def modules(self, path, depth, level):
        r, w = self.rng, self.w
        w.mkdir(path)
        n = self.dir_count()
        names = set()
        p_sub = 0.12 * (0.55 ** (level - 1))
        for k in range(n):
            if k >= 5 and self.done():
                break
            if depth + 1 <= self.MAX_DEPTH and r.random() < p_sub and not self.done():
                self.modules(os.path.join(path, unique(names, r.choice(DIR_WORDS))), depth + 1, level + 1)
            else:
                name = unique(names, r.choice(MOD_WORDS))
                name = name + r.choice(MOD_EXTS)
                if name in names:
                    name = unique(names, name)
                names.add(name)
                w.file(os.path.join(path, name), w.size())

    def dist(self, path):
        r, w = self.rng, self.w
        w.mkdir(path)
        names = set()
        bases = max(2, self.dir_count() // 3)
        for _ in range(bases):
            b = unique(names, r.choice(MOD_WORDS))
            for ext in (".js", ".min.js", ".js.map"):
                w.file(os.path.join(path, b + ext), w.size(8, 1.2, 400_000))


def gen_nm(root, scale, seed):
    NmGen(root, 100_000 * scale, seed).run()


def gen_wide(root, scale, seed):
    rng = random.Random(seed)
    w = Writer(rng)
    leaves = max(1, round(2000 * scale))
    per = 100
    w.mkdir(root)
    made = set()
    for i in range(leaves):
        a, b, c = "g%02d" % (i // 200), "h%02d" % ((i // 20) % 10), "k%02d" % (i % 20)
        for d in ((a,), (a, b)):
            if d not in made:
                w.mkdir(os.path.join(root, *d))
                made.add(d)
        leaf = os.path.join(root, a, b, c)
        w.mkdir(leaf)
        for f in range(per):
            w.file(os.path.join(leaf, "f%03d.dat" % f), w.size(5.5, 1.2, 16_000))


def gen_huge(root, scale, seed):
    rng = random.Random(seed)
    w = Writer(rng)
    n = max(1, round(300_000 * scale))
    w.mkdir(root)
    fd = os.open(root, O_DIR)
    try:
        for i in range(n):
            w.file("file-%07d.bin" % i, rng.randrange(0, 1024) if rng.random() < 0.7 else 0, dir_fd=fd)
    finally:
        os.close(fd)


def gen_deep(root, scale, seed, levels=2000):
    rng = random.Random(seed)
    w = Writer(rng)
    w.mkdir(root)
    fd = os.open(root, O_DIR)
    try:
        for i in range(levels):
            name = "level-%04d" % i
            w.mkdir(name, dir_fd=fd)
            nfd = os.open(name, O_DIR, dir_fd=fd)
            os.close(fd)
            fd = nfd
            w.file("file.txt", rng.randrange(16, 256), dir_fd=fd)
    finally:
        os.close(fd)


def gen_readonly(root, scale, seed):
    gen_nm(root, scale, seed)
    # files r--r--r--, directories r-xr-xr-x, bottom-up
    for dirpath, dirnames, filenames in os.walk(root, topdown=False):
        for f in filenames:
            os.chmod(os.path.join(dirpath, f), 0o444, follow_symlinks=False)
        for d in dirnames:
            os.chmod(os.path.join(dirpath, d), 0o555)
    os.chmod(root, 0o555)


def gen_npm(root, scale, seed):
    src = os.path.join(BENCH, "npm")
    cache = os.path.join(BENCH, "out", "npm-cache")
    if not shutil.which("npm"):
        raise RuntimeError("npm is not installed (apt-get install npm)")
    os.mkdir(root)
    for f in ("package.json", "package-lock.json"):
        if os.path.exists(os.path.join(src, f)):
            shutil.copy(os.path.join(src, f), os.path.join(root, f))
    cmd = ["npm", "ci" if os.path.exists(os.path.join(root, "package-lock.json")) else "install",
           "--ignore-scripts", "--no-audit", "--no-fund", "--cache", cache]
    print("  " + " ".join(cmd[:2]) + " (bench/npm) ...", flush=True)
    subprocess.run(cmd, cwd=root, check=True, stdout=subprocess.DEVNULL)


def find_linux_tarball():
    c = sorted(glob.glob("/usr/src/linux-source-*.tar.xz"))
    return c[-1] if c else None


def gen_linux(root, scale, seed):
    tarball = find_linux_tarball()
    if not tarball:
        if os.geteuid() != 0:
            raise RuntimeError("linux-source is not installed; run as root or apt-get install linux-source")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        r = subprocess.run(["apt-get", "install", "-y", "linux-source"], env=env, stdout=subprocess.DEVNULL)
        if r.returncode:
            subprocess.run(["apt-get", "update"], env=env, stdout=subprocess.DEVNULL)
            subprocess.run(["apt-get", "install", "-y", "linux-source"], env=env, check=True,
                           stdout=subprocess.DEVNULL)
        tarball = find_linux_tarball()
        if not tarball:
            raise RuntimeError("linux-source installed no tarball")
    os.mkdir(root)
    print("  extracting " + os.path.basename(tarball) + " ...", flush=True)
    subprocess.run(["tar", "-xf", tarball, "-C", root], check=True)


GENERATORS = {"nm": gen_nm, "wide": gen_wide, "huge": gen_huge, "deep": gen_deep,
              "readonly": gen_readonly, "npm": gen_npm, "linux": gen_linux}


def template_name(shape, scale, seed):
    if shape in REAL:
        return shape
    if shape == "deep":
        return "deep-r%d" % seed
    return "%s-s%g-r%d" % (shape, scale, seed)


def ensure_template(shape, scale=1.0, seed=1, out=DEFAULT_OUT, force=False, quiet=False):
    """Generates the template when missing; returns (path, stats)."""
    os.makedirs(out, exist_ok=True)
    name = template_name(shape, scale, seed)
    root = os.path.join(out, name)
    meta = root + ".json"
    if not force and os.path.exists(meta) and os.path.isdir(root):
        with open(meta) as f:
            return root, json.load(f)
    force_remove(root)
    if os.path.exists(meta):
        os.remove(meta)
    if not quiet:
        print("generating %s ..." % name, flush=True)
    t0 = time.monotonic()
    GENERATORS[shape](root, scale, seed)
    stats = count_tree(root)
    stats.update({"shape": shape, "scale": scale, "seed": seed, "name": name,
                  "generate_seconds": round(time.monotonic() - t0, 2)})
    with open(meta, "w") as f:
        json.dump(stats, f, indent=1)
    if not quiet:
        print("  " + describe(stats), flush=True)
    return root, stats


def describe(s):
    return ("%s: %d entries (%d files, %d dirs, %d links), depth %d, %d to %d entries per "
            "directory, %.1f MB" % (s["name"], s["entries"], s["files"], s["dirs"], s["links"],
                                   s["max_depth"], s["min_dir_entries"], s["max_dir_entries"],
                                   s["bytes"] / 1e6))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("shapes", nargs="*", default=["all"],
                    help="shapes to build: %s, or all (linux only with --with-linux)" % " ".join(ALL_SHAPES))
    ap.add_argument("--scale", type=float, default=1.0,
                    help="size factor for nm, wide, huge, readonly (0.25 for a 2-core machine); default 1")
    ap.add_argument("--seed", type=int, default=1, help="random seed; default 1")
    ap.add_argument("--out", default=DEFAULT_OUT, help="folder of the templates; default bench/out/templates")
    ap.add_argument("--with-linux", action="store_true", help="also build the Linux kernel source tree")
    ap.add_argument("--force", action="store_true", help="rebuild templates that exist")
    ap.add_argument("--clean", action="store_true", help="remove all templates in --out and exit")
    a = ap.parse_args()
    if a.clean:
        force_remove(a.out)
        print("removed", a.out)
        return 0
    shapes = []
    for s in a.shapes:
        if s == "all":
            shapes += [x for x in ALL_SHAPES if x != "linux" or a.with_linux]
        elif s in ALL_SHAPES:
            if s == "linux" and not a.with_linux:
                ap.error("the linux tree is large; add --with-linux to build it")
            shapes.append(s)
        else:
            ap.error("unknown shape " + s)
    for s in dict.fromkeys(shapes):
        path, stats = ensure_template(s, a.scale, a.seed, a.out, a.force)
        print("  " + os.path.relpath(path) + "  (" + describe(stats) + ")")
    return 0


if __name__ == "__main__":
    sys.exit(main())
