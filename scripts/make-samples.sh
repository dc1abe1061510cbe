#!/usr/bin/env bash
# Writes a few sample firmware images (random bytes) into a folder, with dates
# that show the list's ordering.
set -euo pipefail
dir=${1:?usage: make-samples.sh FOLDER}
mkdir -p "$dir"
make() { head -c "$2" /dev/urandom > "$dir/$1"; touch -d "$3" "$dir/$1"; }
make QB318_V0211.dat 5000 "2013-06-03 09:05:40"
make QB318_V0210.dat 131072 "2013-06-03 14:20:06"
make QB318_V0201.dat 262144 "2013-05-28 10:00:00"
make QB318_V0200.dat 200000 "2013-05-28 10:00:00"
make qb318_v0150.dat 65536 "2013-05-28 10:00:00"
