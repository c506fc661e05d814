#!/usr/bin/env bash
# octave_package.sh OCTAVE_CLI PACKAGE CHECK_M
#
# Installs the Octave package as a user does, with `pkg install`, into a
# fresh package prefix with its own package lists (nothing of the machine's
# own packages is touched), then in a new Octave: `pkg load packtri`, the
# checks of a user's first calls, and the package's own tests through
# `pkg test packtri`, which must all pass.
set -euo pipefail
octave=$1 package=$2 check=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/home" "$tmp/work"
cd "$tmp/work"
export HOME=$tmp/home
lists="pkg ('prefix', '$tmp/packages', '$tmp/packages'); \
       pkg ('local_list', '$tmp/local_list'); pkg ('global_list', '$tmp/global_list');"
run() { "$octave" --norc --no-history --quiet --eval "$lists $1"; }

run "pkg ('install', '-local', '$package');"
run "pkg ('load', 'packtri'); from = '$tmp/packages'; source ('$check');"
run "out = evalc ('pkg (''test'', ''packtri'')'); disp (out); \
     pass = regexp (out, 'PASS\s+(\d+)', 'tokens', 'once'); \
     fail = regexp (out, 'FAIL\s+(\d+)', 'tokens', 'once'); \
     exit (! (numel (pass) == 1 && str2double (pass{1}) > 0 && numel (fail) == 1 && str2double (fail{1}) == 0));"
