#!/usr/bin/env bash
# Writes the fuzzer's seed corpus: small crafted TGA files, one or more for every decoding path and every
# way of refusing a file. Run from anywhere; rewrites fuzz/corpus/tga/.
set -euo pipefail
cd "$(dirname "$0")/corpus/tga"
rm -f ./*.tga

# header TYPE WIDTH HEIGHT DEPTH [DESCRIPTOR [ID_LENGTH]]: the 18 header bytes, then ID_LENGTH bytes of ID
header() {
    local type=$1 width=$2 height=$3 depth=$4 descriptor=${5:-0} id=${6:-0}
    printf "$(printf '\\x%02x\\x00\\x%02x\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x' \
        "$id" "$type" $((width & 255)) $((width >> 8)) $((height & 255)) $((height >> 8)) "$depth" "$descriptor")"
    head -c "$id" /dev/zero | tr '\0' 'i'
}
bytes() { printf "$1"; }

{ header 2 2 1 24; bytes '\x01\x02\x03\x04\x05\x06'; } >direct24_2x1.tga
{ header 2 2 2 32 8; bytes '\x10\x20\x30\x40\x11\x21\x31\x41\x12\x22\x32\x42\x13\x23\x33\x43'; } >direct32_2x2.tga
{ header 2 5 1 16; bytes '\xff\x7f\x00\x80\x00\x7c\xe0\x03\x1f\x00'; } >words16_5x1.tga
{ header 2 1 2 24 32; bytes '\x00\x00\xff\x00\xff\x00'; } >top_left_1x2.tga
{ header 2 1 1 24 0 5; bytes '\x01\x02\x03'; } >id_field.tga
{ header 3 2 1 24; bytes '\x01\x02\x03\x04\x05\x06'; } >greyscale_type_24bit.tga
{ header 2 1 1 24; bytes '\x01\x02\x03'; head -c 8 /dev/zero; bytes 'TRUEVISION-XFILE.\x00'; } >footer.tga
{ header 2 0 4 32; } >zero_width.tga
{ header 2 3 3 24; bytes '\x01\x02\x03\x04\x05'; } >direct_short.tga
{ header 2 2 1 8; bytes '\x01\x02'; } >depth8.tga
{ header 10 4 2 24; bytes '\x87\x01\x02\x03'; } >rle24_one_run.tga
{ header 10 3 3 24; bytes '\x82\x0a\x0b\x0c\x01\x01\x02\x03\x04\x05\x06\x83\x0d\x0e\x0f\x00\x07\x08\x09'; } >rle24_mixed.tga
{ header 10 3 3 32 8; bytes '\x02\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\xff\x10\x20\x30\x40'; } >rle32_cut_run.tga
{ header 10 2 2 32 8; bytes '\x00\x01\x02\x03\x04\x7f\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10'; } >rle32_cut_raw.tga
{ header 10 4 4 24; bytes '\x83\x01\x02\x03\x02\x04'; } >rle24_runs_dry.tga
{ header 10 2 2 16; bytes '\x83\x01\x02'; } >rle16.tga
{ header 2 65535 65535 32; bytes '\x01\x02\x03\x04'; } >huge_header.tga
{ header 10 16 16 24; bytes '\xff\x01\x02\x03\xff\x04\x05\x06'; } >rle24_full_runs_16x16.tga
{ header 10 16 16 32 8; bytes '\xff\x01\x02\x03\x04\xff\x05\x06\x07\x08'; } >rle32_full_runs_16x16.tga
{ header 10 2 1 24; bytes '\x80\x01\x02\x03\x80'; } >rle24_header_last.tga
{ header 10 2 1 24; bytes '\x80\x01\x02\x03'; } >rle24_ends_between_packets.tga
{ header 10 2 1 32 8; bytes '\x80\x01\x02\x03\x04\x80\x01\x02'; } >rle32_run_missing_pixel.tga
{ header 2 16 2 32 8; head -c 128 /dev/zero | tr '\0' '\125'; } >direct32_16x2.tga
{ header 2 1 1 24 0 0 | head -c 17; bytes '\x00'; } | { printf '\xff'; tail -c +2; } >id_past_end.tga
# The size cap: a side of 4096 is the largest accepted, 4097 is refused before any pixel memory is taken
runs() { local i; for ((i = 0; i < $1; i++)); do bytes "$2"; done; }
{ header 10 4096 1 24; runs 32 '\xff\x01\x02\x03'; } >rle24_at_cap_4096x1.tga
{ header 10 4097 1 24; runs 32 '\xff\x01\x02\x03'; bytes '\x80\x04\x05\x06'; } >rle24_over_cap_4097x1.tga
{ header 10 1 4097 32 8; runs 33 '\xff\x01\x02\x03\x04'; } >rle32_over_cap_1x4097.tga
bytes '\x00\x00\x02\x00\x00' >short_header.tga
: >empty.tga
