#!/usr/bin/env bash
# The Debian package: built by CPack from this build tree, its files listed,
# installed into a temporary root with dpkg, and the installed program run.
# Usage: PackageTest.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/vel_*_amd64.deb)
[[ $(basename "$deb") == vel_2.1.4.18_amd64.deb ]] || { echo "unexpected package name: $deb"; exit 1; }

listing=$(dpkg-deb -c "$deb")
for file in ./usr/bin/vel ./usr/lib/udev/rules.d/70-vel-meter.rules ./usr/share/applications/vel.desktop \
            ./usr/share/icons/hicolor/scalable/apps/vel.svg ./usr/share/vel/Help/index.html \
            ./usr/share/mime/packages/vel.xml \
            ./usr/share/doc/vel/copyright ./usr/share/doc/vel/changelog.gz ./usr/share/man/man1/vel.1.gz; do
    grep -q " $file\$" <<<"$listing" || { echo "missing from the package: $file"; echo "$listing"; exit 1; }
done
# Every picture the manual shows comes with it.
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for picture in $(grep -o 'src="[^"]*"' "$source_dir/Help/index.html" | sed 's/src="\(.*\)"/\1/'); do
    grep -q " ./usr/share/vel/Help/$picture\$" <<<"$listing" || { echo "the manual's $picture is not in the package"; exit 1; }
done

depends=$(dpkg-deb -f "$deb" Depends)
# The linked libraries (libc6 and libstdc++6 among them) as dpkg-shlibdeps
# finds them, and what the program loads or reads at run time.
for dependency in libc6 libstdc++6 libqt6widgets6 libqt6svg6 libqt6charts6 libusb-0.1-4 libxlsxwriter4 libzip4 fonts-liberation2 \
                  qt6-translations-l10n; do
    grep -q "$dependency" <<<"$depends" || { echo "not among the dependencies: $dependency ($depends)"; exit 1; }
done

# lintian finds no error; its warnings are printed for whoever reads the log.
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
    grep -v 'running with root privileges' "$work/lintian.log" || true
    if grep -q '^E: ' "$work/lintian.log"; then
        echo "lintian finds errors in the package"
        exit 1
    fi
else
    echo "lintian is not installed"; exit 1
fi

# README shows the rule the package installs.
rule=$(grep -v '^#' "$(dirname "$0")/../packaging/70-vel-meter.rules")
grep -qF -- "$rule" "$(dirname "$0")/../README.md" || { echo "README shows another udev rule than the package's"; exit 1; }

# Into an empty root: dpkg's database and nothing else.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
grep -q 'ATTRS{idVendor}=="03eb", ATTRS{idProduct}=="0130", TAG+="uaccess", ENV{ID_MM_DEVICE_IGNORE}="1"' \
    "$root/usr/lib/udev/rules.d/70-vel-meter.rules" || { echo "the udev rule does not name the meter"; exit 1; }
# The file manager opens .Vel files with the program: the desktop entry
# passes the file and names the type, which the package's MIME data defines.
desktop="$root/usr/share/applications/vel.desktop"
grep -q '^Exec=vel %f$' "$desktop" || { echo "the desktop entry does not start vel with the file"; exit 1; }
grep -q '^MimeType=application/x-vel;$' "$desktop" || { echo "the desktop entry names no MIME type"; exit 1; }
desktop-file-validate "$desktop" || { echo "desktop-file-validate refuses the desktop entry"; exit 1; }
xmllint --noout "$root/usr/share/mime/packages/vel.xml" || { echo "the MIME data is no valid XML"; exit 1; }
update-mime-database "$root/usr/share/mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log"; exit 1; }
grep -q 'application/x-vel' "$root/usr/share/mime/types" || { echo "update-mime-database did not take the type"; exit 1; }
for pattern in '*.Vel' '*.vel'; do
    grep -qF "application/x-vel:$pattern" "$root/usr/share/mime/globs2" || { echo "no glob $pattern for the type"; exit 1; }
done
grep -qx 'application/x-vel:vel' "$root/usr/share/mime/icons" || { echo "the type has not the program's icon"; exit 1; }
zcat "$root/usr/share/man/man1/vel.1.gz" | grep -q -- 'export' || { echo "the man page does not tell the command line"; exit 1; }

# The installed program runs from there.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/vel" --help | grep -q -- '--export OUT ARCHIVE.Vel' \
    || { echo "the installed program does not run"; exit 1; }
echo "package ok: $(basename "$deb")"
