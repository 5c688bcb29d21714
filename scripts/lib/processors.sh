# shellcheck shell=bash
# Sourced by the build and test scripts: processor_count prints how many
# processors this shell may run on, as the program counts them
# (host/processor_count.h): nproc (the affinity mask: taskset, a cpuset)
# capped by the CPU quota of the shell's cgroups, cgroup v2 cpu.max or v1
# cpu.cfs_quota_us / cpu.cfs_period_us, the smallest up to the root (a
# container's limit, which nproc does not see). At least 1.
# (VGADEMO_CGROUP_ROOT and VGADEMO_PROC_CGROUP stand in for /sys/fs/cgroup
# and /proc/self/cgroup, to try it on made-up cgroups.)
processor_count() {
  local count line path controllers dir quota period n
  local root=${VGADEMO_CGROUP_ROOT:-/sys/fs/cgroup} own=${VGADEMO_PROC_CGROUP:-/proc/self/cgroup}
  count=$(nproc 2>/dev/null || echo 1)
  # The quota of one cgroup directory, when it has one: lowers count.
  cap_by() {  # quota period
    if [ "$1" != max ] && [ "$1" -gt 0 ] 2>/dev/null && [ "$2" -gt 0 ] 2>/dev/null; then
      n=$((($1 + $2 - 1) / $2))
      [ "$n" -ge "$count" ] || count=$n
    fi
  }
  # Each cgroup from the process's own up to the hierarchy's root.
  walk() {  # mount path kind
    dir=$1${2%/}
    while :; do
      if [ "$3" = v2 ] && [ -r "$dir/cpu.max" ]; then
        read -r quota period <"$dir/cpu.max" && cap_by "$quota" "$period"
      elif [ "$3" = v1 ] && [ -r "$dir/cpu.cfs_quota_us" ] && [ -r "$dir/cpu.cfs_period_us" ]; then
        cap_by "$(cat "$dir/cpu.cfs_quota_us")" "$(cat "$dir/cpu.cfs_period_us")"
      fi
      [ "$dir" != "$1" ] && [ -n "$dir" ] || break
      dir=${dir%/*}
      [ "${#dir}" -ge "${#1}" ] || dir=$1
    done
  }
  if [ -r "$own" ]; then
    while IFS= read -r line; do
      controllers=${line#*:}
      path=${controllers#*:}
      controllers=${controllers%%:*}
      if [ -z "$controllers" ]; then
        walk "$root" "$path" v2
      elif [[ ",$controllers," == *,cpu,* ]]; then
        for dir in "$root/cpu,cpuacct" "$root/cpu"; do
          [ -d "$dir" ] && walk "$dir" "$path" v1 && break
        done
      fi
    done <"$own"
  fi
  [ "$count" -ge 1 ] || count=1
  echo "$count"
}
