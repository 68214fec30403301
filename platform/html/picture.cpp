// The pictures a page shows: PNG and BMP through gdi's own readers, GIF
// (its first frame) and JPEG through Debian's stb_image, all bounded in
// bytes and pixels before anything is decoded.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // our own copy: no clash with another user's
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#include "platform/html/layout.h"

#include "platform/gdi/gdi_draw.h"

namespace qx::html {

namespace {

uint32_t OverWhite(const stbi_uc* rgba) {
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    uint32_t c = rgba[i], alpha = rgba[3];
    out = out << 8 | (c * alpha + 255 * (255 - alpha) + 127) / 255;
  }
  return out;
}

}  // namespace

bool DecodePicture(const std::string& bytes, gdi::Image& image) {
  if (bytes.empty() || bytes.size() > kMaxImageBytes) return false;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int size = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  // The header's size is checked first: a few bytes may claim a picture
  // that would take all the memory.
  bool known = stbi_info_from_memory(data, size, &width, &height, &channels);
  if (known && (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
                static_cast<long long>(width) * height > kMaxImagePixels))
    return false;
  if (gdi::DecodePng(bytes, image) || gdi::DecodeBmp(bytes, image))
    return static_cast<long long>(image.width) * image.height <= kMaxImagePixels;
  if (!known) return false;
  // Animated pictures give their first frame.
  stbi_uc* rgba = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
  if (!rgba) return false;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = OverWhite(rgba + i * 4);
  stbi_image_free(rgba);
  return true;
}

}  // namespace qx::html
