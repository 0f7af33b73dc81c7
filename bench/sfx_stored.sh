#!/usr/bin/env bash
# Times the stored self-extractor of two builds against 7-Zip's SFX in one
# sitting: before, after, 7-Zip, before, after, 7-Zip, ... Every timed run
# starts without the outputs of earlier runs and after a sync. Prints the
# median wall time of each and the ratios; each extraction is checked with
# diff -r afterwards (untimed).
#
# Usage: bench/sfx_stored.sh BEFORE_BIN AFTER_BIN
#   BEFORE_BIN, AFTER_BIN: directories with pakmak32 and pakrun32.exe.
# Environment: WORK (a data directory that bench/e2e.sh has prepared: the
# payload, stored.001 and 7z-sfx.exe; default /var/tmp/telbrix-e2e), RUNS
# (timed runs of each, default 7), TASKSET (e.g. "taskset -c 0", put before
# each program).
set -euo pipefail

BEFORE=$(cd "$1" && pwd)
AFTER=$(cd "$2" && pwd)
WORK=${WORK:-/var/tmp/telbrix-e2e}
RUNS=${RUNS:-7}
TASKSET=${TASKSET:-}
cd "$WORK"
[ -f stored.001 ] && [ -f 7z-sfx.exe ] || { echo "run bench/e2e.sh with WORK=$WORK first" >&2; exit 1; }

"$BEFORE/pakmak32" --archive stored.001 --output sfx-before.exe >/dev/null
"$AFTER/pakmak32" --archive stored.001 --output sfx-after.exe >/dev/null
chmod +x sfx-before.exe sfx-after.exe
mkdir -p tmp
export TMP=$WORK/tmp
cat payload/*/* stored.001 sfx-before.exe sfx-after.exe 7z-sfx.exe >/dev/null

fresh() { rm -rf out tmp/*; }

# time_run CMD: one timed run after fresh and sync; prints the wall seconds.
time_run() {
    fresh
    sync
    local t0 t1
    t0=$EPOCHREALTIME
    bash -c "$1" >/dev/null 2>run.err || { cat run.err >&2; exit 1; }
    t1=$EPOCHREALTIME
    local found
    found=$(find out -type d -name random -printf '%h\n' | head -1)
    if [ -z "$found" ] || ! diff -r "$found" payload >/dev/null; then
        echo "MISMATCH: $1" >&2
        exit 1
    fi
    echo "$t1 - $t0" | bc -l
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

tb=() ta=() tz=()
for ((i = 0; i < RUNS; i++)); do
    tb+=("$(time_run "$TASKSET ./sfx-before.exe --target $WORK/out --yes")")
    ta+=("$(time_run "$TASKSET ./sfx-after.exe --target $WORK/out --yes")")
    tz+=("$(time_run "$TASKSET ./7z-sfx.exe -o$WORK/out -y")")
done
fresh
mb=$(median "${tb[@]}") ma=$(median "${ta[@]}") mz=$(median "${tz[@]}")
echo "runs: before ${tb[*]}"
echo "runs: after  ${ta[*]}"
echo "runs: 7-Zip  ${tz[*]}"
printf '| before | %.3f s | %.2fx 7-Zip |\n' "$mb" "$(echo "$mb / $mz" | bc -l)"
printf '| after | %.3f s | %.2fx 7-Zip |\n' "$ma" "$(echo "$ma / $mz" | bc -l)"
printf '| 7-Zip SFX | %.3f s | |\n' "$mz"
printf 'after / before: %.2fx\n' "$(echo "$ma / $mb" | bc -l)"
