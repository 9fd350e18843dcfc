#!/bin/sh
# lout as an install of vitae holds it: the program in libexec/ beside this
# folder, its library in lib/ beside it, all below one folder wherever the
# install put it. The library folder compiled into the program is the one
# where Lout was built, so this one is named in LOUTLIB, which Lout reads in
# its place.
here=$(dirname "$(readlink -f "$0")")
LOUTLIB=$(dirname "$here")/lib
export LOUTLIB
exec "$here/../libexec/lout" "$@"
