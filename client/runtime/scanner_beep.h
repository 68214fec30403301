// The scanner's good-read sound, which the emulations play after entering
// a scan.
#pragma once
// Plays the scanner extension's good-read sound, or the message beep when
// it names none; `value` is returned unchanged when nothing sounds.
int Play_scanner_beep(int value);
