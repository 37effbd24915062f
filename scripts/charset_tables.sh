#!/usr/bin/env bash
# Writes dos/charset_tables.h: for every character set that the C
# library's locales use, the bytes that show each of code page 437's upper
# half in it, as the C library's iconv converts them. The program carries
# them so that it needs no converter loaded at run time. Run again when the
# list below grows; the unit tests compare the table with iconv.
set -euo pipefail
cd "$(dirname "$0")/.."
charsets=(ANSI_X3.4-1968 ISO-8859-1 ISO-8859-2 ISO-8859-3 ISO-8859-5 ISO-8859-6 ISO-8859-7 ISO-8859-8
  ISO-8859-9 ISO-8859-10 ISO-8859-13 ISO-8859-14 ISO-8859-15 ISO-8859-16 KOI8-R KOI8-U KOI8-T CP1251
  CP1255 PT154 RK1048 TIS-620 GEORGIAN-PS ARMSCII-8 EUC-JP EUC-KR EUC-TW GB2312 GBK GB18030 BIG5
  BIG5-HKSCS)
out=dos/charset_tables.h
{
  echo "// Written by scripts/charset_tables.sh: code page 437's upper half (0x80 to"
  echo "// 0xFF) in each character set of the C library's locales, as iconv"
  echo "// converts it; empty where the set has no such character."
  echo "#pragma once"
  echo ""
  echo "namespace dos {"
  echo ""
  echo "struct CharsetTable {"
  echo "  const char* name;"
  echo "  const char* glyphs[128];"
  echo "};"
  echo ""
  echo "inline constexpr CharsetTable kCharsetTables[] = {"
  for charset in "${charsets[@]}"; do
    echo "    {\"$charset\","
    echo "     {"
    for byte in $(seq 128 255); do
      glyph=$(printf "\\x$(printf %02x "$byte")" | iconv -f CP437 -t "$charset" 2>/dev/null | od -An -v -tx1 | tr -d ' \n' || true)
      escaped=""
      for ((i = 0; i < ${#glyph}; i += 2)); do escaped+="\\x${glyph:i:2}"; done
      echo "         \"$escaped\","
    done
    echo "     }},"
  done
  echo "};"
  echo ""
  echo "}  // namespace dos"
} >"$out"
clang-format -i "$out"
