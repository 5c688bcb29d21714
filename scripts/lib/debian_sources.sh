# shellcheck shell=bash
# Sourced by the scripts that build a library from Debian's source package
# (windows-deps.sh, web-deps.sh). debian_source_apt DIR sets apt_options to
# apt calls that read apt's own source entries turned into deb-src entries
# in DIR, with their lists and downloads in DIR too: the machine's apt state
# is left as it was, and the mirror is whatever apt is configured with. The
# caller then runs `apt-get "${apt_options[@]}" update` and
# `apt-get "${apt_options[@]}" source --download-only PACKAGE=VERSION`.
debian_source_apt() {
  local aptdir=$1 list parts f
  mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  for f in "$list" "$parts"*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$aptdir/sources.list.d/deb-src.list"
  done
  for f in "$parts"*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$aptdir/sources.list.d/$(basename "$f")"
  done
  apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$aptdir/sources.list.d"
               -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache"
               -o APT::Sandbox::User=root)
}
