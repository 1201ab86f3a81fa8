#!/usr/bin/env bash
# Converts a small file of the FEBRL layout into a labelled board and scores
# it: the truth's classes, the exact rules' share and the engine's recall.
#   febrl_smoke.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Columns in another order than the benchmark's own, to show they are
# found by the header.  Person 1: a typo in a rare surname, the same
# number, the date one digit off (strong).  Person 2: nothing kept
# (hidden).  Person 3: the number one digit off alone (weak).  Person 4:
# three records, the same date of birth (exact for the password) and a
# rare name reversed.  Person 5: alone.
cat > "$work/in.csv" <<'EOF'
rec_id, surname, given_name, street_number, address_1, address_2, suburb, postcode, state, soc_sec_id, date_of_birth
rec-1-org, quartermaine, robert, 12, wallaby place, , dapto, 2530, nsw, 1234567, 19700101
rec-1-dup-0, quartermayne, robert, 40, kent street, , dapto, 2530, nsw, 1234567, 19700102
rec-2-org, smith, alice, 3, ocean road, , manly, 2095, nsw, 7654321, 19800505
rec-2-dup-0, , , , , , , , , 5550000, 19111111
rec-3-org, jones, mark, 7, high street, , kew, 3101, vic, 2223334, 19651010
rec-3-dup-0, brown, peter, 9, low road, , ryde, 2112, nsw, 2223344, 19720202
rec-4-org, vanderwesten, ezekiel, 5, mill lane, , bega, 2550, nsw, 8889990, 19550303
rec-4-dup-0, ezekiel, vanderwesten, 6, hill lane, , bega, 2550, nsw, 1112223, 19550303
rec-4-dup-1, vanderwesten, ezekiel, 5, mill lane, , bega, 2550, nsw, 8889990, 19550303
rec-5-org, nguyen, tara, 1, first avenue, , perth, 6000, wa, 4445556, 19900909
EOF
"$bin/febrl_board" "$work/in.csv" "$work/board" --seed 7
# Classes and links, whatever the shuffled user numbers.
got=$(cut -d' ' -f3- "$work/board/TRUTH.TXT" | sort)
want=$(sort <<'EOF'
strong name-typo+phone-same+password-char
hidden -
weak phone-digit
strong name-order+password-same
strong name-same+phone-same+handle-same+password-same
strong name-order+password-same
EOF
)
[ "$got" = "$want" ] || { echo "truth: got"; echo "$got"; echo "want"; echo "$want"; exit 1; }
# One record of 1,048 bytes an input line.
size=$(stat -c %s "$work/board/DATA/USERFILE.DAT")
[ "$size" -eq $((10 * 1048)) ] || { echo "USERFILE.DAT of $size bytes"; exit 1; }
# Under the exact rules every pair of person 4 shares the password and
# person 1's share the number: counted are person 3's weak pair alone.
out=$("$bin/similar_quality" --board "$work/board")
grep -q "6 pairs of one caller: 4 the exact rules match, 1 hidden" <<<"$out" || { echo "$out"; exit 1; }
# With the exact rules off the engine finds the strong pairs at 0.85.
"$bin/febrl_board" "$work/in.csv" "$work/off" --seed 7 --exact-off > /dev/null
out=$("$bin/similar_quality" --board "$work/off")
grep -q "| 0.85 | [0-9]* | 1.000 | 1.000 (4/4) |" <<<"$out" || { echo "$out"; exit 1; }
# The other mappings of the date and the phones keep every pair's links:
# the truth compares the local numbers, whatever area code the postcode
# gives, and the exact rules still match the same pairs.
"$bin/febrl_board" "$work/in.csv" "$work/other" --seed 7 --birth-dmy --area-code --data-phone > /dev/null
[ "$(cut -d' ' -f3- "$work/other/TRUTH.TXT" | sort)" = "$want" ] || { cat "$work/other/TRUTH.TXT"; exit 1; }
out=$("$bin/similar_quality" --board "$work/other")
grep -q "6 pairs of one caller: 4 the exact rules match, 1 hidden" <<<"$out" || { echo "$out"; exit 1; }
echo "febrl_smoke: ok"
