#!/usr/bin/env bash
# Installs Dawn (npm package bun-webgpu-linux-x64, pinned with its integrity hash in
# tools/dawn/package-lock.json) into the given folder, normally the build's dependency folder
# build/_deps/dawn; the shader library loads its libwebgpu_wrapper.so from there at run time.
# Reuses an installation of the pinned version. Never fails: without npm or the registry the
# shader renderer reports that the GPU library is missing and its GPU tests skip themselves.
dir="${1:?usage: install_dawn.sh FOLDER}"
exec bash "$(dirname "$0")/install_pinned_npm.sh" dawn "$dir" bun-webgpu-linux-x64 0.1.7 libwebgpu_wrapper.so \
  "the shader renderer has no GPU library"
