#!/usr/bin/env bash
# Draws the benchmark's figures: effective GB/s (the bytes memcpy moves in
# the same group, over the time) against the order n, one panel a group
# (dense and single packing and unpacking, sparse; not the pages, of one
# order only).
# The copy, the kernel and the whole call have a line for each kind of
# result memory: a colour a variant, a dash and point a memory (reused solid,
# calloc dashed, fresh dotted, host-cleared dash-dotted); the baselines on
# reused memory are thin. The title names the processor the CSV was made on.
#
#   bench/plot.sh [results.csv] [throughput.png]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
csv=${1:-$here/results.csv}
png=${2:-$here/throughput.png}
command -v gnuplot >/dev/null || { echo "plot.sh: gnuplot is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One data file per group, variant and memory: n and GB/s.
awk -F, -v dir="$work" 'NR > 1 && $5 > 0 {
    file = $1 "|" $4 "|" $3
    gsub(/[^A-Za-z0-9|]/, "_", file)
    print $2, $7 > (dir "/" file ".dat")
    if (!(file in seen)) { seen[file] = 1; print $1 "|" $4 "|" $3 "|" file > (dir "/index") }
}' "$csv"

cpu=$(awk -F, 'NR == 2 { print $9 }' "$csv" | tr -d "'")
{
    echo "set terminal pngcairo size 1600,1600 font ',10'"
    echo "set output '$png'"
    echo "set multiplot layout 3,2 title 'packtri / unpacktri against the copy limit (from $(basename "$csv"), ${cpu:-unknown processor})'"
    echo "set logscale xy"
    echo "set xlabel 'order n'"
    echo "set ylabel 'effective GB/s (memcpy bytes / time)'"
    echo "set key outside right top font ',8'"
    echo "set grid"
    echo "set autoscale xfix"
    echo "set offsets graph 0.05, graph 0.05, 0, 0"
    for group in "dense pack" "dense unpack" "single pack" "single unpack" "sparse pack" "sparse unpack"; do
        echo "set title '$group'"
        plots=()
        while IFS='|' read -r g variant memory file; do
            [ "$g" = "$group" ] || continue
            case "$variant" in
                memcpy) colour="'black'" width=3 ;;
                kernel) colour="'#0072b2'" width=3 ;;
                "whole call") colour="'#d55e00'" width=3 ;;
                "versus call") colour="'#009e73'" width=2 ;;
                "stream copy") colour="'gray40'" width=1 ;;
                "literal loop") colour="'#e69f00'" width=1 ;;
                dt*) colour="'#cc79a7'" width=1 ;;
                *) colour="'gray60'" width=1 ;;
            esac
            case "$memory" in
                reused) dash=1 point=7 ;;
                calloc) dash=2 point=5 ;;
                host-cleared) dash=4 point=11 ;;
                *) dash=3 point=9 ;;
            esac
            plots+=("'$work/$file.dat' using 1:2 with linespoints lw $width dt $dash pt $point lc rgb $colour title '$variant, $memory'")
        done < "$work/index"
        [ ${#plots[@]} -gt 0 ] || continue  # a group the run left out
        (IFS=,; echo "plot ${plots[*]}")
    done
    echo "unset multiplot"
} > "$work/plot.gp"

gnuplot "$work/plot.gp"
echo "wrote $png"
