#!/usr/bin/env bash
# Installs the package on a pristine Debian 12 (debootstrap minbase) as a
# school's IT staff would, checks it from the PATH, removes it and looks for
# anything left. Needs root, debootstrap and Debian's mirror; takes minutes,
# so it is not part of `make test`.
# usage: packaging/check-deb.sh velmora_VERSION_ARCH.deb [MINBASE_TARBALL]
# (a tarball made by `debootstrap --make-tarball` saves the download; with
# CHECK_DEB_SHOTS=FOLDER the pictures taken inside are kept there to look at.)
set -euo pipefail
deb=$(realpath "$1")
tarball=${2:+$(realpath "$2")}
mirror=$(grep -rhoE 'https?://[^ ]*/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
         head -1 | tr -d ' ' || true)
mirror=${mirror:-http://deb.debian.org/debian}
root=$(mktemp -d "${TMPDIR:-/var/tmp}/velmora-check.XXXXXX")
cleanup() {
  for m in dev/pts dev proc; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
step() { printf '\n### %s\n' "$*"; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "debootstrap --variant=minbase bookworm ($mirror)"
debootstrap --variant=minbase ${tarball:+--unpack-tarball="$tarball"} bookworm "$root" "$mirror" >/dev/null
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "deb $mirror bookworm main" >"$root/etc/apt/sources.list"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")

step "apt-get install ./$name"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./tmp/$name" >"$root/tmp/apt.log" 2>&1 ||
  { cat "$root/tmp/apt.log"; exit 1; }
grep -E "newly installed" "$root/tmp/apt.log" || true
in_root dpkg-query -W -f='${Package} ${Version}\nDepends: ${Depends}\nRecommends: ${Recommends}\n' velmora
in_root dpkg -L velmora >"$root/tmp/files"
echo "files:"
while read -r path; do [ -d "$root$path" ] || echo "  $path"; done <"$root/tmp/files"

step "the programs from the PATH"
for program in velmora velmora-report velmora-sample tabwell; do
  printf '$ %s --version\n' "$program"
  in_root "$program" --version
done
printf '$ velmora-sample --kind all --students 60 /tmp/三一班.vmb\n'
in_root velmora-sample --kind all --students 60 /tmp/三一班.vmb
for view in main entry report; do
  printf '$ velmora --screenshot /tmp/%s.png --view %s /tmp/三一班.vmb\n' "$view" "$view"
  in_root velmora --screenshot "/tmp/$view.png" --view "$view" /tmp/三一班.vmb
  head -c 8 "$root/tmp/$view.png" | od -An -c | grep -q 'P   N   G' || { echo "not a PNG"; exit 1; }
  echo "PNG, $(stat -c %s "$root/tmp/$view.png") bytes"
done
[ -n "${CHECK_DEB_SHOTS:-}" ] && mkdir -p "$CHECK_DEB_SHOTS" && cp "$root"/tmp/*.png "$CHECK_DEB_SHOTS/"
printf '$ velmora-report --class --rank /tmp/三一班.vmb | head -3\n'
in_root velmora-report --class --rank /tmp/三一班.vmb | head -3
printf '$ velmora-report --class --rank --chart /tmp/总分.png /tmp/三一班.vmb | head -1\n'
in_root velmora-report --class --rank --chart /tmp/总分.png /tmp/三一班.vmb | head -1
head -c 8 "$root/tmp/总分.png" | od -An -c | grep -q 'P   N   G' || { echo "no chart from velmora-report-full"; exit 1; }
printf '$ tabwell "/tmp/out.xls|/tmp/三一班.vmb#地址薄"\n'
in_root tabwell "/tmp/out.xls|/tmp/三一班.vmb#地址薄"
echo "$(stat -c %s "$root/tmp/out.xls") bytes written"
printf '$ tabwell "/tmp/out.xlsx|/tmp/三一班.vmb#地址薄"\n'
in_root tabwell "/tmp/out.xlsx|/tmp/三一班.vmb#地址薄"
[ -s "$root/tmp/out.xlsx" ] || { echo "no .xlsx from tabwell"; exit 1; }

step "the book type, with and without its extension"
cp "$root/tmp/三一班.vmb" "$root/tmp/renamed"
for file in /tmp/三一班.vmb /tmp/renamed; do
  printf '$ xdg-mime query filetype %s\n' "$file"
  type=$(in_root xdg-mime query filetype "$file")
  echo "$type"
  [ "$type" = application/x-velmora-book ] || { echo "not our type"; exit 1; }
done

step "validators (installed after the package, so they add nothing to its dependencies)"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq desktop-file-utils appstream >/dev/null 2>&1
printf '$ desktop-file-validate /usr/share/applications/org.velmora.Velmora.desktop\n'
in_root desktop-file-validate /usr/share/applications/org.velmora.Velmora.desktop
printf '$ appstreamcli validate --no-net /usr/share/metainfo/org.velmora.Velmora.metainfo.xml\n'
in_root appstreamcli validate --no-net /usr/share/metainfo/org.velmora.Velmora.metainfo.xml
printf '$ xdg-mime query default application/x-velmora-book\n'
in_root xdg-mime query default application/x-velmora-book || true

step "apt-get purge velmora"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq velmora >/dev/null
left=0
while read -r path; do
  if [ -e "$root$path" ] && { [ ! -d "$root$path" ] || [[ $path == */velmora* ]]; }; then
    echo "left behind: $path"
    left=$((left + 1))
  fi
done <"$root/tmp/files"
echo "$(wc -l <"$root/tmp/files") paths of the package checked, $left left behind"
[ $left -eq 0 ]
step "all checks passed"
