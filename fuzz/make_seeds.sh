#!/bin/sh
# Makes the seeds of the archive fuzz targets that other tools write:
# Info-ZIP's zip, 7z, Python's zipfile and Debian's arc, each in the shapes
# those tools give and our own archivers never write (ZIP64 records, data
# descriptors, bzip2 and LZMA, Deflate64, folder entries, comments, ARC's
# older methods). The seeds are kept in fuzz/corpus/zip_reader and
# fuzz/corpus/arc_reader, named other_*, so that the fuzzers start from
# them and the test suite replays them; run this again to remake them
# (their bytes change with the tools' versions and the time of day).
#
#   sh fuzz/make_seeds.sh
set -eu

here=$(cd "$(dirname "$0")" && pwd)
zips="$here/corpus/zip_reader"
arcs="$here/corpus/arc_reader"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Small inputs of the kinds a mail bag holds: text that compresses, bytes
# that do not, an empty file, and a run that compresses to almost nothing.
python3 - <<'PY'
import random
random.seed(7)
words = "FROM: TO: Route: .ORIGIN: mail bag net node message echo".split()
open("text.txt", "w").write(" ".join(random.choice(words) for _ in range(300)) + "\r\n")
open("noise.bin", "wb").write(bytes(random.randrange(256) for _ in range(300)))
open("empty.txt", "w").close()
open("zeros.bin", "wb").write(bytes(4000))
PY
all="text.txt noise.bin empty.txt zeros.bin"

zip_made() {  # NAME COMMAND...: the archive out.zip that COMMAND makes
  name=$1
  shift
  rm -f out.zip
  "$@" >/dev/null
  cp out.zip "$zips/other_$name.zip"
}
zip_made infozip_deflate zip -q -X out.zip $all
zip_made infozip_store zip -q -X -0 out.zip $all
zip_made infozip_zip64 zip -q -X -fz out.zip text.txt zeros.bin
zip_made infozip_bzip2 zip -q -X -Z bzip2 out.zip text.txt zeros.bin
mkdir -p sub && cp text.txt sub/
zip_made infozip_folder_comment sh -c 'echo "a bag comment" | zip -q -X -z out.zip sub sub/text.txt empty.txt'
zip_made infozip_streamed sh -c 'cat text.txt | zip -q -X out.zip -'
zip_made 7z_lzma 7z a -tzip -mm=LZMA out.zip $all
zip_made 7z_lzma_eos 7z a -tzip -mm=LZMA:eos out.zip text.txt zeros.bin
zip_made 7z_deflate64 7z a -tzip -mm=Deflate64 out.zip text.txt
zip_made python_lzma_bzip2 python3 -c '
import zipfile
with zipfile.ZipFile("out.zip", "w") as z:
    z.write("text.txt", compress_type=zipfile.ZIP_LZMA)
    z.write("zeros.bin", compress_type=zipfile.ZIP_BZIP2)
    z.write("noise.bin", compress_type=zipfile.ZIP_STORED)
'
# Written to a stream that cannot seek: every member has a data descriptor.
zip_made python_descriptors python3 -c '
import zipfile
class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open("out.zip", "wb") as f, zipfile.ZipFile(Stream(f), "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("text.txt", "empty.txt"):
        with open(name, "rb") as src, z.open(name, "w") as dst:
            dst.write(src.read())
'

arc_made() {  # NAME FILE...: Debian arc's archive of the files
  name=$1
  shift
  rm -f out.arc
  arc a out.arc "$@" >/dev/null
  cp out.arc "$arcs/other_$name.arc"
}
arc_made arc_text text.txt
arc_made arc_all text.txt noise.bin empty.txt zeros.bin
arc_made arc_zeros zeros.bin
ls -l "$zips"/other_* "$arcs"/other_*
