#!/usr/bin/python3
"""The WebAssembly builds against the native runner, side by side.

  web/bench.py --native build/sim/torvella-sim --page build/web [--only runner page sweep]

runner: the Node.js runner (torvella-sim.js, the page's wasm) and the
  native one, in turns, at the default world and at cell size 1 with 1,000
  agents, with and without --png; each prints its own steps a second, and
  the median of the rounds is shown.
page: the page flat out in headless Chromium (a picture, the counter and
  the chart every screen refresh), its rate read from its step counter over
  the measuring time after a warm-up, against the native runner with --png
  for about as many steps.
sweep: a sweep of 16 runs by torvella.sweep on the page (a Web Worker per
  core), first right after the page has loaded and its run is stopped (the
  page starts the sweep's workers once it is first idle), then again,
  against the native runner's --jobs 2, wall time of each.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tests"))
import browser_test as bt  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

WORLDS = [
    ("default world (cell size 4, 100 agents)", [], 200000),
    ("cell size 1, 1000 agents", ["--cell-size", "1", "--agents", "1000"], 20000),
]
SWEEP = ["--seed", "1", "--steps", "20000", "--sweep", "threshold=0:150:10"]


def rate_of(command):
    r = subprocess.run(command, check=True, capture_output=True, text=True)
    return float(re.search(r"([0-9]+) steps/s", r.stderr).group(1))


def runners(native, node_runner, rounds, tmp):
    print(f"{'world':42} {'--png':>5} {'node steps/s':>13} {'native steps/s':>15} {'node/native':>12}")
    for name, args, steps in WORLDS:
        for png in (False, True):
            extra = ["--png", os.path.join(tmp, "b.png")] if png else []
            command = ["--seed", "1", "--steps", str(steps), *args, *extra]
            node, nat = [], []
            for _ in range(rounds):
                nat.append(rate_of([native, *command]))
                node.append(rate_of(["node", node_runner, *command]))
            n, m = statistics.median(node), statistics.median(nat)
            print(f"{name:42} {'yes' if png else 'no':>5} {n:13.0f} {m:15.0f} {n / m:12.2f}", flush=True)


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


def page(d, url, native, seconds, tmp):
    print(f"{'world':42} {'page steps/s':>13} {'native steps/s':>15} {'page/native':>12}")
    for name, args, _ in WORLDS:
        rate, reached = page_rate(d, url, args, seconds)
        nat = rate_of([native, "--seed", "1", "--steps", str(max(2000, reached)), *args,
                       "--png", os.path.join(tmp, "b.png")])
        print(f"{name:42} {rate:13.0f} {nat:15.0f} {rate / nat:12.2f}", flush=True)


def sweep(d, url, native, tmp):
    d.get(url)
    bt.wait(d, "return document.body.dataset.ready === 'true'", what="the page")
    bt.click(d, "startstop")
    d.set_script_timeout(600)
    options = "{seed: 1, steps: 20000, sweep: ['threshold=0:150:10']}"
    # The first sweep comes right after the page loaded; the second finds
    # the workers warm from the first.
    page = []
    for _ in range(2):
        seconds, workers = d.execute_async_script(f"""const done = arguments[arguments.length - 1];
          const t = performance.now();
          torvella.sweep({options}).then(() => done([(performance.now() - t) / 1000, navigator.hardwareConcurrency]),
                                          (e) => done([-1, e.message]));""")
        page.append(seconds)
    t = time.monotonic()
    subprocess.run([native, *SWEEP, "--jobs", "2", "--results", os.path.join(tmp, "r.csv")], check=True,
                   capture_output=True)
    nat = time.monotonic() - t
    print(f"sweep of 16 runs ({' '.join(SWEEP)}) on {workers} workers: page {page[0]:.2f} s, again {page[1]:.2f} s; "
          f"native --jobs 2 {nat:.2f} s; page/native {page[0] / nat:.2f}, again {page[1] / nat:.2f}", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", required=True)
    ap.add_argument("--page", required=True, help="the WebAssembly build folder (build/web)")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--only", nargs="+", choices=["runner", "page", "sweep"], default=["runner", "page", "sweep"])
    a = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="torvella-bench-")
    if "runner" in a.only:
        runners(a.native, os.path.join(a.page, "torvella-sim.js"), a.rounds, tmp)
    if "page" in a.only or "sweep" in a.only:
        with bt.serve(a.page) as url:
            d = bt.browser(tmp, os.path.join(tmp, "profile"))
            try:
                if "page" in a.only:
                    page(d, url, a.native, a.seconds, tmp)
                if "sweep" in a.only:
                    sweep(d, url, a.native, tmp)
            finally:
                d.quit()


if __name__ == "__main__":
    main()
