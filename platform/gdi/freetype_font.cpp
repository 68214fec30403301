// Font faces rasterised with FreeType from the machine's font files.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/gdi/gdi_draw.h"

namespace qx::gdi {
namespace {

// One FreeType library for the process; FreeType objects are used under
// this lock only.
std::mutex& FaceLock() {
  // The mutex is allocated and never deleted, so a face destroyed late at process exit can still
  // lock it. It is not recursive: code that holds it must not call a function that takes it.
  static auto* lock = new std::mutex;
  return *lock;
}

FT_Library Library() {
  // Start-up is tried once. A failure is kept as null, so each later call answers null without
  // trying again.
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) made = nullptr;
    return made;
  }();
  return library;
}

// Each byte becomes one UTF-16 unit. The step through unsigned char stops sign extension: byte
// 0xE9 gives 0x00E9, not 0xFFE9. Null text gives an empty string.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (; text && *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

// Glyph indexes only mean something within one face, so the key holds the face that owns the
// glyph, which may be a fallback. Width and height are separate because a requested average width
// stretches glyphs horizontally.
struct GlyphKey {
  const void* face;
  FT_UInt index;
  int xSize;  // 26.6 pixels
  int ySize;
  bool bold;
  bool italic;
  bool operator<(const GlyphKey& other) const {
    return std::tie(face, index, xSize, ySize, bold, italic) <
           std::tie(other.face, other.index, other.xSize, other.ySize, other.bold, other.italic);
  }
};

// Coverage is packed, `width` bytes a row with the top row first, whatever row padding FreeType
// used.
struct GlyphImage {
  int left = 0;  // from the pen position
  int top = 0;   // above the baseline
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> coverage;
};

// Public methods that reach FreeType or the shared state take FaceLock themselves; the private
// helpers expect it to be held already.
class FreeTypeFace : public FontFace, public std::enable_shared_from_this<FreeTypeFace> {
 public:
  // Runs under the lock LoadFontFile holds, and takes over the FT_Face. NaturalAverage reads
  // fixed_ and units_, so both are set before it is called.
  FreeTypeFace(FT_Face face, std::u16string name) : face_(face), name_(std::move(name)) {
    fixed_ = FT_IS_FIXED_WIDTH(face_) != 0;
    units_ = face_->units_per_EM ? face_->units_per_EM : 2048;
    ascender_ = face_->ascender;
    descender_ = face_->descender;
    // Metrics divides by this sum, so an empty or negative extent is replaced by a 4:1 split of
    // the em: 2048 units give 1638 and -409.
    if (ascender_ - descender_ <= 0) {
      ascender_ = units_ * 4 / 5;
      descender_ = -(units_ / 5);
    }
    averageUnits_ = NaturalAverage();
    maxUnits_ = face_->max_advance_width > 0 ? face_->max_advance_width : averageUnits_;
    if (fixed_) maxUnits_ = averageUnits_;
  }
  // The guard ends with this body, before the members are destroyed, so a fallback released here
  // can take the lock in its own destructor. Dropping the last reference to a face while holding
  // FaceLock would deadlock.
  ~FreeTypeFace() override {
    std::lock_guard<std::mutex> hold(FaceLock());
    FT_Done_Face(face_);
  }

  std::u16string Name() const override { return name_; }
  bool FixedPitch() const override { return fixed_; }
  BYTE Family() const override { return fixed_ ? FF_MODERN : FF_SWISS; }

  FontMetrics Metrics(const LOGFONTW& font) const override {
    std::lock_guard<std::mutex> hold(FaceLock());
    double em;
    if (font.lfHeight < 0) {
      em = -static_cast<double>(font.lfHeight);
    } else if (font.lfHeight > 0) {
      // A positive height is the whole cell, so the em is a fraction of it. With 2048 units,
      // ascender 1900 and descender -500, a height of 24 gives 20.48, rounded to 20 below; ascent
      // is then 19, descent 5 and internal leading 4.
      em = static_cast<double>(font.lfHeight) * units_ / (ascender_ - descender_);
    } else {
      em = 12;
    }
    em = std::clamp(std::floor(em + 0.5), 1.0, 1000.0);
    FontMetrics m;
    m.ascent = static_cast<int>(std::ceil(ascender_ * em / units_));
    m.descent = static_cast<int>(std::ceil(-descender_ * em / units_));
    m.height = std::max(1, m.ascent + m.descent);
    // EmOf later recovers the em as height minus this leading (24 - 4 = 20), so the two must
    // change together.
    m.internalLeading = std::max(0, m.height - static_cast<int>(em));
    // ScaleX repeats this rounding. If they differed, a font with no requested width would be
    // drawn slightly stretched.
    int natural = std::max(1, static_cast<int>(std::lround(averageUnits_ * em / units_)));
    m.averageWidth = font.lfWidth > 0 ? std::min<int>(font.lfWidth, 1000) : natural;
    m.maxWidth = std::max(m.averageWidth,
                          static_cast<int>(std::lround(maxUnits_ * em / units_ * m.averageWidth / natural)));
    // A fixed-pitch face with wide characters behind it is dual-width: its
    // widest characters take two cells.
    if (fixed_) m.maxWidth = fallbacks_.empty() ? m.averageWidth : 2 * m.averageWidth;
    m.weight = font.lfWeight ? font.lfWeight : FW_NORMAL;
    m.italic = font.lfItalic != 0;
    return m;
  }

  // The stretch comes from this face's average width even when a fallback owns the character,
  // while the advance is divided by the owner's own units per em. An unscaled advance does not
  // depend on the size last set, so measuring leaves the Render size alone.
  int Advance(WCHAR character, const FontMetrics& m) const override {
    std::lock_guard<std::mutex> hold(FaceLock());
    const FreeTypeFace* owner = nullptr;
    FT_UInt index = Find(character, owner);
    if (!owner) return m.averageWidth;
    // Characters of this face: the face's own advance at the metrics'
    // scale; a fixed-pitch face keeps every character of its own one width.
    double scaleX = ScaleX(m);
    if (owner == this && fixed_) return m.averageWidth;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(owner->face_, index, FT_LOAD_NO_SCALE, &advance) != 0) return m.averageWidth;
    double emY = EmOf(m);
    double units = owner->units_;
    return std::max(0, static_cast<int>(std::lround(advance * emY * scaleX / units)));
  }

  void DrawGlyph(const Raster& target, int x, int y, WCHAR character, uint32_t pixel,
                 const FontMetrics& m) const override {
    if (character == 0 || character == u' ' || character == u'\t') return;
    std::lock_guard<std::mutex> hold(FaceLock());
    const FreeTypeFace* owner = nullptr;
    FT_UInt index = Find(character, owner);
    if (!owner) return;
    double emY = EmOf(m);
    // Sizes are in 1/64 pixel: an em of 16 stretched by 1.5 gives xSize 1536 and ySize 1024.
    // Weights from 600 up share one synthetic bold.
    GlyphKey key{owner, index, static_cast<int>(std::lround(emY * ScaleX(m) * 64)),
                 static_cast<int>(std::lround(emY * 64)), m.weight >= FW_SEMIBOLD, m.italic};
    const GlyphImage* glyph = Render(*owner, key);
    if (!glyph) return;
    // y is the top of the cell, so the baseline is at y + ascent. With y 100, ascent 19 and a
    // glyph top of 15, the first row lands on 104.
    int originX = x + glyph->left, originY = y + m.ascent - glyph->top;
    // Only the clip bounds the writes, so it must lie inside the raster.
    const RECT& clip = target.clip;
    for (int row = 0; row < glyph->rows; ++row) {
      int py = originY + row;
      if (py < clip.top || py >= clip.bottom) continue;
      uint32_t* line = target.pixels + static_cast<size_t>(py) * target.stride;
      for (int column = 0; column < glyph->width; ++column) {
        int px = originX + column;
        if (px < clip.left || px >= clip.right) continue;
        unsigned alpha = glyph->coverage[static_cast<size_t>(row) * glyph->width + column];
        if (!alpha) continue;
        line[px] = Blend(line[px], pixel, alpha);
      }
    }
  }

  // Fallbacks are searched in the order added. The first one also doubles the maxWidth a
  // fixed-pitch face reports, so metrics taken earlier no longer agree.
  void AddFallback(std::shared_ptr<FreeTypeFace> fallback) {
    std::lock_guard<std::mutex> hold(FaceLock());
    fallbacks_.push_back(std::move(fallback));
  }

 private:
  // Mixes each 8-bit channel with rounding: 100 under 200 at alpha 128 gives 38427 / 255 = 150.
  // Alpha 255 gives the new colour exactly, and the top byte comes out zero.
  static uint32_t Blend(uint32_t under, uint32_t over, unsigned alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      unsigned a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
      out |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
    }
    return out;
  }

  // The character height in pixels that the metrics were made for.
  static double EmOf(const FontMetrics& m) { return std::max(1, m.height - m.internalLeading); }
  // Horizontal stretch that a requested average width asks for.
  double ScaleX(const FontMetrics& m) const {
    double natural = std::max(1L, std::lround(averageUnits_ * EmOf(m) / units_));
    return m.averageWidth / natural;
  }

  // Answers font units: the advance of 'M' or 'x', else the OS/2 table's average, else half an em.
  int NaturalAverage() const {
    FT_Fixed advance = 0;
    FT_UInt index = FT_Get_Char_Index(face_, fixed_ ? 'M' : 'x');
    if (index && FT_Get_Advance(face_, index, FT_LOAD_NO_SCALE, &advance) == 0 && advance > 0)
      return static_cast<int>(advance);
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (os2 && os2->xAvgCharWidth > 0) return os2->xAvgCharWidth;
    return units_ / 2;
  }

  // The face that has the character (this one, else the first fallback).
  FT_UInt Find(WCHAR character, const FreeTypeFace*& owner) const {
    // Index 0 means the face lacks the character. The lookup relies on the Unicode charmap that
    // LoadFontFile selected.
    FT_UInt index = FT_Get_Char_Index(face_, character);
    if (index) {
      owner = this;
      return index;
    }
    // Only one level is searched; a fallback's own fallbacks are not asked.
    for (const auto& fallback : fallbacks_) {
      index = FT_Get_Char_Index(fallback->face_, character);
      if (index) {
        owner = fallback.get();
        return index;
      }
    }
    owner = this;
    return FT_Get_Char_Index(face_, u'?');
  }

  // The pointer stays valid until a later call empties the cache, so it is used only while the
  // lock is held. Failures are not cached and are tried again next time.
  const GlyphImage* Render(const FreeTypeFace& owner, const GlyphKey& key) const {
    auto found = cache_.find(key);
    if (found != cache_.end()) return &found->second;
    // Emptied before the insertion, so the image about to be returned survives.
    if (cache_.size() > 8192) cache_.clear();
    FT_Face face = owner.face_;
    // Setting a size runs the face's hinting set-up again (in a hinted
    // face most of a glyph's cost): a face keeps the size it was last set to.
    if (owner.xSize_ != key.xSize || owner.ySize_ != key.ySize) {
      // Forgotten first, so that after a failed call the next glyph sets the size again. The size
      // is recorded in the owner because several faces may share it as a fallback.
      owner.xSize_ = owner.ySize_ = -1;
      // At 72 dpi one point is one pixel, so the key's sizes pass straight through.
      if (FT_Set_Char_Size(face, key.xSize, key.ySize, 72, 72) != 0) return nullptr;
      owner.xSize_ = key.xSize;
      owner.ySize_ = key.ySize;
    }
    // Embedded bitmaps are passed over because the synthetic slant works on outlines. Bold and
    // slant must come before rendering.
    if (FT_Load_Glyph(face, key.index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    if (key.bold) FT_GlyphSlot_Embolden(face->glyph);
    if (key.italic) FT_GlyphSlot_Oblique(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    GlyphImage image;
    image.left = face->glyph->bitmap_left;
    image.top = face->glyph->bitmap_top;
    image.width = static_cast<int>(bitmap.width);
    image.rows = static_cast<int>(bitmap.rows);
    // The slot's bitmap is overwritten by the next glyph loaded, so the pixels are copied out.
    image.coverage.resize(static_cast<size_t>(image.width) * image.rows);
    for (int row = 0; row < image.rows; ++row) {
      const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      for (int column = 0; column < image.width; ++column) {
        // A mono bitmap has eight pixels a byte, leftmost in the high bit: column 10 is bit 5 of
        // byte 1.
        unsigned char value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                  ? ((source[column / 8] >> (7 - column % 8)) & 1 ? 255 : 0)
                                  : source[column];
        image.coverage[static_cast<size_t>(row) * image.width + column] = value;
      }
    }
    return &cache_.emplace(key, std::move(image)).first->second;
  }

  FT_Face face_;
  std::u16string name_;
  bool fixed_ = false;
  int units_ = 2048;
  int ascender_ = 0;
  int descender_ = 0;
  int averageUnits_ = 0;
  int maxUnits_ = 0;
  // Shared ownership keeps the fallbacks alive as long as the cache, whose keys hold their
  // addresses.
  std::vector<std::shared_ptr<FreeTypeFace>> fallbacks_;
  mutable std::map<GlyphKey, GlyphImage> cache_;
  mutable int xSize_ = -1, ySize_ = -1;  // 26.6 pixels, -1: none set
};

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// `names` ends with a null. Folder order outranks name order: a second-choice name in an earlier
// folder beats the first choice in a later one. Subfolders are not searched; an empty string means
// not found.
std::string FindFontFile(const char* const* names) {
  for (const std::string& folder : FontSearchFolders())
    for (const char* const* name = names; *name; ++name) {
      std::string path = folder + "/" + *name;
      if (FileExists(path)) return path;
    }
  return {};
}

}  // namespace

std::shared_ptr<FontFace> LoadFontFile(const std::string& path, const std::u16string& name,
                                       std::string* error) {
  std::lock_guard<std::mutex> hold(FaceLock());
  FT_Library library = Library();
  if (!library) {
    if (error) *error = "FreeType cannot start";
    return nullptr;
  }
  FT_Face face = nullptr;
  // Index 0 opens the first face of a collection file.
  FT_Error failure = FT_New_Face(library, path.c_str(), 0, &face);
  if (failure != 0 || !face) {
    if (error) *error = "cannot read the font file " + path + " (FreeType error " + std::to_string(failure) + ")";
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    // No FreeTypeFace owns the face yet, so it is closed by hand.
    FT_Done_Face(face);
    if (error) *error = "the font file " + path + " has no scalable Unicode face";
    return nullptr;
  }
  std::u16string faceName = name.empty() ? Widen(face->family_name) : name;
  return std::make_shared<FreeTypeFace>(face, faceName);
}

// Answers false for null, for a face of another kind and for a face paired with itself.
// AddFallback takes the lock, so the caller must not hold it.
bool AddFallbackFace(const std::shared_ptr<FontFace>& face, const std::shared_ptr<FontFace>& fallback) {
  auto main = std::dynamic_pointer_cast<FreeTypeFace>(face);
  auto other = std::dynamic_pointer_cast<FreeTypeFace>(fallback);
  if (!main || !other || main == other) return false;
  main->AddFallback(other);
  return true;
}

std::vector<std::string> FontSearchFolders() {
  std::vector<std::string> folders;
  // The environment's folder comes first, so its files win over the system's; an empty value is
  // ignored.
  if (const char* own = std::getenv("QX_FONT_DIR"); own && *own) folders.emplace_back(own);
  for (const char* folder : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/wqy",
                             "/usr/share/fonts/opentype/noto", "/usr/share/fonts/truetype/noto",
                             "/usr/share/fonts/truetype", "/usr/share/fonts"})
    folders.emplace_back(folder);
  return folders;
}

int RegisterMachineFonts(void (*report)(const char* line)) {
  static const char* const kMono[] = {"DejaVuSansMono.ttf", nullptr};
  static const char* const kSans[] = {"DejaVuSans.ttf", nullptr};
  static const char* const kWide[] = {"wqy-microhei.ttc", "NotoSansCJK-Regular.ttc", nullptr};
  auto tell = [&](const std::string& line) {
    // The text lives only for the duration of the call, so a receiver that keeps it must copy it.
    if (report) report(line.c_str());
  };
  auto load = [&](const char* const* files, const char16_t* name, const char* what) {
    std::string path = FindFontFile(files);
    if (path.empty()) {
      tell(std::string("Font file of ") + what + " not found; the built-in face is used");
      return std::shared_ptr<FontFace>();
    }
    std::string error;
    auto face = LoadFontFile(path, name, &error);
    if (!face) tell(error + "; the built-in face is used");
    return face;
  };
  int registered = 0;
  auto wide = load(kWide, u"", "the double-width characters");
  // The device's usual face names answer with the machine's faces, so text
  // in "Courier New" and "Tahoma" gets real glyphs.
  struct Wanted {
    const char* const* files;
    const char16_t* name;
    const char* what;
  } wanted[] = {{kMono, u"DejaVu Sans Mono", "DejaVu Sans Mono"},
                {kMono, u"Courier New", "DejaVu Sans Mono"},
                {kSans, u"DejaVu Sans", "DejaVu Sans"},
                {kSans, u"Tahoma", "DejaVu Sans"}};
  // Each name opens its file anew, so two names of one file have separate caches and sizes. A face
  // that fails to load is skipped and not counted.
  for (const Wanted& entry : wanted) {
    auto face = load(entry.files, entry.name, entry.what);
    if (!face) continue;
    // Attached before registering, so the face is complete, double-width maximum included, once
    // others can find it.
    if (wide) AddFallbackFace(face, wide);
    RegisterFontFace(face);
    ++registered;
  }
  // The wide face is also registered by itself, under the family name in its file, for a total of
  // at most five.
  if (wide) {
    RegisterFontFace(wide);
    ++registered;
  }
  return registered;
}

}  // namespace qx::gdi
