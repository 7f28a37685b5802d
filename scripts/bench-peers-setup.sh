#!/usr/bin/env bash
# Installs the renderers `make bench-peers` measures beside svgflt, where this
# machine can: cairosvg from Debian, resvg's npm package when node and npm
# exist. A peer that cannot be installed is left out of the table.
set -uo pipefail

node_folder=${1:-out/bench/node}

if ! dpkg-query -W -f='${Status}' python3-cairosvg 2>/dev/null | grep -q "install ok installed"; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo -n)
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends python3-cairosvg \
    || echo "bench-peers: cairosvg could not be installed; it is left out"
fi

if command -v node >/dev/null && command -v npm >/dev/null; then
  if [ ! -d "$node_folder/node_modules/@resvg/resvg-js" ]; then
    mkdir -p "$node_folder"
    (cd "$node_folder" && npm install --no-audit --no-fund --silent @resvg/resvg-js) \
      || echo "bench-peers: @resvg/resvg-js could not be installed; resvg is left out"
  fi
else
  echo "bench-peers: no node and npm; resvg is left out"
fi
exit 0
