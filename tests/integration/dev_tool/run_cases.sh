#!/usr/bin/env bash
# Runs the developer tool's platform-neutral subcommands on the cases of a table and compares each
# case's output lines and exit status with the table's. With --reference TOOL (the Linux tool, when
# the Windows one is checked) every case is also compared with that tool's answer, and the cases the
# table leaves to the reference ("= reference") are checked too; without one they are only run.
#
# usage: run_cases.sh TABLE [--reference TOOL] -- COMMAND...
#   COMMAND runs the tool under test: "ferroway-dev", or "bash scripts/wine-run ferroway-dev.exe".
#
# The table: "$ ARG<TAB>ARG..." starts a case (tabs part the arguments, so they may hold spaces);
# the lines after it are its output, verbatim, up to the next case; "? N" gives a status other than 0.
# Lines starting with "#" and empty lines are skipped (no expected output line is empty or starts with
# "#"), and an argument cannot be empty.
set -uo pipefail

table=$1
shift
reference=
if [[ ${1:-} == --reference ]]; then
  reference=$2
  shift 2
  if [[ ! -x $reference ]]; then
    echo "no reference tool at $reference: the table alone is checked"
    reference=
  fi
fi
[[ ${1:-} == -- ]] || { echo "usage: run_cases.sh TABLE [--reference TOOL] -- COMMAND..." >&2; exit 2; }
shift
tool=("$@")
# Arguments reach a Windows program through the locale's character set: UTF-8, as on Linux.
export LC_ALL=C.UTF-8

failures=0 cases=0 unchecked=0

# run OUTPUT_VAR STATUS_VAR COMMAND...: standard output without carriage returns, and the status.
run() {
  local -n out_ref=$1 status_ref=$2
  shift 2
  out_ref=$("$@" 2>/dev/null </dev/null)
  status_ref=$?
  out_ref=${out_ref//$'\r'/}
}

check_case() {
  ((${#args[@]})) || return 0
  cases=$((cases + 1))
  local output status ref_output ref_status
  run output status "${tool[@]}" "${args[@]}"
  local shown
  shown=$(printf '%q ' "${args[@]}")
  if [[ $expect_reference == 1 ]]; then
    if [[ -z $reference ]]; then
      unchecked=$((unchecked + 1))
      if [[ $status != 0 || -z $output ]]; then
        printf 'FAIL: %s\n  status %s, output %q\n' "$shown" "$status" "$output"
        failures=$((failures + 1))
      fi
      return 0
    fi
  elif [[ $status != "$want_status" || $output != "$want_output" ]]; then
    printf 'FAIL: %s\n  status %s (want %s)\n  output: %s\n  want:   %s\n' "$shown" "$status" "$want_status" \
      "$output" "$want_output"
    failures=$((failures + 1))
  fi
  if [[ -n $reference ]]; then
    run ref_output ref_status "$reference" "${args[@]}"
    if [[ $status != "$ref_status" || $output != "$ref_output" ]]; then
      printf 'DIFFERS from the reference tool: %s\n  status %s, reference %s\n' "$shown" "$status" "$ref_status"
      diff <(printf '%s\n' "$ref_output") <(printf '%s\n' "$output") | head -20
      failures=$((failures + 1))
    fi
  fi
}

args=() want_output= want_status=0 expect_reference=0 first_line=1
while IFS= read -r line || [[ -n $line ]]; do
  case $line in
    '' | '#'*) ;;
    '$ '*)
      check_case
      IFS=$'\t' read -r -a args <<<"${line#\$ }"
      want_output= want_status=0 expect_reference=0 first_line=1
      ;;
    '? '*) want_status=${line#? } ;;
    '= reference') expect_reference=1 ;;
    *)
      if ((first_line)); then want_output=$line; else want_output+=$'\n'$line; fi
      first_line=0
      ;;
  esac
done <"$table"
check_case

summary="$cases cases, $failures failed"
((unchecked == 0)) || summary+=", $unchecked only run (no reference tool was given)"
echo "$summary"
((failures == 0))
