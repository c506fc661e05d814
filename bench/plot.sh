#!/usr/bin/env bash
# Draws the benchmark's figures: effective GB/s (the bytes memcpy moves in
# the same group, over the time) against the order n, one line a variant,
# one panel a group, the copy limit (memcpy) drawn thick and dashed.
#
#   bench/plot.sh [results.csv] [throughput.png]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
csv=${1:-$here/results.csv}
png=${2:-$here/throughput.png}
command -v gnuplot >/dev/null || { echo "plot.sh: gnuplot is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One data file per group and variant: n and GB/s.
awk -F, -v dir="$work" 'NR > 1 && $4 > 0 {
    file = $1 "|" $3
    gsub(/[^A-Za-z0-9|]/, "_", file)
    print $2, $6 > (dir "/" file ".dat")
    if (!(file in seen)) { seen[file] = 1; print $1 "|" $3 "|" file > (dir "/index") }
}' "$csv"

{
    echo "set terminal pngcairo size 1400,1000 font ',10'"
    echo "set output '$png'"
    echo "set multiplot layout 2,2 title 'packtri / unpacktri against the copy limit (from $(basename "$csv"))'"
    echo "set logscale x"
    echo "set xlabel 'order n'"
    echo "set ylabel 'effective GB/s (memcpy bytes / time)'"
    echo "set key outside right top font ',9'"
    echo "set grid"
    for group in "dense pack" "dense unpack" "sparse pack" "sparse unpack"; do
        echo "set title '$group'"
        case "$group" in
            dense*) echo "set xrange [70:17000]" ;;
            sparse*) echo "set xrange [7000:140000]" ;;
        esac
        plots=()
        while IFS='|' read -r g variant file; do
            [ "$g" = "$group" ] || continue
            # One colour a variant in every panel.
            case "$variant" in
                memcpy) style="lines lw 4 dt 2 lc rgb 'black'" ;;
                "stream copy") style="lines lw 2 dt 3 lc rgb 'gray40'" ;;
                "fresh + memcpy") style="linespoints lw 2 pt 6 dt 4 lc rgb '#56b4e9'" ;;
                "literal loop") style="linespoints lw 2 pt 4 lc rgb '#e69f00'" ;;
                dt*) style="linespoints lw 2 pt 8 lc rgb '#cc79a7'" ;;
                kernel*) style="linespoints lw 3 pt 7 lc rgb '#0072b2'" ;;
                "whole call") style="linespoints lw 3 pt 5 lc rgb '#d55e00'" ;;
                *) style="linespoints lw 2 pt 1" ;;
            esac
            plots+=("'$work/$file.dat' using 1:2 with $style title '$variant'")
        done < "$work/index"
        (IFS=,; echo "plot ${plots[*]}")
    done
    echo "unset multiplot"
} > "$work/plot.gp"

gnuplot "$work/plot.gp"
echo "wrote $png"
