#!/usr/bin/env bash
# scripts/demo without a display: it reads the simulated meter without a
# window and leaves the archive, the report and the protocol, named, with a
# summary, and ends 0. Usage: DemoTest.sh BUILD_DIR (the program built there).
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"
output=$(env -u DISPLAY -u WAYLAND_DISPLAY VEL_DEMO_BUILD="$build" VELSIM_RECORDS=300 scripts/demo 2>/dev/null) \
    || { echo "scripts/demo failed without a display: $output"; exit 1; }
folder=$(sed -n 's/^archive: *\(.*\)\/archive.Vel$/\1/p' <<<"$output")
trap '[ -n "$folder" ] && rm -rf "$folder"' EXIT
for name in archive.Vel report.pdf protocol.pdf; do
    grep -q "$folder/$name" <<<"$output" || { echo "not named: $name"; echo "$output"; exit 1; }
    [ -s "$folder/$name" ] || { echo "not written: $folder/$name"; exit 1; }
done
[ "$(stat -c %s "$folder/archive.Vel")" -eq $((300 * 24)) ] || { echo "the archive is not the meter's 300 records"; exit 1; }
grep -Eq '^records: 300, new in the journal: 300, [0-9.]+ s$' <<<"$output" || { echo "no summary: $output"; exit 1; }
protocol=$(pdftotext "$folder/protocol.pdf" -)
grep -q 'ПРОТОКОЛ КОНТРОЛЯ УПЛОТНЕНИЯ' <<<"$protocol" || { echo "the protocol is not one"; exit 1; }
echo "demo ok without a display"
