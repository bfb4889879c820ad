#!/usr/bin/env bash
# Every program the project's scripts call comes from a package that
# scripts/install-deps installs, from a package those depend on, or from
# Debian's required set, which every Debian system has. A program a script
# only probes for (command -v NAME) is optional and not counted.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t scripts < <(grep -rlE --exclude-dir=.git --exclude-dir=build '^#!/usr/bin/env (bash|sh)' . | sort)
scripts+=(scripts/lib/steps.sh)

# Words that can be programs: comments and plain message strings taken out.
words() {
  perl -ne '
    next if /^\s*#/;
    s/\bfor\s+\w+\s+in\b//g;            # a loop variable
    s/(^|\s)#\s.*$//;                       # a comment after code
    s/"((?:[^"\\]|\\.)*)"/index($1, q{$(}) >= 0 ? " $1 " : " "/ge;  # messages; keep $(...) inside
    print "$_\n" for grep { m{^(?:[a-z][a-z0-9._+-]*|/[a-z0-9/._+-]+)$} } split /[\s|&;()<>{}`=!]+/;
  ' "$1" | sort -u
}
optional() { { grep -ohE 'command -v [a-z0-9._+-]+' "$1" || true; } | awk '{print $3}' | sort -u; }

allowed=$( (scripts/install-deps --list run test windows load arm | xargs apt-cache depends --recurse --installed \
  --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances |
  sed -n 's/^\(  [A-Za-z]*: \)\{0,1\}<\{0,1\}\([a-z0-9.+-]*\).*/\2/p'
  dpkg-query -W -f='${Package} ${Priority}\n' | awk '$2 == "required" {print $1}'
  echo apt) | sort -u)

owner() { # the package a program file comes from
  local path candidate found
  path=$(readlink -f "$1")
  for candidate in "$1" "$path" "${path#/usr}" "/usr$path"; do
    found=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 | cut -d, -f1) || true
    [ -z "$found" ] || { echo "$found"; return; }
  done
}

checked=0
problems=0
for script in "${scripts[@]}"; do
  optional_here=$(optional "$script")
  for word in $(words "$script"); do
    grep -qx -- "$word" <<<"$optional_here" && continue
    if [[ $word == /* ]]; then
      [[ $word == /usr/* || $word == /bin/* || $word == /sbin/* ]] && [ -f "$word" ] && [ -x "$word" ] || continue
      program=$word
    else
      program=$(type -P -- "$word" 2>/dev/null) || continue
    fi
    package=$(owner "$program")
    checked=$((checked + 1))
    if [ -z "$package" ]; then
      echo "$script calls $word, which no Debian package provides"
      problems=$((problems + 1))
    elif ! grep -qx -- "${package%%:*}" <<<"$allowed"; then
      echo "$script calls $word, from the package $package, which scripts/install-deps does not install"
      problems=$((problems + 1))
    fi
  done
done
echo "script programs: $checked calls checked in ${#scripts[@]} scripts, $problems unprovided"
[ "$problems" -eq 0 ]
