#!/bin/sh
# bootstrap.sh STEP [MAKE ARGUMENTS]: `make STEP` on a machine that may not
# have make yet, such as a fresh minimal Debian. It first makes sure every
# Debian package that the step needs is installed, make among them (the
# step's list, PACKAGES_STEP in the Makefile): as root it installs what is
# missing, as another user it prints the one line to run as root and stops.
# Then it hands over to make, which finds nothing left to install.
set -u
cd "$(dirname "$0")" || exit 1
step=${1:-build}

# The words of the Makefile's list NAME, with the lists it names expanded.
# A name with a shell command in it ($$(...)) is left to make to work out.
list() {
  for word in $(sed -n "s/^$1 = //p" Makefile | sed 's/[^ ]*\$\$([^)]*)[^ ]*//g'); do
    case $word in
      '$('*')') list "$(echo "$word" | sed 's/^\$(\(.*\))$/\1/')" ;;
      *'$'*) ;;
      *) printf '%s\n' "$word" ;;
    esac
  done
}

packages=$(list "PACKAGES_$step")
if [ -z "$packages" ]; then
  echo "bootstrap.sh: no step \"$step\" (one of: $(sed -n 's/^PACKAGES_\([a-z-]*\) = .*/\1/p' Makefile | tr '\n' ' '))" >&2
  exit 2
fi
sh packaging/deps.sh $packages || exit
exec make "$@"
