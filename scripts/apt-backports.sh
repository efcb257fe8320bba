#!/usr/bin/env bash
# Makes Debian 12's backports suite (bookworm-backports) known to apt when it is not, from the
# mirror the machine already uses for bookworm: install-prereqs.sh needs osslsigncode 2.6 or later,
# which only that suite has. Writes APT_DIR/sources.list.d/bookworm-backports.sources and says so;
# with the suite already named anywhere it changes nothing.
# usage: apt-backports.sh [APT_DIR]   (default /etc/apt)
set -u
apt=${1:-/etc/apt}
lists=()
[ -f "$apt/sources.list" ] && lists+=("$apt/sources.list")
for file in "$apt"/sources.list.d/*.list "$apt"/sources.list.d/*.sources; do
  [ -f "$file" ] && lists+=("$file")
done
[ ${#lists[@]} -gt 0 ] || { echo "apt-backports: no apt sources in $apt" >&2; exit 1; }

# One-line entries ("deb [options] URI SUITE COMPONENTS...") and deb822 stanzas ("URIs:",
# "Suites:", separated by blank lines), comments left out; prints "URI SUITE" per pair of a deb
# (not deb-src) entry.
pairs() {
  awk '
    function flush() { if (types ~ /(^| )deb( |$)/) for (u in uris) for (s in suites) print uris[u], suites[s]; delete uris; delete suites; types = "" }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^[ \t]*#/) next
      if (tolower($1) == "types:") { types = ""; for (i = 2; i <= NF; i++) types = types " " $i; types = types " " }
      if (tolower($1) == "uris:") for (i = 2; i <= NF; i++) uris[i] = $i
      if (tolower($1) == "suites:") for (i = 2; i <= NF; i++) suites[i] = $i
      next
    }
    { flush() }
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      print $i, $(i + 1)
    }
    END { flush() }
  ' "${lists[@]}"
}

if pairs | awk '$2 == "bookworm-backports" { found = 1 } END { exit !found }'; then
  exit 0
fi
mirror=$(pairs | awk '$2 == "bookworm" { print $1; exit }')
[ -n "$mirror" ] || { echo "apt-backports: no source for bookworm in $apt, so no mirror to take backports from" >&2; exit 1; }
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
target=$apt/sources.list.d/bookworm-backports.sources
{
  echo "Types: deb"
  echo "URIs: $mirror"
  echo "Suites: bookworm-backports"
  echo "Components: main"
  echo "Signed-By: $keyring"
} >"$target" || { echo "apt-backports: cannot write $target" >&2; exit 1; }
echo "apt-backports: added $target ($mirror)" >&2
