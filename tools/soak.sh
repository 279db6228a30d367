#!/usr/bin/env bash
# The long soak: rounds of random play with the game's invariants checked after every frame
# (tests/soak/), and the preferences writer killed at random moments, as often as one likes.
#   tools/soak.sh                          - 100000 rounds and 1000 kills
#   tools/soak.sh --rounds 20000 --kills 300
#   --jobs N                               - games played side by side (default: processors)
#   --build DIR                            - the build to use (default build/release)
#   --first N                              - the first game's number (default: a new one each
#                                            run, printed; the same options and N replay it)
# Figures go to build/reliability/soak.txt; a broken invariant prints the game, frame and a
# command that replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=100000
kills=1000
build=build/release
procs=$(nproc)
first=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --kills) kills="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --jobs) procs="$2"; shift 2 ;;
    --first) first="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "unknown option \"$1\" (see --help)" >&2; exit 2 ;;
  esac
done
# Below 10^12, as the game's seeds are the numbers plus one and must stay ones --seed takes.
[ -n "$first" ] || first=$(( $(od -An -N5 -tu8 /dev/urandom) % 1000000000000 ))
for n in "$rounds" "$kills" "$procs" "$first"; do
  case "$n" in ''|*[!0-9]*)
    echo "--rounds, --kills, --jobs and --first need whole numbers" >&2; exit 2 ;;
  esac
done
[ "$procs" -gt 0 ] || { echo "--jobs needs at least 1" >&2; exit 2; }
[ ${#first} -le 12 ] || { echo "--first is below 1000000000000" >&2; exit 2; }
echo "soak: games from $first; to play this run again:"
echo "  tools/soak.sh --rounds $rounds --kills $kills --jobs $procs --first $first"

tools/deps.sh test
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target tiledrift_tests

out=build/reliability
mkdir -p $out
rm -f $out/soak-report.*
# A game plays 20 rounds; a run of the test binary plays four shares of games. The runs go
# side by side, one a processor, on games numbered apart.
games=$(( (rounds + 19) / 20 ))
per=$(( (games + procs * 4 - 1) / (procs * 4) ))
start=$(date +%s)
pids=()
for p in $(seq 0 $((procs - 1))); do
  TILEDRIFT_SOAK_GAMES=$per TILEDRIFT_SOAK_FIRST=$((first + p * per * 4)) \
    TILEDRIFT_SOAK_REPORT=$out/soak-report.$p \
    "$build/tiledrift_tests" --gtest_filter='Shares/Soak.*' > $out/soak-$p.log 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { failed=1; grep -A2 '^game ' $out/soak-$i.log | head -20; }
done
killed=clean
if [ "$kills" = 0 ]; then
  killed="not run"
else
  TILEDRIFT_KILLS=$kills TILEDRIFT_SOAK_REPORT=$out/soak-report.k \
    "$build/tiledrift_tests" --gtest_filter='KillDuringSave.*' > $out/kills.log 2>&1 ||
    { failed=1; killed=FAILED; grep -A3 Failure $out/kills.log | head -20; }
fi
seconds=$(( $(date +%s) - start ))

sum() { cat $out/soak-report.* 2>/dev/null | awk -v k="$1" '$1 == k { s += $2 } END { print s + 0 }'; }
{
  echo "rounds $(sum rounds)"
  echo "games $(sum games)"
  echo "frames $(sum frames)"
  echo "taps $(sum taps)"
  echo "videos $(sum videos)"
  echo "videosnooffer $(sum videosnooffer)"
  echo "failures $(sum failures)"
  echo "kills $(sum kills)"
  echo "killresult $killed"
  echo "first $first"
  echo "seconds $seconds"
  echo "date $(date -u +%Y-%m-%d)"
} > $out/soak.txt
cat $out/soak.txt
exit $failed
