#!/usr/bin/env bash
# Sourced by the build scripts: twin_jobs prints how many jobs to run at
# once, the cores this process may use (nproc follows taskset and cgroup
# CPU sets) bounded by memory at one job per 2 GiB (the smaller of the
# machine's memory and the cgroup's limit), at least 1.
twin_jobs() {
  local cores mem_kb limit
  cores=$(nproc 2>/dev/null || echo 2)
  mem_kb=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
  limit=$(cat /sys/fs/cgroup/memory.max 2>/dev/null || true)
  if [[ "$limit" =~ ^[0-9]+$ ]] && { [ -z "$mem_kb" ] || [ $((limit / 1024)) -lt "$mem_kb" ]; }; then
    mem_kb=$((limit / 1024))
  fi
  local jobs=$cores
  if [[ "$mem_kb" =~ ^[0-9]+$ ]]; then
    local by_memory=$((mem_kb / (2 * 1024 * 1024)))
    [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
  fi
  [ "$jobs" -lt 1 ] && jobs=1
  echo "$jobs"
}
