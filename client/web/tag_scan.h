// Forward-only helpers over an 8-bit, NUL-terminated page text: from tag to
// tag without looking inside script blocks or comments, honouring
// double-quoted values when looking for a tag's end, and reading a tag's
// name and attributes into bounded buffers. They never read past the
// terminator: an unterminated comment, script block or quoted value ends at
// the end of the text.
#pragma once

#include <cstddef>

// The position just after the tag at `tag` (a comment, a whole script
// block, or one tag), or null when it has no end.
const char* SkipTag(const char* tag);
// The position of the next tag after `position`, or null.
const char* NextTag(const char* position);
// The first tag named `name` (without case; "/head" finds closing tags)
// from `page` on, or null; a tag named `stopName` ends the search first.
const char* FindFirstTag(const char* page, const char* name, const char* stopName);
// The tag's name (at most size - 1 characters); false when it is empty.
bool GetTagName(const char* tag, char* buffer, int size);
// The attribute named `wantedName` (without case), else with the index
// (from 0) when `wantedName` is null: its name and value, each cut to fit
// its buffer and terminated. False when no attribute matched.
bool GetTagAttribute(const char* tag, int index, char* name, int nameSize, char* value, int valueSize,
                     const char* wantedName);

// The sort key of a form element: elements without a positive tab index
// first in document order, then the others by tab index and order.
int ElementOrderKey(int tabIndex, int sequence);
// Whether key `a` sorts before `b`.
bool CompareElementOrder(int a, int b);
