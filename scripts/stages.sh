# Timed stages for the test scripts (sourced, after `set -euo pipefail`):
#
#   stage NAME COMMAND [ARGS...]
#
# runs COMMAND (a program, or a function of the sourcing script) as one stage: in a
# subshell under `set -e`, so that the first failing command of a function ends it. It
# prints the stage's time; a stage that fails ends the run with its status. When the
# script exits, failed or not, a table follows: each stage's time in seconds and the
# processor time its programs took (user and system, over all processors: a stage that
# mostly waits takes far less than its time, a parallel build up to nproc times it), the
# total, the load average the machine had when the run began, and which stage failed, if
# one did.
# Adding a stage is one more `stage` line.

stage_names=()
stage_times=()
stage_cpus=()
stage_failed=
stage_load=$(cut -d' ' -f1-3 /proc/loadavg)
stage_began=${EPOCHREALTIME//[!0-9]/}

# The seconds since a time in microseconds, with one decimal.
stage_seconds() { # start-microseconds
  local took=$((${EPOCHREALTIME//[!0-9]/} - $1))
  printf '%d.%d' $((took / 1000000)) $((took % 1000000 / 100000))
}

stage_ticks=$(getconf CLK_TCK)
# stage_cpu: the processor time of this shell's ended children so far, in tenths of a
# second (set by stage_cpu_now, in this shell: /proc's fields 16 and 17).
stage_cpu_now() {
  local fields
  read -r -a fields </proc/$$/stat
  stage_cpu=$(((fields[15] + fields[16]) * 10 / stage_ticks))
}

stage() { # name command [args...]
  local name=$1 start status took cpu
  shift
  echo "== $name"
  start=${EPOCHREALTIME//[!0-9]/}
  stage_cpu_now
  cpu=$stage_cpu
  # Not `if (...)` or `|| status=$?`: either would switch set -e off inside the command.
  set +e
  (set -e; "$@")
  status=$?
  set -e
  took=$(stage_seconds "$start")
  stage_cpu_now
  cpu=$((stage_cpu - cpu))
  stage_names+=("$name")
  stage_times+=("$took")
  stage_cpus+=("$((cpu / 10)).$((cpu % 10))")
  if ((status != 0)); then
    echo "-- $name FAILED (status $status) after ${took}s"
    stage_failed=$name
    exit "$status"
  fi
  echo "-- $name: ${took}s"
}

stage_table() {
  local status=$? i
  echo
  echo "== stage times (load average at the start: $stage_load; $(nproc) CPUs)"
  printf '  %-16s %8s   %s\n' stage time "processor time"
  for i in "${!stage_names[@]}"; do
    printf '  %-16s %8s s %8s s\n' "${stage_names[$i]}" "${stage_times[$i]}" "${stage_cpus[$i]}"
  done
  stage_cpu_now
  printf '  %-16s %8s s %8s s\n' total "$(stage_seconds "$stage_began")" \
    "$((stage_cpu / 10)).$((stage_cpu % 10))"
  if [ -n "$stage_failed" ]; then
    echo "FAILED: stage $stage_failed"
  elif ((status != 0)); then
    echo "FAILED (status $status) outside the stages"
  fi
}
trap stage_table EXIT
