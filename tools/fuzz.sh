#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and UBSan), replays every kept
# regression input, then fuzzes each target for a fixed time and reports runs and exec/s.
#   tools/fuzz.sh                    - every target for 5 seconds (the scene targets 30)
#   tools/fuzz.sh --seconds 3600     - every target for an hour
#   tools/fuzz.sh --seconds 600 settings script   - only the named targets
#   --jobs N                         - targets fuzzed at once (default: the processor count)
#   --fresh                          - start from the seeds alone, not the kept corpus, so the
#                                      run takes its fixed time (tools/test.sh)
# The corpus each target grows is kept in build/fuzz/corpus/<target>/ between runs. A crash
# leaves its input in build/fuzz/artifacts/<target>/: mend the cause, then add the input to
# fuzz/regressions/<target>/ so every later run replays it. Figures: build/fuzz/summary.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=5
jobs=$(nproc)
fresh=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "--seconds needs a whole number" >&2; exit 2 ;; esac
case "$jobs" in ''|*[!0-9]*|0) echo "--jobs needs a whole number above 0" >&2; exit 2 ;; esac

tools/deps.sh fuzz
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEDRIFT_FUZZ=ON \
  -DBUILD_TESTING=OFF -DTILEDRIFT_BENCH=OFF > /dev/null
cmake --build $build -j"$(nproc)"

all=(settings kinds events sprites sounds config scene scene_board scene_ui scene_services
     script recording preferences web_preferences data_bundle png ogg fonts)
# The leaderboard's requests, where the server is built (its libraries are there).
[ -x "$build/fuzz_request" ] && all+=(request)
# A scene target plays a game for every input, a hundred runs in 5 s: they get six times as long.
slow=" scene scene_board scene_ui scene_services "
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  [ -x "$build/fuzz_$t" ] || { echo "no fuzz target \"$t\" (there are: ${all[*]})" >&2; exit 2; }
done

# Seeds: the shipped files, the golden scripts, a few stored preferences. The dictionary: every
# quoted word of the shipped data and a few tokens of our own.
corpus=$build/corpus
[ $fresh = 1 ] && corpus=$build/corpus-fresh && rm -rf $corpus
rm -rf $build/seeds && mkdir -p $build/seeds $build/logs
for t in "${targets[@]}"; do
  mkdir -p $build/seeds/$t $corpus/$t $build/artifacts/$t
  case "$t" in
    script) cp tests/golden/*.script $build/seeds/$t/ ;;
    preferences|recording|request|data_bundle) cp fuzz/seeds/$t/* $build/seeds/$t/ ;;
    web_preferences) cp fuzz/seeds/preferences/* $build/seeds/$t/ ;;
    png) cp $(ls -S assets/sprites/*.png | tail -6) $build/seeds/$t/ ;;
    ogg) cp $(ls -S assets/sounds/*.ogg | tail -3) $build/seeds/$t/ ;;
    fonts) cp assets/fonts/*.ttf $build/seeds/$t/ ;;
    scene_*) cp "assets/scene/${t#scene_}.json" $build/seeds/$t/ ;;
    *) cp "assets/$t.json" $build/seeds/$t/ ;;
  esac
done
{
  grep -v '^#' fuzz/extra.dict
  cat assets/*.json assets/scene/*.json | grep -o '"[A-Za-z_][A-Za-z0-9_ .:/-]*"' | sort -u
} > $build/fuzz.dict

failed=0
# Every kept crash input must now run clean.
for t in "${targets[@]}"; do
  inputs=(fuzz/regressions/$t/*)
  [ -e "${inputs[0]}" ] || continue
  if ! $build/fuzz_$t -runs=1 "${inputs[@]}" > $build/logs/$t.regressions.log 2>&1; then
    echo "fuzz_$t: a regression input fails again; see $build/logs/$t.regressions.log"
    failed=1
  fi
done

seconds_of() { case "$slow" in *" $1 "*) echo $(( $2 * 6 )) ;; *) echo "$2" ;; esac; }
run() {
  local t=$1
  $build/fuzz_$t -max_total_time="$(seconds_of "$t" "$seconds")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -dict=$build/fuzz.dict -artifact_prefix=$build/artifacts/$t/ \
    $corpus/$t $build/seeds/$t > $build/logs/$t.log 2>&1
}
pids=()
names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$t" &
  pids+=($!)
  names+=("$t")
done

printf 'target\truns\texec/s\tseconds\tresult\n' > $build/summary.tsv
for i in "${!pids[@]}"; do
  t=${names[$i]}
  result=clean
  wait "${pids[$i]}" || { result=FAILED; failed=1; }
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' $build/logs/$t.log | grep -o '[0-9]*$' || echo 0)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' $build/logs/$t.log | grep -o '[0-9]*$' || echo 0)
  printf '%s\t%s\t%s\t%s\t%s\n' "$t" "${runs:-0}" "${rate:-0}" "$(seconds_of "$t" "$seconds")" \
    "$result" >> $build/summary.tsv
  if [ $result = FAILED ]; then
    echo "fuzz_$t found a fault; input kept in $build/artifacts/$t/, log $build/logs/$t.log:"
    grep -m1 -A12 '^==[0-9]*==ERROR\|runtime error\|^==[0-9]*== ERROR\|ALARM\|deadly signal' \
      $build/logs/$t.log || tail -20 $build/logs/$t.log
  fi
done
column -t -s $'\t' $build/summary.tsv
exit $failed
