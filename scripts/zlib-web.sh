#!/usr/bin/env bash
# Builds zlib for WebAssembly from Debian's own source of it, the version the desktop kit links,
# into DIR/include and DIR/lib/libz.a. Debian packages no zlib for WebAssembly, and Emscripten's
# ports download from outside Debian. The source entries are made from the machine's own apt
# sources and kept in DIR, so the machine's apt set-up is left as it is.
# Usage: scripts/zlib-web.sh DIR   (needs emcc on PATH; does nothing once DIR/lib/libz.a is there)
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
[[ -f $dir/lib/libz.a && -f $dir/include/zlib.h ]] && exit 0

apt=$dir/apt
rm -rf "$apt" "$dir/src"
mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache" "$dir/src" "$dir/include" "$dir/lib"

# Every enabled Debian entry of this release (its codename, or its -updates and -security
# suites) as a deb-src entry; other vendors' entries may have no sources to offer.
eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
python3 - "$codename" "$list" "$parts" >"$apt/sources/debian-src.sources" <<'PY'
import glob, os, re, sys

codename, one_line_file, parts = sys.argv[1:]

def ours(suite):
    return suite == codename or re.match(re.escape(codename) + r"[-/]", suite) is not None

def stanza(uris, suites, components, signed_by):
    suites = [s for s in suites if ours(s)]
    if not suites:
        return
    print("Types: deb-src")
    print("URIs: " + " ".join(uris))
    print("Suites: " + " ".join(suites))
    print("Components: " + " ".join(components))
    if signed_by:
        print("Signed-By: " + signed_by)
    print()

def one_line(path):
    for line in open(path, encoding="utf-8", errors="replace"):
        got = re.match(r"\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*([^#]*)", line)
        if got:
            signed_by = re.search(r"signed-by=([^\s\]]+)", got[1] or "")
            stanza([got[2]], [got[3]], got[4].split(), signed_by[1] if signed_by else "")

def deb822(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    for block in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1].isspace() and key:
                # A continued field: an embedded key's lines, say.
                fields[key] += "\n" + line
            elif ":" in line:
                key, value = line.split(":", 1)
                key = key.strip().lower()
                fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split():
            continue
        if fields.get("enabled", "yes").lower() == "no":
            continue
        stanza(fields.get("uris", "").split(), fields.get("suites", "").split(),
               fields.get("components", "").split(), fields.get("signed-by", ""))

if os.path.isfile(one_line_file):
    one_line(one_line_file)
for path in sorted(glob.glob(os.path.join(parts, "*.list"))):
    one_line(path)
for path in sorted(glob.glob(os.path.join(parts, "*.sources"))):
    deb822(path)
PY
if [[ ! -s $apt/sources/debian-src.sources ]]; then
    echo "zlib-web.sh: no Debian $codename entry in the machine's apt sources to fetch zlib's" \
        "source from" >&2
    exit 1
fi

private=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
apt-get -q "${private[@]}" update >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; exit 1; }
# The desktop kit's zlib, so both builds write the same PNG bytes; the newest one otherwise.
version=$(dpkg-query -W -f='${source:Version}' zlib1g-dev 2>/dev/null || true)
# As root, apt downloads as its own user, who must be able to write here.
if [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1; then chown _apt "$dir/src"; fi
(cd "$dir/src" && apt-get -q "${private[@]}" source "zlib${version:+=$version}") \
    >"$apt/source.log" 2>&1 || { cat "$apt/source.log" >&2; exit 1; }
source_dir=$(find "$dir/src" -mindepth 1 -maxdepth 1 -type d -name 'zlib-*' | head -n1)

# The library's 15 files, as Debian's own build compiles them; unistd.h is there, as configure
# would find.
files=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate
       inftrees trees uncompr zutil)
mkdir -p "$dir/obj"
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} \
    emcc -O2 -DZ_HAVE_UNISTD_H -c "$source_dir/{}.c" -o "$dir/obj/{}.o"
objects=()
for f in "${files[@]}"; do objects+=("$dir/obj/$f.o"); done
emar rcs "$dir/lib/libz.a" "${objects[@]}"
cp "$source_dir/zlib.h" "$source_dir/zconf.h" "$dir/include/"
echo "zlib-web.sh: zlib $(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$dir/include/zlib.h")" \
    "from Debian's source $(basename "$source_dir") in $dir" >&2
