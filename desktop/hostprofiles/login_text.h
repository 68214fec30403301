// The escape form of automatic-login answers as the login page shows
// them: "\\" for a backslash, "\" and two upper-case hexadecimal digits for
// a character that is not printable.
#pragma once

#include <string>

namespace yarrowby {

// `hideFinalReturn` drops a last carriage return that is not the first
// character and follows no escape, so that the usual answer shows plainly.
std::u16string EncodeLoginText(const std::u16string& text, bool hideFinalReturn);
// `addReturn` appends a carriage return to a result that is not empty and
// decoded no control character.
std::u16string DecodeLoginText(const std::u16string& text, bool addReturn);
// The name answer as stored from what the page shows: taken literally and
// ended by one carriage return. An empty name stays empty, so that a page a
// person left alone arms no answer in the client (which sends any answer
// that is not empty at the host's first login prompt).
std::u16string StoredLoginName(const std::u16string& shown);

}  // namespace yarrowby
