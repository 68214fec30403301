// How deep a page's markup nests, read before the parser sees it. The
// parser's scope checks walk its stack of open elements for each tag, so a
// deeply nested page costs it time quadratic in its depth (100,000 nested
// elements took a minute); browsers bound the depth of the tree they make.
// The page is cut before the first tag that would open an element deeper
// than the bound, and the line of that tag is told.
#pragma once

#include <cstddef>
#include <string_view>

namespace qx::html {

// The deepest a page's elements may nest: well past what the layout shows
// as boxes (kMaxLayoutDepth), and shallow enough that the parser's scope
// checks cost little beside the rest of its work.
inline constexpr size_t kMaxParseDepth = 256;

// Where the markup first opens an element deeper than `maxDepth`: the
// offset of that start tag's "<", or npos when it never does. The elements
// open at each point are followed as the parser would have them (implied
// ends of paragraphs, list items, cells and options, formatting elements
// the parser opens again), erring on the deep side, so that the parser's
// own tree of the text before the offset is never deeper than the bound
// by more than a few elements the parser makes up (html, body, tbody).
size_t NestingCut(std::string_view markup, size_t maxDepth = kMaxParseDepth);

// The line (from 1) that holds the byte at `offset`: line feeds before it,
// a CR LF counting once and a lone CR as a line end.
size_t LineAt(std::string_view text, size_t offset);

}  // namespace qx::html
