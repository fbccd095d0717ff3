#!/usr/bin/env bash
# Repeats the adversary's probes against a demo installation and prints, per probe, the cases
# tried and the failures (a failure: a partial result reported as success, data lost, a hang, a
# crash, or a hostile file that takes more than MEM_LIMIT_KB of memory to refuse or read).
# Run on demand, not in CI:  scripts/reliability.sh [build/bin]
# The full-disk probe needs root (a small tmpfs); the PostgreSQL restore probe runs when
# ORVANE_TEST_PG_SERVER (host:port), ORVANE_TEST_PG_USER and ORVANE_TEST_PG_PASSWORD are set.
set -uo pipefail
cd "$(dirname "$0")/.."
BIN=$(realpath "${1:-build/bin}")
ADMIN="$BIN/orvane-admin"
MEM_LIMIT_KB=${MEM_LIMIT_KB:-1048576}
[ -x "$ADMIN" ] || { echo "no $ADMIN; build first" >&2; exit 2; }
WORK=$(mktemp -d)
export XDG_CONFIG_HOME="$WORK/home"
trap 'rm -rf "$WORK"' EXIT

TOTAL_FAILED=0
report() { # probe tried failed
  printf '%-58s cases %4d  failures %4d\n' "$1" "$2" "$3"
  TOTAL_FAILED=$((TOTAL_FAILED + $3))
}
admin() { timeout 120 "$ADMIN" "$@" >"$WORK/out" 2>"$WORK/err"; }

DEMO="$WORK/demo"
admin demo --dir "$DEMO" --students 300 || { cat "$WORK/err"; exit 1; }
DB="$DEMO/OrvaneDemo.db"
rows() { sqlite3 "$1" "SELECT COUNT(*) FROM $2" 2>/dev/null || echo -1; }

# ---- 1: a damaged page is never the end of the data --------------------------------------
# Zero one page of a copy of the database, export; an export that exits 0 with fewer rows
# than the undamaged database holds is a partial export reported as success.
tried=0; failed=0
PAGE=$(sqlite3 "$DB" "PRAGMA page_size")
PAGES=$(sqlite3 "$DB" "PRAGMA page_count")
for table in XSB CJB JSB; do
  whole=$(rows "$DB" $table)
  for page in $(seq 2 "$PAGES"); do
    copy="$WORK/page.db"; cp "$DB" "$copy"
    dd if=/dev/zero of="$copy" bs="$PAGE" seek=$((page - 1)) count=1 conv=notrunc status=none
    inst="$WORK/inst1"; rm -rf "$inst"; mkdir -p "$inst"
    cp "$DEMO"/Korvel.XIX "$inst"/ && cp "$copy" "$inst/OrvaneDemo.db"
    tried=$((tried + 1))
    if admin export --dir "$inst" --table $table --out "$WORK/t.XA1"; then
      got=$(grep -o 'exported [0-9]*' "$WORK/out" | grep -o '[0-9]*')
      [ "${got:-0}" -lt "$whole" ] && failed=$((failed + 1))
    elif [ $? -ge 124 ]; then
      failed=$((failed + 1)) # hang or crash
    fi
  done
done
report "1  export of a database with one zeroed page" $tried $failed

# ---- 3: restore never leaves less than it found -----------------------------------------
tried=0; failed=0
cp "$DB" "$WORK/backup.db"
before=$(rows "$DB" XSB)
size=$(stat -c %s "$WORK/backup.db")
for percent in 1 10 25 50 75 90 95 99; do
  head -c $((size * percent / 100)) "$WORK/backup.db" >"$WORK/cut.db"
  tried=$((tried + 1))
  admin restore --dir "$DEMO" "$WORK/cut.db"
  rc=$?
  { [ $rc -ne 1 ] || [ "$(rows "$DB" XSB)" != "$before" ]; } && failed=$((failed + 1))
done
report "3  SQLite restore of a cut backup" $tried $failed

tried=1; failed=0
start=$(date +%s)
admin restore --dir "$DEMO" "$DB"; rc=$?
{ [ $rc -ne 1 ] || [ $(($(date +%s) - start)) -gt 30 ]; } && failed=1
report "3  SQLite restore of a database onto itself" $tried $failed

tried=1; failed=0
python3 - "$DB" <<'EOF' &
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN"); c.execute("SELECT COUNT(*) FROM XSB").fetchall()
time.sleep(40)
EOF
reader=$!
sleep 1
start=$(date +%s)
admin restore --dir "$DEMO" "$WORK/backup.db"; rc=$?
took=$(($(date +%s) - start))
kill $reader 2>/dev/null; wait $reader 2>/dev/null
{ [ $rc -ne 1 ] || [ $took -gt 30 ] || ! grep -q 其他程序 "$WORK/err"; } && failed=1
report "3  SQLite restore while another program reads (${took}s)" $tried $failed

if [ -n "${ORVANE_TEST_PG_SERVER:-}" ]; then
  tried=0; failed=0
  PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  export PGPASSWORD=${ORVANE_TEST_PG_PASSWORD:-postgres}
  PGHOST=${ORVANE_TEST_PG_SERVER%:*}; PGPORT=${ORVANE_TEST_PG_SERVER##*:}
  PGUSER=${ORVANE_TEST_PG_USER:-postgres}
  pgname=orvane_rel_$$
  pg="$WORK/pg"
  # The demo's students and the shipped standard, on the server.
  admin export --dir "$DEMO" --table XSB --out "$WORK/XSB.XA1" &&
    admin config write --dir "$pg" XDBName=$pgname DanWeiDaiMa=1 DanWeiMingCheng=示范学院 DBType=PostgreSQL &&
    admin login --dir "$pg" --server "$ORVANE_TEST_PG_SERVER" --user "$PGUSER" --password "$PGPASSWORD" &&
    admin db init --dir "$pg" && admin standard import --dir "$pg" --yes &&
    admin import --dir "$pg" --table XSB --key ID "$WORK/XSB.XA1" ||
    { echo "PostgreSQL installation could not be set up:"; cat "$WORK/err"; TOTAL_FAILED=$((TOTAL_FAILED + 1)); }
  psql() { "$PGBIN/psql" -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" -d $pgname -tAc "$1" 2>/dev/null; }
  "$PGBIN/pg_dump" -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" -Fc -f "$WORK/pg.dat" $pgname
  pgbefore=$(psql "SELECT (SELECT COUNT(*) FROM XSB) || '/' || (SELECT COUNT(*) FROM TZJKB)")
  size=$(stat -c %s "$WORK/pg.dat")
  for percent in 1 10 25 50 75 90 95 99; do
    head -c $((size * percent / 100)) "$WORK/pg.dat" >"$WORK/cut.dat"
    tried=$((tried + 1))
    admin restore --dir "$pg" "$WORK/cut.dat"; rc=$?
    now=$(psql "SELECT (SELECT COUNT(*) FROM XSB) || '/' || (SELECT COUNT(*) FROM TZJKB)")
    { [ $rc -ne 1 ] || [ "$now" != "$pgbefore" ]; } && failed=$((failed + 1))
  done
  echo "   rows XSB/TZJKB before $pgbefore, after the last probe $now"
  report "3  PostgreSQL restore of a cut backup" $tried $failed
  "$PGBIN/psql" -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" -d postgres -qc \
    "DROP DATABASE IF EXISTS $pgname WITH (FORCE)" >/dev/null 2>&1
else
  echo "3  PostgreSQL restore of a cut backup: skipped (no ORVANE_TEST_PG_SERVER)"
fi

# ---- 4: a full disk is an error -----------------------------------------------------------
DISK="$WORK/disk"; mkdir -p "$DISK"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64m tmpfs "$DISK" 2>/dev/null; then
  tried=0; failed=0
  cp -r "$DEMO" "$DISK/inst"
  admin export --dir "$DISK/inst" --table XSB --out "$DISK/XSB.XA1"
  admin export --dir "$DISK/inst" --table XSB --out "$DISK/XSB.xlsx"
  for f in Korvel.XIX; do cp "$DISK/inst/$f" "$WORK/$f.before"; done
  cp "$DISK/XSB.XA1" "$WORK/xa1.before"; cp "$DISK/XSB.xlsx" "$WORK/xlsx.before"
  for leave in 0 4 16 64 256; do # KiB left free
    rm -f "$DISK/filler"
    avail=$(df -k --output=avail "$DISK" | tail -1)
    fallocate -l $(((avail - leave) * 1024)) "$DISK/filler" 2>/dev/null ||
      dd if=/dev/zero of="$DISK/filler" bs=4k status=none 2>/dev/null
    for cmd in config xa1 xlsx; do
      tried=$((tried + 1))
      case $cmd in
        config) admin config write --dir "$DISK/inst" XDBName=OrvaneDemo DBType=SQLite DanWeiDaiMa=9 DanWeiMingCheng=示范学院; rc=$?
                same=$(cmp -s "$DISK/inst/Korvel.XIX" "$WORK/Korvel.XIX.before" && echo y) ;;
        xa1) admin export --dir "$DISK/inst" --table XSB --out "$DISK/XSB.XA1"; rc=$?
             same=$(cmp -s "$DISK/XSB.XA1" "$WORK/xa1.before" && echo y) ;;
        xlsx) admin export --dir "$DISK/inst" --table XSB --out "$DISK/XSB.xlsx"; rc=$?
              same=$(cmp -s "$DISK/XSB.xlsx" "$WORK/xlsx.before" && echo y) ;;
      esac
      # Either it failed and said so with the old file whole, or it really wrote a whole file.
      if [ $rc -eq 0 ]; then
        [ "$cmd" = config ] && ! admin config show --dir "$DISK/inst" && failed=$((failed + 1))
        [ "$cmd" = xa1 ] && ! cmp -s "$DISK/XSB.XA1" "$WORK/xa1.before" && failed=$((failed + 1))
        [ "$cmd" = xlsx ] && [ ! -s "$DISK/XSB.xlsx" ] && failed=$((failed + 1))
      elif [ $rc -ne 1 ] || [ "$same" != y ] || [ ! -s "$WORK/err" ]; then
        failed=$((failed + 1))
        echo "   $cmd with ${leave} KiB free: exit $rc, old file whole: ${same:-n}, stderr: $(head -c 120 "$WORK/err")"
      fi
    done
    rm -f "$DISK/filler"
  done
  report "4  config write / export on a full disk" $tried $failed
  umount -l "$DISK"
else
  echo "4  config write / export on a full disk: skipped (needs root to mount a tmpfs)"
fi

# ---- 9: resource limits for hostile files -------------------------------------------------
HOSTILE="$WORK/hostile"; mkdir -p "$HOSTILE"
python3 - "$HOSTILE" <<'EOF'
import os, struct, sys, zlib, zipfile
out = sys.argv[1]
MAIN = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

def book(name, parts):
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("xl/workbook.xml", f'<workbook {MAIN}><sheets><sheet name="XSB" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{R}/worksheet" Target="s.xml"/>'
            f'<Relationship Id="rId2" Type="{R}/styles" Target="styles.xml"/>'
            f'<Relationship Id="rId3" Type="{R}/sharedStrings" Target="strings.xml"/></Relationships>')
        for part, chunks in parts.items():
            with z.open(part, "w", force_zip64=True) as f:
                for c in chunks():
                    f.write(c)

def padded(root, mib):
    def gen():
        yield f"<{root} {MAIN}>".encode()
        block = b" " * (1 << 20)
        for _ in range(mib):
            yield block
        yield f"</{root}>".encode()
    return gen

def many(root, item, count):
    def gen():
        yield f"<{root} {MAIN}>".encode()
        for _ in range(count // 10000):
            yield item * 10000
        yield f"</{root}>".encode()
    return gen

book("one_part_300MiB.xlsx", {"xl/s.xml": padded("worksheet", 300)})
book("parts_3x100MiB.xlsx", {"xl/s.xml": padded("worksheet", 100), "xl/styles.xml": padded("styleSheet", 100), "xl/strings.xml": padded("sst", 100)})
book("shared_strings_5M.xlsx", {"xl/s.xml": padded("worksheet", 0), "xl/strings.xml": many("sst", b"<si><t>x</t></si>", 5_000_000)})
book("styles_1M.xlsx", {"xl/s.xml": padded("worksheet", 0), "xl/styles.xml": lambda: iter([f"<styleSheet {MAIN}><cellXfs>".encode()] + [b'<xf numFmtId="14"/>' * 100000] * 10 + [b"</cellXfs></styleSheet>"])})
cells = b"".join(b'<row r="%d"><c r="A%d"><v>1</v></c></row>' % (i, i) for i in range(1, 1000))
book("cells_far_apart.xlsx", {"xl/s.xml": lambda: iter([f"<worksheet {MAIN}><sheetData>".encode(), b'<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>1</v></c></row>', b"</sheetData></worksheet>"])})

def text(b):
    return struct.pack("<i", len(b)) + b

def container(payload_chunks, name):
    head = text(b"") + struct.pack("<d", 1.0) + struct.pack("<ii", 1, 0) + text(b"") + text(b"x") + b"\0" * 8
    z = zlib.compressobj(9)
    with open(os.path.join(out, name), "wb") as f:
        f.write(head)
        for c in payload_chunks:
            f.write(z.compress(c))
        f.write(z.flush())

def rowstream(fields, rows, value):
    body = b"OVRT" + struct.pack("<HHI", 1, 0, len(fields))
    for n in fields:
        body += struct.pack("<Bi", 1, 0) + struct.pack("<I", len(n)) + n
    body += struct.pack("<I", rows)
    return body

container((b"\0" * (1 << 20) for _ in range(1024)), "XSB_packed_1GiB.XA1")
container((b"A" * (1 << 20) for _ in range(300)), "XSB_packed_300MiB.XA1")
# 20 million NULL values (one byte each), a valid stream with its CRC, packed to ~20 KiB
fields = [b"ID", b"XM"]
rows = 10_000_000
body = rowstream(fields, rows, b"\0") + b"\0" * (rows * 2)
crc = zlib.crc32(body) & 0xFFFFFFFF
container([body, struct.pack("<I", crc)], "XSB_20M_nulls.XA1")
# a raw stream declaring 4 billion rows
with open(os.path.join(out, "XSB_declared_rows.XA1"), "wb") as f:
    b = rowstream(fields, 0xFFFFFFFF, b"")
    f.write(b + struct.pack("<I", zlib.crc32(b) & 0xFFFFFFFF))
# a csv (5 MB) with five million empty cells
with open(os.path.join(out, "XSB_cells.csv"), "wb") as f:
    f.write(b"ID,XM\n" + b"," * 5_000_000 + b"\n")
EOF
tried=0; failed=0
for file in "$HOSTILE"/*; do
  tried=$((tried + 1))
  size=$(stat -c %s "$file")
  /usr/bin/time -f "%M" -o "$WORK/rss" timeout 300 "$ADMIN" import --dir "$DEMO" --table XSB --key ID "$file" \
    >"$WORK/out" 2>"$WORK/err"
  rc=$?
  rss=$(tail -1 "$WORK/rss")
  verdict=ok
  # Refused or read, but neither crashed nor hung nor past the memory budget.
  { [ $rc -gt 1 ] || [ "${rss:-0}" -gt "$MEM_LIMIT_KB" ]; } && { verdict=FAIL; failed=$((failed + 1)); }
  printf '   %-26s %8d bytes  exit %d  peak %7d KiB  %s  %s\n' "$(basename "$file")" "$size" $rc "${rss:-0}" $verdict \
    "$(head -c 160 "$WORK/err" | tr '\n' ' ')"
done
report "9  import of hostile files (< 1 MiB each, peak <= $((MEM_LIMIT_KB / 1024)) MiB)" $tried $failed

echo "failures in all: $TOTAL_FAILED"
[ $TOTAL_FAILED -eq 0 ]
