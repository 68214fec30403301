// Compiled keyboard files (.KBB): several named keyboards, each a list of
// rectangular keys with a label, an action and a value, optionally a
// picture of the whole keyboard and a size hint. The designer writes them
// (kbb_writer.h); the client's on-screen keyboard reads them.
//
// Layout (little-endian). Version 1: byte 0 the keyboard count N, then N
// u16 offsets. Version 2: bytes 00 02 ?? ??, byte 4 the count, then N u16
// offsets. The offset table counts only as far as the first 500 bytes hold
// it. A keyboard at its offset: 20 bytes name, u8 key count K, u8 one-shot
// flag, K key records (24 bytes, 20 in version 1 whose coordinates are
// bytes), then trailer records: tag 1 u32 picture offset, tag 2 u16 width
// u16 height (size hint), tag 3 u32 font name offset, tag 0 the end. A
// picture block is a u32 length and that many bytes of a .bmp file.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

constexpr int kKbbMaxKeyboards = 100;  // of a version 2 file
constexpr DWORD kKbbHeadSize = 500;
constexpr int kKbbKeySizeV1 = 20;
constexpr int kKbbKeySizeV2 = 24;
constexpr int kKbbKeyboardHeaderSize = 22;
constexpr int kKbbNameSize = 20;
constexpr int kKbbLabelSize = 12;
constexpr int kKbbFontNameMax = 31;
// Room left for the trailer records after the last keyboard's keys.
constexpr int kKbbTrailerRoom = 20;
// A picture block larger than this is not read.
constexpr DWORD kKbbPictureMax = 16u << 20;
// Screens wider than this show every key at twice its size.
constexpr int kKbbLargeScreenWidth = 459;

enum KbbAction : BYTE { kKbbSendKey = 0, kKbbSwitch = 1, kKbbClose = 2 };

// One key record, decoded.
struct KbbKey {
  char label[kKbbLabelSize + 1];  // always terminated
  WORD x, y, width, height;       // design units
  BYTE action;                    // KbbAction
  BYTE inverted;
  WORD value;  // the key code, or the target keyboard's index in its low byte
};

struct KbbKeyboard {
  DWORD offset;
  char name[kKbbNameSize + 1];
  BYTE keyCount;
  BYTE oneShot;
};

// What the reader keeps: the file's bytes up to the end of the furthest
// keyboard, the keyboards, one picture per keyboard (null without a usable
// one) and each keyboard's font face name (empty without one).
struct KbbFile {
  std::vector<BYTE> block;
  int version = 0;
  std::vector<KbbKeyboard> keyboards;
  std::vector<HBITMAP> pictures;
  std::vector<std::u16string> fonts;

  KbbFile() = default;
  KbbFile(const KbbFile&) = delete;
  KbbFile& operator=(const KbbFile&) = delete;
  ~KbbFile() { Clear(); }
  void Clear();  // frees the pictures too
  int KeySize() const { return version == 1 ? kKbbKeySizeV1 : kKbbKeySizeV2; }
};

// The status texts of a failed read.
extern const char kKbbOpenError[];      // "Keyboard Open Error."
extern const char kKbbMemoryError[];    // "Memory allocation failed."
extern const char kKbbReadError[];      // "Error reading the keyboard file."

// Reads a .KBB file into *file (replacing what it held); 1, or 0 with
// *status one of the texts above. *sizeHint is raised to the largest size
// hint of a keyboard with a usable picture (0, 0 without one).
int Read_kbb_file(const WCHAR* path, KbbFile* file, SIZE* sizeHint, const char** status);
// The same from bytes in memory.
int Read_kbb_bytes(const BYTE* bytes, size_t size, KbbFile* file, SIZE* sizeHint, const char** status);

// Key `index` of keyboard `keyboard`; false when either does not exist.
bool Kbb_key(const KbbFile& file, int keyboard, int index, KbbKey* key);
// The first keyboard of that name (compared as a terminated text), or -1.
int Kbb_find_keyboard(const KbbFile& file, const char* name);

// Whether a screen of that width shows the keys doubled.
inline bool Kbb_large_screen(int screenWidth) { return screenWidth > kKbbLargeScreenWidth; }
// The pixel rectangle of a key.
RECT Kbb_key_rect(const KbbKey& key, bool large);
// Whether a label is drawn as an arrow: 24 up, 25 down, 26 right, 27 left,
// else 0. "\26" stands for the byte 26.
int Kbb_arrow(const char* label);
// The largest right and bottom key edges of all keys of all keyboards, in
// design units (doubled on large screens).
SIZE Get_keyboard_extent(const KbbFile& file, bool large);
// The keyboard area in pixels for that extent and size hint (design units,
// the hint doubled on large screens too), never larger than the screen.
SIZE Kbb_area(SIZE extent, SIZE sizeHint, bool large, SIZE screen);
