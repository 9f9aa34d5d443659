#!/usr/bin/python3
"""The figure of the worked study: trails against the angle threshold.

    /usr/bin/python3 examples/study/plot.py RESULTS.csv FIGURE.png

Reads a results file of a sweep over threshold and selection and draws,
for each selection rule, the median over the seeds (with the range from
the lowest to the highest seed shaded) of four columns.
"""
import sys

import matplotlib

matplotlib.use("Agg")  # draws to a file; no display needed
import matplotlib.pyplot as plt
import pandas as pd


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot.py RESULTS.csv FIGURE.png")
    r = pd.read_csv(sys.argv[1])
    r["share_on_trails"] = r.agents_on_trails / r.agents
    r["largest_share"] = r.largest_trail / r.cells_above_base.where(r.cells_above_base > 0)
    panels = [
        ("mean_marked", "marked cells (mean from step 2,000)"),
        ("trails", "trails at the end"),
        ("largest_share", "largest trail / all marked cells"),
        ("steps_run", "steps run (ends 500 steps after the last change)"),
    ]
    colours = {"roulette": "tab:blue", "hill": "tab:red"}
    fig, axes = plt.subplots(2, 2, figsize=(10, 7), sharex=True)
    for ax, (column, title) in zip(axes.flat, panels):
        for selection, rows in r.groupby("selection"):
            by = rows.groupby("threshold")[column]
            ax.plot(by.median().index, by.median(), marker="o", ms=3, color=colours[selection], label=selection)
            ax.fill_between(by.min().index, by.min(), by.max(), color=colours[selection], alpha=0.15)
        # From 158 degrees on an agent senses only the cell behind it.
        ax.axvspan(158, 180, color="grey", alpha=0.12, lw=0)
        ax.set_title(title, fontsize=10)
        ax.grid(alpha=0.3)
    for ax in axes[1]:
        ax.set_xlabel("angle threshold (degrees)")
    axes[0][0].legend(title="selection")
    seeds = r.groupby(["threshold", "selection"]).size().max()
    fig.suptitle(f"{len(r)} runs: {seeds} seeds per combination, "
                 f"{r.cols.iloc[0]} x {r.rows.iloc[0]} cells, {r.agents.iloc[0]} agents; "
                 "grey: only the cell behind is sensed", fontsize=10)
    fig.tight_layout()
    fig.savefig(sys.argv[2], dpi=90)


if __name__ == "__main__":
    main()
