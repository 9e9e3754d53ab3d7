#!/usr/bin/env bash
# Installs the icon set of the views (npm package @material-symbols/svg-400, pinned with its
# integrity hash in tools/symbols/package-lock.json) into the given folder, normally the build's
# dependency folder build/_deps/material-symbols. The build embeds the icons the symbol table names
# from there (VelmoraRelay/model/CMakeLists.txt). Reuses an installation of the pinned version.
# Never fails: without npm or the registry the build embeds no icons and the symbol table's test
# says so.
dir="${1:?usage: install_symbols.sh FOLDER}"
exec bash "$(dirname "$0")/install_pinned_npm.sh" symbols "$dir" @material-symbols/svg-400 0.48.2 LICENSE \
  "the views have no icons"
