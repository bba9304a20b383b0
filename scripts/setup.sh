#!/usr/bin/env bash
# Installs what building and testing need, where this machine lacks it (Debian; run as root).
set -eu
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
# OMM downloads in XML; expat's static archive comes with its -dev package.
[ -f /usr/include/expat.h ] || need+=(libexpat1-dev)
if [ "${1:-}" = --tests ] && [ ! -f /usr/include/gtest/gtest.h ]; then need+=(libgtest-dev); fi
# The OMM peer test (tests/outside/omm_peer.sh) reads and writes element sets with it.
if [ "${1:-}" = --tests ] && [ ! -f /usr/lib/python3/dist-packages/sgp4/exporter.py ]; then
  need+=(python3-sgp4)
fi
# The power-cut test (tests/outside/power_cut.py) records a run's file operations with it.
if [ "${1:-}" = --tests ] && ! command -v strace >/dev/null; then need+=(strace); fi
# The FAT-through-FUSE test (tests/outside/fusefat.sh) makes a FAT image and mounts it so.
if [ "${1:-}" = --tests ] && ! command -v fusefat >/dev/null; then need+=(fusefat); fi
if [ "${1:-}" = --tests ] && ! command -v mkfs.vfat >/dev/null; then need+=(dosfstools); fi
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi
