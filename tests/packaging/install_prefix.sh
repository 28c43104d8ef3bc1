#!/bin/sh
# install_prefix.sh CMAKE BUILD PREFIX: a fresh `cmake --install` of BUILD into PREFIX.
set -eu
cmake=$1 build=$2 prefix=$3
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix"
