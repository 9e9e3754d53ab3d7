#!/bin/sh
# Runs a compile through ccache (the arguments are the launcher and the compiler's command). A
# precompiled header's compile first removes the header it replaces: GCC would find the old one
# beside the header it includes, ccache would then hash it into the compile's key, and as GCC
# writes different bytes every run, the new header and every source compiled with it would miss
# the cache on every rebuild. Without the old one, the compile's key is the one a fresh build folder
# has.
previous=
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    case "$argument" in
      *.gch) rm -f -- "$argument" ;;
    esac
  fi
  previous=$argument
done
exec "$@"
