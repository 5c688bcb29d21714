#!/usr/bin/env bash
# The Debian package as a user gets it: builds vgademo_VERSION_ARCH.deb
# (packaging/build-deb.sh), checks it with lintian, installs it with
# `apt-get install ./vgademo_*.deb` into a throw-away Debian root (a cached
# debootstrap minbase root under an overlay, so every run starts from the
# same clean system and apt fetches exactly the dependencies the package
# declares), and there plays the whole demo from / against the golden
# checksums, runs both programs' --help and the lens picture commands of
# the README. Then the installed manual pages, menu entry, AppStream file
# and icons are checked, and scripts/package-web.sh on a stand-in site.
# The throw-away root needs root (chroot, mounts): without it the package is
# built and linted, and the check says it skipped the rest (exit 77). The
# base root and apt's downloads are kept in /var/cache/vgademo-package-check;
# the mirror is the host's, read from its apt sources at run time.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)

scripts/install-deps.sh package

fail() {
  echo "60-package.sh: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(vgademo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"

# ---- Build and lint the package ---------------------------------------
deb=$(packaging/build-deb.sh build-package | tail -1)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "vgademo_${version}_${arch}.deb" ] || fail "unexpected package name $deb"
echo "built $deb"
dpkg-deb -f "$deb" Depends
# Errors and warnings fail; the info tags that stay are listed in
# docs/PACKAGING.md.
lintian_status=0
lintian_out=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || lintian_status=$?
grep -v '^running with root privileges' <<<"$lintian_out" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings in $deb"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package into a throw-away Debian root needs root (debootstrap, mount, chroot); it was built and passed lintian"
  exit 77
fi

# ---- A clean Debian root, cached --------------------------------------
cache=/var/cache/vgademo-package-check
mkdir -p "$cache/archives/partial" "$cache/lists/partial"
exec 9>"$cache/lock"
flock 9  # one run at a time: they share the cached root and apt's caches

# The host's apt sources: deb822 .sources files and one-line .list files.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "the host has no apt sources"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
# The first binary-package mirror that carries the host's release itself.
mirror=$(awk -v suite="$codename" '
  function stanza_end() {
    if (!found && binary && enabled && has_suite && uri != "") { print uri; found = 1; exit }
    binary = 0; enabled = 1; has_suite = 0; uri = ""
  }
  BEGIN { enabled = 1 }
  FNR == 1 { stanza_end() }
  /^deb / { sub(/\[[^]]*\] */, ""); if ($3 == suite) { print $2; found = 1; exit } }
  /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") binary = 1 }
  /^Enabled: *no/ { enabled = 0 }
  /^URIs:/ { uri = $2 }
  /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) has_suite = 1 }
  /^[ \t]*$/ { stanza_end() }
  END { stanza_end() }' "${sources[@]}")
[ -n "$mirror" ] || fail "no apt source of the host carries $codename"

base=$cache/base-$codename-$arch
if [ ! -x "$base/usr/bin/apt-get" ]; then
  echo "creating the base root $base from $mirror (once)"
  rm -rf "$base.new"
  debootstrap --variant=minbase "$codename" "$base.new" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    fail "debootstrap failed, see $cache/debootstrap.log"
  rm -rf "$base"
  mv "$base.new" "$base"
fi

# ---- Install the package into a throw-away root -----------------------
# The overlay's upper layer cannot live on an overlay itself (as it would in
# a brand-new root of scripts/fresh-root.sh that does not share this cache,
# whose /tmp is a tmpfs): keep the run's layers on the temporary directory
# there.
if [ "$(stat -f -c %T "$cache")" = overlayfs ]; then
  run=$(mktemp -d "${TMPDIR:-/tmp}/vgademo-package.XXXXXX")
else
  run=$(mktemp -d "$cache/run.XXXXXX")
fi
root=$run/root
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" || umount -l "${mounted[i]}" || true
  done
  rm -rf "$run"
}
trap cleanup EXIT
mkdir -p "$run/upper" "$run/work" "$root"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$run/upper,workdir=$run/work" "$root"
mounted+=("$root")
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
mount --bind /dev "$root/dev"
mounted+=("$root/dev")
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mounted+=("$root/var/cache/apt/archives")
mount --bind "$cache/lists" "$root/var/lib/apt/lists"
mounted+=("$root/var/lib/apt/lists")

rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
for f in "${sources[@]}"; do
  cp "$f" "$root/etc/apt/$([ "$f" = /etc/apt/sources.list ] || echo sources.list.d/)"
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
    /bin/sh -c "$1"
}

# The root is thrown away, so dpkg need not sync every file it unpacks.
start=$(date +%s)
in_root "apt-get -q update >/tmp/apt.log 2>&1 && apt-get -q install -y --no-install-recommends \
  -o Dpkg::Options::=--force-unsafe-io ./tmp/$(basename "$deb") >>/tmp/apt.log 2>&1" ||
  { cat "$root/tmp/apt.log" >&2; fail "apt-get install failed"; }
echo "installed with its dependencies in $(($(date +%s) - start)) s:" \
  "$(grep -c '^Setting up' "$root/tmp/apt.log") packages"

for path in /usr/bin/vgademo /usr/bin/vgademo-picture /usr/bin/vgademo-make /usr/share/vgademo/plavik.dat \
            /usr/share/vgademo/kelvine.dat /usr/share/vgademo/qurak.bmp; do
  [ -f "$root$path" ] || fail "the package did not install $path"
done

# The whole demo from /, where no data files are: the installed data, the
# golden frames.
in_root "cd / && vgademo --headless --checksums /tmp/run.crc" || fail "vgademo --headless failed"
cmp -s "$root/tmp/run.crc" tests/golden/checksums.txt ||
  fail "the installed vgademo's checksums differ from tests/golden/checksums.txt"
echo "installed vgademo: $(wc -l <"$root/tmp/run.crc") frames, identical to the golden checksums"

in_root "vgademo --help" >"$run/vgademo.help" || fail "vgademo --help failed"
in_root "vgademo-picture --help" >"$run/vgademo-picture.help" || fail "vgademo-picture --help failed"
in_root "vgademo-make --help" >"$run/vgademo-make.help" || fail "vgademo-make --help failed"
grep -q '^Usage: vgademo ' "$run/vgademo.help" || fail "vgademo --help has no usage line"
grep -q '^Usage: vgademo-picture ' "$run/vgademo-picture.help" || fail "vgademo-picture --help has no usage line"
grep -q '^Usage: vgademo-make ' "$run/vgademo-make.help" || fail "vgademo-make --help has no usage line"

# The README's commands for a picture of one's own under the lenses (the
# installed 256-pixel icon stands in for the user's picture).
in_root "cp -r /usr/share/vgademo /tmp/my-demo &&
  vgademo-picture --crop /usr/share/icons/hicolor/256x256/apps/vgademo.png /tmp/my-demo/qurak.bmp &&
  vgademo --data /tmp/my-demo --checksums /tmp/own.crc" || fail "the own-picture commands failed"
! cmp -s "$root/tmp/own.crc" tests/golden/checksums.txt || fail "--data with an own picture changed nothing"
[ "$(head -4400 "$root/tmp/own.crc")" = "$(head -4400 tests/golden/checksums.txt)" ] ||
  fail "an own lens picture changed the swarm scene"

# The README's make-it-yours command: own words in the swarm's first shape
# change the frames from the glide to it on, and none before.
in_root "vgademo-make --words 'Hi there' /tmp/made &&
  vgademo --data /tmp/made --checksums /tmp/made.crc" || fail "the make-it-yours commands failed"
[ "$(head -1200 "$root/tmp/made.crc")" = "$(head -1200 tests/golden/checksums.txt)" ] ||
  fail "own words changed the frames before the swarm's first glide"
! cmp -s "$root/tmp/made.crc" tests/golden/checksums.txt || fail "own words changed nothing"

# ---- The installed files a desktop and man use --------------------------
for page in vgademo vgademo-picture vgademo-make; do
  file=$root/usr/share/man/man6/$page.6.gz
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) ||
    fail "man -l $file failed"
  [ -z "$warnings" ] || fail "man -l $file: $warnings"
  # Every option of --help is in the manual page (rendered without
  # hyphenation, so that no option is split across lines).
  LC_ALL=C.UTF-8 MANWIDTH=80 man --nh --nj -l "$file" >"$run/$page.man"
  for option in $(grep -o -- '--[a-z][a-z-]*' "$run/$page.help" | sort -u); do
    grep -qE -- "${option}([^A-Za-z0-9-]|\$)" "$run/$page.man" ||
      fail "$page.6 does not describe $option of --help"
  done
done
echo "manual pages render and describe every option of --help"

desktop-file-validate "$root/usr/share/applications/vgademo.desktop"
# The component id is not a reverse domain name: the project has no domain
# of its own yet (docs/PACKAGING.md).
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info \
  "$root/usr/share/metainfo/vgademo.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate found problems in vgademo.metainfo.xml"
for icon in "$root"/usr/share/icons/hicolor/*/apps/vgademo.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," || fail "$icon is not a $size PNG"
done
echo "menu entry, AppStream file and icons are valid"
zcat "$root/usr/share/doc/vgademo/changelog.gz" | head -1 | grep -q "^vgademo ($version) " ||
  fail "the packaged changelog does not start with version $version"

# ---- The browser site's archive, from a stand-in site -------------------
site=$run/site
mkdir -p "$site/page"
for f in index.html page.css page/main.js demo.js demo.wasm demo.data worker.js CMakeCache.txt build.ninja; do
  echo "$f" >"$site/$f"
done
printf '%s\n' index.html page.css page/main.js demo.js demo.wasm demo.data worker.js site-files.txt \
  >"$site/site-files.txt"
archive=$(scripts/package-web.sh "$site" "$run" | tail -1)
[ "$(basename "$archive")" = "vgademo-web-$version.tar.gz" ] || fail "unexpected web archive $archive"
listed=$(tar -tzf "$archive" | sort | tr '\n' ' ')
expected="vgademo-web-$version/ vgademo-web-$version/demo.data vgademo-web-$version/demo.js \
vgademo-web-$version/demo.wasm vgademo-web-$version/index.html vgademo-web-$version/page.css \
vgademo-web-$version/page/ vgademo-web-$version/page/main.js vgademo-web-$version/site-files.txt \
vgademo-web-$version/worker.js "
[ "$listed" = "$expected" ] || fail "the web archive holds: $listed"
rm "$site/demo.wasm"
if scripts/package-web.sh "$site" "$run" >/dev/null 2>&1; then
  fail "package-web.sh packed a site without demo.wasm"
fi
rm "$site/site-files.txt"
if scripts/package-web.sh "$site" "$run" >/dev/null 2>&1; then
  fail "package-web.sh packed a site without its list of files"
fi
echo "package-web.sh packs exactly the served files"
echo "package check passed"
