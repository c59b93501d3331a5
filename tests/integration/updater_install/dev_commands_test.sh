#!/usr/bin/env bash
# ferroway-dev verify / installer-kind / unpack-installer / installer-command: outputs and exit statuses.
set -uo pipefail
dev=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# expect WANT_STATUS WANT_OUTPUT COMMAND...
expect() {
  local want_status=$1 want_output=$2
  shift 2
  local output status
  output=$("$@" 2>&1)
  status=$?
  if [[ $status != "$want_status" || $output != "$want_output" ]]; then
    printf 'FAIL: %s\n  status %s (want %s)\n  output: %s\n  want:   %s\n' "$*" "$status" "$want_status" "$output" "$want_output"
    failures=$((failures + 1))
  fi
}

minisign -G -W -p a.pub -s a.key >/dev/null && minisign -G -W -p b.pub -s b.key >/dev/null || exit 1
head -c 200000 /dev/urandom >package.bin
minisign -S -s a.key -m package.bin -x package.sig >/dev/null </dev/null || exit 1
key=$(base64 -w0 a.pub)
other_key=$(base64 -w0 b.pub)
sig=$(base64 -w0 package.sig)

expect 0 verified "$dev" verify "$key" "$sig" package.bin
expect 1 "The signature was created with a different key than the one provided" "$dev" verify "$other_key" "$sig" package.bin
expect 1 "Invalid symbol 60, offset 0." "$dev" verify "<replace-with-pub-key>" "$sig" package.bin
cp package.bin tampered.bin && printf 'x' >>tampered.bin
expect 1 "The signature verification failed" "$dev" verify "$key" "$sig" tampered.bin

printf 'MZ\x90\x00' >setup.exe
printf '\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest' >package.msi
mkdir -p src && cp package.msi src/Ferroway.msi && printf 'notes %.0s' {1..500} >src/notes.txt
(cd src && zip -q -0 ../stored.zip notes.txt Ferroway.msi && zip -q -9 ../deflated.zip notes.txt Ferroway.msi)
expect 0 exe "$dev" installer-kind setup.exe
expect 0 msi "$dev" installer-kind package.msi
expect 0 zip "$dev" installer-kind stored.zip
expect 1 "invalid updater binary format" "$dev" installer-kind a.pub

expect 0 "$work/out/Ferroway.msi" "$dev" unpack-installer stored.zip "$work/out"
expect 1 "unsupported Zip archive: Compression method not supported" "$dev" unpack-installer deflated.zip "$work/out2"
(cd src && rm Ferroway.msi && cp ../setup.exe Setup.EXE && zip -q -0 ../upper.zip Setup.EXE)
expect 1 "binary for the current target not found in the archive" "$dev" unpack-installer upper.zip "$work/out3"

expect 0 $'C:\\Windows\\System32\\msiexec.exe\n/i "C:\\Users\\Ann Lee\\x.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=""' \
  env SYSTEMROOT='C:\Windows' "$dev" installer-command msi passive 'C:\Users\Ann Lee\x.msi'
expect 0 $'msiexec.exe\n/i "p.msi" /qb+ /promptrestart ALLUSERS=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS="--name=""a b"" ""a b"""' \
  env -u SYSTEMROOT "$dev" installer-command msi basicUi p.msi --installer-arg ALLUSERS=1 -- '--name=a b' 'a b'
expect 0 $'C:\\t\\setup.exe\n/P /R /UPDATE /ARGS "a b" "/x" D:\\data\\ /D=C:\\x' \
  "$dev" installer-command exe passive 'C:\t\setup.exe' --installer-arg '/D=C:\x' -- 'a b' /x 'D:\data\'

exit $((failures > 0))
