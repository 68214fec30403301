// Menu and dialog templates and bitmaps, parsed from a resource's bytes
// field by field.
#include <cstdint>

#include "platform/loader/resource.h"
#include "platform/loader/resource_bytes.h"

namespace qx::resource {
namespace {

using bytes::AlignUp;
using bytes::Reader;

// Deeper menus than this are taken as malformed rather than recursed into.
constexpr int kMaxMenuDepth = 16;

// Reads one menu level and leaves `at` just past its last item. The cursor is shared with the
// recursive call, so a popup's children are consumed before its next sibling is read. The top
// level is depth 0, so depth 16 still parses and 17 fails. A false return can leave `items` partly
// filled.
bool ParseStandardItems(const Reader& in, size_t& at, int depth, std::vector<MenuItem>& items) {
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    WORD flags;
    if (!in.U16(at, flags)) return false;
    at += 2;
    MenuItem item;
    item.popup = (flags & kMenuPopup) != 0;
    item.options = static_cast<WORD>(flags & ~(kMenuPopup | kMenuEnd));
    // A popup has no id word in the stream; its text follows the flags directly. Reading an id
    // here would swallow the first character.
    if (!item.popup) {
      WORD id;
      if (!in.U16(at, id)) return false;
      item.id = id;
      at += 2;
    }
    if (!in.Text(at, item.text, at)) return false;
    if (item.popup) {
      if (!ParseStandardItems(in, at, depth + 1, item.children)) return false;
    } else {
      // An item with id 0 and no text counts as a separator even when the flag is missing.
      item.separator = (flags & kMenuSeparator) || (item.id == 0 && item.text.empty());
    }
    items.push_back(std::move(item));
    // The end flag sits on the last item of a level, so the item is stored before the test and a
    // level has at least one item. On a popup it ends this level, not the children's, which have
    // already been read.
    if (flags & kMenuEnd) return true;
  }
}

bool ParseExtendedItems(const Reader& in, size_t& at, int depth, std::vector<MenuItem>& items) {
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    // Items start on 4-byte boundaries counted from the start of the data: a text that ends at 30
    // puts the next item at 32.
    at = AlignUp(at, 4);
    MenuItem item;
    WORD resInfo;
    // The fixed part takes 14 bytes, three DWORDs and a WORD, and the text starts right behind it.
    if (!in.U32(at, item.type) || !in.U32(at + 4, item.state) || !in.U32(at + 8, item.id) ||
        !in.U16(at + 12, resInfo) || !in.Text(at + 14, item.text, at))
      return false;
    item.popup = (resInfo & 0x01) != 0;
    item.separator = (item.type & kMenuSeparator) != 0;
    // Only popups carry a help id. It is aligned again because the text before it can end on any
    // even offset, and the children follow it.
    if (item.popup) {
      at = AlignUp(at, 4);
      if (!in.U32(at, item.helpId)) return false;
      at += 4;
      if (!ParseExtendedItems(in, at, depth + 1, item.children)) return false;
    }
    items.push_back(std::move(item));
    if (resInfo & 0x80) return true;
  }
}

// A menu, class or title field of a dialog template.
bool ReadTemplateName(const Reader& in, size_t& at, TemplateName& name) {
  WORD first;
  if (!in.U16(at, first)) return false;
  // A zero word means the field is absent and takes up just those two bytes.
  if (first == 0) {
    name = {};
    at += 2;
    return true;
  }
  if (first == 0xFFFF) {
    name.kind = TemplateName::Ordinal;
    name.text.clear();
    // The cursor moves past marker and ordinal first, so the ordinal is read behind it: with the
    // marker at 20, `at` becomes 24 and the ordinal comes from 22.
    at += 4;
    return in.U16(at - 2, name.ordinal);
  }
  // Any other first word is already the first character, so the text is read from `at` itself, not
  // from behind the word.
  name.kind = TemplateName::Text;
  name.ordinal = 0;
  return in.Text(at, name.text, at);
}

// The count covers the bytes after its own word: at 40 with a count of 6, the data is 42 to 47 and
// the cursor ends at 48. A count of zero gives empty data.
bool ReadCreationData(const Reader& in, size_t& at, std::vector<BYTE>& data) {
  WORD count;
  if (!in.U16(at, count) || !in.Has(at + 2, count)) return false;
  data.assign(in.At(at + 2), in.At(at + 2) + count);
  at += 2 + count;
  return true;
}

bool ParseControls(const Reader& in, size_t at, bool extended, WORD count,
                   std::vector<DialogControl>& controls) {
  for (WORD i = 0; i < count; ++i) {
    at = AlignUp(at, 4);
    DialogControl c;
    // The extended form puts a help id first and has the extended style before the style; the
    // standard form has them the other way round.
    if (extended) {
      if (!in.U32(at, c.helpId) || !in.U32(at + 4, c.exStyle) || !in.U32(at + 8, c.style))
        return false;
      at += 12;
    } else {
      if (!in.U32(at, c.style) || !in.U32(at + 4, c.exStyle)) return false;
      at += 8;
    }
    if (!in.S16(at, c.x) || !in.S16(at + 2, c.y) || !in.S16(at + 4, c.cx) || !in.S16(at + 6, c.cy))
      return false;
    at += 8;
    // Control ids are 32 bits wide in extended templates and 16 bits in standard ones.
    if (extended) {
      if (!in.U32(at, c.id)) return false;
      at += 4;
    } else {
      WORD id;
      if (!in.U16(at, id)) return false;
      c.id = id;
      at += 2;
    }
    if (!ReadTemplateName(in, at, c.windowClass) || !ReadTemplateName(in, at, c.title) ||
        !ReadCreationData(in, at, c.creationData))
      return false;
    controls.push_back(std::move(c));
  }
  return true;
}

}  // namespace

bool ParseToolbarTemplate(const BYTE* data, size_t size, ToolbarTemplate& toolbar) {
  // This does no bounds check. The tests below must run in their order: null, then the 8 header
  // bytes, then the room for `count` commands, so three commands need 14 bytes.
  auto word = [&](size_t at) { return static_cast<WORD>(data[at] | (data[at + 1] << 8)); };
  if (!data || size < 8 || word(0) != 1) return false;
  const size_t count = word(6);
  if (size < 8 + 2 * count || word(2) == 0 || word(4) == 0) return false;
  toolbar.width = word(2);
  toolbar.height = word(4);
  toolbar.commands.clear();
  for (size_t i = 0; i < count; ++i) toolbar.commands.push_back(word(8 + 2 * i));
  return true;
}

bool ParseMenuTemplate(const BYTE* data, size_t size, MenuTemplate& menu) {
  menu = {};
  Reader in(data, data ? size : 0);
  WORD version, offset;
  if (!in.U16(0, version) || !in.U16(2, offset)) return false;
  // The offset counts from the end of the 4-byte header. An extended menu with offset 4 has its
  // items at 8, behind the help id.
  size_t at = 4 + static_cast<size_t>(offset);
  if (version == 0) return ParseStandardItems(in, at, 0, menu.items);
  if (version != 1 || !in.U32(4, menu.helpId)) return false;
  menu.extended = true;
  return ParseExtendedItems(in, at, 0, menu.items);
}

bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& dialog) {
  dialog = {};
  Reader in(data, data ? size : 0);
  WORD version, signature;
  if (!in.U16(0, version) || !in.U16(2, signature)) return false;
  // A standard template has no version; these two words are then the halves of its style, which is
  // read again from offset 0 below.
  dialog.extended = version == 1 && signature == 0xFFFF;
  size_t at;
  WORD count;
  if (dialog.extended) {
    if (!in.U32(4, dialog.helpId) || !in.U32(8, dialog.exStyle) || !in.U32(12, dialog.style) ||
        !in.U16(16, count))
      return false;
    at = 18;
  } else {
    if (!in.U32(0, dialog.style) || !in.U32(4, dialog.exStyle) || !in.U16(8, count)) return false;
    at = 10;
  }
  if (!in.S16(at, dialog.x) || !in.S16(at + 2, dialog.y) || !in.S16(at + 4, dialog.cx) ||
      !in.S16(at + 6, dialog.cy))
    return false;
  at += 8;
  if (!ReadTemplateName(in, at, dialog.menu) || !ReadTemplateName(in, at, dialog.windowClass) ||
      !in.Text(at, dialog.caption, at))
    return false;
  // The font fields exist only when the style asks for them. Reading or skipping them wrongly
  // would shift every control after them.
  dialog.hasFont = (dialog.style & kDialogSetFont) != 0;
  if (dialog.hasFont) {
    if (!in.U16(at, dialog.pointSize)) return false;
    at += 2;
    if (dialog.extended) {
      if (!in.U16(at, dialog.weight) || !in.U8(at + 2, dialog.italic) ||
          !in.U8(at + 3, dialog.charSet))
        return false;
      at += 4;
    }
    if (!in.Text(at, dialog.typeface, at)) return false;
  }
  return ParseControls(in, at, dialog.extended, count, dialog.controls);
}

// Ordinals 0x80 to 0x85 index the table, so 0x83 gives ListBox. Any other ordinal, or an absent
// class, gives an empty string.
std::u16string ControlClassName(const TemplateName& windowClass) {
  static const char16_t* const kPredefined[] = {u"Button",  u"Edit",      u"Static",
                                                u"ListBox", u"ScrollBar", u"ComboBox"};
  if (windowClass.kind == TemplateName::Text) return windowClass.text;
  if (windowClass.kind == TemplateName::Ordinal && windowClass.ordinal >= 0x80 &&
      windowClass.ordinal <= 0x85)
    return kPredefined[windowClass.ordinal - 0x80];
  return {};
}

bool ParseBitmap(const BYTE* data, size_t size, BitmapInfo& info) {
  info = {};
  Reader in(data, data ? size : 0);
  if (!in.U32(0, info.headerSize)) return false;
  if (info.headerSize == 12) {
    WORD width, height;
    if (!in.U16(4, width) || !in.U16(6, height) || !in.U16(8, info.planes) ||
        !in.U16(10, info.bitCount))
      return false;
    info.width = width;
    info.height = height;
  } else if (info.headerSize >= 40) {
    // This one check covers the unchecked reads below, the last of which ends at byte 36.
    if (!in.Has(0, info.headerSize)) return false;
    DWORD width, height;
    in.U32(4, width);
    in.U32(8, height);
    info.width = static_cast<LONG>(width);
    info.height = static_cast<LONG>(height);
    in.U16(12, info.planes);
    in.U16(14, info.bitCount);
    in.U32(16, info.compression);
    in.U32(32, info.colorsUsed);
  } else {
    return false;
  }
  // A negative height is allowed and means rows stored top down. INT32_MIN is refused because its
  // magnitude does not fit a signed 32-bit value.
  if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN || info.planes != 1)
    return false;
  switch (info.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (info.bitCount <= 8) {
    // Zero colours means a full table: 16 entries at 4 bits, 256 at 8.
    if (info.colorsUsed == 0) info.colorsUsed = 1u << info.bitCount;
    if (info.colorsUsed > (1u << info.bitCount)) return false;
  }
  const size_t entrySize = info.headerSize == 12 ? 3 : 4;
  // Bit-field masks follow a 40-byte header as three extra entries.
  const size_t masks = info.compression == 3 && info.headerSize == 40 ? 12 : 0;
  if (info.colorsUsed > 0x10000) return false;
  info.colorTableOffset = info.headerSize + masks;
  info.bitsOffset = info.colorTableOffset + info.colorsUsed * entrySize;
  if (!in.Has(0, info.bitsOffset)) return false;
  // Rows are padded to whole DWORDs: 10 pixels at 24 bits are 240 bits, which become 8 DWORDs or
  // 32 bytes. The 64-bit product keeps a huge width from wrapping.
  const uint64_t rowBits = static_cast<uint64_t>(info.width) * info.bitCount;
  const uint64_t stride = (rowBits + 31) / 32 * 4;
  // The height is widened before it is negated, and with the stride held to 32 bits the product
  // below fits in 64.
  const uint64_t rows = info.height < 0 ? -static_cast<int64_t>(info.height) : info.height;
  if (stride > 0xFFFFFFFFu) return false;
  info.stride = static_cast<DWORD>(stride);
  info.bitsSize = size - info.bitsOffset;
  // Run-length encoded pixels have no fixed size; plain ones must all be there.
  const bool plain = info.compression == 0 || info.compression == 3;
  return !plain || stride * rows <= info.bitsSize;
}

}  // namespace qx::resource
