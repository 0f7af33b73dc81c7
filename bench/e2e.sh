#!/usr/bin/env bash
# Times whole programs against other tools, in one run and alternating:
#   generation     pakmak32 --archive A --output OUT   vs  cat stub A > OUT
#   extraction     our self-extractor --target DIR --yes  vs  7-Zip's console SFX and makeself's
#                  telbrix restore --to DIR               vs  tar xf
#   encrypted      telbrix restore --key                  vs  openssl enc -d -bf-ecb (key set once)
#   compressed     our extraction throughput; the encoder (each level) beside lz4 -1 and zstd -1
#                  on the text files
# Every timed run, on either side, starts without the outputs of earlier runs
# and after a sync. Prints the median wall time of each side, the ratio and the
# peak memory (/usr/bin/time -v), and checks the output of every timed
# extraction with diff -r (untimed).
#
# Usage: bench/e2e.sh [SIZE_MIB]      (default 1024; e.g. 128 for a quick run)
# Environment: WORK (data directory, default /var/tmp/telbrix-e2e), BUILD
# (build directory, default build-perf-bench), BIN (programs to time instead
# of building them), RUNS (timed runs per side,
# default 5), PAYLOAD_ID (which payload), ONLY (a shell pattern: only the pairs
# whose "name: reference" matches it are timed, and the encoder table is left
# out; e.g. ONLY='extraction, stored: 7z*').
set -euo pipefail

SIZE_MIB=${1:-1024}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-perf-bench}
WORK=${WORK:-/var/tmp/telbrix-e2e}
RUNS=${RUNS:-5}
PAYLOAD_ID=${PAYLOAD_ID:-20261215}
KEY=benchmark-key-42
# The same key as raw Blowfish key bytes for openssl (hex of the key text).
KEY_HEX=$(printf %s "$KEY" | od -An -tx1 | tr -d ' \n')

log() { printf '%s\n' "$*" >&2; }

# --- tools ---------------------------------------------------------------------
need=()
command -v makeself >/dev/null || need+=(makeself)
[ -f /usr/lib/p7zip/7zCon.sfx ] && command -v 7z >/dev/null || need+=(p7zip-full)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v lz4 >/dev/null || need+=(lz4)
command -v zstd >/dev/null || need+=(zstd)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
    log "installing ${need[*]}"
    apt-get install -y -qq "${need[@]}" >/dev/null
fi
SFX7=/usr/lib/p7zip/7zCon.sfx

# --- our programs ----------------------------------------------------------------
# BIN names a directory with pakmak32, pakrun32.exe and telbrix to time
# instead of a fresh build (for example an older build, for before/after).
if [ -z "${BIN:-}" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTELBRIX_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j2 --target pakmak32 pakrun32 telbrix >/dev/null
    BIN=$BUILD/bin
fi
BIN=$(cd "$BIN" && pwd)

# --- payload and archives --------------------------------------------------------
mkdir -p "$WORK"
cd "$WORK"
stamp="size=$SIZE_MIB payload=$PAYLOAD_ID"
if [ "$(cat payload.stamp 2>/dev/null)" != "$stamp" ]; then
    log "building the payload ($SIZE_MIB MiB)"
    rm -rf payload payload.stamp ./*.001 ./*.exe ./*.7z ./*.run ./*.tar
    python3 "$ROOT/bench/make_payload.py" payload "$SIZE_MIB" "$PAYLOAD_ID"
    echo "$stamp" >payload.stamp
fi
BYTES=$(du -sb payload | cut -f1)

if [ ! -f archives.stamp ] || [ "$(cat archives.stamp)" != "$stamp" ]; then
    log "building the archives"
    rm -f ./*.001 ./*.exe ./*.7z ./*.run ./*.tar
    "$BIN/telbrix" backup -o stored.001 payload >/dev/null
    "$BIN/telbrix" backup --compress -o compressed.001 payload >/dev/null
    "$BIN/telbrix" backup --key "$KEY" -o encrypted.001 payload >/dev/null
    tar cf payload.tar payload
    7z a -mx0 payload.7z payload >/dev/null
    cat "$SFX7" payload.7z >7z-sfx.exe && chmod +x 7z-sfx.exe
    makeself --nocomp --quiet payload makeself.run bench true >/dev/null
    tar cf text.tar payload/text
    echo "$stamp" >archives.stamp
fi
# The self-extractors are made by the programs under test each time.
for kind in stored compressed encrypted; do
    rm -f "sfx-$kind.exe"
    "$BIN/pakmak32" --archive "$kind.001" --output "sfx-$kind.exe" >/dev/null
    chmod +x "sfx-$kind.exe"
done
mkdir -p tmp
export TMP=$WORK/tmp

# Warm page cache, the same for every input: each is dropped from the cache
# and read once before anything is timed. How a file came into the cache
# matters: a file just written by copy_file_range (our self-extractors) is
# cached in single pages, one written by cat in large pieces, and reading the
# former costs about twice the processor time; read back from the disk, both
# are cached alike, as a downloaded or copied self-extractor would be.
inputs=(payload/*/* ./*.001 ./*.exe ./*.7z ./*.run ./*.tar "$BIN"/*)
sync
for f in "${inputs[@]}"; do dd if="$f" iflag=nocache count=0 status=none; done
cat "${inputs[@]}" >/dev/null

# --- timing --------------------------------------------------------------------
# Every timed run starts from the same state on both sides: no output folder
# or output file of an earlier run of either side, and no dirty pages (sync),
# so that neither side pays for the other's writeback or deletions.
fresh() {
    rm -rf out-a out-b tmp/* gen.exe cat.exe text.001 text.tar.lz4 text.tar.zst
}

# run LABEL PREP CMD [DIR]: one timed run after fresh, PREP and sync; sets
# LAST_S (wall seconds) and LAST_KB (peak resident memory). With DIR, the
# extraction into DIR is checked afterwards (untimed).
run() {
    fresh
    eval "$2"
    sync
    local t0 t1
    t0=$EPOCHREALTIME
    /usr/bin/time -v -o time.out bash -c "$3" >/dev/null 2>run.err || {
        log "FAILED: $3"
        cat run.err >&2
        exit 1
    }
    t1=$EPOCHREALTIME
    LAST_S=$(echo "$t1 - $t0" | bc -l)
    LAST_KB=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.out)
    if [ -n "${4:-}" ]; then check "$4"; fi
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
maxof() { printf '%s\n' "$@" | sort -g | tail -1; }

RESULTS=$WORK/results.md
: >"$RESULTS"
row() { printf '%s\n' "$*" | tee -a "$RESULTS"; }

# pair NAME LABEL_A PREP_A CMD_A LABEL_B PREP_B CMD_B [CHECK_A [CHECK_B]]: RUNS
# runs of each, alternating A, B, A, B, ...; prints medians, ratio A/B and
# peak memory. CHECK_A/CHECK_B: the folder each run of that side extracts to.
pair() {
    local name=$1 la=$2 pa=$3 ca=$4 lb=$5 pb=$6 cb=$7 xa=${8:-} xb=${9:-}
    local ta=() tb=() ma=() mb=() i
    # shellcheck disable=SC2053
    if [ -n "${ONLY:-}" ] && [[ "$name: $lb" != $ONLY ]]; then return; fi
    log "timing: $name"
    for ((i = 0; i < RUNS; i++)); do
        run "$la" "$pa" "$ca" "$xa"
        ta+=("$LAST_S") ma+=("$LAST_KB")
        run "$lb" "$pb" "$cb" "$xb"
        tb+=("$LAST_S") mb+=("$LAST_KB")
    done
    local sa sb
    sa=$(median "${ta[@]}")
    sb=$(median "${tb[@]}")
    row "| $name | $la | $(printf %.3f "$sa") s | $(printf %.2f "$(echo "$BYTES / $sa / 1000000000" | bc -l)") GB/s | $(maxof "${ma[@]}") KB | $lb | $(printf %.3f "$sb") s | $(printf %.2f "$(echo "$BYTES / $sb / 1000000000" | bc -l)") GB/s | $(maxof "${mb[@]}") KB | **$(printf %.2f "$(echo "$sa / $sb" | bc -l)")x** |"
}

# check DIR: the payload below DIR (wherever the tool put it) equals the source.
check() {
    local found
    found=$(find "$1" -type d -name random -printf '%h\n' | head -1)
    if [ -z "$found" ] || ! diff -r "$found" payload >/dev/null; then
        log "MISMATCH: extraction into $1 differs from the payload"
        exit 1
    fi
}

row "Payload: $BYTES bytes ($SIZE_MIB MiB: four random and four text files), $RUNS runs per side, alternating, median wall time."
row ""
row "| pair | ours | time | throughput | peak RSS | reference | time | throughput | peak RSS | ratio ours/ref |"
row "|---|---|---|---|---|---|---|---|---|---|"

pair "generation" "pakmak32 --archive stored.001 --output gen.exe" "" \
    "$BIN/pakmak32 --archive stored.001 --output gen.exe" \
    "cat pakrun32.exe stored.001 > cat.exe" "" "cat $BIN/pakrun32.exe stored.001 > cat.exe"

pair "extraction, stored" "sfx-stored.exe --target out-a --yes" "" \
    "./sfx-stored.exe --target $WORK/out-a --yes" \
    "7z SFX -o out-b -y" "" "./7z-sfx.exe -o$WORK/out-b -y" out-a out-b

pair "extraction, stored" "sfx-stored.exe --target out-a --yes" "" \
    "./sfx-stored.exe --target $WORK/out-a --yes" \
    "makeself.run --target out-b --noexec --quiet" "" \
    "./makeself.run --target $WORK/out-b --noexec --quiet" out-a out-b

pair "restore, stored" "telbrix restore --to out-a stored.001" "" \
    "$BIN/telbrix restore --to $WORK/out-a stored.001" \
    "tar xf payload.tar -C out-b" "mkdir -p out-b" "tar xf payload.tar -C out-b" out-a out-b

pair "restore, encrypted" "telbrix restore --key K --to out-a encrypted.001" "" \
    "$BIN/telbrix restore --key $KEY --to $WORK/out-a encrypted.001" \
    "openssl enc -d -bf-ecb -nopad (key once) payload.tar > /dev/null" "" \
    "openssl enc -d -bf-ecb -provider legacy -provider default -nopad -K $KEY_HEX -in payload.tar -out /dev/null" out-a

pair "extraction, encrypted" "sfx-encrypted.exe --key K --target out-a --yes" "" \
    "./sfx-encrypted.exe --key $KEY --target $WORK/out-a --yes" \
    "openssl enc -d -bf-ecb -nopad (key once) payload.tar > /dev/null" "" \
    "openssl enc -d -bf-ecb -provider legacy -provider default -nopad -K $KEY_HEX -in payload.tar -out /dev/null" out-a

pair "restore, compressed" "telbrix restore --to out-a compressed.001" "" \
    "$BIN/telbrix restore --to $WORK/out-a compressed.001" \
    "tar xf payload.tar -C out-b" "mkdir -p out-b" "tar xf payload.tar -C out-b" out-a

pair "extraction, compressed" "sfx-compressed.exe --target out-a --yes" "" \
    "./sfx-compressed.exe --target $WORK/out-a --yes" \
    "7z SFX -o out-b -y (stored)" "" "./7z-sfx.exe -o$WORK/out-b -y" out-a
fresh

# --- encoder on the text files ----------------------------------------------------
if [ -n "${ONLY:-}" ]; then
    log "results in $RESULTS"
    exit 0
fi
TEXT=$(du -sb payload/text | cut -f1)
row ""
row "Encoder on the text files ($TEXT bytes), $RUNS runs per tool, alternating, median wall time:"
row ""
row "| encoder | time | speed | output | ratio (out/in) | peak RSS |"
row "|---|---|---|---|---|---|"
# Each tool's output size is taken right after its run (the next run starts
# without any earlier output).
tools=(telbrix lz4 zstd)
"$BIN/telbrix" --help | grep -q -- '--compress=best' && tools=(telbrix telbrix-best lz4 zstd)
declare -A enc_t enc_m enc_s enc_cmd enc_out enc_label
enc_cmd[telbrix]="$BIN/telbrix backup --compress -o text.001 payload/text"
enc_out[telbrix]=text.001 enc_label[telbrix]="telbrix backup --compress"
enc_cmd[telbrix-best]="$BIN/telbrix backup --compress=best -o text.001 payload/text"
enc_out[telbrix-best]=text.001 enc_label[telbrix-best]="telbrix backup --compress=best"
enc_cmd[lz4]="lz4 -1 -q text.tar text.tar.lz4"
enc_out[lz4]=text.tar.lz4 enc_label[lz4]="lz4 -1 (text.tar)"
enc_cmd[zstd]="zstd -1 -q text.tar -o text.tar.zst"
enc_out[zstd]=text.tar.zst enc_label[zstd]="zstd -1 (text.tar)"
for tool in "${tools[@]}"; do enc_t[$tool]="" enc_m[$tool]=""; done
for ((i = 0; i < RUNS; i++)); do
    for tool in "${tools[@]}"; do
        run "$tool" "" "${enc_cmd[$tool]}"
        enc_t[$tool]+=" $LAST_S" enc_m[$tool]+=" $LAST_KB"
        enc_s[$tool]=$(stat -c %s "${enc_out[$tool]}")
    done
done
fresh
for tool in "${tools[@]}"; do
    # shellcheck disable=SC2086
    t=$(median ${enc_t[$tool]})
    # shellcheck disable=SC2086
    m=$(maxof ${enc_m[$tool]})
    size=${enc_s[$tool]}
    row "| ${enc_label[$tool]} | $(printf %.3f "$t") s | $(printf %.0f "$(echo "$TEXT / $t / 1000000" | bc -l)") MB/s | $size | $(printf %.3f "$(echo "$size / $TEXT" | bc -l)") | $m KB |"
done

row ""
row "Stub: $(stat -c %s "$BIN/pakrun32.exe") bytes ($BIN/pakrun32.exe, static, stripped)."
log "results in $RESULTS"
