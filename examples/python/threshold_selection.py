#!/usr/bin/python3
"""How the angle threshold and the selection rule shape the trails.

Sweeps the angle threshold from 0 to 180 degrees against both selection
rules, every combination with several seeds, on every core, and plots the
mean marked count of each combination (its spread over the seeds shaded).

    PYTHONPATH=build/python /usr/bin/python3 examples/python/threshold_selection.py --out angle.png
"""
import argparse

import matplotlib

matplotlib.use("Agg")  # draws to a file; no display needed
import matplotlib.pyplot as plt

import torvella


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default="threshold_selection.png", help="the figure's file (PNG)")
    parser.add_argument("--steps", type=int, default=10000, help="steps of every run")
    parser.add_argument("--seeds", type=int, default=8, help="runs of every combination, each with its own seed")
    parser.add_argument("--jobs", type=int, default=None, help="worlds at once (default: one per core)")
    a = parser.parse_args()

    runs = torvella.sweep(seed=1, steps=a.steps, runs=a.seeds, jobs=a.jobs,
                          threshold=range(0, 181, 15), selection=["roulette", "hill"])
    # One row per run: average each combination over its seeds.
    by = runs.groupby(["selection", "threshold"]).mean_marked
    mean, low, high = by.mean().unstack(0), by.min().unstack(0), by.max().unstack(0)

    fig, ax = plt.subplots(figsize=(7, 4.2), dpi=100)
    for rule, colour in (("roulette", "tab:blue"), ("hill", "tab:red")):
        ax.plot(mean.index, mean[rule], marker="o", color=colour, label=f"{rule} ({a.seeds} seeds)")
        ax.fill_between(mean.index, low[rule], high[rule], color=colour, alpha=0.15, linewidth=0)
    ax.set_xlabel("angle threshold (degrees)")
    ax.set_ylabel("mean marked cells per step")
    ax.set_xticks(range(0, 181, 30))
    ax.set_title(f"Torvella {torvella.__version__}: default world, {a.steps} steps per run "
                 "(shaded: lowest to highest seed)", fontsize=9)
    ax.legend()
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(a.out)
    print(f"{len(runs)} runs; figure written to {a.out}")


if __name__ == "__main__":
    main()
