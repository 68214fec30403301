// The symbology configuration: which symbologies the reader supports and
// decodes, the global parameters and the decoder parameters, through the
// reader's symbology, extended and raw configuration interfaces. A reader
// value of 255 means "not supported" and is never replaced by a truth
// value; an operation is written back only when one of its values changed.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "extensions/ormiscan/ormiscan.h"

namespace ormiscan {
namespace {

// Get methods of the configuration interfaces (the set method is the next).
enum : DWORD {
  kCode39 = 20,
  kCodabar = 22,
  kCode93 = 24,
  kCode128 = 26,
  kInterleaved25 = 28,
  kMsi = 32,
  kPdf417 = 34,
  kStandard25 = 38,
  kUpcEan = 42,
  kCodeIdentifierMode = 44,  // extended
  kCode11 = 55,              // extended
};
constexpr DWORD kNotSupported = 255;
constexpr DWORD kAimIdentifiers = 2;  // the code-identifier mode that prefixes AIM identifiers

// Symbologies of the raw configuration, in the order the lists give them;
// the first seven count as enabled only with the value 1.
struct RawSymbology {
  // The code callers see in a DecoderList; the two command bytes after it address the symbology's
  // setting in Raw_read and Raw_write.
  BYTE code;
  BYTE command1;
  BYTE command2;
};
constexpr RawSymbology kRawSymbologies[] = {
    {69, 0x4C, 0x42},  {72, 0x52, 0x40},  {73, 0x54, 0x40},  {74, 0x55, 0x40},  {76, 0x4F, 0x40},
    {77, 0x4F, 0x41},  {78, 0x4F, 0x42},  {101, 0x34, 0x40}, {116, 0x53, 0x40}, {103, 0x33, 0x40},
    {164, 0x4D, 0x40}, {102, 0x36, 0x40}, {100, 0x35, 0x40}, {122, 0x45, 0x40}, {98, 0x31, 0x40},
    {166, 0x47, 0x40}, {97, 0x30, 0x40},  {88, 0x4E, 0x40},  {169, 0x49, 0x40}, {99, 0x32, 0x40},
};
// An index bound into kRawSymbologies: entries 0 to 6 (codes 69 to 78) get the stricter test.
// Inserting or reordering entries across this bound changes how a symbology is judged and when it
// is rewritten.
constexpr size_t kRawExactlyOne = 7;

// The symbologies enabled through value 1 of their own get/set pair.
struct SingleSymbology {
  // For every entry of this table the enable sits in value[1], which is what lets one loop serve
  // them all. UPC/EAN and PDF417 keep several enables in one operation, so they are handled apart.
  DWORD getMethod;
  BYTE code;
};
constexpr SingleSymbology kSingleSymbologies[] = {
    {kMsi, 51},          {kCodabar, 54}, {kCode39, 55}, {kStandard25, 56},
    {kInterleaved25, 57}, {kCode93, 59},  {kCode128, 60},
};

// Positions of the discrete-lengths flag, the length bytes and the number
// of lengths in the operations that have them.
struct LengthPositions {
  // Both members are indexes into BarcodeConfigValues::value; the length bytes themselves are in
  // its separate lengths array.
  int flag;
  int number;
};
constexpr LengthPositions kCodabarLengths{5, 7};
constexpr LengthPositions kStandard25Lengths{4, 6};
constexpr LengthPositions kInterleaved25Lengths{3, 5};

// The values are zeroed before anything can fail, and a null interface simply gives false, so
// callers may pass a handle without testing it first.
bool Get_values(HANDLE config, DWORD getMethod, BarcodeConfigValues* values) {
  *values = {};
  if (!config) return false;
  return Record(BarcodeConfigGet(config, getMethod, values));
}

// Adds 1 to reach the set method, so kCode39 (20) is written through 21. There is no null test
// here: callers have either read through the same handle or checked it.
bool Set_values(HANDLE config, DWORD getMethod, const BarcodeConfigValues& values) {
  return Record(BarcodeConfigSet(config, getMethod + 1, &values));
}

// Method 59: a raw setting, which counts as read only with a 3-byte reply.
bool Raw_read(HANDLE raw, BYTE command1, BYTE command2, BYTE* value) {
  // With no raw interface every read fails, so the loops over kRawSymbologies can run without a
  // test of their own.
  if (!raw) return false;
  const BYTE command[2] = {command1, command2};
  BYTE reply[4] = {};
  DWORD length = 0;
  // The value is the third reply byte. On any failure the caller's variable stays as it was.
  if (!Record(BarcodeRawRead(raw, command, sizeof command, reply, sizeof reply, &length)) || length != 3)
    return false;
  *value = reply[2];
  return true;
}

// Fills a caller's list. Construction empties it at once, so arguments must be checked before one
// is made.
class CodeList {
 public:
  explicit CodeList(DecoderList* list) : list_(list) { list_->count = 0; }
  void Add(BYTE code) {
    // Codes beyond the capacity are dropped without notice, and duplicates are not looked for.
    if (list_->count < kDecoderListCapacity) list_->codes[list_->count++] = code;
  }

 private:
  DecoderList* list_;
};

bool Is_code_in_list(int code, const DecoderList* list) {
  // The count comes from the caller, so it is clamped before it bounds the search: a negative
  // count finds nothing and an excessive one stops at the capacity.
  const LONG count = std::clamp<LONG>(list->count, 0, kDecoderListCapacity);
  return std::find(list->codes, list->codes + count, code) != list->codes + count;
}

// Changes to the reader's values, noting whether any was made.
struct Edit {
  // Starts false and is only ever set to true, so several edits to one operation add up to a
  // single write.
  bool changed = false;

  void Value(DWORD& reader, DWORD value) {
    // Setting the value already there is not a change, which spares the reader a write.
    if (reader == kNotSupported || reader == value) return;
    reader = value;
    changed = true;
  }
  // The comparison is with exactly 1 or 0, so a reader value of 2 asked to be true becomes 1 and
  // counts as changed.
  void Truth(DWORD& reader, bool on) { Value(reader, on ? 1 : 0); }
  // A count from W0 replaces the reader's whenever it is given.
  void Count(DWORD& reader, LONG count) {
    // Zero means "leave the reader's count alone". Unlike Value, this has no test for 255, so a
    // given count replaces that too.
    if (count == 0 || reader == DWORD(count)) return;
    reader = DWORD(count);
    changed = true;
  }
};

// Reads an operation, lets `change` edit it, and writes it when it changed.
template <class Change>
void Update(HANDLE config, DWORD getMethod, Change change) {
  BarcodeConfigValues values;
  // Without a successful read nothing is edited or written; otherwise the zeros left by Get_values
  // could overwrite the reader's settings.
  if (!Get_values(config, getMethod, &values)) return;
  Edit edit;
  change(values.value, edit);
  // The whole record goes back, so the values `change` did not touch return just as the reader
  // gave them.
  if (edit.changed) Set_values(config, getMethod, values);
}

// A raw setting that carries a truth value.
void Raw_update(HANDLE raw, BYTE command1, BYTE command2, bool on) {
  BYTE value = 0;
  if (!Raw_read(raw, command1, command2, &value)) return;
  // Compared as a number, not as a truth value: a setting of 2 is rewritten as 1 when `on` is
  // true, while 255 is left alone.
  if (value != kNotSupported && value != BYTE(on)) Raw_write(raw, command1, command2, BYTE(on));
}

void Get_lengths(const BarcodeConfigValues& values, LengthPositions at, LONG* w) {
  // With the flag off, W0 and W1 keep what the caller put there, which is zero in
  // Reader_get_decoder_parameters.
  if (!values.value[at.flag]) return;
  const BYTE* bytes = values.lengths;
  // W0 gets the largest of the three bytes and W1 the smallest: 4, 6, 8 gives W0 = 8 and W1 = 4.
  w[0] = *std::max_element(bytes, bytes + 3);
  w[1] = *std::min_element(bytes, bytes + 3);
}

// W0 and W1 as the reader's discrete-lengths flag, length bytes and number
// of lengths. Lengths are even bytes, so the values are kept within 0 to
// 254 first.
void Fold_lengths(const LONG* w, BarcodeConfigValues& values, LengthPositions at, Edit& edit) {
  // Clearing the lowest bit rounds odd values down, so 7 becomes 6 and 300 becomes 254.
  const auto even = [](LONG value) { return LONG(std::clamp<LONG>(value, 0, 254) & ~1); };
  LONG a = even(w[0]);
  const LONG b = even(w[1]);
  // Only the first length is raised to 2. The second may stay 0, which selects the last branch
  // below.
  if (a < 2) a = 2;
  BYTE bytes[3] = {};
  bool discrete = false;
  // Three even bytes can cover a span of at most 4. A wider one is sent as its lower end alone
  // with the flag off: 4 and 14 give the single byte 4.
  if (a < b && b - a > 4) {
    bytes[0] = BYTE(a);
  } else if (a < b) {
    // A short span is listed in full, with the upper end repeated as filler: 4 and 8 give 4, 6, 8,
    // and 4 and 6 give 4, 6, 6. Taking the minimum with b also keeps the sums within a byte.
    discrete = true;
    bytes[0] = BYTE(a);
    bytes[1] = BYTE(std::min<LONG>(a + 2, b));
    bytes[2] = BYTE(std::min<LONG>(bytes[1] + 2, b));
  } else if (b != 0) {
    // The second length is not above the first, so the two are taken as separate lengths: 10 and 6
    // give 10, 6, 6.
    discrete = true;
    bytes[0] = BYTE(a);
    bytes[1] = bytes[2] = BYTE(b);
  } else {
    // No second length was given: the first goes out alone with the flag off, so 0 and 0 give the
    // single byte 2.
    bytes[0] = BYTE(a);
  }
  // This count limits both the comparison and the copy, so bytes past it neither cause a write nor
  // get altered.
  const DWORD count = discrete ? 3 : 1;
  DWORD& flag = values.value[at.flag];
  if (flag == DWORD(discrete) && std::memcmp(values.lengths, bytes, count) == 0) return;
  flag = discrete;
  values.value[at.number] = count;
  std::memcpy(values.lengths, bytes, count);
  edit.changed = true;
}

template <class Change>
void Update_with_lengths(HANDLE config, DWORD getMethod, LengthPositions at, const LONG* w,
                         Change change) {
  BarcodeConfigValues values;
  if (!Get_values(config, getMethod, &values)) return;
  // One Edit serves both the symbology's own values and the lengths, so a change in either leads
  // to one write of the whole operation.
  Edit edit;
  change(values.value, edit);
  Fold_lengths(w, values, at, edit);
  if (edit.changed) Set_values(config, getMethod, values);
}

// Parameter 0's first step: the reader's own code-identifier mode, read
// once and kept.
void Read_code_identifier_mode() {
  // 255 in g_savedCodeIdentifierMode marks that nothing is saved yet. Once a mode is saved, later
  // calls return here, so a mode set by the client cannot replace the reader's own.
  if (g_savedCodeIdentifierMode != kNotSupported || !g_client.opened) return;
  BarcodeConfigValues values;
  if (!Get_values(g_client.extended_config, kCodeIdentifierMode, &values)) return;
  g_savedCodeIdentifierMode = values.value[1];
  g_codeIdentifiers = values.value[1] == kAimIdentifiers;
  g_stripIdentifiers = 0;
}

}  // namespace

// Raw_update and Reader_set_enabled_decoders call this only after a successful Raw_read through
// the same handle, which is why the handle is not tested here.
bool Raw_write(HANDLE raw, BYTE command1, BYTE command2, BYTE value) {
  // Method 60: the two command bytes and the value.
  const BYTE command[3] = {command1, command2, value};
  return Record(BarcodeRawWrite(raw, command, sizeof command));
}

BOOL Reader_get_supported_decoders(DecoderList* list) {
  if (!list || !g_client.opened) return 0;
  CodeList codes(list);
  if (g_client.symbology_config) {
    // These codes depend only on the interface being present; the reader is not asked about each
    // one.
    for (BYTE code : {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 59, 60, 63, 64, 71}) codes.Add(code);
  }
  if (g_client.extended_config) codes.Add(58);
  for (const RawSymbology& raw : kRawSymbologies) {
    BYTE value = 0;
    // Raw symbologies are probed one by one: a well-formed reply is what lists the code, and the
    // value itself is not used.
    if (Raw_read(g_client.raw_config, raw.command1, raw.command2, &value)) codes.Add(raw.code);
  }
  return 1;
}

BOOL Reader_get_enabled_decoders(DecoderList* list) {
  if (!list || !g_client.opened) return 0;
  // Cleared once the arguments have been accepted, as the other parameter and enable functions
  // here do; a rejected call leaves it as it was.
  g_enableSaved = 0;
  CodeList codes(list);
  BarcodeConfigValues values;
  if (g_client.symbology_config) {
    // One UPC/EAN operation holds four enables, so a single read settles five codes.
    if (Get_values(g_client.symbology_config, kUpcEan, &values)) {
      if (values.value[2] == 1) codes.Add(50);
      // The reader has one enable for both UPC-E codes, so 48 and 49 are listed together.
      if (values.value[3] == 1) {
        codes.Add(48);
        codes.Add(49);
      }
      if (values.value[4] == 1) codes.Add(52);
      if (values.value[5] == 1) codes.Add(53);
    }
    for (const SingleSymbology& single : kSingleSymbologies) {
      if (Get_values(g_client.symbology_config, single.getMethod, &values) && values.value[1] == 1)
        codes.Add(single.code);
    }
    if (Get_values(g_client.symbology_config, kPdf417, &values) && values.value[1] == 1) {
      codes.Add(64);
      codes.Add(71);
      // Finding PDF417 enabled also sets this flag, so the query has an effect beyond filling the
      // list.
      g_longReadTimeout = 1;
    }
  }
  if (Get_values(g_client.extended_config, kCode11, &values) && values.value[1] == 1) codes.Add(58);
  for (size_t i = 0; i < std::size(kRawSymbologies); ++i) {
    const RawSymbology& raw = kRawSymbologies[i];
    BYTE value = 0;
    if (!Raw_read(g_client.raw_config, raw.command1, raw.command2, &value)) continue;
    // A setting of 2 does not list an entry among the first seven but does list a later one.
    if (i < kRawExactlyOne ? value == 1 : value != 0) codes.Add(raw.code);
  }
  return 1;
}

// The list is the complete wanted set: a handled symbology that is not in it is turned off, so an
// empty list disables them all. Failed reads and writes are passed over, and the result is still
// 1.
BOOL Reader_set_enabled_decoders(const DecoderList* list) {
  if (!list || !g_client.opened) return 0;
  g_enableSaved = 0;
  const auto wanted = [list](int code) { return Is_code_in_list(code, list); };
  const HANDLE symbology = g_client.symbology_config;
  if (symbology) {
    Update(symbology, kUpcEan, [&](DWORD* v, Edit& edit) {
      edit.Truth(v[2], wanted(50));
      // Code 48 alone decides the shared UPC-E enable; 49 is not looked up.
      edit.Truth(v[3], wanted(48));
      edit.Truth(v[4], wanted(52));
      edit.Truth(v[5], wanted(53));
    });
    for (const SingleSymbology& single : kSingleSymbologies) {
      Update(symbology, single.getMethod, [&](DWORD* v, Edit& edit) { edit.Truth(v[1], wanted(single.code)); });
    }
    Update(symbology, kPdf417, [&](DWORD* v, Edit& edit) {
      // Code 64 alone decides PDF417; 71 is not looked up.
      edit.Truth(v[1], wanted(64));
      // The second enable value follows the first even where it reads 255.
      if (v[2] != DWORD(wanted(64))) {
        v[2] = wanted(64);
        edit.changed = true;
      }
    });
  }
  if (g_client.extended_config) {
    Update(g_client.extended_config, kCode11, [&](DWORD* v, Edit& edit) { edit.Truth(v[1], wanted(58)); });
  }
  if (g_client.raw_config) {
    for (size_t i = 0; i < std::size(kRawSymbologies); ++i) {
      const RawSymbology& raw = kRawSymbologies[i];
      BYTE value = 0;
      if (!Raw_read(g_client.raw_config, raw.command1, raw.command2, &value) || value == kNotSupported)
        continue;
      const bool on = wanted(raw.code);
      // The first ones are compared as values, the rest as enabled or not.
      const bool differs = i < kRawExactlyOne ? value != BYTE(on) : (value != 0) != on;
      // For a wanted code that reads 2, an entry among the first seven is rewritten as 1, while a
      // later one already counts as enabled and is left alone.
      if (differs) Raw_write(g_client.raw_config, raw.command1, raw.command2, BYTE(on));
    }
  }
  return 1;
}

BOOL Reader_get_global_parameter(int id, BYTE* value) {
  if (!value) return 0;
  g_enableSaved = 0;
  switch (id) {
    case 0:
      // The reader's mode is fetched before the answer is formed, so a first query reports the
      // reader's state and not the initial flags. The result is 1 only when identifiers are on and
      // not being stripped.
      Read_code_identifier_mode();
      *value = g_codeIdentifiers && !g_stripIdentifiers;
      return 1;
    case kScannerParamEnabledAtExit:
      *value = g_exitReenable;
      return 1;
    case 39:
      *value = g_noToggle;
      return 1;
    // A fixed answer: the set function has no case for this parameter and refuses it.
    case kScannerParamPauseReleases:
      *value = 1;
      return 1;
    default:
      return 0;
  }
}

BOOL Reader_set_global_parameter(int id, const BYTE* value) {
  if (!value) return 0;
  g_enableSaved = 0;
  switch (id) {
    case 0: {
      // Must come before the write below: it saves the mode that
      // Reader_restore_code_identifier_mode later puts back.
      Read_code_identifier_mode();
      const bool on = *value != 0;
      // Nothing to change, or no reader to change it on, still counts as success.
      if (on == bool(g_codeIdentifiers) || !g_client.opened || !g_client.extended_config) return 1;
      BarcodeConfigValues values{};
      values.value[1] = on ? kAimIdentifiers : 0;
      // The flag follows only a write that succeeded, so it keeps matching the reader; the caller
      // gets 1 either way.
      if (Set_values(g_client.extended_config, kCodeIdentifierMode, values)) g_codeIdentifiers = on;
      return 1;
    }
    case kScannerParamEnabledAtExit:
      g_exitReenable = *value;
      return 1;
    case 39:
      g_noToggle = *value;
      return 1;
    default:  // 41 among them: it is the library's to say
      return 0;
  }
}

// The record is zeroed first, so an unknown code or a failed read gives zeros and still returns 1.
// Tests against 1 also make an unsupported 255 read as off.
BOOL Reader_get_decoder_parameters(int code, DecoderParameters* parameters) {
  if (!parameters || !g_client.opened) return 0;
  g_enableSaved = 0;
  *parameters = {};
  LONG* w = parameters->values;
  const HANDLE symbology = g_client.symbology_config;
  BarcodeConfigValues values;
  // Points into `values`, so it sees whatever the Get_values call of the chosen case fills in.
  const DWORD* v = values.value;
  BYTE raw = 0;
  switch (code) {
    case 48:
    case 49:  // UPC-E: one set of values for both
      if (Get_values(symbology, kUpcEan, &values)) {
        w[2] = v[10] == 1;
        w[3] = v[14] == 1;
        w[4] = v[16] == 1;
      }
      break;
    case 50:
      if (Get_values(symbology, kUpcEan, &values)) {
        w[2] = v[9] == 1;
        w[3] = v[13] == 1;
        // The sense is inverted here: a reader value of 0 gives W4 = 1. The set function inverts
        // it back.
        w[4] = v[15] == 0;
      }
      break;
    case 52:
      if (Get_values(symbology, kUpcEan, &values)) {
        w[2] = v[17] == 1;
        w[3] = v[11] == 1;
      }
      break;
    case 53:
      if (Get_values(symbology, kUpcEan, &values)) w[2] = v[12] == 1;
      break;
    case 244:  // the supplementals
      if (Get_values(symbology, kUpcEan, &values)) {
        // Two reader values fold into three states: 0 when v[1] is off, 1 when v[6] is 1 as well,
        // otherwise 2.
        w[5] = v[1] == 0 ? 0 : v[6] == 1 ? 1 : 2;
        w[3] = v[7] == 1;
        w[4] = v[8] == 1;
      }
      break;
    case 51:
      if (Get_values(symbology, kMsi, &values)) {
        // v[2] is split into two flags (W3, W5): 0 gives 0,1; 1 gives 0,0; 2 gives 1,1; 3 gives
        // 1,0. The set function holds the inverse.
        w[3] = v[2] == 2 || v[2] == 3;
        w[5] = v[2] == 2 || v[2] == 0;
        w[0] = LONG(v[3]);
      }
      break;
    case 54:
      if (Get_values(symbology, kCodabar, &values)) {
        w[3] = v[3] == 1;
        w[4] = LONG(v[2]);
        Get_lengths(values, kCodabarLengths, w);
      }
      break;
    case 55:
      if (Get_values(symbology, kCode39, &values)) {
        w[5] = v[2] == 1;
        // v[5] becomes two flags (W2, W3): 0 gives 0,0; 1 gives 1,1; 2 gives 1,0.
        w[2] = v[5] != 0;
        w[3] = v[5] == 1;
        w[0] = LONG(v[6]);
      }
      break;
    case 56:
      if (Get_values(symbology, kStandard25, &values)) Get_lengths(values, kStandard25Lengths, w);
      break;
    case 57:
      if (Get_values(symbology, kInterleaved25, &values)) {
        // The same split for v[2] into W3 and W4: 0 gives 0,0; 1 gives 1,1; 2 gives 1,0.
        w[3] = v[2] != 0;
        w[4] = v[2] == 1;
        Get_lengths(values, kInterleaved25Lengths, w);
      }
      break;
    case 58:
      if (Get_values(g_client.extended_config, kCode11, &values)) {
        w[4] = v[2] == 1;
        w[3] = v[3] == 2 ? 2 : 1;
      }
      break;
    case 59:
      if (Get_values(symbology, kCode93, &values)) w[0] = LONG(v[2]);
      break;
    case 60:  // UCC/EAN-128 handling: the raw setting where there is one
      // When the raw interface exists it is the only source, even if its read fails, and W6 then
      // stays 0.
      if (g_client.raw_config) {
        if (Raw_read(g_client.raw_config, 0x43, 0x42, &raw)) w[3] = raw;
      } else if (Get_values(symbology, kCode128, &values)) {
        w[3] = v[2] == 1;
        w[6] = v[3] == 1;
      }
      break;
    case 64:
      if (Get_values(symbology, kPdf417, &values)) w[2] = v[10] == 1;
      break;
    case 69:
      if (Raw_read(g_client.raw_config, 0x4C, 0x45, &raw)) w[2] = raw;
      break;
    default:
      break;
  }
  return 1;
}

BOOL Reader_set_decoder_parameters(int code, const DecoderParameters* parameters) {
  if (!parameters || !g_client.opened) return 0;
  g_enableSaved = 0;
  const LONG* w = parameters->values;
  const HANDLE symbology = g_client.symbology_config;
  switch (code) {
    case 48:
      Update(symbology, kUpcEan, [&](DWORD* v, Edit& edit) {
        // Truth takes a bool, so any nonzero W value counts as on.
        edit.Truth(v[10], w[2]);
        edit.Truth(v[14], w[3]);
        edit.Truth(v[16], w[4]);
      });
      break;
    case 49:
      // The reader keeps one set of UPC-E values, which UPC_E0 writes.
      OutputDebugStringW(
          u"Ormiscan: the UPC-E parameters of UPC_E1 (49) are those of UPC_E0 (48) and are written "
          u"with UPC_E0; nothing was written for UPC_E1.");
      break;
    case 50:
      Update(symbology, kUpcEan, [&](DWORD* v, Edit& edit) {
        edit.Truth(v[9], w[2]);
        edit.Truth(v[13], w[3]);
        edit.Truth(v[15], w[4] == 0);
      });
      break;
    case 52:
      Update(symbology, kUpcEan, [&](DWORD* v, Edit& edit) {
        edit.Truth(v[17], w[2]);
        edit.Truth(v[11], w[3]);
      });
      break;
    case 53:
      Update(symbology, kUpcEan, [&](DWORD* v, Edit& edit) { edit.Truth(v[12], w[2]); });
      break;
    case 244:
      Update(symbology, kUpcEan, [&](DWORD* v, Edit& edit) {
        // W5 = 2 writes v[1] = 1 and v[6] = 0, which the get function reads back as 2.
        edit.Truth(v[1], w[5]);
        edit.Truth(v[6], w[5] == 1);
        edit.Truth(v[7], w[3]);
        edit.Truth(v[8], w[4]);
      });
      break;
    case 51:
      Update(symbology, kMsi, [&](DWORD* v, Edit& edit) {
        // Both flags give 2, W3 alone 3, W5 alone 0 and neither 1, the inverse of the split in the
        // get function.
        edit.Value(v[2], w[3] && w[5] ? 2 : w[3] ? 3 : w[5] ? 0 : 1);
        edit.Count(v[3], w[0]);
      });
      break;
    case 54:
      // Value 2 in the sense the get gives it (W4 is the reader's value),
      // so a record read and written back changes nothing.
      Update_with_lengths(symbology, kCodabar, kCodabarLengths, w, [&](DWORD* v, Edit& edit) {
        edit.Truth(v[3], w[3]);
        edit.Truth(v[2], w[4]);
      });
      break;
    case 55:
      Update(symbology, kCode39, [&](DWORD* v, Edit& edit) {
        edit.Truth(v[2], w[5]);
        // W2 = 0 writes 0 whatever W3 says; W3 chooses between 1 and 2 only when W2 is on.
        edit.Value(v[5], !w[2] ? 0 : w[3] ? 1 : 2);
        edit.Count(v[6], w[0]);
      });
      break;
    case 56:
      // This symbology has nothing but lengths to set, so the edit is empty and Fold_lengths alone
      // decides whether to write.
      Update_with_lengths(symbology, kStandard25, kStandard25Lengths, w, [](DWORD*, Edit&) {});
      break;
    case 57:
      Update_with_lengths(symbology, kInterleaved25, kInterleaved25Lengths, w, [&](DWORD* v, Edit& edit) {
        edit.Value(v[2], !w[3] ? 0 : w[4] ? 1 : 2);
      });
      break;
    case 58:
      Update(g_client.extended_config, kCode11, [&](DWORD* v, Edit& edit) {
        edit.Truth(v[2], w[4]);
        // The comparison is unsigned, so 0 and 1 give 1, while larger and negative values give 2.
        edit.Value(v[3], DWORD(w[3]) > 1 ? 2 : 1);
      });
      break;
    case 59:
      Update(symbology, kCode93, [&](DWORD* v, Edit& edit) { edit.Count(v[2], w[0]); });
      break;
    case 60:
      if (g_client.raw_config) {
        Raw_update(g_client.raw_config, 0x43, 0x42, w[3] != 0);
      } else {
        Update(symbology, kCode128, [&](DWORD* v, Edit& edit) {
          edit.Truth(v[2], w[3]);
          edit.Truth(v[3], w[6]);
        });
      }
      break;
    case 64:
      Update(symbology, kPdf417, [&](DWORD* v, Edit& edit) { edit.Truth(v[10], w[2]); });
      break;
    case 69:
      Raw_update(g_client.raw_config, 0x4C, 0x45, w[2] != 0);
      break;
    // A code without parameters here is accepted and nothing is written.
    default:
      break;
  }
  return 1;
}

void Reader_restore_code_identifier_mode(ReaderContext* context) {
  // Nothing was saved, so the mode was never read through here and there is nothing to put back.
  if (g_savedCodeIdentifierMode == kNotSupported || !context->extended_config) return;
  BarcodeConfigValues values{};
  values.value[1] = g_savedCodeIdentifierMode;
  // After a failed write the saved mode is kept, so a later call can try again.
  if (!Set_values(context->extended_config, kCodeIdentifierMode, values)) return;
  const bool identifiers = g_savedCodeIdentifierMode == kAimIdentifiers;
  g_codeIdentifiers = identifiers;
  g_stripIdentifiers = identifiers;
  // Cleared last, once the write has succeeded; the next use of parameter 0 then reads the mode
  // from the reader afresh.
  g_savedCodeIdentifierMode = kNotSupported;
}

}  // namespace ormiscan
