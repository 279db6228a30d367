#!/usr/bin/env python3
"""Draws the rounds of a tiledrift-sim CSV as PNG pictures.

  tools/plot.py ROUNDS.csv [--out DIR]

  scores.png   the score distribution of each player model
  lengths.png  how long rounds last: the share of rounds still going after t seconds, by model
  sweep.png    (a CSV of a --sweep run) the swept setting against the median score and the
               median round length, with the quartiles as a band, one line per model

Needs Python 3 with matplotlib and numpy from Debian; installs them (tools/deps.sh plot) when
they are missing.
"""

import argparse
import csv
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np
except ImportError:
    # Debian's matplotlib lives with Debian's interpreter, which another python3 may hide.
    if os.environ.get("TILEDRIFT_PLOT_REEXEC"):
        sys.exit("tools/plot.py: matplotlib and numpy are needed: tools/deps.sh plot")
    subprocess.run([os.path.join(HERE, "deps.sh"), "plot"], check=True)
    os.environ["TILEDRIFT_PLOT_REEXEC"] = "1"
    os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(__file__)] + sys.argv[1:])

MODEL_COLOURS = {"random": "#9a9a9a", "greedy": "#3a9ad9", "human": "#2ca02c", "clock": "#e8772e"}
REQUIRED = ["seed", "model", "setting", "value", "score", "length"]


def read_rounds(path):
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        missing = [c for c in REQUIRED if c not in (reader.fieldnames or [])]
        if missing:
            sys.exit(f"tools/plot.py: {path}: not a tiledrift-sim CSV (no column {', '.join(missing)})")
        rows = []
        for line, row in enumerate(reader, start=2):
            try:
                row["score"] = float(row["score"])
                row["length"] = float(row["length"])
                row["value"] = float(row["value"]) if row["value"] else None
            except ValueError as e:
                sys.exit(f"tools/plot.py: {path}: line {line}: {e}")
            rows.append(row)
    if not rows:
        sys.exit(f"tools/plot.py: {path}: no rounds")
    return rows


def models_of(rows):
    seen = []
    for r in rows:
        if r["model"] not in seen:
            seen.append(r["model"])
    return seen


def colour(model, i):
    return MODEL_COLOURS.get(model, f"C{i}")


def plot_scores(rows, models, out):
    fig, axes = plt.subplots(len(models), 1, figsize=(8, 1.9 * len(models) + 0.8), squeeze=False)
    for i, (model, ax) in enumerate(zip(models, axes[:, 0])):
        s = np.array([r["score"] for r in rows if r["model"] == model])
        q1, med, q3 = np.percentile(s, [25, 50, 75])
        step = max(1.0, np.ceil((s.max() - s.min() + 1) / 60))  # whole points, no empty stripes
        bins = np.arange(s.min(), s.max() + step + 1, step) - 0.5
        ax.hist(s, bins=bins, color=colour(model, i), alpha=0.85)
        ax.axvline(med, color="black", linewidth=1)
        ax.set_ylabel("rounds")
        ax.set_title(f"{model}: median {med:.0f}, quartiles {q1:.0f} to {q3:.0f} ({len(s)} rounds)",
                     fontsize=10, loc="left")
    axes[-1, 0].set_xlabel("score")
    fig.suptitle("Score per round, by player model")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "scores.png"), dpi=110)
    plt.close(fig)


def plot_lengths(rows, models, out):
    fig, (hist, surv) = plt.subplots(1, 2, figsize=(12, 4.8))
    longest = max(r["length"] for r in rows)
    top = min(longest, 300)
    bins = np.arange(0, top + 10, 10.0)
    for i, model in enumerate(models):
        l = np.sort(np.array([r["length"] for r in rows if r["model"] == model]))
        hist.hist(np.minimum(l, top), bins=bins, histtype="step", linewidth=1.4,
                  weights=np.full(len(l), 100 / len(l)), color=colour(model, i),
                  label=f"{model} (median {np.median(l):.0f} s)")
        t = np.linspace(0, top, 401)
        still = 1 - np.searchsorted(l, t, side="left") / len(l)
        share90, share150 = np.mean(l >= 90), np.mean(l >= 150)
        surv.plot(t, 100 * still, color=colour(model, i), linewidth=1.8,
                  label=f"{model}: {100 * share90:.0f}% last 90 s, {100 * share150:.0f}% last 150 s")
    surv.axvspan(90, 150, color="#f2c94c", alpha=0.25, label="90 to 150 s")
    hist.set_xlabel("round length, s (from the start to the last time-out)")
    hist.set_ylabel("% of the model's rounds (10 s bins)")
    hist.set_yscale("log")
    hist.set_title(f"Round length (longer than {top:.0f} s counted at {top:.0f} s)")
    hist.legend(fontsize=9)
    surv.set_xlabel("seconds into the round")
    surv.set_ylabel("% of rounds still going")
    surv.set_title("Rounds still going after t seconds")
    surv.set_ylim(0, 101)
    surv.set_xlim(0, top)
    surv.grid(alpha=0.3)
    surv.legend(fontsize=9)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "lengths.png"), dpi=110)
    plt.close(fig)


def plot_sweep(rows, models, out):
    setting = next(r["setting"] for r in rows if r["setting"])
    fig, axes = plt.subplots(1, 2, figsize=(12, 4.6))
    for i, model in enumerate(models):
        mine = [r for r in rows if r["model"] == model and r["value"] is not None]
        values = sorted(set(r["value"] for r in mine))
        for ax, column in zip(axes, ["score", "length"]):
            q = np.array([np.percentile([r[column] for r in mine if r["value"] == v], [25, 50, 75])
                          for v in values])
            ax.fill_between(values, q[:, 0], q[:, 2], color=colour(model, i), alpha=0.2)
            ax.plot(values, q[:, 1], marker="o", color=colour(model, i), label=model)
    for ax, what in zip(axes, ["median score", "median round length, s"]):
        ax.set_xlabel(setting)
        ax.set_ylabel(what)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=9)
    fig.suptitle(f"{setting} against score and round length (bands: quartiles)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "sweep.png"), dpi=110)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description="Draws a tiledrift-sim CSV as PNG pictures.")
    parser.add_argument("csv", help="rounds written by tiledrift-sim --csv")
    parser.add_argument("--out", default="plots", help="folder for the pictures (default: plots)")
    args = parser.parse_args()
    if not os.path.isfile(args.csv):
        sys.exit(f"tools/plot.py: no file {args.csv}")
    rows = read_rounds(args.csv)
    models = models_of(rows)
    os.makedirs(args.out, exist_ok=True)
    plot_scores(rows, models, args.out)
    plot_lengths(rows, models, args.out)
    drawn = ["scores.png", "lengths.png"]
    if any(r["setting"] for r in rows):
        plot_sweep(rows, models, args.out)
        drawn.append("sweep.png")
    print("wrote " + ", ".join(os.path.join(args.out, d) for d in drawn))


if __name__ == "__main__":
    main()
