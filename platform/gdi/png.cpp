// Snapshots: the pixels of windows, DCs and bitmaps, PNG files of them, and
// comparing two pictures.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/gdi/gdi_draw.h"
#include "platform/gdi/internal.h"
#include "platform/window/window.h"

namespace qx::gdi {
namespace {

// libpng's failures come back as results, not as lines on stderr.
void Quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped and libpng carries on; only errors jump.
void Quiet_warning(png_structp, png_const_charp) {}

// Closes the handle on each return path. In WritePng that includes the return taken after a libpng
// error, since the jump lands back in the function that owns the File.
struct File {
  FILE* handle = nullptr;
  ~File() {
    if (handle) fclose(handle);
  }
};

}  // namespace

// Copies what the DC shows into `image`. An unknown DC, an empty area or a Draw that never runs
// the callback gives false, and `image` is then left as it was.
bool CaptureDc(HDC dc, Image& image) {
  auto object = FindDc(dc);
  if (!object) return false;
  Hold hold(Lock());
  bool captured = false;
  Draw(*object, [&](const Canvas& canvas) {
    // A window DC covers the window's client area; a memory DC its bitmap.
    int width = canvas.raster.width, height = canvas.raster.height;
    if (object->type == DcObject::Window) {
      RECT client;
      GetClientRect(object->window, &client);
      // GetWindowRect answers in screen coordinates, so the rectangle is moved to the origin to
      // make right and bottom the size: (100, 50)-(420, 290) becomes 320 by 240.
      if (object->wholeWindow) {
        GetWindowRect(object->window, &client);
        OffsetRect(&client, -client.left, -client.top);
      }
      width = client.right;
      height = client.bottom;
    }
    if (width <= 0 || height <= 0) return;
    image.width = width;
    image.height = height;
    // Starts all zero, so pixels the clip hides below come out black rather than stale. The cast
    // comes first so that the product is computed as size_t.
    image.pixels.assign(static_cast<size_t>(width) * height, 0);
    const RECT& clip = canvas.raster.clip;
    for (int y = 0; y < height; ++y) {
      // From the DC's row to the raster's. With dy 20 and a clip top of 25, rows 0 to 4 are
      // skipped and stay black.
      const int64_t py = y + canvas.dy;
      if (py < clip.top || py >= clip.bottom) continue;
      for (int x = 0; x < width; ++x) {
        const int64_t px = x + canvas.dx;
        if (px < clip.left || px >= clip.right) continue;
        // The image is packed at `width` pixels a row, while the raster's rows lie `stride` apart.
        image.pixels[static_cast<size_t>(y) * width + x] =
            canvas.raster.pixels[static_cast<size_t>(py) * canvas.raster.stride + static_cast<size_t>(px)];
      }
    }
    captured = true;
  });
  return captured;
}

namespace {
// `take` decides which DC is captured, and so whether the frame is included. The DC is given back
// whether or not the capture worked.
bool CaptureThrough(HWND window, HDC (*take)(HWND), Image& image) {
  if (!IsWindow(window)) return false;
  HDC dc = take(window);
  if (!dc) return false;
  bool captured = CaptureDc(dc, image);
  ReleaseDC(window, dc);
  return captured;
}
}  // namespace

bool CaptureWindow(HWND window, Image& image) { return CaptureThrough(window, &GetDC, image); }

bool CaptureWholeWindow(HWND window, Image& image) { return CaptureThrough(window, &GetWindowDC, image); }

bool CaptureBitmap(HBITMAP bitmap, Image& image) {
  auto object = FindObject(bitmap);
  // The kind must be checked before the cast below, as a handle can name another sort of object.
  if (!object || object->kind != Kind::Bitmap) return false;
  Hold hold(Lock());
  auto& pixels = static_cast<BitmapObject&>(*object);
  SyncFromDib(pixels);
  image.width = pixels.width;
  image.height = pixels.height;
  image.pixels = pixels.pixels;
  return true;
}

bool WritePng(const Image& image, const std::string& path) {
  // Checked before the open, because "wb" empties an existing file. The pixel count must match
  // too, since the loops below trust width and height.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    return false;
  File file;
  file.handle = fopen(path.c_str(), "wb");
  if (!file.handle) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet_error, Quiet_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
  // libpng reports failures by jumping back here; nothing of ours with a
  // destructor is created between the jump point and the calls.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.handle);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t pixel = image.At(x, y);
      // Pixels are 0x00RRGGBB and the file wants R, G, B bytes: 0x336699 is written as 0x33, 0x66,
      // 0x99. The top byte is dropped.
      row[x * 3] = static_cast<png_byte>(pixel >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(pixel >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(pixel);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

namespace {

// Borrows the string, which must outlive the decoding. `at` never passes its size, so the
// subtraction in ReadFromMemory cannot wrap.
struct MemoryReader {
  const std::string* bytes;
  size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // A truncated file ends here: with 10 bytes left, a request for 12 jumps out instead of reading
  // past the end.
  if (length > reader->bytes->size() - reader->at) png_longjmp(png, 1);
  std::copy_n(reader->bytes->data() + reader->at, length, out);
  reader->at += length;
}

}  // namespace

bool DecodePng(const std::string& bytes, Image& image) {
  // The length test guards the signature test, which reads 8 bytes. The reader still starts at
  // byte 0, so libpng sees the signature again.
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet_error, Quiet_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  Image decoded;
  MemoryReader reader{&bytes};
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  // The size comes from the file, so it is bounded before any buffer is made from it.
  if (width == 0 || height == 0 || width > kMaxDecodedSide || height > kMaxDecodedSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Every form becomes 8-bit RGB.
  png_set_expand(png);
  // 16-bit channels keep their high byte, alpha is discarded without blending, and grey is
  // repeated into three channels.
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  // Applies the transformations to `info`; without it the row size tested next would still
  // describe the file's own format.
  png_read_update_info(png, info);
  // The row pointers below are spaced width * 3 bytes apart, so a longer row would run into the
  // next one.
  if (png_get_rowbytes(png, info) != width * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  std::vector<png_byte> all(static_cast<size_t>(width) * 3 * height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = all.data() + static_cast<size_t>(y) * width * 3;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  decoded.width = static_cast<int>(width);
  decoded.height = static_cast<int>(height);
  decoded.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < decoded.pixels.size(); ++i)
    decoded.pixels[i] = (static_cast<uint32_t>(all[i * 3]) << 16) | (static_cast<uint32_t>(all[i * 3 + 1]) << 8) |
                        all[i * 3 + 2];
  // The caller's image is replaced only here, so a failed decode leaves it untouched.
  image = std::move(decoded);
  return true;
}

bool ReadPng(const std::string& path, Image& image) {
  File file;
  file.handle = fopen(path.c_str(), "rb");
  if (!file.handle) return false;
  std::string bytes;
  char buffer[65536];
  // A read error ends the loop just as the end of the file does; DecodePng then judges whatever
  // bytes arrived.
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file.handle)) > 0) bytes.append(buffer, n);
  return DecodePng(bytes, image);
}

bool SaveWindowPng(HWND window, const std::string& path) {
  Image image;
  // A failed capture stops before WritePng, so no file is created or emptied.
  return CaptureWindow(window, image) && WritePng(image, path);
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path) {
  Image image;
  return CaptureBitmap(bitmap, image) && WritePng(image, path);
}

// Counts the pixels whose worst channel differs by more than the tolerance. Pictures of different
// size are not compared, and the other results keep their initial values.
ImageDifference CompareImages(const Image& a, const Image& b, int channelTolerance) {
  ImageDifference difference;
  difference.sameSize = a.width == b.width && a.height == b.height &&
                        a.pixels.size() == b.pixels.size();
  if (!difference.sameSize) return difference;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    int largest = 0;
    // Blue, green, then red; the top byte is ignored. 0x102030 against 0x102533 gives deltas 3, 5
    // and 0, so `largest` is 5: counted at tolerance 4, not at 5.
    for (int shift = 0; shift <= 16; shift += 8) {
      int delta = std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                           static_cast<int>((b.pixels[i] >> shift) & 0xFF));
      largest = std::max(largest, delta);
    }
    difference.largestChannelDelta = std::max(difference.largestChannelDelta, largest);
    if (largest > channelTolerance) ++difference.differentPixels;
  }
  return difference;
}

}  // namespace qx::gdi
