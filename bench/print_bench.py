"""Shared by the print benchmarks: the program started with its window found, the PDFs that
the private queue has finished, and how the figures are shown."""
import os
import statistics
import subprocess
import sys
import time


def start(command, tries, settle):
    """Starts `command`, its stdin a pipe and its stderr read without blocking; returns it and
    its window, `settle` seconds after the window shows (the picture is complete well within)."""
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    os.set_blocking(child.stderr.fileno(), False)
    for _ in range(tries):
        found = subprocess.run(["xdotool", "search", "--name", "Windows BGI"],
                               capture_output=True, text=True).stdout.split()
        if found:
            time.sleep(settle)
            return child, found[0]
        time.sleep(0.01)
    sys.exit("no window")


def finished(log):
    """How many PDFs the private queue's backend log says are finished."""
    try:
        return open(log).read().count("PDF creation successfully finished")
    except FileNotFoundError:
        return 0


def ms(xs):
    return (f"median {1000 * statistics.median(xs):.0f} ms, min {1000 * min(xs):.0f}, "
            f"max {1000 * max(xs):.0f}")
