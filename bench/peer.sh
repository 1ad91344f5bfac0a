#!/bin/sh
# peer.sh STATUSFILE NOTICEBASE
#
# The page-bell notices written by a plain shell script, the way a sysop
# would script them: od for the status record, printf for the notices.
# The names are used as given (no upper-casing, no locks, no checks); the
# bytes written are the same as gongwise's.
[ $# -eq 2 ] || { printf 'usage: peer.sh STATUSFILE NOTICEBASE\n'; exit 0; }
base=$2

# The first 116 bytes of the record as hex pairs. The bell is on when all
# 116 are there, bytes 115-116 are 00 01 and no 1A comes before them; with
# 00 01 at the end, a 1a field can only be one of the first 114.
set -- $(od -A n -t x1 -v -N 116 -- "$1")
message='Page bell is off, Sysop is not available for chat.'
if [ $# -eq 116 ] && [ "${115}" = 00 ] && [ "${116}" = 01 ]; then
  case " $* " in
    *' 1a '*) ;;
    *) message='Page bell is on, Sysop is available for chat.' ;;
  esac
fi

# A run of box lines (C4) as long as the message.
run=
i=${#message}
while [ "$i" -gt 0 ]; do run="$run\\304"; i=$((i - 1)); done

wb='\033[1;37;40m' ww='\033[1;37;47m' bw='\033[0;30;47m'
gb='\033[1;30;40m' mb='\033[1;35;40m' reset='\033[0m'

printf "@MOREOFF@\\r\\n\
$wb\\336$ww\\332\\304\\304$run\\304\\304$bw\\277$gb\\335\\r\\n\
$wb\\336$ww\\263$bw  %s  \\263$gb\\335\\r\\n\
$wb\\336$ww\\300$bw\\304\\304$run\\304\\304\\331$gb\\335\\r\\n\
\\r\\n\
$mb Gongwise Version 2.0$gb by Quillfen\\r\\n\
\\r\\n\
$wb\\336$bw Press ENTER to continue. $gb\\335@OK@$reset\\r\\n" "$message" >"$base.ANS"

printf '@MOREOFF@\r\n%s\r\n\r\nGongwise Version 2.0 by Quillfen\r\n\r\nPress ENTER to continue.@OK@\r\n\r\n' \
  "$message" >"$base.BBS"
