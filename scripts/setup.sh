#!/usr/bin/env bash
# Installs what building, running and testing need (Debian packages, the UI's npm packages), then
# configures and builds into build/. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
  libcpp-httplib-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libsqlite3-dev
  libgtest-dev libgmock-dev ca-certificates openssl libsodium-dev libjwt-dev
  # test keys and signatures for the updater; the .deb package and the distribution's checks of it
  minisign dpkg-dev lintian desktop-file-utils appstream man-db
  # run and test the window without a desktop
  xvfb xauth x11-utils imagemagick fonts-droid-fallback
  # Japanese text in the window
  fonts-noto-cjk
  # drive the real window in end-to-end tests
  webkit2gtk-driver
  # the HTTPS baseline of scripts/bench.sh
  curl
  # fuzz targets: clang with libFuzzer and the sanitizers (libclang-rt-16-dev holds libFuzzer)
  clang-16 libclang-rt-16-dev
  # idle and sleep sources (X screen saver, Wayland's ext-idle-notify-v1, D-Bus through GIO) and their tests:
  # synthetic X input, private D-Bus buses
  libxss-dev libwayland-dev wayland-protocols xdotool dbus-daemon
  # the tray (StatusNotifierItem)
  libayatana-appindicator3-dev
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) == 'install ok installed' ]] || missing+=("$pkg")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is needed to build the UI (found $(node --version))" >&2
  exit 1
fi

# The UI's npm packages, reinstalled only when the lock file changed.
# A node_modules that is a link to another checkout's is left alone: `npm ci` would empty the directory it
# points to, under the feet of whoever else uses it.
lock_hash=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
stamp=ui/node_modules/.tarnwick-lock-hash
if [ -L ui/node_modules ]; then
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_hash" ]; then
    echo "setup: ui/node_modules is a link to $(readlink ui/node_modules) installed from another package-lock.json; not reinstalling into it" >&2
  fi
elif [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_hash" ]; then
  echo "setup: installing the UI's npm packages"
  (cd ui && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  echo "$lock_hash" > "$stamp"
fi

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Progress lines are dropped; warnings, errors and the build's own messages stay.
set +e
cmake --build build -j"$(nproc)" 2>&1 | grep -vE '^(\[[0-9]+/[0-9]+\] |ninja: no work to do)'
built=${PIPESTATUS[0]}
set -e
exit "$built"
