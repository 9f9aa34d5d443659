#!/usr/bin/python3
"""Steps per second flat out: the page in headless Chromium against the
native runner with --png, for the same worlds, side by side.

  web/bench.py --native build/sim/torvella-sim --page build/web [--seconds 10]

The page runs flat out (a picture, the counter and the chart every screen
refresh) and its rate is read from its step counter over the measuring
time, after a warm-up. The runner runs about as many steps, drawing its
picture as it goes, and reports its own rate.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tests"))
import browser_test as bt  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

WORLDS = [
    ("default world (cell size 4, 100 agents)", []),
    ("cell size 1, 1000 agents", ["--cell-size", "1", "--agents", "1000"]),
]


def page_rate(d, url, args, seconds):
    query = "&".join(f"{args[i][2:]}={args[i + 1]}" for i in range(0, len(args), 2))
    d.get(url + "?seed=1&steps=0" + ("&" + query if query else ""))
    bt.wait(d, "return document.body.dataset.opened === '0'", what="the world")
    d.find_element(By.ID, "speed").send_keys(Keys.END)
    bt.click(d, "startstop")
    time.sleep(2)
    s0, t0 = bt.steps_shown(d), time.monotonic()
    time.sleep(seconds)
    s1, t1 = bt.steps_shown(d), time.monotonic()
    bt.click(d, "startstop")
    return (s1 - s0) / (t1 - t0), s1


def native_rate(native, args, steps, tmp):
    r = subprocess.run([native, "--seed", "1", "--steps", str(steps), *args, "--png", os.path.join(tmp, "b.png")],
                       check=True, capture_output=True, text=True)
    return float(re.search(r"([0-9]+) steps/s", r.stderr).group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", required=True)
    ap.add_argument("--page", required=True)
    ap.add_argument("--seconds", type=float, default=10)
    a = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="torvella-bench-")
    with bt.serve(a.page) as url:
        d = bt.browser(tmp, os.path.join(tmp, "profile"))
        try:
            print(f"{'world':42} {'page steps/s':>13} {'native steps/s':>15} {'page/native':>12}")
            for name, args in WORLDS:
                page, reached = page_rate(d, url, args, a.seconds)
                native = native_rate(a.native, args, max(2000, reached), tmp)
                print(f"{name:42} {page:13.0f} {native:15.0f} {page / native:12.2f}", flush=True)
        finally:
            d.quit()


if __name__ == "__main__":
    main()
