#!/usr/bin/env bash
# The bash completion of tarvik-call offers its options, the operations of the catalogue, the type of the
# next argument of an operation and files after --batch.
set -uo pipefail
tool=$1
completion=$2
source "$completion"
failed=0
# complete WORD... : the completions of the last word.
complete_words() {
    COMP_WORDS=("$tool" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _tarvik_call
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"
}
expect() { # expect DESCRIPTION EXPECTED WORD...
    local what=$1 expected=$2
    shift 2
    local got
    got=$(complete_words "$@" | sort | tr '\n' ' ')
    if [ "$got" != "$expected" ]; then
        echo "FAIL $what: got '$got', expected '$expected'"
        failed=1
    else
        echo "PASS $what"
    fi
}
expect "operations by prefix" "Item ItemEx ItemPurchase ItemTare ItemTareEx " Ite
expect "an option" "--describe " --desc
expect "describe takes an operation" "Tender2 " --describe Tend
expect "the next argument's type" "i4: " Item i4:1000 ""
expect "the type begun" "s: " Item i4:1000 i4:100 ""
expect "a written-back argument" '\&s: ' GetLanguage i4:1 ""
expect "another type typed" "" Item x
expect "no more arguments" "" EndDocument ""
expect "after options" "SetPassword " --json SetPass
expect "ignore takes a list" "GetTextDeviceInfo,GetDeviceInfo GetTextDeviceInfo,GetDeviceOpt " --ignore GetTextDeviceInfo,GetDev
dir=$(mktemp -d)
touch "$dir/receipt.calls"
expect "batch takes a file" "$dir/receipt.calls " --batch "$dir/rec"
rm -rf "$dir"
# Every operation of --list is offered.
all=$(complete_words "" | wc -l)
listed=$("$tool" --list | wc -l)
[ "$all" = "$listed" ] || { echo "FAIL all operations: $all offered, $listed listed"; failed=1; }
exit $failed
