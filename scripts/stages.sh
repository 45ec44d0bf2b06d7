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
#
#   stage_beside NAME COMMAND [ARGS...]   ...   stage_join NAME
#
# runs a stage in the background, at the lowest priority, beside the stages between the
# two lines: a build beside stages that mostly wait (on a display, a compositor, a
# deadline) takes the processor time they leave, and theirs come first. Its output is held
# and shown at stage_join, which waits for it. The table lists it where it began, marked,
# with its time from start to end, which the stages below it until the join share.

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
# The processor time of the subshell that calls it and of its ended children, in tenths
# of a second: a stage measures its own, so that a stage beside it, whose end this shell
# may take note of at any time, is not counted in it.
stage_own_cpu() {
  local fields
  read -r -a fields </proc/$BASHPID/stat
  echo $(((fields[13] + fields[14] + fields[15] + fields[16]) * 10 / stage_ticks))
}
stage_spool=$(mktemp -d)

stage() { # name command [args...]
  local name=$1 start status took cpu
  shift
  echo "== $name"
  start=${EPOCHREALTIME//[!0-9]/}
  rm -f "$stage_spool/$name.cpu"
  # Not `if (...)` or `|| status=$?`: either would switch set -e off inside the command.
  set +e
  (
    (set -e; "$@")
    status=$?
    stage_own_cpu >"$stage_spool/$name.cpu"
    exit "$status"
  )
  status=$?
  set -e
  took=$(stage_seconds "$start")
  cpu=$(cat "$stage_spool/$name.cpu" 2>/dev/null || echo 0)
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

declare -A stage_pids=() stage_rows=()

stage_beside() { # name command [args...]
  local name=$1
  shift
  echo "== $name (beside the stages that follow, until it is joined)"
  # A process group of its own, which ends as a whole if the run ends first.
  set -m
  (
    set +m # its own commands stay in its group
    start=${EPOCHREALTIME//[!0-9]/}
    renice -n 19 -p "$BASHPID" >/dev/null
    set +e
    (set -e; "$@") >"$stage_spool/$name.log" 2>&1
    echo $? >"$stage_spool/$name.status"
    stage_seconds "$start" >"$stage_spool/$name.time"
    stage_own_cpu >"$stage_spool/$name.cpu"
  ) &
  stage_pids[$name]=$!
  set +m
  # Its row, filled in when it is joined.
  stage_rows[$name]=${#stage_names[@]}
  stage_names+=("$name *")
  stage_times+=("-")
  stage_cpus+=("-")
}

stage_join() { # name
  local name=$1 start status took cpu
  echo "== $name (joined)"
  start=${EPOCHREALTIME//[!0-9]/}
  wait "${stage_pids[$name]}" || true
  unset "stage_pids[$name]"
  cat "$stage_spool/$name.log"
  status=$(cat "$stage_spool/$name.status" 2>/dev/null || echo 1)
  took=$(cat "$stage_spool/$name.time" 2>/dev/null || stage_seconds "$start")
  cpu=$(cat "$stage_spool/$name.cpu" 2>/dev/null || echo 0)
  stage_times[${stage_rows[$name]}]=$took
  stage_cpus[${stage_rows[$name]}]="$((cpu / 10)).$((cpu % 10))"
  if ((status != 0)); then
    echo "-- $name FAILED (status $status) after ${took}s"
    stage_failed=$name
    exit "$status"
  fi
  echo "-- $name: ${took}s, the last $(stage_seconds "$start")s of them waited for"
}

stage_table() {
  local status=$? i pid
  # A stage beside the others that was not joined (the run ended first) ends with it.
  for pid in "${stage_pids[@]}"; do
    kill -- "-$pid" 2>/dev/null || true
  done
  rm -rf "$stage_spool"
  echo
  echo "== stage times (load average at the start: $stage_load; $(nproc) CPUs)"
  printf '  %-16s %8s   %s\n' stage time "processor time"
  for i in "${!stage_names[@]}"; do
    printf '  %-16s %8s s %8s s\n' "${stage_names[$i]}" "${stage_times[$i]}" "${stage_cpus[$i]}"
  done
  stage_cpu_now
  printf '  %-16s %8s s %8s s\n' total "$(stage_seconds "$stage_began")" \
    "$((stage_cpu / 10)).$((stage_cpu % 10))"
  if [[ "${stage_names[*]}" == *" *"* ]]; then
    echo "  * ran in the background, at the lowest priority, beside the stages below it until"
    echo "    it was joined: their times overlap its own"
  fi
  if [ -n "$stage_failed" ]; then
    echo "FAILED: stage $stage_failed"
  elif ((status != 0)); then
    echo "FAILED (status $status) outside the stages"
  fi
}
trap stage_table EXIT
