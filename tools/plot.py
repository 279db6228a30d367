#!/usr/bin/env python3
"""Draws the rounds of a tiledrift-sim CSV as PNG pictures.

  tools/plot.py ROUNDS.csv [--out DIR] [--data DIR] [--round-time S]

  scores.png   the score distribution of each player model, all panels on one scale; for a
               sweep, one line per swept value in each model's panel
  lengths.png  how long rounds last and the share of rounds still going after t seconds, by
               model (a panel per model, a line per swept value, for a sweep), with the round's
               nominal length (MaxRoundTime of --data, or --round-time) marked
  sweep.png    (a CSV of a --sweep run) the swept setting, in its unit, against the median
               score and the median round length, with the quartiles as a band, one line per
               model
The notes under the panels say what is cut off: rounds longer than 300 s are drawn at 300 s,
and rounds the simulator cut off at its --time-limit count with the length they had then.

Needs Python 3 with matplotlib and numpy from Debian; installs them (tools/deps.sh plot) when
they are missing.
"""

import argparse
import csv
import json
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
# The share of rounds still going at these lengths is named in the legends (and shaded).
LONG_FROM, LONG_TO = 90, 150
# Longer rounds are drawn at this length: the rare minutes-long ones would squash the rest.
LENGTH_SHOWN = 300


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
                row["cut_off"] = row.get("cut_off") in ("1", "true")
            except ValueError as e:
                sys.exit(f"tools/plot.py: {path}: line {line}: {e}")
            rows.append(row)
    if not rows:
        sys.exit(f"tools/plot.py: {path}: no rounds")
    return rows


def round_time(data, path):
    """The round's nominal length, MaxRoundTime, from the data folder's settings."""
    try:
        with open(path) as f:
            return float(json.load(f)["GameSettings"]["MaxRoundTime"])
    except (OSError, ValueError, KeyError, TypeError) as e:
        sys.exit(f"tools/plot.py: {path}: no GameSettings.MaxRoundTime to mark the round's "
                 f"length ({e}); give it with --round-time")


def unit_of(setting):
    """The setting's unit, as the settings reference lists it ("" when it has none)."""
    try:
        with open(os.path.join(HERE, "..", "docs", "settings.md")) as f:
            text = f.read()
    except OSError:
        return ""
    section = text.split("### GameSettings", 1)[-1].split("\n### ", 1)[0]
    for line in section.splitlines():
        cells = [c.strip() for c in line.split("|")]
        if len(cells) > 5 and cells[1] == f"`{setting}`":
            return cells[4]
    return ""


class Run:
    """What a CSV holds: its models, and for a sweep the setting, its unit and its values."""

    def __init__(self, rows, nominal):
        self.rows = rows
        self.models = []
        for r in rows:
            if r["model"] not in self.models:
                self.models.append(r["model"])
        self.setting = next((r["setting"] for r in rows if r["setting"]), None)
        self.values = sorted(set(r["value"] for r in rows if r["value"] is not None))
        self.unit = unit_of(self.setting) if self.setting else ""
        self.nominal = nominal
        self.cut = [r for r in rows if r["cut_off"]]

    def sweep(self):
        return bool(self.setting and self.values)

    def axis(self):
        return f"{self.setting} ({self.unit})" if self.unit else self.setting

    def label(self, value):
        if self.unit == "1 in N":
            return f"1 in {value:g}"
        return f"{value:g} {self.unit}".strip()

    def groups(self, model):
        """(label, rows, colour) of each swept value of the model, or the model's rows whole."""
        mine = [r for r in self.rows if r["model"] == model]
        if not self.sweep():
            return [(model, mine, None)]
        shades = plt.get_cmap("viridis")(np.linspace(0.05, 0.85, len(self.values)))
        return [(self.label(v), [r for r in mine if r["value"] == v], shades[i])
                for i, v in enumerate(self.values)]

    def nominal_of(self, value):
        return value if self.setting == "MaxRoundTime" and value is not None else self.nominal

    def cut_note(self, what):
        if not self.cut:
            return ""
        return (f"{len(self.cut)} of {len(self.rows)} rounds were still going at the simulator's "
                f"--time-limit and were cut off there: {what}.")


def colour(model, i):
    return MODEL_COLOURS.get(model, f"C{i}")


def finish(fig, notes, name, out):
    """Saves the figure, with its notes (one line each) under the panels."""
    notes = [n for n in notes if n]
    bottom = 0.012 + 0.024 * len(notes) * 8 / fig.get_figheight()
    for i, note in enumerate(reversed(notes)):
        fig.text(0.01, 0.01 + i * (bottom - 0.01) / max(1, len(notes)), note, fontsize=8.5,
                 color="#333333")
    fig.tight_layout(rect=(0, bottom, 1, 1))
    fig.savefig(os.path.join(out, name), dpi=110)
    plt.close(fig)


def plot_scores(run, out):
    models = run.models
    scores = np.array([r["score"] for r in run.rows])
    # One scale for every panel, up to the highest scores but the last one in 200 (a long tail
    # would squash the rest), in bins of whole points (1, 2 or 5 times a power of ten).
    low, high = scores.min(), max(scores.min() + 1, np.percentile(scores, 99.5))
    step = max(1.0, (high - low + 1) / 80)
    step = min(m * 10 ** np.floor(np.log10(step)) for m in (1, 2, 5, 10)
               if m * 10 ** np.floor(np.log10(step)) >= step)
    bins = np.arange(low, high + step + 1, step) - 0.5
    top = bins[-1] - step / 2
    over = int(np.sum(scores > top))
    fig, axes = plt.subplots(len(models), 1, figsize=(8, 1.9 * len(models) + 1.4), squeeze=False,
                             sharex=True, sharey=True)
    for i, (model, ax) in enumerate(zip(models, axes[:, 0])):
        for label, group, shade in run.groups(model):
            s = np.array([r["score"] for r in group])
            if len(s) == 0:
                continue
            q1, med, q3 = np.percentile(s, [25, 50, 75])
            weights = np.full(len(s), 100 / len(s))
            s = np.minimum(s, top)
            if shade is None:
                ax.hist(s, bins=bins, weights=weights, color=colour(model, i), alpha=0.85)
                ax.axvline(med, color="black", linewidth=1)
                ax.set_title(f"{model}: median {med:.0f}, quartiles {q1:.0f} to {q3:.0f} "
                             f"({len(s)} rounds)", fontsize=10, loc="left")
            else:
                ax.hist(s, bins=bins, weights=weights, histtype="step", linewidth=1.4, color=shade,
                        label=f"{label}: median {med:.0f} ({len(s)} rounds)")
        if run.sweep():
            ax.set_title(f"{model}, by {run.setting}", fontsize=10, loc="left")
            ax.legend(fontsize=8)
        ax.set_ylabel("% of rounds")
    axes[-1, 0].set_xlabel(f"score, points ({step:g} a bin)")
    axes[-1, 0].xaxis.set_tick_params(labelbottom=True)
    fig.suptitle("Score per round, by player model" +
                 (f" and {run.setting}" if run.sweep() else ""))
    notes = ["Every panel has the same scale; the bars are the share of that model's rounds" +
             (" at that value." if run.sweep() else "; the black line is the median."),
             (f"{over} rounds scoring more than {top:.0f} points (the top 0.5 % of all rounds) are "
              "counted in the last bin; the medians are of all rounds." if over else ""),
             run.cut_note("their scores are what they had by then")]
    finish(fig, notes, "scores.png", out)


def plot_lengths(run, out):
    models = run.models
    longest = max(r["length"] for r in run.rows)
    top = min(longest, LENGTH_SHOWN)
    bins = np.arange(0, top + 10, 10.0)
    t = np.linspace(0, top, 401)
    panels = models if run.sweep() else [None]
    fig, axes = plt.subplots(len(panels), 2, figsize=(12, 3.9 * len(panels) + 1.2), squeeze=False,
                             sharex=True)
    for row, (hist, surv) in zip(panels, axes):
        lines = []
        for i, model in enumerate(models if row is None else [row]):
            for label, group, shade in run.groups(model):
                l = np.sort(np.array([r["length"] for r in group]))
                if len(l) == 0:
                    continue
                c = colour(model, models.index(model)) if shade is None else shade
                hist.hist(np.minimum(l, top), bins=bins, histtype="step", linewidth=1.4,
                          weights=np.full(len(l), 100 / len(l)), color=c,
                          label=f"{label} (median {np.median(l):.0f} s)")
                still = 1 - np.searchsorted(l, t, side="left") / len(l)
                share_from, share_to = np.mean(l >= LONG_FROM), np.mean(l >= LONG_TO)
                surv.plot(t, 100 * still, color=c, linewidth=1.8,
                          label=f"{label}: {100 * share_from:.0f}% last {LONG_FROM} s, "
                                f"{100 * share_to:.0f}% last {LONG_TO} s")
                lines.append((run.nominal_of(group[0]["value"]), c))
        surv.axvspan(LONG_FROM, LONG_TO, color="#f2c94c", alpha=0.25,
                     label=f"{LONG_FROM} to {LONG_TO} s")
        # The round's nominal length: the time a round lasts with no time won or lost.
        if run.setting == "MaxRoundTime" and run.sweep():
            for length, c in dict(lines).items():
                for ax in (hist, surv):
                    ax.axvline(length, color=c, linestyle="--", linewidth=1)
        else:
            for ax in (hist, surv):
                ax.axvline(run.nominal, color="black", linestyle="--", linewidth=1,
                           label=f"nominal round length, {run.nominal:g} s")
        title = "" if row is None else f"{row}, by {run.setting}: "
        hist.set_ylabel("% of the rounds (10 s bins)")
        hist.set_yscale("log")
        hist.set_title(title + "round length", fontsize=10, loc="left")
        hist.legend(fontsize=8)
        surv.set_ylabel("% of rounds still going")
        surv.set_title(title + "rounds still going after t seconds", fontsize=10, loc="left")
        surv.set_ylim(0, 101)
        surv.set_xlim(0, top)
        surv.grid(alpha=0.3)
        surv.legend(fontsize=8)
    axes[-1, 0].set_xlabel("round length, s (from the start to the last time-out)")
    axes[-1, 1].set_xlabel("seconds into the round")
    over = sum(1 for r in run.rows if r["length"] > top)
    nominal = ("dashed lines: the nominal round length of each value, MaxRoundTime"
               if run.setting == "MaxRoundTime" and run.sweep() else
               f"dashed line: the nominal round length, MaxRoundTime = {run.nominal:g} s")
    notes = [f"The {nominal}; a round goes past it by the time it wins, and ends before it by "
             "the time its misses lose.",
             (f"{over} rounds longer than {top:.0f} s are counted in the last bin, and the curves "
              f"end at {top:.0f} s." if over else ""),
             run.cut_note("their length is the cut-off, less than they would have lasted")]
    fig.suptitle("How long rounds last" +
                 (f", by player model and {run.setting}" if run.sweep() else ", by player model"))
    finish(fig, notes, "lengths.png", out)


def plot_sweep(run, out):
    fig, axes = plt.subplots(1, 2, figsize=(12, 5.0))
    for i, model in enumerate(run.models):
        mine = [r for r in run.rows if r["model"] == model and r["value"] is not None]
        values = sorted(set(r["value"] for r in mine))
        for ax, column in zip(axes, ["score", "length"]):
            q = np.array([np.percentile([r[column] for r in mine if r["value"] == v], [25, 50, 75])
                          for v in values])
            ax.fill_between(values, q[:, 0], q[:, 2], color=colour(model, i), alpha=0.2)
            ax.plot(values, q[:, 1], marker="o", color=colour(model, i), label=model)
    nominal = [run.nominal_of(v) for v in run.values]
    axes[1].plot(run.values, nominal, color="black", linestyle="--", linewidth=1,
                 label="nominal round length (MaxRoundTime)")
    for ax, what in zip(axes, ["median score, points", "median round length, s"]):
        ax.set_xlabel(run.axis())
        ax.set_ylabel(what)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=9)
    fig.suptitle(f"{run.setting} against score and round length (bands: quartiles)")
    finish(fig, [run.cut_note("their scores and lengths are those at the cut-off")],
           "sweep.png", out)


def main():
    parser = argparse.ArgumentParser(description="Draws a tiledrift-sim CSV as PNG pictures.")
    parser.add_argument("csv", help="rounds written by tiledrift-sim --csv")
    parser.add_argument("--out", default="plots", help="folder for the pictures (default: plots)")
    parser.add_argument("--data", default="assets",
                        help="the designer data the rounds were played with, for the round's "
                             "nominal length (default: assets)")
    parser.add_argument("--round-time", type=float, metavar="S",
                        help="the round's nominal length in seconds, for a run with "
                             "--set MaxRoundTime=S (default: the data's MaxRoundTime)")
    args = parser.parse_args()
    if not os.path.isfile(args.csv):
        sys.exit(f"tools/plot.py: no file {args.csv}")
    rows = read_rounds(args.csv)
    nominal = args.round_time
    if nominal is None:
        nominal = round_time(args.data, os.path.join(args.data, "settings.json"))
    run = Run(rows, nominal)
    os.makedirs(args.out, exist_ok=True)
    plot_scores(run, args.out)
    plot_lengths(run, args.out)
    drawn = ["scores.png", "lengths.png"]
    if run.sweep():
        plot_sweep(run, args.out)
        drawn.append("sweep.png")
    print("wrote " + ", ".join(os.path.join(args.out, d) for d in drawn))


if __name__ == "__main__":
    main()
