#!/bin/sh
# Writes the Debian changelog of the package from CHANGELOG.md: every
# "## VERSION (YYYY-MM-DD)" section becomes one entry, its paragraphs and
# list items the entry's "*" lines, wrapped at 80 columns; then compresses
# it (gzip -9n).  Stops when the newest version is not the build's.
#   debian_changelog.sh CHANGELOG.md VERSION MAINTAINER OUTPUT.gz
set -eu
[ $# -eq 4 ] || { echo "usage: $0 CHANGELOG.md VERSION MAINTAINER OUTPUT.gz" >&2; exit 2; }
text=$(awk -v version="$2" -v maintainer="$3" '
function fail(msg) { print FILENAME ":" FNR ": " msg > "/dev/stderr"; failed = 1; exit 1 }
# Day of the week (0 = Sunday) of a Gregorian date.
function weekday(y, m, d,   t) {
  split("0 3 2 5 0 3 5 1 4 6 2 4", t, " ")
  if (m < 3) y -= 1
  return (y + int(y / 4) - int(y / 100) + int(y / 400) + t[m] + d) % 7
}
function flush(   out, n, i, words, line, lead) {
  if (item == "") return
  gsub(/`/, "", item)
  n = split(item, words, " ")
  line = "  *"
  for (i = 1; i <= n; i++) {
    if (length(line) + 1 + length(words[i]) > 80 && line !~ /^ *\*?$/) {
      print line
      line = "   "
    }
    line = line " " words[i]
  }
  print line
  item = ""
}
function trailer() {
  flush()
  print ""
  print " -- " maintainer "  " date
}
/^<!--/ { in_comment = 1 }
in_comment { if ($0 ~ /-->/) in_comment = 0; next }
/^## / {
  if (entries > 0) { trailer(); print "" }
  if (!match($0, /^## [0-9][0-9A-Za-z.+~]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/))
    fail("a version heading is \"## VERSION (YYYY-MM-DD)\"")
  v = $2
  if (entries == 0 && v != version) fail("the newest version is " v ", the build is " version)
  split(substr($3, 2, 10), ymd, "-")
  split("Sun Mon Tue Wed Thu Fri Sat", days, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
  date = sprintf("%s, %s %s %s 00:00:00 +0000", days[weekday(ymd[1] + 0, ymd[2] + 0, ymd[3] + 0) + 1],
                 ymd[3], months[ymd[2] + 0], ymd[1])
  print "twinward (" v ") unstable; urgency=medium"
  print ""
  entries++
  next
}
entries == 0 { next }
/^#/ { flush(); sub(/^#+ */, ""); print ""; print "  " $0; next }
/^[-*] / { flush(); item = substr($0, 3); next }
/^[ \t]*$/ { flush(); next }
{ sub(/^ +/, ""); item = (item == "" ? $0 : item " " $0) }
END {
  if (failed) exit 1
  if (entries == 0) { print FILENAME ": no \"## VERSION (YYYY-MM-DD)\" section" > "/dev/stderr"; exit 1 }
  trailer()
}' "$1")
printf '%s\n' "$text" | gzip -9n > "$4"
