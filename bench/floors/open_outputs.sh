#!/usr/bin/env bash
# What `kestrel-convert` gives for the benchmarks' workbooks and label files, to compare before
# and after a change of the reading or writing code (diff -r of two output folders):
#   bench/floors/open_outputs.sh CONVERT WORK OUT
# WORK holds the files that `kestrel_bench_floors --work WORK --runs 1` and
# `bench_conversion --prepare` leave (and openpyxl-out.xlsx, the openpyxl script's write of
# rows.json into the template, when it is there). OUT gets each file's `open` output (or its
# failure text and exit code), and the bytes that `save` writes for each request.
set -uo pipefail
convert="$1" work="$2" out="$3"
mkdir -p "$out"
for name in empty.xlsx byte-numbered.xlsx filled.xlsx full.xlsx out-empty.xlsx openpyxl-out.xlsx \
            xlsxwriter.xlsx Labels.jsn labels-100k.jsn; do
  [ -f "$work/$name" ] || continue
  "$convert" open "$work/$name" >"$out/open-$name.out" 2>"$out/open-$name.err"
  echo "exit $?" >>"$out/open-$name.err"
done
for request in request-full request-empty; do
  for ext in xlsx jsn; do
    sed "s/\"ext\":\"xlsx\"/\"ext\":\"$ext\"/" "$work/$request.json" >"$out/$request-$ext.json"
    "$convert" save "$out/save-$request.$ext" <"$out/$request-$ext.json" 2>"$out/save-$request-$ext.err"
    echo "exit $?" >>"$out/save-$request-$ext.err"
    rm "$out/$request-$ext.json"
  done
done
