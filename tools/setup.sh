#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Velmora Relay need.
# Checks first and installs only what is missing; runs apt-get update only then.
# `--fuzz` adds what the fuzz targets need (tools/fuzz.sh; not part of CI): clang and libFuzzer.
# `--package` adds what tools/package.sh needs beyond the build: dpkg-shlibdeps and lintian.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git lld
  # Qt 6.4 and its QML modules
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-svg-dev qt6-shadertools-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  # the reset planner page: Qt WebEngine (Chromium 102) for Qt Quick
  qt6-webengine-dev qml6-module-qtwebengine
  # the holographic weave's page reports through a web channel
  qt6-webchannel-dev qml6-module-qtwebchannel
  # libraries
  qcoro-qt6-dev libboost-json1.81-dev libssl-dev libsqlite3-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev qtkeychain-qt6-dev libicu-dev
  # speech synthesis: Qt TextToSpeech on Speech Dispatcher with the eSpeak NG voices
  qt6-speech-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  # reading a reply aloud here: eSpeak NG's library (word positions) played through Qt Multimedia
  libespeak-ng-dev qt6-multimedia-dev
  # tests
  libgtest-dev libgmock-dev libtomlplusplus-dev curl sqlite3
  # the reset planner page drawn by headless Chromium in its tests
  chromium
  dbus gnome-keyring libsecret-tools
  # the speech playback test: a private sound server with a null sink, recorded and measured
  pulseaudio pulseaudio-utils sox
  # the independent implementation that opens and seals speech envelopes in the speech tests
  python3-cryptography
  # the open-files lister behind the worktree activity evidence
  lsof
  # the OpenGL scene graph in the view tests: an X server of their own and Mesa's software rasteriser
  xvfb libgl1-mesa-dri
  # the tray item's tests: a StatusNotifierItem watcher and a tray host under Xvfb
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils libxcb1-dev
  # the window's tests under a real window manager: moving, resizing, maximizing, read back, and
  # double-clicks pressed through XTEST
  openbox xdotool x11-utils libxcb-xtest0-dev
  # the fonts the six languages need: Chinese, Japanese and Korean, and Thai
  fonts-noto-cjk fonts-thai-tlwg
  # the first-run session test: a network namespace with only loopback (unshare, ip)
  util-linux iproute2
  # benchmarks, and the system call count of tools/idle_measure.sh
  libbenchmark-dev strace
  # the shader renderer without a GPU: Dawn (npm, tools/install_dawn.sh) renders
  # through Mesa's llvmpipe (GL ES over EGL surfaceless) or lavapipe (Vulkan)
  libegl1 libgles2 libegl-mesa0 mesa-vulkan-drivers libvulkan1
  # the worktree scanning script runs on node, started by git-tidewarden
  nodejs
)
case "${1:-}" in
  --fuzz) packages+=(clang libclang-rt-14-dev) ;;
  --package) packages+=(dpkg-dev lintian) ;;
esac

# One query for every package (a query each took about a second in all, before every build).
declare -A installed=()
while IFS=$'\t' read -r name status; do
  if [ "$status" = "install ok installed" ]; then
    installed[$name]=1
  fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
