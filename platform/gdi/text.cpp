// Font faces, fonts, text measuring and output.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QX_GDI_AVX_ROWS 1
#endif

#include "platform/core/strings.h"
#include "platform/gdi/internal.h"
#include "platform/window/window.h"

namespace qx::gdi {
namespace {

// A cell font with arithmetic metrics: the character height decides
// everything, so sizes are the same on every machine. Variable-pitch faces
// make a few letters narrow or wide so that measuring still matters.
class CellFace : public FontFace {
 public:
  CellFace(std::u16string name, bool fixed, BYTE family)
      : name_(std::move(name)), fixed_(fixed), family_(family) {}
  std::u16string Name() const override { return name_; }
  bool FixedPitch() const override { return fixed_; }
  BYTE Family() const override { return family_; }

  FontMetrics Metrics(const LOGFONTW& font) const override {
    int characterHeight;
    if (font.lfHeight < 0) {
      characterHeight = -font.lfHeight;
    } else if (font.lfHeight > 0) {
      characterHeight = font.lfHeight - font.lfHeight / 7;
    } else {
      characterHeight = 12;
    }
    characterHeight = std::clamp(characterHeight, 1, 1000);
    FontMetrics m;
    m.internalLeading = characterHeight / 6;
    m.height = characterHeight + m.internalLeading;
    m.descent = m.height / 5;
    m.ascent = m.height - m.descent;
    m.averageWidth = font.lfWidth > 0 ? std::min<int>(font.lfWidth, 1000) : std::max(1, (characterHeight + 1) / 2);
    m.maxWidth = fixed_ ? m.averageWidth : m.averageWidth + m.averageWidth / 2;
    m.weight = font.lfWeight ? font.lfWeight : FW_NORMAL;
    m.italic = font.lfItalic != 0;
    return m;
  }

  int Advance(WCHAR c, const FontMetrics& m) const override {
    if (fixed_) return m.averageWidth;
    if (std::char_traits<char16_t>::find(u"iIl.,;:'!|`", 11, c)) return std::max(1, m.averageWidth / 2);
    if (std::char_traits<char16_t>::find(u"MWmw@", 5, c)) return m.averageWidth + m.averageWidth / 2;
    return m.averageWidth;
  }

  // A glyph is the outline of its ink box; a blank has none.
  void DrawGlyph(const Raster& target, int x, int y, WCHAR c, uint32_t pixel,
                 const FontMetrics& m) const override {
    if (c == u' ' || c == 0 || c == u'\t') return;
    int width = Advance(c, m);
    int left = x + (width > 2 ? 1 : 0), right = x + width - 1;
    int top = y + m.internalLeading, bottom = y + m.ascent - 1;
    for (int px = left; px <= right; ++px) {
      target.Put(px, top, pixel);
      target.Put(px, bottom, pixel);
    }
    for (int py = top; py <= bottom; ++py) {
      target.Put(left, py, pixel);
      target.Put(right, py, pixel);
    }
  }

 private:
  std::u16string name_;
  bool fixed_;
  BYTE family_;
};

struct Faces {
  std::vector<std::shared_ptr<FontFace>> list;
};

Faces& TheFaces() {
  static Faces* faces = new Faces;
  return *faces;
}

void BuiltInFaces(Faces& faces) {
  faces.list = {std::make_shared<CellFace>(u"Courier New", true, FF_MODERN),
                std::make_shared<CellFace>(u"Tahoma", false, FF_SWISS)};
}

std::shared_ptr<FontFace> FaceFor(const LOGFONTW& font) {
  Hold hold(Lock());
  Faces& faces = TheFaces();
  if (faces.list.empty()) BuiltInFaces(faces);
  std::u16string name(font.lfFaceName, wcsnlen(font.lfFaceName, LF_FACESIZE));
  for (auto& face : faces.list)
    if (!name.empty() && _wcsicmp(face->Name().c_str(), name.c_str()) == 0) return face;
  bool fixed = (font.lfPitchAndFamily & 3) == FIXED_PITCH || (font.lfPitchAndFamily & 0xF0) == FF_MODERN;
  const char16_t* fallback = fixed ? u"Courier New" : u"Tahoma";
  for (auto& face : faces.list)
    if (_wcsicmp(face->Name().c_str(), fallback) == 0) return face;
  return faces.list.front();
}

TEXTMETRICW MetricOf(const FontFace& face, const FontMetrics& m, BYTE charSet) {
  TEXTMETRICW tm{};
  tm.tmHeight = m.height;
  tm.tmAscent = m.ascent;
  tm.tmDescent = m.descent;
  tm.tmInternalLeading = m.internalLeading;
  tm.tmAveCharWidth = m.averageWidth;
  tm.tmMaxCharWidth = m.maxWidth;
  tm.tmWeight = m.weight;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = u'?';
  tm.tmBreakChar = u' ';
  tm.tmItalic = m.italic ? 1 : 0;
  tm.tmPitchAndFamily = static_cast<BYTE>((face.FixedPitch() ? 0 : TMPF_FIXED_PITCH) |
                                          (face.TrueType() ? TMPF_TRUETYPE : 0) | face.Family());
  tm.tmCharSet = charSet;
  return tm;
}

// The font a DC has selected, as one consistent copy.
struct UsedFont {
  std::shared_ptr<FontFace> face;
  FontMetrics metrics;
  BYTE charSet = 0;
};

// Under Lock().
void FontIn(const DcObject& dc, UsedFont& used) {
  const FontObject& font = dc.state.font ? *dc.state.font : DefaultFont();
  used.face = font.face;
  used.metrics = font.metrics;
  used.charSet = font.log.lfCharSet;
}

bool FontOf(HDC dc, UsedFont& used, std::shared_ptr<DcObject>* found = nullptr) {
  auto object = FindDc(dc);
  if (!object) return false;
  Hold hold(Lock());
  FontIn(*object, used);
  if (found) *found = object;
  return true;
}

int64_t Width(const UsedFont& font, const WCHAR* text, size_t count) {
  int64_t width = 0;
  for (size_t i = 0; i < count; ++i) width += font.face->Advance(text[i], font.metrics);
  return width;
}

// Cells drawn once and kept: a character on its paper, per face, metrics,
// advance and colour pair, so that a screen of text is rows of copies
// rather than a fill and a glyph drawn pixel by pixel for every cell. A
// glyph whose ink leaves its cell box is never kept (its neighbours would
// lose the overhang); it is drawn as before.
struct CellKey {
  const FontFace* face;
  int height, ascent, internalLeading, averageWidth, weight, advance;
  bool italic;
  WCHAR character;
  uint32_t ink, paper;
  bool operator==(const CellKey&) const = default;
};

struct CellKeyHash {
  size_t operator()(const CellKey& k) const {
    size_t h = std::hash<const void*>()(k.face);
    for (uint64_t v : {uint64_t(k.height) << 32 | uint32_t(k.ascent), uint64_t(k.internalLeading) << 32 | uint32_t(k.averageWidth),
                       uint64_t(k.weight) << 32 | uint32_t(k.advance), uint64_t(k.italic) << 16 | k.character,
                       uint64_t(k.ink) << 32 | k.paper})
      h = h * 0x9E3779B97F4A7C15ull ^ std::hash<uint64_t>()(v);
    return h;
  }
};

struct CellImage {
  std::shared_ptr<FontFace> face;  // keeps the key's face from being reused
  bool kept = false;               // false: the glyph leaves its box
  std::vector<uint32_t> pixels;    // advance x height
  uint64_t paperRows = 0;          // bit n: row n (of the first 64) all paper
};

constexpr size_t kMaxCachedCells = 4096;
constexpr int kCellMaxSide = 256;

std::unordered_map<CellKey, CellImage, CellKeyHash>& CellCache() {
  static auto* cache = new std::unordered_map<CellKey, CellImage, CellKeyHash>;
  return *cache;
}

// In front of the map, a direct-mapped table of recent cells: a screen's
// runs ask for the same few hundred cells over and over, and a compare of
// the key costs far less than hashing it and walking a bucket. A slot
// holds the map's entry, whose key it compares (the map's entries stay
// where they are until they are forgotten): 32 KB, where a key in each
// slot made 224 KB that every client touched at its first text.
using CellEntry = std::pair<const CellKey, CellImage>;
constexpr size_t kRecentCells = 4096;

const CellEntry** RecentCells() {
  static auto* recent = new const CellEntry*[kRecentCells]();
  return recent;
}

size_t RecentSlot(const CellKey& k) {
  const uint64_t mix = (uint64_t(k.ink) << 32 | k.paper) * 0x9E3779B97F4A7C15ull ^ (uint64_t(k.character) << 8 | uint8_t(k.advance));
  return static_cast<size_t>((mix ^ mix >> 29) * 0xBF58476D1CE4E5B9ull >> 52) & (kRecentCells - 1);
}

// The kept cells of one face, size, advance and colour pair by character
// (below 256): a run finds each cell with one load, not a key built and
// compared per cell.
struct CellPalette {
  CellKey key{};  // its character 0
  bool used = false;
  // A kept cell's pixels, kNotKept for a glyph that leaves its box, null:
  // not asked yet. The pixels themselves, so a run reads no cell record.
  const uint32_t* cells[256]{};
  uint64_t paperRows[256]{};  // set with the cell's pixels
};
constexpr size_t kPalettes = 16;

const uint32_t kNotKeptPixel = 0;
const uint32_t* const kNotKept = &kNotKeptPixel;

struct Palettes {
  CellPalette entries[kPalettes];
  size_t next = 0;
};

Palettes& ThePalettes() {
  static auto* palettes = new Palettes;
  return *palettes;
}

CellPalette& PaletteFor(const CellKey& key) {
  Palettes& palettes = ThePalettes();
  for (CellPalette& palette : palettes.entries)
    if (palette.used && palette.key == key) return palette;
  CellPalette& taken = palettes.entries[palettes.next++ % kPalettes];
  taken.key = key;
  taken.used = true;
  std::fill(std::begin(taken.cells), std::end(taken.cells), nullptr);
  return taken;
}

// Every kept cell goes, with everything that points at one.
void ForgetCells() {
  CellCache().clear();
  std::fill_n(RecentCells(), kRecentCells, nullptr);
  for (CellPalette& palette : ThePalettes().entries) palette.used = false;
}

// The glyph drawn on two different papers with room around its box: any
// pixel outside the box that either drawing changed is ink that leaves it.
CellKey Cell_key(const UsedFont& font, WCHAR character, int advance, uint32_t ink, uint32_t paper) {
  const FontMetrics& m = font.metrics;
  return CellKey{font.face.get(), m.height, m.ascent, m.internalLeading, m.averageWidth, m.weight,
                 advance, m.italic, character, ink, paper};
}

// Whether `count` pixels from `pixels` all hold `pixel`: four at a time,
// as the cell's trial drawings are some thousands of pixels each.
bool Holds_only(const uint32_t* pixels, size_t count, uint32_t pixel) {
  size_t i = 0;
  uint32_t differ = 0;
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
  __m128i differs = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4)
    differs = _mm_or_si128(differs, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)), four));
  differ = _mm_movemask_epi8(_mm_cmpeq_epi32(differs, _mm_setzero_si128())) != 0xFFFF;
#endif
  for (; i < count; ++i) differ |= pixels[i] ^ pixel;
  return differ == 0;
}

const CellImage& CachedCell(const UsedFont& font, const CellKey& key) {
  const FontMetrics& m = font.metrics;
  const WCHAR character = key.character;
  const int advance = key.advance;
  const uint32_t ink = key.ink, paper = key.paper;
  const CellEntry*& recent = RecentCells()[RecentSlot(key)];
  if (recent && recent->first == key) return recent->second;
  auto& cache = CellCache();
  auto found = cache.find(key);
  if (found != cache.end()) {
    recent = &*found;
    return found->second;
  }
  if (cache.size() >= kMaxCachedCells) ForgetCells();
  CellImage image;
  image.face = font.face;
  if (advance > 0 && advance <= kCellMaxSide && m.height > 0 && m.height <= kCellMaxSide) {
    const int margin = m.height;
    const int width = advance + 2 * margin, height = m.height + 3 * margin;
    const uint32_t other = paper ^ 0x00FFFFFFu;
    const size_t size = static_cast<size_t>(width) * height;
    const std::unique_ptr<uint32_t[]> first(new uint32_t[size]), second(new uint32_t[size]);
    Fill_pixels(first.get(), size, paper);
    Fill_pixels(second.get(), size, other);
    Raster raster{first.get(), width, height, width, RECT{0, 0, width, height}};
    font.face->DrawGlyph(raster, margin, margin, character, ink, m);
    raster.pixels = second.get();
    font.face->DrawGlyph(raster, margin, margin, character, ink, m);
    // What lies outside the box is, in memory, one stretch before its first
    // row, one between each two of its rows and one after its last.
    bool inside = true;
    size_t from = 0;
    for (int py = margin; py <= margin + m.height && inside; ++py) {
      const size_t to = py < margin + m.height ? static_cast<size_t>(py) * width + margin : size;
      inside = Holds_only(first.get() + from, to - from, paper) && Holds_only(second.get() + from, to - from, other);
      from = static_cast<size_t>(py) * width + margin + advance;
    }
    if (inside) {
      image.kept = true;
      image.pixels.resize(static_cast<size_t>(advance) * m.height);
      for (int py = 0; py < m.height; ++py) {
        uint32_t* row = image.pixels.data() + static_cast<size_t>(py) * advance;
        std::copy_n(first.get() + static_cast<size_t>(py + margin) * width + margin, advance, row);
        if (py < 64 && Holds_only(row, static_cast<size_t>(advance), paper)) image.paperRows |= uint64_t{1} << py;
      }
    }
  }
  const CellEntry& kept = *cache.emplace(key, std::move(image)).first;
  recent = &kept;
  return kept.second;
}

// A cell's row is a few pixels: copied in blocks of four, the last block
// overlapping the one before, inline rather than through a library call.
inline void Copy_pixels(uint32_t* to, const uint32_t* from, int count) {
  if (count < 4) {
    for (int i = 0; i < count; ++i) to[i] = from[i];
    return;
  }
  int i = 0;
  for (; i + 4 < count; i += 4) std::memcpy(to + i, from + i, 16);
  std::memcpy(to + count - 4, from + count - 4, 16);
}

// Copies a kept cell with its top-left corner at (x, y) of the raster,
// inside the raster's clip.
void PutCell(const Raster& target, int64_t x, int64_t y, const CellImage& image, int advance, int height) {
  const int64_t left = std::max<int64_t>(x, target.clip.left), right = std::min<int64_t>(x + advance, target.clip.right);
  const int64_t top = std::max<int64_t>(y, target.clip.top), bottom = std::min<int64_t>(y + height, target.clip.bottom);
  if (left >= right || top >= bottom) return;
  const int width = static_cast<int>(right - left);
  const uint32_t* from = image.pixels.data() + static_cast<size_t>(top - y) * advance + static_cast<size_t>(left - x);
  uint32_t* to = target.pixels + static_cast<size_t>(top) * target.stride + static_cast<size_t>(left);
  for (int64_t py = top; py < bottom; ++py, from += advance, to += target.stride) Copy_pixels(to, from, width);
}

// A run's kept cells written row by row: each pixel row of the run left
// to right, a cell's row at a time, so the cells' rows go out in order
// and a common cell width copies as one fixed-size move.
// A pixel row that is paper in every cell of the run (`paperRows`, bit
// n for row n) is filled, which stores without loading.
template <int kWidth>
void PutRowsOfWidth(uint32_t* to, size_t stride, const uint32_t* const* cells, size_t count, int height,
                    uint64_t paperRows, uint32_t paper) {
  // Four cells a step: the loop's own work is then shared by four moves.
  constexpr size_t kRow = kWidth * sizeof(uint32_t);
  const size_t fours = count / 4;
  for (int py = 0; py < height; ++py, to += stride) {
    if (py < 64 && (paperRows >> py & 1)) {
      Fill_pixels(to, count * kWidth, paper);
      continue;
    }
    const size_t offset = static_cast<size_t>(py) * kWidth;
    uint32_t* at = to;
    const uint32_t* const* cell = cells;
    for (size_t i = 0; i < fours; ++i, at += 4 * kWidth, cell += 4) {
      std::memcpy(at, cell[0] + offset, kRow);
      std::memcpy(at + kWidth, cell[1] + offset, kRow);
      std::memcpy(at + 2 * kWidth, cell[2] + offset, kRow);
      std::memcpy(at + 3 * kWidth, cell[3] + offset, kRow);
    }
    for (size_t i = 0; i < count % 4; ++i, at += kWidth) std::memcpy(at, cell[i] + offset, kRow);
  }
}

using PutRowsOf = void (*)(uint32_t*, size_t, const uint32_t* const*, size_t, int, uint64_t, uint32_t);

#if QX_GDI_AVX_ROWS
// Where the processor has them, 32-byte moves: a cell's row of 8 to 16
// pixels is one or two moves (the second overlapping the first) in place
// of two to four, and a paper row takes half the stores.
template <int kWidth>
__attribute__((target("avx"), always_inline)) inline void Copy_cell_row_avx(uint32_t* to, const uint32_t* from) {
  static_assert(kWidth <= 16, "two moves at most");
  if constexpr (kWidth < 8) {
    std::memcpy(to, from, kWidth * sizeof(uint32_t));
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    if constexpr (kWidth > 8)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + kWidth - 8),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + kWidth - 8)));
  }
}

__attribute__((target("avx"), always_inline)) inline void Fill_row_avx(uint32_t* pixels, size_t count, uint32_t pixel) {
  if (count < 8) return Fill_pixels(pixels, count, pixel);
  const __m256i eight = _mm256_set1_epi32(static_cast<int>(pixel));
  size_t i = 0;
  for (; i + 32 < count; i += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i + 8), eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i + 16), eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i + 24), eight);
  }
  for (; i + 8 < count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), eight);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + count - 8), eight);
}

// PutRowsOfWidth with those moves: a loop of its own, as the moves can only
// be inlined into a function built for them.
template <int kWidth>
__attribute__((target("avx"))) void PutRowsOfWidthAvx(uint32_t* to, size_t stride, const uint32_t* const* cells,
                                                      size_t count, int height, uint64_t paperRows, uint32_t paper) {
  const size_t fours = count / 4;
  for (int py = 0; py < height; ++py, to += stride) {
    if (py < 64 && (paperRows >> py & 1)) {
      Fill_row_avx(to, count * kWidth, paper);
      continue;
    }
    const size_t offset = static_cast<size_t>(py) * kWidth;
    uint32_t* at = to;
    const uint32_t* const* cell = cells;
    for (size_t i = 0; i < fours; ++i, at += 4 * kWidth, cell += 4) {
      Copy_cell_row_avx<kWidth>(at, cell[0] + offset);
      Copy_cell_row_avx<kWidth>(at + kWidth, cell[1] + offset);
      Copy_cell_row_avx<kWidth>(at + 2 * kWidth, cell[2] + offset);
      Copy_cell_row_avx<kWidth>(at + 3 * kWidth, cell[3] + offset);
    }
    for (size_t i = 0; i < count % 4; ++i, at += kWidth) Copy_cell_row_avx<kWidth>(at, cell[i] + offset);
  }
}

bool Has_avx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}
#endif

template <int kWidth>
PutRowsOf Rows_of_width() {
#if QX_GDI_AVX_ROWS
  if (Has_avx()) return PutRowsOfWidthAvx<kWidth>;
#endif
  return PutRowsOfWidth<kWidth>;
}

// `even`: every cell is widths[0] wide.
void PutRows(uint32_t* to, size_t stride, const uint32_t* const* cells, const int* widths, size_t count,
             int height, bool even, uint64_t paperRows, uint32_t paper) {
  if (even) {
    PutRowsOf rows = nullptr;
    switch (widths[0]) {
      case 6: rows = Rows_of_width<6>(); break;
      case 7: rows = Rows_of_width<7>(); break;
      case 8: rows = Rows_of_width<8>(); break;
      case 9: rows = Rows_of_width<9>(); break;
      case 10: rows = Rows_of_width<10>(); break;
      case 11: rows = Rows_of_width<11>(); break;
      case 12: rows = Rows_of_width<12>(); break;
      case 14: rows = Rows_of_width<14>(); break;
      case 16: rows = Rows_of_width<16>(); break;
      default: break;
    }
    if (rows) return rows(to, stride, cells, count, height, paperRows, paper);
  }
  for (int py = 0; py < height; ++py, to += stride) {
    uint32_t* at = to;
    for (size_t i = 0; i < count; ++i) {
      Copy_pixels(at, cells[i] + static_cast<size_t>(py) * widths[i], widths[i]);
      at += widths[i];
    }
  }
}

// The common case of a screen's text: every cell of the run kept, the run
// inside the rectangle to fill and inside the clip. The cells are copied
// and only the rest of the rectangle is filled, so no pixel is written
// twice. False (nothing drawn) for any other run.
bool CopyWholeRun(const Canvas& canvas, const Canvas& clipped, const UsedFont& font, int64_t x, int64_t y,
                  const WCHAR* text, size_t count, const int* advances, const RECT& fill, uint32_t ink,
                  uint32_t paper) {
  constexpr size_t kMaxRun = 512;
  const uint32_t* cells[kMaxRun];
  int widths[kMaxRun];
  static_assert(kMaxRun < kMaxCachedCells, "a run fits in an emptied cache");
  if (count == 0 || count > kMaxRun) return false;
  const int height = font.metrics.height;
  int64_t right = x;
  bool even = true;
  uint64_t paperRows = ~uint64_t{0};
  CellKey key = Cell_key(font, 0, 0, ink, paper);
  CellPalette* palette = nullptr;
  size_t i = 0;
  if (advances && advances[0] > 0) {
    // Most runs: one advance, characters below 256 whose cells are kept
    // already; a load or two a cell. The first cell outside that goes the
    // whole way below, from where this stopped.
    const int width = advances[0];
    key.advance = width;
    palette = &PaletteFor(key);
    for (; i < count; ++i) {
      const WCHAR c = text[i];
      if (c >= 256 || advances[i] != width) break;
      const uint32_t* pixels = palette->cells[c];
      if (!pixels || pixels == kNotKept) break;
      cells[i] = pixels;
      widths[i] = width;
      paperRows &= palette->paperRows[c];
    }
    right += static_cast<int64_t>(i) * width;
  }
  // A run with marks of no advance is drawn by hand: refuse it before any
  // of its cells is made, so its glyphs are drawn once, in order.
  for (size_t j = i; advances && j < count; ++j)
    if (advances[j] <= 0) return false;
  for (; i < count; ++i) {
    const int width = advances ? advances[i] : font.face->Advance(text[i], font.metrics);
    if (width <= 0) return false;
    widths[i] = width;
    even = even && width == widths[0];
    const WCHAR c = text[i];
    const uint32_t* pixels = nullptr;
    if (c < 256) {
      if (!palette || palette->key.advance != width) {
        key.character = 0;
        key.advance = width;
        palette = &PaletteFor(key);
      }
      pixels = palette->cells[c];
      if (pixels) paperRows &= palette->paperRows[c];
    }
    if (!pixels) {
      // A full cache is emptied before a new cell is made, and the cells
      // this run found before went with it: the run starts over (it fits).
      if (CellCache().size() >= kMaxCachedCells) {
        ForgetCells();
        palette = nullptr;
        right = x;
        even = true;
        paperRows = ~uint64_t{0};
        i = static_cast<size_t>(-1);
        continue;
      }
      key.character = c;
      key.advance = width;
      const CellImage& image = CachedCell(font, key);
      pixels = image.kept ? image.pixels.data() : kNotKept;
      paperRows &= image.paperRows;
      if (c < 256) {
        palette->cells[c] = pixels;
        palette->paperRows[c] = image.paperRows;
      }
    }
    if (pixels == kNotKept) return false;
    cells[i] = pixels;
    right += width;
  }
  const Span box{x, y, right, y + height};
  const Span onRaster{x + canvas.dx, y + canvas.dy, right + canvas.dx, y + height + canvas.dy};
  if (!Contains(fill, box) || !Contains(clipped.raster.clip, onRaster)) return false;
  // The rectangle is mostly the run's box: its empty margins are not filled.
  if (fill.top < box.top) canvas.Fill({fill.left, fill.top, fill.right, box.top}, paper);
  if (box.bottom < fill.bottom) canvas.Fill({fill.left, box.bottom, fill.right, fill.bottom}, paper);
  if (fill.left < box.left) canvas.Fill({fill.left, box.top, box.left, box.bottom}, paper);
  if (box.right < fill.right) canvas.Fill({box.right, box.top, fill.right, box.bottom}, paper);
  const Raster& raster = clipped.raster;
  PutRows(raster.pixels + static_cast<size_t>(onRaster.top) * raster.stride + onRaster.left,
          static_cast<size_t>(raster.stride), cells, widths, count, height, even, paperRows, paper);
  return true;
}

// Draws a run of text with its cell box at (x, y) under the DC's colours.
void DrawRun(const DcObject& dc, const UsedFont& font, int64_t x, int64_t y, const WCHAR* text,
             size_t count, const int* advances, const RECT* clip, bool opaque,
             const RECT* opaqueRect) {
  const DcState& s = dc.state;
  uint32_t ink = PixelOf(s.textColor), paper = PixelOf(s.bkColor);
  Draw(dc, [&](const Canvas& canvas) {
    Canvas clipped = canvas;
    if (clip && !canvas.Visible(*clip, clipped.raster.clip)) return;
    const int height = font.metrics.height;
    // The run as characters, for a display of cells.
    const auto markRun = [&](int64_t right) {
      if (clipped.raster.marks)
        MarkRun(clipped.raster, canvas.OnRaster({x, y, right, y + height}), std::u16string(text, count), ink);
    };
    // (A run with an advance of none is never copied whole.)
    if (opaqueRect && CopyWholeRun(canvas, clipped, font, x, y, text, count, advances, *opaqueRect, ink, paper)) {
      if (clipped.raster.marks) {
        int64_t right = x;
        for (size_t i = 0; i < count; ++i) right += advances ? advances[i] : font.face->Advance(text[i], font.metrics);
        markRun(right);
      }
      return;
    }
    // A run with marks that take no advance (Thai combining characters)
    // draws each glyph over another: drawn by hand, in order.
    bool marks = false;
    for (size_t i = 0; advances && i < count && !marks; ++i) marks = advances[i] <= 0;
    if (opaqueRect) canvas.Fill(*opaqueRect, paper);
    int64_t px = x;
    // A cell is copied when it is drawn on its own paper: filled for itself
    // (opaque), or inside the filled rectangle before any glyph of the run
    // was drawn by hand (whose ink may reach any cell after it).
    bool neighbourInked = false;
    const bool rowNear = Near(y + canvas.dy);
    for (size_t i = 0; i < count; ++i) {
      int advance = advances ? advances[i] : font.face->Advance(text[i], font.metrics);
      const Span box{px, y, px + advance, y + height};
      const bool onPaper = !marks && (opaque || (opaqueRect && !neighbourInked && Contains(*opaqueRect, box)));
      if (onPaper && advance > 0) {
        const CellImage& image = CachedCell(font, Cell_key(font, text[i], advance, ink, paper));
        if (image.kept) {
          PutCell(clipped.raster, px + canvas.dx, y + canvas.dy, image, advance, height);
          px += advance;
          continue;
        }
      }
      if (opaque) clipped.Fill(box, paper);
      // A glyph that far off is nowhere near the raster.
      if (rowNear && Near(px + canvas.dx))
        font.face->DrawGlyph(clipped.raster, static_cast<int>(px + canvas.dx), static_cast<int>(y + canvas.dy), text[i],
                             ink, font.metrics);
      neighbourInked = true;
      px += advance;
    }
    markRun(px);
  });
}

// DrawText's lines: prefixes taken out, tabs expanded, breaks made.
struct TextLine {
  std::u16string text;
  int64_t width = 0;
};

// `mark` (when given) gets where the letter after the first single "&"
// lands in the result, for its underline; npos for none.
std::u16string Prepare(const WCHAR* text, size_t count, UINT format, size_t* mark = nullptr) {
  std::u16string out;
  if (mark) *mark = std::u16string::npos;
  for (size_t i = 0; i < count; ++i) {
    WCHAR c = text[i];
    if (c == u'&' && !(format & DT_NOPREFIX)) {
      if (i + 1 < count && text[i + 1] == u'&') out += text[++i];
      else if (mark && *mark == std::u16string::npos && i + 1 < count) *mark = out.size();
      continue;
    }
    if (c == u'\t' && (format & DT_EXPANDTABS)) {
      size_t column = out.size() - (out.rfind(u'\n') == std::u16string::npos ? 0 : out.rfind(u'\n') + 1);
      out.append(8 - column % 8, u' ');
      continue;
    }
    out += c;
  }
  return out;
}

std::vector<TextLine> BreakLines(const UsedFont& font, const std::u16string& text, UINT format,
                                 int64_t limit) {
  std::vector<TextLine> lines;
  auto add = [&](std::u16string line) {
    const int64_t width = Width(font, line.data(), line.size());
    lines.push_back({std::move(line), width});
  };
  if (format & DT_SINGLELINE) {
    std::u16string line;
    for (WCHAR c : text)
      if (c != u'\r' && c != u'\n') line += c;
    add(std::move(line));
    return lines;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    std::u16string paragraph = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
    if (!(format & DT_WORDBREAK) || Width(font, paragraph.data(), paragraph.size()) <= limit) {
      add(std::move(paragraph));
    } else {
      // Break at blanks; a word wider than the limit stays whole, unless
      // the text is laid out as an edit control does (DT_EDITCONTROL):
      // then it is cut where it reaches the limit.
      std::u16string line;
      size_t at = 0;
      while (at < paragraph.size()) {
        size_t blank = paragraph.find(u' ', at);
        size_t wordEnd = blank == std::u16string::npos ? paragraph.size() : blank;
        std::u16string word = paragraph.substr(at, wordEnd - at);
        if ((format & DT_EDITCONTROL) && Width(font, word.data(), word.size()) > limit) {
          if (!line.empty()) add(std::move(line));
          line.clear();
          size_t fits = 1;
          while (fits < word.size() && Width(font, word.data(), fits + 1) <= limit) ++fits;
          add(word.substr(0, fits));
          at += fits;
          continue;
        }
        std::u16string joined = line.empty() ? word : line + u' ' + word;
        if (!line.empty() && Width(font, joined.data(), joined.size()) > limit) {
          add(std::move(line));
          line = word;
        } else {
          line = std::move(joined);
        }
        at = wordEnd + 1;
      }
      add(std::move(line));
    }
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

void RealiseFont(FontObject& font) {
  font.face = FaceFor(font.log);
  font.metrics = font.face->Metrics(font.log);
}

void RegisterFontFace(std::shared_ptr<FontFace> face) {
  if (!face) return;
  {
    Hold hold(Lock());
    Faces& faces = TheFaces();
    if (faces.list.empty()) BuiltInFaces(faces);
    auto same = [&](const std::shared_ptr<FontFace>& other) {
      return _wcsicmp(other->Name().c_str(), face->Name().c_str()) == 0;
    };
    faces.list.erase(std::remove_if(faces.list.begin(), faces.list.end(), same), faces.list.end());
    faces.list.push_back(std::move(face));
  }
  RealiseStockFonts();
}

std::vector<std::shared_ptr<FontFace>> FontFaces() {
  Hold hold(Lock());
  Faces& faces = TheFaces();
  if (faces.list.empty()) BuiltInFaces(faces);
  return faces.list;
}

void ResetForTest() {
  {
    Hold hold(Lock());
    BuiltInFaces(TheFaces());
  }
  RealiseStockFonts();
  SetScreenBitsPerPixel(16);
}

}  // namespace qx::gdi

using namespace qx::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* log) {
  if (!log) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_shared<FontObject>();
  font->log = *log;
  font->log.lfFaceName[LF_FACESIZE - 1] = 0;
  RealiseFont(*font);
  return reinterpret_cast<HFONT>(qx::NewHandle(font));
}

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metric) {
  UsedFont font;
  if (!metric || !FontOf(dc, font)) return FALSE;
  *metric = MetricOf(*font.face, font.metrics, font.charSet);
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  UsedFont font;
  if (!size || count < 0 || (count > 0 && !text) || !FontOf(dc, font)) return FALSE;
  size->cx = Saturated(Width(font, text, static_cast<size_t>(count)));
  size->cy = font.metrics.height;
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                           SIZE* size) {
  UsedFont font;
  if (!size || count < 0 || (count > 0 && !text) || !FontOf(dc, font)) return FALSE;
  int64_t width = 0;
  int fitting = 0;
  for (int i = 0; i < count; ++i) {
    width += font.face->Advance(text[i], font.metrics);
    if (dx) dx[i] = Saturated(width);
    if (width <= maxExtent) fitting = i + 1;
  }
  if (fit) *fit = fitting;
  size->cx = Saturated(width);
  size->cy = font.metrics.height;
  return TRUE;
}

int GetTextFaceW(HDC dc, int size, LPWSTR face) {
  UsedFont font;
  if (!FontOf(dc, font)) return 0;
  std::u16string name = font.face->Name();
  if (!face) return static_cast<int>(name.size()) + 1;
  if (size <= 0) return 0;
  size_t copied = std::min<size_t>(name.size(), static_cast<size_t>(size) - 1);
  std::copy(name.begin(), name.begin() + copied, face);
  face[copied] = 0;
  return static_cast<int>(copied);
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths) {
  UsedFont font;
  if (!widths || last < first || last > 0xFFFF || !FontOf(dc, font)) return FALSE;
  for (UINT c = first; c <= last; ++c)
    widths[c - first] = font.face->Advance(static_cast<WCHAR>(c), font.metrics);
  return TRUE;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx) {
  if (count > 0 && !text) return FALSE;
  const std::shared_ptr<DcObject> object = FindDc(dc);
  if (!object) return FALSE;
  // One hold for the font and the drawing: a screen is drawn a run at a time.
  Hold hold(Lock());
  UsedFont font;
  FontIn(*object, font);
  bool opaque = object->state.bkMode == OPAQUE;
  DrawRun(*object, font, x, y, text, count, dx, (options & ETO_CLIPPED) ? rect : nullptr,
          opaque && !(options & ETO_OPAQUE), (options & ETO_OPAQUE) ? rect : nullptr);
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  UsedFont font;
  std::shared_ptr<DcObject> object;
  if (!rect || (!text && count != 0) || !FontOf(dc, font, &object)) return 0;
  size_t length = count < 0 ? wcslen(text) : static_cast<size_t>(count);
  size_t mark = std::u16string::npos;
  std::u16string prepared = Prepare(text, length, format, &mark);
  const int64_t limit = std::max<int64_t>(int64_t{rect->right} - rect->left, 0);
  std::vector<TextLine> lines = BreakLines(font, prepared, format, limit);
  const int lineHeight = font.metrics.height;
  const int64_t height = static_cast<int64_t>(lines.size()) * lineHeight;
  if ((format & DT_END_ELLIPSIS) && (format & DT_SINGLELINE) && lines[0].width > limit) {
    std::u16string& line = lines[0].text;
    const int64_t dots = Width(font, u"...", 3);
    while (!line.empty() && Width(font, line.data(), line.size()) + dots > limit) line.pop_back();
    line += u"...";
    lines[0].width = Width(font, line.data(), line.size());
  }
  if (format & DT_CALCRECT) {
    int64_t widest = 0;
    for (const TextLine& line : lines) widest = std::max(widest, line.width);
    rect->right = Saturated(rect->left + widest);
    rect->bottom = Saturated(rect->top + height);
    return Saturated(height);
  }
  int64_t y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (int64_t{rect->bottom} - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = int64_t{rect->bottom} - lineHeight;
  }
  const int64_t top = y;
  Hold hold(Lock());
  bool opaque = object->state.bkMode == OPAQUE;
  // The mnemonic's letter is underlined where the text stands whole on one
  // line (labels, buttons, menu items).
  const bool underline = mark != std::u16string::npos && !(format & DT_HIDEPREFIX) && lines.size() == 1 &&
                         lines[0].text == prepared && mark < prepared.size();
  for (const TextLine& line : lines) {
    int64_t x = rect->left;
    if (format & DT_CENTER) x = rect->left + (limit - line.width) / 2;
    else if (format & DT_RIGHT) x = rect->right - line.width;
    DrawRun(*object, font, x, y, line.text.data(), line.text.size(), nullptr,
            (format & DT_NOCLIP) ? nullptr : rect, opaque, nullptr);
    if (underline) {
      Span under{x + Width(font, line.text.data(), mark), y + font.metrics.ascent + 1,
                 x + Width(font, line.text.data(), mark + 1), y + font.metrics.ascent + 2};
      if (!(format & DT_NOCLIP)) under = Intersection(under, *rect);
      const uint32_t ink = PixelOf(object->state.textColor);
      Draw(*object, [&](const Canvas& canvas) { canvas.Fill(under, ink); });
    }
    y += lineHeight;
  }
  return Saturated((format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? top - rect->top + height : height);
}

int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LPARAM lParam) {
  if (!proc || !FindDc(dc)) return 0;
  int answer = 1;
  for (const auto& face : FontFaces()) {
    std::u16string name = face->Name();
    if (family && _wcsicmp(family, name.c_str()) != 0) continue;
    ENUMLOGFONTW log{};
    log.elfLogFont.lfHeight = -12;
    log.elfLogFont.lfWeight = FW_NORMAL;
    log.elfLogFont.lfPitchAndFamily =
        static_cast<BYTE>((face->FixedPitch() ? FIXED_PITCH : VARIABLE_PITCH) | face->Family());
    size_t copied = std::min<size_t>(name.size(), LF_FACESIZE - 1);
    std::copy(name.begin(), name.begin() + copied, log.elfLogFont.lfFaceName);
    std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), 63), log.elfFullName);
    NEWTEXTMETRICW metric{};
    static_cast<TEXTMETRICW&>(metric) = MetricOf(*face, face->Metrics(log.elfLogFont), ANSI_CHARSET);
    metric.ntmCellHeight = static_cast<UINT>(metric.tmHeight);
    metric.ntmAvgWidth = static_cast<UINT>(metric.tmAveCharWidth);
    answer = proc(&log.elfLogFont, &metric, face->TrueType() ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE,
                  lParam);
    if (!answer) break;
  }
  return answer;
}
