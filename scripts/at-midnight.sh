#!/usr/bin/env bash
# Runs a command with the local clock just before or just after midnight, without touching the
# machine's clock: it picks a time zone whose offset from UTC puts the current UTC time there.
#
#   scripts/at-midnight.sh before|after <command> [args...]
#
# "before" gives a local time AT_MIDNIGHT_MINUTES (default 5) minutes before midnight (23:55),
# "after" that many minutes after it (00:05). The zone is computed from `date -u` at the start, so
# a long command crosses midnight (before) or runs on into the new day (after). Tests that move
# themselves to a zone of their own take VISTREL_TEST_TZ instead, which is set to the same zone.
# For example, the whole suite just before midnight:
#
#   scripts/at-midnight.sh before ctest --test-dir build/test --output-on-failure
set -euo pipefail

usage()
{
    echo "usage: $0 before|after <command> [args...]" >&2
    exit 2
}

[ $# -ge 2 ] || usage
mode=$1
shift
margin=${AT_MIDNIGHT_MINUTES:-5}
case "$margin" in
'' | *[!0-9]*) usage ;;
esac
[ "$margin" -ge 1 ] && [ "$margin" -le 720 ] || usage

case "$mode" in
before) target=$((1440 - margin)) ;;
after) target=$margin ;;
*) usage ;;
esac

# Minutes of the UTC day now; 10# keeps "08" and "09" decimal.
read -r hour minute < <(date -u '+%H %M')
utc=$((10#$hour * 60 + 10#$minute))

# Local time = UTC + east, with east in (-12 h, +12 h]: POSIX writes an eastern offset negative.
east=$(((target - utc + 1440) % 1440))
if [ "$east" -gt 720 ]; then
    east=$((east - 1440))
fi
if [ "$east" -ge 0 ]; then
    sign=-
    abs=$east
else
    sign=+
    abs=$((-east))
fi
zone=$(printf 'XXX%s%d:%02d' "$sign" $((abs / 60)) $((abs % 60)))

export TZ="$zone"
export VISTREL_TEST_TZ="$zone"
echo "at-midnight: TZ=$zone, local time $(date '+%Y-%m-%d %H:%M:%S') (UTC $(date -u '+%H:%M:%S'))" >&2
exec "$@"
