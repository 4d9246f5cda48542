#!/usr/bin/env python3
"""Plants faults in the kit one at a time and runs the tests that guard each: a fault that every
test passes is a promise no test keeps.

Usage: scripts/plant-faults.py [--only REGEX] [--list] [--keep]

Each fault of tests/faults.txt is a slip anyone makes (a wrong comparison, a dropped check, a
swapped order) in one file, with the promise it breaks and the tests that should catch it (a
CTest regex: the web road's tests are CTest tests too, one a file of tests/web/). The
script copies the tree into a scratch git worktree, builds it once for each road a fault needs
(linux: build-faults/ and ctest; windows: scripts/test-windows.sh; web: scripts/test-web.sh),
then for each fault edits the file, runs the tests, and puts the file back. It prints one line a
fault, CAUGHT or MISSED, and a summary; it exits 1 when any fault was missed. The tree you run
it from is never touched.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAULTS = os.path.join(ROOT, "tests", "faults.txt")


def read_faults(path):
    """The faults of `path`: blocks of 'key: value' lines, separated by blank lines. A value
    continued on the next lines is indented; 'find' and 'replace' keep their text as written,
    with \\n for a line break."""
    faults, current, key = [], {}, None
    for raw in open(path, encoding="utf-8").read().split("\n"):
        if raw.startswith("#"):
            continue
        if not raw.strip():
            if current:
                faults.append(current)
            current, key = {}, None
            continue
        if raw.startswith("    ") and key:
            current[key] += "\n" + raw[4:]
            continue
        key, _, value = raw.partition(": ")
        current[key] = value
    if current:
        faults.append(current)
    for f in faults:
        for k in ("find", "replace"):
            f[k] = f.get(k, "").replace("\\n", "\n")
        for k in ("name", "file", "find", "tests"):
            if not f.get(k):
                sys.exit(f"{path}: a fault without '{k}': {f}")
        f.setdefault("road", "linux")
    return faults


def run(cmd, cwd, timeout, log):
    """Runs `cmd`; True when it ended with status 0 within `timeout` seconds."""
    with open(log, "ab") as out:
        out.write(("\n$ " + " ".join(cmd) + "\n").encode())
        out.flush()
        try:
            done = subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, timeout=timeout,
                                  start_new_session=True)
        except subprocess.TimeoutExpired:
            out.write(b"\n(timed out)\n")
            return False
    return done.returncode == 0


def tests_pass(fault, tree, log):
    """Builds the tree with the fault in it and runs its tests: True when they all pass."""
    road, tests = fault["road"], fault["tests"]
    if road == "linux":
        if not run(["cmake", "--build", "build-faults", "-j", "8"], tree, 900, log):
            # A fault that does not build is one the compiler catches: no test needed.
            return False
        return run(["ctest", "--test-dir", "build-faults", "-j", "8", "-R", tests,
                    "--timeout", "120", "--no-tests=error"], tree, 1800, log)
    if road == "windows":
        return run(["scripts/test-windows.sh", "-DINTRF5TR_WERROR=ON", "--", "-R", tests,
                    "--no-tests=ignore"], tree, 3600, log)
    if road == "web":
        return run(["scripts/test-web.sh", "build-faults-web", "-DINTRF5TR_WERROR=ON", "--", "-R",
                    tests], tree, 2400, log)
    sys.exit(f"unknown road {road} in {fault['name']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", help="plant only the faults whose name matches REGEX")
    parser.add_argument("--list", action="store_true", help="list the faults and stop")
    parser.add_argument("--keep", action="store_true", help="keep the scratch tree")
    args = parser.parse_args()
    faults = read_faults(FAULTS)
    if args.only:
        faults = [f for f in faults if re.search(args.only, f["name"])]
    if args.list:
        for f in faults:
            print(f"{f['road']:8} {f['name']}: {f.get('promise', '')}")
        return 0

    scratch = tempfile.mkdtemp(prefix="intrf5tr-faults-")
    tree = os.path.join(scratch, "tree")
    log = os.path.join(scratch, "faults.log")
    # The tree as it is now, committed or not, with none of its build folders.
    subprocess.run(["git", "worktree", "add", "--detach", tree], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    changed = subprocess.run(["git", "ls-files", "-m", "-o", "--exclude-standard"], cwd=ROOT,
                             capture_output=True, text=True, check=True).stdout.split()
    for name in changed:
        os.makedirs(os.path.dirname(os.path.join(tree, name)) or tree, exist_ok=True)
        shutil.copy2(os.path.join(ROOT, name), os.path.join(tree, name))
    try:
        if any(f["road"] == "linux" for f in faults):
            if not (run(["cmake", "-S", ".", "-B", "build-faults", "-DINTRF5TR_WERROR=ON"], tree,
                        300, log) and
                    run(["cmake", "--build", "build-faults", "-j", "8"], tree, 1800, log)):
                sys.exit(f"the tree does not build without faults; see {log}")
        missed = []
        for f in faults:
            path = os.path.join(tree, f["file"])
            text = open(path, encoding="utf-8").read()
            if text.count(f["find"]) != 1:
                print(f"STALE   {f['name']}: its text is not once in {f['file']}")
                missed.append(f)
                continue
            open(path, "w", encoding="utf-8").write(text.replace(f["find"], f["replace"]))
            start = time.monotonic()
            passed = tests_pass(f, tree, log)
            open(path, "w", encoding="utf-8").write(text)
            took = time.monotonic() - start
            print(f"{'MISSED' if passed else 'CAUGHT'}  {f['name']} ({took:.0f} s)", flush=True)
            if passed:
                missed.append(f)
        print(f"\n{len(faults) - len(missed)} of {len(faults)} faults caught; log: {log}")
        for f in missed:
            print(f"  missed: {f['name']}: {f.get('promise', '')}")
        return 1 if missed else 0
    finally:
        if not args.keep:
            subprocess.run(["git", "worktree", "remove", "--force", tree], cwd=ROOT,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
