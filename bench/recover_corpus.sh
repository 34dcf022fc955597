#!/usr/bin/env bash
# Builds a corpus of documents the project has never seen, from what a Debian
# machine holds, for bench/recover_trials.sh: office documents written by
# LibreOffice from the machine's license and copyright texts and its package
# list, PDFs, SQLite databases filled from the package lists, and the
# machine's PNG, JPEG and GIF images (JPEGs also made from its PNGs).
# Needs libreoffice-writer-nogui, libreoffice-calc-nogui,
# libreoffice-impress-nogui, imagemagick and sqlite3.
# Usage: bench/recover_corpus.sh DIR
set -euo pipefail
out=${1:?usage: bench/recover_corpus.sh DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
convert=/usr/bin/convert  # /usr/local/bin may hold a stand-in of that name

# Texts of several lengths: licenses and copyright files run together.
mapfile -t texts < <(ls /usr/share/common-licenses/* /usr/share/doc/*/copyright 2>/dev/null | sort)
n=0
for lines in 40 120 300 800 2000 5000; do
  for start in 0 97 311; do
    n=$((n + 1))
    cat "${texts[@]:start:60}" 2>/dev/null | head -n "$lines" >"$scratch/text$n.txt" || true  # head stops cat early
  done
done
# Tables: the package list as comma-separated values, cut at several lengths.
dpkg-query -W -f='${Package},${Version},${Installed-Size},${Architecture},${Section},${Priority}\n' \
  >"$scratch/packages.csv"
for rows in 50 200 700 2000; do
  for start in 1 301; do
    tail -n +"$start" "$scratch/packages.csv" | head -n "$rows" >"$scratch/table$rows-$start.csv" || true
  done
done

cd "$scratch"  # the globs below name files here
convert_all() {  # target format, LibreOffice filter, files...
  local format=$1 filter=$2
  shift 2
  soffice --headless --convert-to "$format${filter:+:$filter}" --outdir "$out" "$@" >/dev/null 2>&1
}
convert_all doc "MS Word 97" text*.txt
convert_all docx "" text1*.txt text2.txt text5.txt text8.txt
convert_all odt "" text3.txt text6.txt text9.txt text12.txt
convert_all pdf "" text4.txt text7.txt text11.txt text14.txt text17.txt
convert_all xls "MS Excel 97" table*.csv
convert_all xlsx "" table200-*.csv table2000-*.csv
convert_all ods "" table50-*.csv table700-*.csv
# Presentations: pages of text as slides, through PDF.
mkdir slides
soffice --headless --convert-to pdf --outdir slides text2.txt text5.txt text10.txt text13.txt >/dev/null 2>&1
for format in "ppt:MS PowerPoint 97" pptx; do
  soffice --headless --infilter=impress_pdf_import --convert-to "$format" --outdir "$out" slides/*.pdf >/dev/null 2>&1
done
cp /usr/share/doc/*/*.pdf "$out/" 2>/dev/null || true

# Databases: package and file lists in tables with indexes, several page sizes.
db=0
for page in 1024 4096 8192; do
  for rows in 300 3000; do
    db=$((db + 1))
    sqlite3 "$out/packages$db.sqlite" <<SQL
PRAGMA page_size=$page;
CREATE TABLE package(name TEXT PRIMARY KEY, version TEXT, size INTEGER, arch TEXT, section TEXT, priority TEXT);
.mode csv
.import "|head -n $rows $scratch/packages.csv" package
CREATE TABLE file(package TEXT, path TEXT);
CREATE INDEX file_package ON file(package);
SQL
    echo 'BEGIN;' >"$scratch/files$db.sql"
    for list in $(ls /var/lib/dpkg/info/*.list | head -n $((rows / 20))); do
      pkg=$(basename "$list" .list)
      sed "s/'/''/g; s/.*/INSERT INTO file VALUES('$pkg','&');/" "$list" >>"$scratch/files$db.sql"
    done
    echo 'COMMIT;' >>"$scratch/files$db.sql"
    sqlite3 "$out/packages$db.sqlite" <"$scratch/files$db.sql"
  done
done
# Databases that deleted rows: free blocks in pages, and free pages.
for i in 1 2 3; do
  cp "$out/packages$i.sqlite" "$out/cache$i.db"
  sqlite3 "$out/cache$i.db" 'DELETE FROM file WHERE rowid % 7 = 0; DELETE FROM package WHERE rowid % 5 = 0;'
done

# Images: the machine's larger PNGs and its JPEGs and GIFs, and JPEGs made
# from PNGs at several qualities.
# (find may meet unreadable corners: its status is not the list's.)
images=$( (find /usr/share /usr/lib -name '*.png' -size +8k 2>/dev/null || true) | sort | head -n 30)
images+=$'\n'$( (find / -xdev \( -name '*.jpg' -o -name '*.gif' \) -size +4k -not -path '/proc/*' \
  -not -path '/work/*' 2>/dev/null || true) | sort)
# One copy of each: packages install some images twice, and a trial that
# drew both would hold fewer documents than it says.
declare -A copied
while read -r image; do
  [ -n "$image" ] || continue
  sum=$(md5sum <"$image" | cut -c1-32)
  [ -z "${copied[$sum]:-}" ] || continue
  copied[$sum]=1
  cp "$image" "$out/$(echo "$image" | md5sum | cut -c1-8).${image##*.}"
done <<<"$images"
q=50
for png in $(ls "$out"/*.png | head -n 20 || true); do
  "$convert" "$png" -background white -flatten -quality "$q" "${png%.png}.jpg" 2>/dev/null || true
  q=$((q >= 95 ? 50 : q + 9))
done
ls -l "$out" | awk 'NR > 1 {n++; split($9, p, "."); t[p[length(p)]]++} END {for (e in t) printf "%s %d\n", e, t[e]; print "files", n}'
