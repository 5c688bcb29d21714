#!/usr/bin/env bash
# The README's test command on a brand-new Debian 12 machine, as CI runs it
# (.ci/run with CI=true): a minimal debootstrap root (built once, cached in
# /var/cache/vgademo-fresh-root/base), a fresh overlay on top of it for each
# run (the cache stays clean), a clone of this checkout's HEAD inside, and
# `bash .ci/run` through chroot as root, with CI=true, no standard input and
# the bare environment a new system's root shell has: PATH and HOME, no
# LANG or LC_* (the C locale), no TERM, no TZ; besides them only the run's
# own settings (CI, the ccache directory, node's certificate authorities).
# So a check that needs a locale, a time zone, a terminal or a home must set
# its own, and this run shows it when one does not. Everything the run needs
# must come from the project's own scripts (scripts/install-deps.sh): no
# installed package of the machine reaches the root.
#
# The project's own build caches are shared with the machine, bind-mounted
# at the same paths (created when missing):
#   /var/cache/vgademo-windows   the Windows dependencies built from Debian
#                                source, kept by their versions
#   /var/cache/vgademo-ccache    ccache's directory (CCACHE_DIR in the root;
#                                VGADEMO_CCACHE_DIR names another one of the
#                                machine's, e.g. an empty one for a cold run)
#   /var/cache/vgademo-package-check   60-package.sh's clean base root and
#                                its downloads (the root the package is
#                                installed into, never the one the tests run in)
#
# The apt mirror and the certificate authorities are the host's: the
# debootstrap mirror is read from the host's apt sources, and those sources
# and /etc/ssl/certs/ca-certificates.crt are copied into the root.
#
# Needs root. Usage: scripts/fresh-root.sh [command ...]
#   command   run this in the clone instead of `bash .ci/run`, e.g.
#             scripts/fresh-root.sh bash -c 'scripts/install-deps.sh all && bash scripts/checks/40-web.sh'
#   VGADEMO_FRESH_ROOT_CACHE   cache directory (default /var/cache/vgademo-fresh-root);
#                              remove its base/ to build the root anew
# Only committed files are cloned: uncommitted changes are not tested.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."

# The project's build caches that the root shares with the machine: the
# machine's directory and where the root sees it.
shared_caches=(/var/cache/vgademo-windows /var/cache/vgademo-windows
               "${VGADEMO_CCACHE_DIR:-/var/cache/vgademo-ccache}" /var/cache/vgademo-ccache
               /var/cache/vgademo-package-check /var/cache/vgademo-package-check)

# The run itself, inside a private mount and PID namespace (see below).
run_in_namespace() {
  local base=$1 run=$2 source=$3
  shift 3
  root=$run/root
  mounted=()
  unmount_all() {
    local i
    # Processes left in the root (a daemon, a stray browser) keep its mounts
    # busy: as the first process of its own PID namespace this shell ends
    # every other process in it, and only there. They are this shell's
    # children by then: it waits until the last is reaped
    # (each ends within moments of SIGKILL; 10 s at most for a process
    # stuck in the kernel, whose mounts are then detached lazily).
    if [ "$$" -eq 1 ]; then
      kill -KILL -1 2>/dev/null || true
      local deadline=$((SECONDS + 10))
      while kill -0 -1 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.01  # bash reaps every child that ended meanwhile
      done
    fi
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      mountpoint -q "${mounted[i]}" || continue
      umount "${mounted[i]}" || umount --lazy "${mounted[i]}" || true
    done
    mounted=()
  }
  trap unmount_all EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mount_at() {
    local target=$1
    shift
    mount "$@" "$target"
    mounted+=("$target")
  }

  mount_at "$root" -t overlay overlay -o "lowerdir=$base,upperdir=$run/upper,workdir=$run/work"
  mount_at "$root/proc" -t proc proc
  mount_at "$root/sys" --bind /sys
  mount_at "$root/dev" --bind /dev
  mount_at "$root/dev/pts" --bind /dev/pts
  mount_at "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  mount_at "$root/tmp" -t tmpfs -o mode=1777 tmpfs
  local i
  for ((i = 0; i < ${#shared_caches[@]}; i += 2)); do
    mkdir -p "${shared_caches[i]}" "$root${shared_caches[i + 1]}"
    mount_at "$root${shared_caches[i + 1]}" --bind "${shared_caches[i]}"
  done

  # The host's apt sources (in place of debootstrap's own), name resolution
  # and certificate authorities.
  rm -f "$root/etc/apt/sources.list"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -e "$file" ]; then cp "$file" "$root$file"; fi
  done
  cp /etc/resolv.conf /etc/hosts "$root/etc/"
  mkdir -p "$root/etc/ssl/certs" "$root/usr/local/share/ca-certificates"
  cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
  # Kept when Debian's ca-certificates, installed later, rebuilds the bundle.
  cp /etc/ssl/certs/ca-certificates.crt "$root/usr/local/share/ca-certificates/host-authorities.crt"

  # The repository as a fresh clone of HEAD, made by the host's git.
  commit=$(git -C "$source" rev-parse HEAD)
  git -c safe.directory="$source" clone --quiet --no-hardlinks --no-checkout "$source" "$root/src"
  git -C "$root/src" checkout --quiet --detach "$commit"
  echo "fresh root: $(git -C "$root/src" log -1 --format='%h %s')"

  started=$SECONDS
  status=0
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root CI=true VGADEMO_IN_FRESH_ROOT=1 \
    CCACHE_DIR=/var/cache/vgademo-ccache \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
    /bin/bash -c 'cd /src && exec "$@"' fresh-root "$@" </dev/null || status=$?
  echo "fresh root: '$*' ended with status $status after $((SECONDS - started)) s" \
    "(setup before it: $setup_seconds s)"
  return "$status"
}

if [ "${1:-}" = --in-namespace ]; then
  shift
  run_in_namespace "$@"
  exit
fi

if [ -n "${VGADEMO_IN_FRESH_ROOT:-}" ]; then
  echo "vgademo: fresh-root.sh: already inside the brand-new root" >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "vgademo: fresh-root.sh needs root (debootstrap, mount and chroot)" >&2
  exit 1
fi
setup_started=$SECONDS

scripts/install-deps.sh fresh-root

cache=${VGADEMO_FRESH_ROOT_CACHE:-/var/cache/vgademo-fresh-root}
inner_command=("$@")
[ ${#inner_command[@]} -gt 0 ] || inner_command=(bash .ci/run)

# The first URI that the host's apt sources give for a suite.
host_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    # deb822: stanzas of "Field: value" lines separated by blank lines.
    awk -v suite="$1" '
      function stanza_end() {
        if (enabled != "no" && types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uri != "") {
          print uri; found = 1; exit
        }
        types = suites = uri = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { stanza_end(); next }
      tolower($1) == "types:" { $1 = ""; types = $0 }
      tolower($1) == "suites:" { $1 = ""; suites = $0 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      END { if (!found) stanza_end() }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$file" ] || continue
    sed -E 's/\[[^]]*\]//' "$file" | awk -v suite="$1" '$1 == "deb" && $3 == suite { print $2 }'
  done
}

# The cached base root, built once (under a lock, so that two runs do not
# build it at the same time; a half-built root is never taken for a whole one).
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
if [ ! -d "$cache/base" ]; then
  mirror=$(host_mirror bookworm | head -n 1)
  if [ -z "$mirror" ]; then
    echo "vgademo: fresh-root.sh: no bookworm source in /etc/apt/sources.list or /etc/apt/sources.list.d/" >&2
    exit 1
  fi
  echo "building the brand-new Debian 12 root in $cache/base"
  rm -rf "$cache/base.partial"
  started=$SECONDS
  debootstrap --variant=minbase bookworm "$cache/base.partial" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
    echo "vgademo: fresh-root.sh: debootstrap failed, see $cache/debootstrap.log" >&2
    tail -n 20 "$cache/debootstrap.log" >&2
    exit 1
  }
  mv "$cache/base.partial" "$cache/base"
  echo "   built in $((SECONDS - started)) s"
fi
flock -u 9
exec 9>&-

# One run: upper and work directories of the overlay, the merged root.
run=$(mktemp -d "$cache/run.XXXXXX")
cleanup() {
  # The mounts live in the private mount namespace below and are gone when
  # it ends; delete nothing while anything under the run is still mounted.
  if findmnt -rn -o TARGET | grep -q -F "$run/"; then
    echo "vgademo: fresh-root.sh: $run is still mounted, left in place" >&2
  else
    rm -rf "$run"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$run/upper" "$run/work" "$run/root"

export setup_seconds=$((SECONDS - setup_started))

# Inside a private mount and PID namespace: the mounts never reach the host
# (the kernel drops them when the run ends, however it ends), and every
# process left in the root ends with the run.
status=0
unshare --mount --pid --fork --propagation private \
  "$BASH" "$self" --in-namespace "$cache/base" "$run" "$PWD" "${inner_command[@]}" || status=$?
exit "$status"
