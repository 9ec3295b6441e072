#!/bin/sh
# Checks the plug-in's binary interface: the only export is the undecorated StartUpgrade,
# and every import comes from a Windows system DLL (the compiler's runtimes are linked in).
set -eu
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}')
if [ "$exports" != "StartUpgrade" ]; then
  echo "exports: expected exactly StartUpgrade, got: $exports"; exit 1
fi
imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
allowed="kernel32.dll user32.dll shell32.dll comctl32.dll gdi32.dll wininet.dll msvcrt.dll advapi32.dll"
for i in $imports; do
  case " $allowed " in
    *" $i "*) ;;
    *) echo "import from a non-system DLL: $i"; exit 1 ;;
  esac
done
echo "exports: $exports; imports: $(echo $imports)"
