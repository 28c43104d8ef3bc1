#!/bin/sh
# deps.sh PACKAGE...: makes sure the Debian packages named are installed.
# A package counts as installed only with dpkg status "ii" (one removed but
# not purged, "rc", is missing). As root the missing ones are installed with
# apt-get, without the packages they only recommend; as another user the one
# line to run as root is printed (sudo can go in front of it) and the status
# is 1; with nothing missing nothing is printed.
set -u
missing=""
for p in "$@"; do
  case "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" in
    ii*) ;;
    *) missing="$missing $p" ;;
  esac
done
[ -n "$missing" ] || exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  exit
fi
# One line, whose both halves run as whoever runs it: `sudo LINE` works too.
echo "These packages are missing:$missing" >&2
echo "Run this as root (or put sudo in front), then the same step again:" >&2
echo "  sh -c 'apt-get update && apt-get install -y --no-install-recommends$missing'" >&2
exit 1
