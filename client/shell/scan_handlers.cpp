/*
 * Rewrites a scan in place: an ISBN conversion first, then the configured items in list order,
 * then the strip counts at both ends. Apply_scan_handlers drives this; Run_list hands the items to
 * Run_scan_handler, which tests type, length and match text and lets Perform edit the buffer. The
 * edits go through a Work, which keeps its own length and writes it back when destroyed, so a step
 * starts from the bytes and length the previous one left. g_pSettings must be set for scans other
 * than card and RFID data.
 */
#include "client/shell/scan_handlers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shared/log/logging.h"

namespace {

int Read_u16(const BYTE* at) { return at[0] | (at[1] << 8); }

// A text of the action data, at most `limit` bytes (a text that fills its
// room is not terminated).
int Text_length(const BYTE* text, int limit) {
  int length = 0;
  while (length < limit && text[length]) ++length;
  return length;
}

// An edit in progress on the caller's buffer. The length is copied in by the constructor and
// stored back, together with the terminator, only by the destructor, so the caller's length is
// stale while a Work lives. Limiting the length to capacity - 1 keeps the byte for that terminator
// free.
class Work {
 public:
  Work(BYTE* data, int* length, int capacity)
      : data_(data), length_(*length), max_(std::min(capacity - 1, kScanWorkMax)), out_(length) {}
  ~Work() {
    data_[length_] = 0;
    *out_ = length_;
  }
  int Length() const { return length_; }
  bool Fits(int more) const { return length_ + more <= max_; }
  // Inserts `count` bytes at `at` when the result fits.
  bool Insert(int at, const BYTE* bytes, int count) {
    if (!Fits(count)) return false;
    // The tail moves first because the new bytes land where it stood; the ranges may overlap,
    // hence memmove.
    memmove(data_ + at + count, data_ + at, static_cast<size_t>(length_ - at));
    memcpy(data_ + at, bytes, static_cast<size_t>(count));
    length_ += count;
    return true;
  }
  // Neither this nor Keep checks its range, so the caller must pass one that lies inside the data.
  void Remove(int at, int count) {
    memmove(data_ + at, data_ + at + count, static_cast<size_t>(length_ - at - count));
    length_ -= count;
  }
  void Keep(int from, int count) {
    memmove(data_, data_ + from, static_cast<size_t>(count));
    length_ = count;
  }
  BYTE* Data() { return data_; }

 private:
  BYTE* data_;
  int length_;
  int max_;
  int* out_;
};

void Replace_text(Work& work, const BYTE* search, int searchLength, const BYTE* replacement, int replacementLength) {
  // An empty search text would match everywhere and, with an empty replacement, the loop would
  // never advance.
  if (searchLength <= 0) return;
  for (int at = 0; at + searchLength <= work.Length();) {
    if (memcmp(work.Data() + at, search, static_cast<size_t>(searchLength)) != 0) {
      ++at;
      continue;
    }
    // Only the difference needs room, since the old text is removed before the new one goes in: 5
    // bytes for 3 need 2 more.
    const int grows = replacementLength - searchLength;
    // The result stays below the work buffer's size; what would not fit is
    // kept as it is.
    if (grows > 0 && !work.Fits(grows)) {
      at += searchLength;
      continue;
    }
    work.Remove(at, searchLength);
    work.Insert(at, replacement, replacementLength);
    // Going on behind the replacement keeps it from being searched again: replacing A with AA
    // turns ABA into AABAA and ends.
    at += replacementLength;
  }
}

void Perform(const ScanItem& item, Work& work) {
  const BYTE* d = item.actionData;
  const int length = work.Length();
  switch (item.action) {
    case 'A':
      // A text that does not fit whole is dropped whole, here and in the other inserting actions.
      work.Insert(length, d, Text_length(d, 60));
      return;
    case 'P':
      work.Insert(0, d, Text_length(d, 60));
      return;
    case 'I': {
      const int position = Read_u16(d);
      // S counts from the start and E back from the end, both held inside the data. With 10 bytes
      // and position 3, S inserts at 3 and E at 7; any other letter inserts at the front.
      const int at = d[2] == 'S' ? std::min(position, length) : d[2] == 'E' ? std::max(length - position, 0) : 0;
      work.Insert(at, d + 3, Text_length(d + 3, kScanItemTextMax));
      return;
    }
    case 'S': {
      const int position = Read_u16(d);
      const int count = Read_u16(d + 3);
      if (count == 0 || position >= length) return;
      if (d[2] == 'E') {
        // The cut ends `position` bytes before the end of the data. With 10 bytes, position 2 and
        // count 3, bytes 5 to 7 go and the last two stay; if fewer than `count` bytes precede that
        // point, all of them go.
        const int end = length - position;
        if (end < count) work.Keep(end, position);
        else work.Remove(end - count, count);
      } else if (d[2] == 'S') {
        // A count reaching past the end cuts the rest: with 10 bytes, position 8 and count 3, the
        // first 8 stay.
        if (length - position < count) work.Keep(0, position);
        else work.Remove(position, count);
      }
      return;
    }
    case 'C': {
      const int compared = Text_length(d, kScanItemTextMax);
      const int start = Read_u16(d + 41);
      const int kept = Read_u16(d + 43);
      // The length test guarantees the range Keep relies on; data too short for it stays whole
      // even when its beginning matches.
      if (length >= start + kept && compared <= length && memcmp(work.Data(), d, static_cast<size_t>(compared)) == 0)
        work.Keep(start, kept);
      return;
    }
    case 'R': {
      int count = 0;
      for (int i = 0; i < length; ++i) {
        if (work.Data()[i] != d[0]) continue;
        work.Data()[i] = d[1];
        ++count;
      }
      if (Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "    Replaced %d instances of %02Xh with %02Xh", count, d[0], d[1]);
      return;
    }
    case 'X':
      Replace_text(work, d, Text_length(d, kScanItemXSecondText), d + kScanItemXSecondText,
                   Text_length(d + kScanItemXSecondText, kScanItemTextMax));
      return;
    // An unknown action changes nothing, yet Run_scan_handler still reports the item as applied.
    default:
      return;
  }
}

// Runs every item of a list; the length before any of them ran is the
// original one.
void Run_list(const ScanItem* list, int type, BYTE* data, int* length, int capacity) {
  // Taken before the loop because the items change *length, while those with `negate` set test the
  // length from before the list.
  const int original = *length;
  for (const ScanItem* item = list; item; item = item->next) Run_scan_handler(type, *item, data, length, original, capacity);
}

}  // namespace

int Run_scan_handler(int barcodeType, const ScanItem& item, BYTE* data, int* length, int original, int capacity) {
  if (!data || !length || capacity <= 0) return 0;
  *length = std::clamp(*length, 0, capacity - 1);
  // In a scan item, row and column hold the length range, and count holds the offset of the match
  // text.
  const int minimum = item.row;
  const int maximum = item.column;
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "  Checking Handler %d(%s%d-%d)[%c]", item.type, item.negate ? "!" : "",
             minimum, maximum, item.action);
  // The stored type is one above the bar-code type, leaving 0 for every type: an item of type 6
  // applies to bar-code type 5.
  if (item.type != 0 && item.type != barcodeType + 1) return 0;
  const int tested = item.negate ? original : *length;
  // A range of 0 to 0 means no length test; otherwise both ends are inclusive.
  if ((minimum || maximum) && (tested < minimum || tested > maximum)) return 0;
  const int matchLength = Text_length(reinterpret_cast<const BYTE*>(item.matchText), kScanItemMatchSize - 1);
  // The length is tested first, so the comparison stays within the scanned bytes; an empty match
  // text accepts any data.
  if (matchLength && (item.count + matchLength > *length ||
                      memcmp(data + item.count, item.matchText, static_cast<size_t>(matchLength)) != 0))
    return 0;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "    Matched");
  Work work(data, length, capacity);
  Perform(item, work);
  return 1;
}

void Apply_scan_handlers(BYTE* data, int barcodeType, int* length, int capacity) {
  if (!data || !length || capacity <= 0) return;
  if (*length < 0) *length = 0;
  if (*length > capacity - 1) *length = capacity - 1;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "Checking bc type %d for ScanHanders", barcodeType);
  if (barcodeType == kMagneticStripeType || barcodeType == kRfidType) return;
  const TerminalConfig& settings = *g_pSettings;
  // Done ahead of the items, so their length ranges and match texts see the ISBN and not the EAN.
  if (settings.IsbnOption && barcodeType == 5) {
    char isbn[14];
    if (Convert_ean_to_isbn(reinterpret_cast<const char*>(data), *length, isbn, settings.IsbnHyphenate)) {
      const int converted = static_cast<int>(strlen(isbn));
      if (converted < capacity) {
        memcpy(data, isbn, static_cast<size_t>(converted) + 1);
        *length = converted;
      }
    }
  }
  // The type indexes the per-type arrays, so one outside them starts with zero counts.
  const bool ownCounts = barcodeType >= 0 && barcodeType < kScanTypeCount;
  int start = ownCounts ? settings.ScanTypeStripStart[barcodeType] : 0;
  int end = ownCounts ? settings.ScanTypeStripEnd[barcodeType] : 0;
  Run_list(settings.ScanItemList, barcodeType, data, length, capacity);
  // A zero count for the type falls back to the count for all types, separately for each end.
  if (!start) start = settings.ScanStripStartAll;
  if (!end) end = settings.ScanStripEndAll;
  // Created only after the list has run, because a Work takes its length at construction and the
  // items may have changed it.
  Work work(data, length, capacity);
  work.Keep(0, Strip_scan_ends(work.Data(), work.Length(), start, end));
}

bool Convert_ean_to_isbn(const char* ean, int length, char* out, int hyphenate) {
  if (!ean || !out || length != 13 || memcmp(ean, "978", 3) != 0) return false;
  for (int i = 3; i < 13; ++i)
    if (ean[i] < '0' || ean[i] > '9') return false;
  char isbn[14] = {};
  memcpy(isbn, ean + 3, 9);
  // The nine digits are weighted 10 down to 2. For 9780306406157 they are 030640615, with the sum
  // 130 and the remainder 9.
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += (isbn[i] - '0') * (10 - i);
  const int remainder = sum % 11;
  // The check digit brings the weighted sum to a multiple of 11: remainder 9 gives 2, and
  // remainder 1 would need 10, written X.
  isbn[9] = remainder == 1 ? 'X' : remainder == 0 ? '0' : static_cast<char>('0' + 11 - remainder);
  if (!hyphenate) {
    memcpy(out, isbn, 11);
    return true;
  }
  // The hyphens go in from right to left, so that an insertion does not shift the positions still
  // to come.
  std::string text(isbn, 10);
  text.insert(9, 1, '-');
  auto digits = [&](int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) value = value * 10 + (isbn[i] - '0');
    return value;
  };
  if (isbn[0] == '0' || isbn[0] == '1') {
    int publisher = 0;
    if (isbn[0] == '0') {
      // The two digits after the leading 0 give the publisher's length: 30 gives 3, so 0306406152
      // becomes 0-306-40615-2.
      const int v = digits(1, 2);
      publisher = v < 20 ? 2 : v < 70 ? 3 : v < 85 ? 4 : v < 90 ? 5 : v < 95 ? 6 : 7;
    } else {
      const int v = digits(1, 4);
      if (v >= 5500) publisher = v < 8698 ? 5 : v < 9990 ? 6 : 7;
    }
    if (publisher) text.insert(static_cast<size_t>(1 + publisher), 1, '-');
    text.insert(1, 1, '-');
  } else {
    // Here the first five digits decide how long the leading group is: 95000 gives 3.
    const int p = digits(0, 5);
    const int group = p <= 79999 ? 1 : p <= 94999 ? 2 : p <= 99599 ? 3 : p <= 99899 ? 4 : 5;
    text.insert(static_cast<size_t>(group), 1, '-');
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}
