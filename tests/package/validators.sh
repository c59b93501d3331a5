#!/usr/bin/env bash
# lintian finds no errors in the package; its desktop entry and AppStream metadata validate.
. "$(dirname "$0")/common.sh"

lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$scratch" ./usr/share/applications ./usr/share/metainfo
desktop-file-validate "$scratch/usr/share/applications/com.balvek.ferroway.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$scratch/usr/share/metainfo/com.balvek.ferroway.metainfo.xml" ||
  fail "appstreamcli validate"
