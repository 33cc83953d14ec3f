#!/usr/bin/env bash
# The bytes of the show, to a file and to a terminal, whatever the arguments.
source "$(dirname "$0")/lib.sh"

fast "$landscape" >first.txt 2>first.err
echo $? >first.rc
fast "$landscape" >second.txt
check "exit status 0" equals "$(cat first.rc)" 0
check "a file gets the whole show" same_as_show first.txt
check "two runs write the same bytes" cmp -s first.txt second.txt
check "nothing on standard error" is_empty first.err

fast "$landscape" --help -v s.wav 'x y' >with-arguments.txt
check "arguments change nothing" same_as_show with-arguments.txt
LANG=es_ES.UTF-8 COLUMNS=20 TERM=dumb fast "$landscape" >with-environment.txt
check "the environment changes nothing" same_as_show with-environment.txt

on_terminal env LD_PRELOAD="$libfaketime" FAKETIME='+0 x100' "$landscape" >terminal.txt
check "a terminal gets the same bytes" same_as_show terminal.txt

finish
