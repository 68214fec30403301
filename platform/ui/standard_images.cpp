// The standard toolbar pictures, as 16 x 16 maps of palette letters.
#include "platform/ui/standard_images.h"

#include <algorithm>
#include <vector>

namespace qx::ui {
namespace {

using Map = const char* const[16];

// '.' the face around the picture; the other letters are colours.
uint32_t Palette(char c) {
  // Colours are written as 0xRRGGBB, so 'r' is a red of 192 with no green or blue. The top byte
  // stays zero in each entry. A new letter in the maps needs a case here, or it is drawn as the
  // face colour.
  switch (c) {
    case 'k': return 0x000000;
    case 'w': return 0xFFFFFF;
    case 'g': return 0x808080;
    case 'y': return 0xFFFF00;
    case 'n': return 0x808000;
    case 'b': return 0x000080;
    case 'c': return 0x008080;
    case 'r': return 0xC00000;
    case 'l': return 0xE0E0E0;
    // The dot takes this path, along with any letter that has no case of its own: a light grey
    // with 192 in each channel.
    default: return 0xC0C0C0;
  }
}

// Cut, copy, paste, undo, redo, delete, new, open, save, print preview,
// properties, help, find, replace, print.
constexpr Map kPictures[kStandardImageCount] = {
    {"................", "...k.....k......", "...k.....k......", "...k.....k......", "...kk...kk......",
     "....k...k.......", "....kk.kk.......", ".....kkk........", "......k.........", ".....bkb........",
     "...bbb.bbb......", "..b..b.b..b.....", "..b..b.b..b.....", "..b..b.b..b.....", "...bb...bb......",
     "................"},
    {"................", "kkkkkk..........", "kwwwwkk.........", "kwkkwkwk........", "kwwwwkkkkkk.....",
     "kwkkkkwwwwkk....", "kwwwwkwkkwkwk...", "kwkkkkwwwwkkkk..", "kwwwwkwkkkkwwk..", "kwkkkkwwwwwwwk..",
     "kwwwwkwkkkkkwk..", "kkkkkkwwwwwwwk..", "......wkkkkkwk..", "......wwwwwwwk..", "......kkkkkkkk..",
     "................"},
    {"................", ".....kkkk.......", "..kkkk..kkkk....", ".knnk.kk.knnk...", ".knkkkkkkkknk...",
     ".knnnnnnnnnnk...", ".knnnnnkkkkkkk..", ".knnnnnkwwwwwkk.", ".knnnnnkwkkkwkwk", ".knnnnnkwwwwwkkk",
     ".knnnnnkwkkkkwwk", ".knnnnnkwwwwwwwk", ".knnnnnkwkkkkkwk", "..kkkkkkwwwwwwwk", ".......kkkkkkkkk",
     "................"},
    {"................", "................", "................", "....k...........", "...kk...........",
     "..kbkkkkkkk.....", ".kbbbbbbbbbk....", "..kbkkkkkkbbk...", "...kk.....kbbk..", "....k......kbk..",
     "...........kbk..", "...........kbk..", "..........kbk...", "........kkbk....", "........kkk.....",
     "................"},
    {"................", "................", "................", "...........k....", "...........kk...",
     ".....kkkkkkkbk..", "....kbbbbbbbbbk.", "...kbbkkkkkkbk..", "..kbbk.....kk...", "..kbk......k....",
     "..kbk...........", "..kbk...........", "...kbk..........", "....kbkk........", ".....kkk........",
     "................"},
    {"................", "................", "..rr.......rr...", "..rrr.....rrr...", "...rrr...rrr....",
     "....rrr.rrr.....", ".....rrrrr......", "......rrr.......", ".....rrrrr......", "....rrr.rrr.....",
     "...rrr...rrr....", "..rrr.....rrr...", "..rr.......rr...", "................", "................",
     "................"},
    {"................", "..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...",
     "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...",
     "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...",
     "................"},
    {"................", "................", "..........kkk...", ".........k...k.k", "..............kk",
     ".kkk.........kkk", "kyywkkkkkkk.....", "kywywywywyk.....", "kwywykkkkkkkkk..", "kywykgggggggggk.",
     "kwykgggggggggk..", "kykgggggggggk...", "kkgggggggggk....", "kkkkkkkkkkk.....", "................",
     "................"},
    {"................", ".kkkkkkkkkkkkkk.", ".kckwwwwwwwwkck.", ".kckwwwwwwwwkkk.", ".kckwwwwwwwwkck.",
     ".kckwwwwwwwwkck.", ".kcckkkkkkkkcck.", ".kcccccccccccck.", ".kcckkkkkkkkcck.", ".kcckkkkkwwkcck.",
     ".kcckkkkkwwkcck.", ".kcckkkkkwwkcck.", "..kkkkkkkkkkkkk.", "................", "................",
     "................"},
    {"................", ".kkkkkkkk.......", ".kwwwwwwkk......", ".kwwkkkwkwk.....", ".kwkwwwkkkkk....",
     ".kkwyywwkwwk....", ".kkwyywwkwwk....", ".kkwwwwwkwwk....", ".kwkwwwkkwwk....", ".kwwkkkkkkwk....",
     ".kwwwwwwwkkkk...", ".kwwwwwwwwkkkk..", ".kkkkkkkkkkkkkk.", "............kk..", "................",
     "................"},
    {"................", ".kkkkkkkkkkkkk..", ".kbbbbbbbbbbbk..", ".kkkkkkkkkkkkk..", ".kwwwwwwwwwwwk..",
     ".kwkkkwkkkkkwk..", ".kwwwwwwwwwwwk..", ".kwkkkwkkkkkwk..", ".kwwwwwwwwwwwk..", ".kwkkkwkkkkkwk..",
     ".kwwwwwwwwwwwk..", ".kwkkkwkkkkkwk..", ".kwwwwwwwwwwwk..", ".kkkkkkkkkkkkk..", "................",
     "................"},
    {"................", ".....kkkkk......", "....kbbbbbk.....", "...kbbkkkbbk....", "...kbbk.kbbk....",
     "....kk..kbbk....", "........kbbk....", ".......kbbk.....", "......kbbk......", "......kbbk......",
     "......kbbk......", ".......kk.......", "......kkkk......", "......kbbk......", "......kbbk......",
     ".......kk......."},
    {"................", "................", "..kkkk...kkkk...", "..kbbk...kbbk...", ".kkkkkk.kkkkkk..",
     ".kbbbkkkkkbbbk..", ".kbbbk.k.kbbbk..", ".kbbbk.k.kbbbk..", ".kkkkkkkkkkkkk..", ".kbbbbk.kbbbbk..",
     ".kbbbbk.kbbbbk..", ".kbbbbk.kbbbbk..", ".kkkkkk.kkkkkk..", "................", "................",
     "................"},
    {"................", ".kkkkkk.........", ".kwwwwkk........", ".kwkkwkwk.......", ".kwwwwkkkk......",
     ".kwkkkkwwk......", ".kwwwwwwwk......", ".kwkkkk.kkkk..k.", ".kwwwww.kbbk.kk.", ".kkkkkk.kkkkkkk.",
     "........kbbbbkk.", "........kbbbbk..", "........kkkkkk..", "................", "................",
     "................"},
    {"................", "....kkkkkkkk....", "....kwwwwwwk....", "....kwkkkkwk....", "....kwwwwwwk....",
     "..kkkkkkkkkkkk..", ".kllllllllllllk.", ".kllllllllllllk.", ".kllllllllllyyk.", ".kggggggggggggk.",
     ".kllllllllllllk.", "..kkkkkkkkkkkk..", "...kwwwwwwwwk...", "...kkkkkkkkkk...", "................",
     "................"},
};

}  // namespace

// Builds one bitmap holding the standard pictures side by side, in the order of kPictures, each
// scaled to width x height. A toolbar can then find picture n at x = n * width; with 16-pixel
// pictures the third one, n = 2, starts at x = 32. The caller owns the returned bitmap and frees
// it with DeleteObject.
HBITMAP MakeStandardImages(int width, int height) {
  // Sizes outside 1 to 256 give null before anything is allocated. The lower bound also keeps the
  // divisions by width and height below from dividing by zero, and the upper one keeps the strip
  // and the index arithmetic small.
  if (width <= 0 || height <= 0 || width > 256 || height > 256) return nullptr;
  // Width of the whole strip in pixels, which is also the distance from one row of the buffer to
  // the next.
  const int total = width * kStandardImageCount;
  // The buffer is one top-down image of the strip, not one block per picture, so a single
  // picture's rows are not next to each other in memory. The size is computed in size_t.
  std::vector<uint32_t> pixels(static_cast<size_t>(total) * static_cast<size_t>(height), Palette('.'));
  for (int n = 0; n < kStandardImageCount; ++n)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // The nearest cell of the 16 x 16 map.
        const int mx = std::min(15, x * 16 / width), my = std::min(15, y * 16 / height);
        // The index is the row's start, then the picture's left edge, then x: with 16-pixel
        // pictures, n = 2, y = 1, x = 3 lands at total + 35. Scaling repeats or skips map cells
        // without blending: at width 24 the first six pixels read cells 0, 0, 1, 2, 2, 3, and at
        // width 8 every second cell is read. Since x stays below width, the quotient already stays
        // within 15 and the minimum is only a guard.
        pixels[static_cast<size_t>(y) * total + n * width + x] = Palette(kPictures[n][my][mx]);
      }
  // One plane of 32 bits matches the buffer: a 0xRRGGBB value lies in memory as blue, green, red
  // and a zero byte, the order gdi expects. CreateBitmap copies the pixels, so the vector may go
  // away on return.
  return CreateBitmap(total, height, 1, 32, pixels.data());
}

}  // namespace qx::ui
