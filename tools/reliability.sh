#!/usr/bin/env bash
# Measures what keeps the game reliable and rewrites the "Reliability" table of README.md
# (between its reliability-table markers) with the figures; never edit that table by hand.
#   tools/reliability.sh                 - fuzz 60 s a target, 100000 soak rounds, 1000 kills,
#                                          the ThreadSanitizer tests; then the table
#   tools/reliability.sh --fuzz-seconds 600 --rounds 20000 --kills 300
#   tools/reliability.sh --table         - only rewrite the table from the last figures
# The figures are kept in build/reliability/.
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=60
rounds=100000
kills=1000
measure=1
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds) fuzz_seconds="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --kills) kills="$2"; shift 2 ;;
    --table) measure=0; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "unknown option \"$1\" (see --help)" >&2; exit 2 ;;
  esac
done
out=build/reliability
mkdir -p $out

if [ $measure = 1 ]; then
  tools/fuzz.sh --seconds "$fuzz_seconds"
  cp build/fuzz/summary.tsv $out/fuzz.tsv
  date -u +%Y-%m-%d > $out/fuzz.date
  tools/soak.sh --rounds "$rounds" --kills "$kills"

  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEDRIFT_TSAN=ON \
    -DTILEDRIFT_BENCH=OFF > /dev/null
  cmake --build build/tsan -j"$(nproc)"
  rm -rf $out/tsan && mkdir -p $out/tsan
  (cd build/tsan && TSAN_OPTIONS="log_path=$PWD/../../$out/tsan/report" ctest -j"$(nproc)" \
    > ../../$out/tsan/ctest.log 2>&1) || true
  # What ran, as ctest's own summary line says: "... tests passed, F tests failed out of N".
  summary=$(grep -E 'tests failed out of [0-9]+' $out/tsan/ctest.log | tail -1)
  [ -n "$summary" ] || { echo "no test summary in $out/tsan/ctest.log" >&2; exit 1; }
  tests=$(echo "$summary" | awk '{ print $NF }')
  failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
  races=$(cat $out/tsan/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
  printf 'tests %s\nfailed %s\nraces %s\ndate %s\n' "$tests" "$failed" "${races:-0}" \
    "$(date -u +%Y-%m-%d)" > $out/tsan.txt
fi

value() { awk -v k="$2" '$1 == k { $1 = ""; sub(/^ /, ""); print }' "$1" 2>/dev/null; }
for f in $out/fuzz.tsv $out/soak.txt $out/tsan.txt; do
  [ -f "$f" ] || { echo "no figures in $f yet: run tools/reliability.sh without --table" >&2; exit 1; }
done

fuzz_runs=$(awk -F'\t' 'NR > 1 { s += $2 } END { print s }' $out/fuzz.tsv)
fuzz_each=$(awk -F'\t' 'NR == 2 { print $4 }' $out/fuzz.tsv)
fuzz_rates=$(awk -F'\t' 'NR > 1 { printf "%s%s %s", (NR > 2 ? ", " : ""), $1, $3 }' $out/fuzz.tsv)
fuzz_bad=$(awk -F'\t' 'NR > 1 && $5 != "clean" { n++ } END { print n + 0 }' $out/fuzz.tsv)
regressions=$(find fuzz/regressions -type f | wc -l)

# How often each runs, from the files that decide it, so the table cannot fall behind them.
found() { # found WHAT VALUE: VALUE, or stop when a file no longer says it as expected
  [ -n "$2" ] || { echo "tools/reliability.sh: cannot read $1 any more" >&2; exit 1; }
  echo "$2"
}
every_fuzz=$(found "the fuzzing time of tools/test.sh" \
  "$(grep -oE 'tools/fuzz.sh --seconds [0-9]+' tools/test.sh | awk '{ print $3 }' | head -1)")
fuzz_targets=$(found "the targets of tools/fuzz.sh" \
  "$(sed -n '/^all=(/,/)/p' tools/fuzz.sh | tr -d '()' | sed 's/^all=//' | xargs | sed 's/ /, /g')")
soak=tests/soak/test_soak.cpp
games_a_share=($(grep -oE 'kGamesAShare = [0-9]+' $soak | awk '{ print $3 }'))
shares=$(grep -oE 'Range\(0, [0-9]+\)' $soak | tr -dc '0-9 ' | awk '{ print $2 }')
per_game=$(grep -oE 'roundsPerGame = [0-9]+' $soak | awk '{ print $3 }')
[ ${#games_a_share[@]} = 2 ] || { echo "tools/reliability.sh: cannot read $soak any more" >&2; exit 1; }
soak_rounds=$(found "the soak's rounds" "$(( ${games_a_share[1]} * ${shares:-0} * ${per_game:-0} ))")
soak_sanitized=$(( ${games_a_share[0]} * ${shares:-0} * ${per_game:-0} ))
every_kills=$(found "the kills of the kill test" "$(grep -oE 'nullptr, 10\) : [0-9]+' \
  tests/soak/test_kill_during_save.cpp | awk '{ print $NF }')")

table=$(cat <<TABLE
| What is checked | How often | Last measured |
| --- | --- | --- |
| Fuzzing (libFuzzer, ASan + UBSan): each designer file loaded into the game and played for a few frames, the stored preferences, headless scripts, session recordings and the decoders; targets: ${fuzz_targets} (\`fuzz/\`, \`tools/fuzz.sh\`) | every test run: ${every_fuzz} s a target and all ${regressions} kept crash inputs | $(cat $out/fuzz.date): ${fuzz_runs} runs, ${fuzz_each} s a target, ${fuzz_bad} faults; exec/s: ${fuzz_rates} |
| Soak: random play on every platform, from a new game number each run, invariants of board, score, clock, popup, videos, memory, open files and log after every frame (\`tests/soak/\`, \`tools/soak.sh\`) | every test run: ${soak_rounds} rounds, and ${soak_sanitized} under ASan + UBSan and under TSan | $(value $out/soak.txt date): $(value $out/soak.txt rounds) rounds from game $(value $out/soak.txt first), $(value $out/soak.txt frames) frames, $(value $out/soak.txt videos) videos watched, $(value $out/soak.txt failures) failures |
| Kill during save: a writer of preferences killed at random moments; every start finds a whole file, the best score kept and no temporary files | every test run: ${every_kills} kills | $(value $out/soak.txt date): $(value $out/soak.txt kills) kills, $(value $out/soak.txt killresult) |
| Threads: the whole test suite under ThreadSanitizer (\`build/tsan\`) | every test run | $(value $out/tsan.txt date): $(value $out/tsan.txt tests) tests, $(value $out/tsan.txt failed) failed, $(value $out/tsan.txt races) races |
TABLE
)

begin='<!-- reliability-table: begin (tools/reliability.sh writes this table) -->'
end='<!-- reliability-table: end -->'
grep -qF "$begin" README.md || { echo "README.md has no reliability-table markers" >&2; exit 1; }
awk -v begin="$begin" -v end="$end" -v table="$table" '
  $0 == begin { print; print table; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }
' README.md > README.md.new
mv README.md.new README.md
echo "README.md: the reliability table is updated"
