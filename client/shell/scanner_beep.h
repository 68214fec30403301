// The scanner's good-read sound, which the emulations play after entering
// a scan.
#pragma once

// Plays the scanner's good-read sound; value is passed through to the
// scanner extension.
void Play_scanner_beep(int value);
