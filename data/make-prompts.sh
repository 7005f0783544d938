#!/usr/bin/env bash
# Makes the delivered prompts of MsgOut/ once, with a speech synthesiser: 8 kHz, 16-bit, mono PCM.
# Needs espeak-ng and sox. The results are committed; run again only to change a prompt.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/MsgOut
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

say() { # name text
    espeak-ng -v en-gb -s 150 -w "$tmp/$1.raw.wav" "$2"
    sox "$tmp/$1.raw.wav" -r 8000 -b 16 -c 1 -e signed-integer "$out/$1.wav" norm -3
}

say Greeting "Thank you for calling. Please press a key from one to nine for the department you want, or hold the line."
say OutOfHrs "Thank you for calling. The office is now closed. Please press star after the tone to leave a message."
say Options "Press one for accounts, two for the direct line, three for sales, four for service, nine for the operator. Press hash to hear these options again."
say NoSelect "You have not made a selection. Please hold and we will answer your call."
say Hold "Please hold. Your call is important to us."
say BusyMsg "All our lines are busy. Press star to leave a message, or hold the line."
say VBHold "We are very busy at the moment. Thank you for your patience. Please continue to hold."
say ReqPin "Please key in your personal number."
say NoCanvas "We do not accept sales calls on this line. Thank you."
say InvalPIN "That number is not valid."
say Paging "You have new messages. Press the paging key to hear them."
for d in 0 1 2 3 4 5 6 7 8 9; do
    say "Option$d" "You have chosen option $d. Please hold, or press star to leave a message after the tone."
done

# A short beep and a gentle hold tune.
sox -n -r 8000 -b 16 -c 1 -e signed-integer "$out/Beep.wav" synth 0.4 sine 1000 vol 0.5
notes="C4 E4 G4 E4 F4 A4 C5 A4 G4 E4 C4 E4 D4 F4 G4 B3"
parts=()
i=0
for n in $notes; do
    sox -n -r 8000 -b 16 -c 1 -e signed-integer "$tmp/n$i.wav" synth 0.5 pluck "$n" fade 0 0.5 0.3 vol 0.4
    parts+=("$tmp/n$i.wav")
    i=$((i + 1))
done
sox "${parts[@]}" "$tmp/phrase.wav"
sox "$tmp/phrase.wav" "$tmp/phrase.wav" "$out/Music.wav"
ls -l "$out"
