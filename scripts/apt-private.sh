#!/usr/bin/env bash
# Runs apt-get or apt-cache with an apt state of the project's own below DIR: a source list made
# from the repositories the machine's apt already uses (each also as deb-src), package lists, a
# download cache and an empty dpkg status, so that source packages and other architectures'
# packages can be fetched and a package's whole dependency closure resolved, while the system's
# sources, lists and installed packages stay as they are. The lists are read once (update) when
# missing or older than a day.
# usage: apt-private.sh DIR apt-get|apt-cache ARGS...
set -u
dir=${1:?usage: apt-private.sh DIR apt-get|apt-cache ARGS...}
tool=${2:?usage: apt-private.sh DIR apt-get|apt-cache ARGS...}
shift 2
case $tool in apt-get | apt-cache) ;; *) echo "apt-private: $tool is neither apt-get nor apt-cache" >&2; exit 2 ;; esac
mkdir -p "$dir/lists/partial" "$dir/archives/partial" "$dir/etc/sources.list.d" "$dir/etc/preferences.d" || exit 1
[ -f "$dir/status" ] || : >"$dir/status"

opts=(-o "Dir::Etc::SourceList=$dir/etc/sources.list" -o "Dir::Etc::SourceParts=$dir/etc/sources.list.d"
  -o "Dir::Etc::PreferencesParts=$dir/etc/preferences.d" -o "Dir::State::Lists=$dir/lists"
  -o "Dir::Cache=$dir" -o "Dir::Cache::archives=$dir/archives" -o "Dir::State::status=$dir/status"
  -o "APT::Architectures::=amd64" -o "APT::Architectures::=arm64"
  -o "APT::Sandbox::User=root" -o "Debug::NoLocking=1")

exec 7>"$dir/lock"
flock 7
if [ ! -s "$dir/etc/sources.list" ]; then
  # The machine's own repositories, as apt itself names them (one-line and deb822 sources alike).
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 2>/dev/null | sort -u |
    awk 'NF == 3 { print "deb " $1 " " $2 " " $3; print "deb-src " $1 " " $2 " " $3 }' >"$dir/etc/sources.list.new"
  [ -s "$dir/etc/sources.list.new" ] || { echo "apt-private: the machine's apt names no repository" >&2; exit 1; }
  mv "$dir/etc/sources.list.new" "$dir/etc/sources.list"
fi
if [ ! -f "$dir/lists/.nn-updated" ] || [ -n "$(find "$dir/lists/.nn-updated" -mmin +1440)" ]; then
  apt-get "${opts[@]}" -qq update >"$dir/update.log" 2>&1 || { cat "$dir/update.log" >&2; exit 1; }
  touch "$dir/lists/.nn-updated"
fi
exec 7>&-
"$tool" "${opts[@]}" "$@"
