// The web page inserts of "WEB" hosts as the editor keeps them: one insert,
// the ordered set of all hosts' inserts, the working copy of WEBDATA.BIN
// (through the shared codec), the one-insert export file (.wif) and the
// text detection of an insert added from a file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "shared/web/webdata_file.h"

namespace yarrowby {

// Where the client puts an insert in the page (the codec's values).
using WebInsertLocation = WebInsertPosition;

// The widths of the editor's fields, in UTF-16 units without the NUL, and
// what WEBDATA.BIN holds of them in UTF-8 bytes with the NUL.
constexpr size_t kInsertHostNameUnits = 50, kInsertDescriptionUnits = 200;
constexpr size_t kInsertHostNameBytes = 50, kInsertDescriptionBytes = 200;
constexpr DWORD kWifMagic = 98428;

struct WebInsertItem {
  std::u16string hostName;     // the alias of the host it belongs to
  std::u16string description;  // shown in the list
  std::string insertText;      // UTF-8, never empty in the file
  DWORD location = WIL_HEAD_BOTTOM;
  std::string matchText;  // ANSI
  std::string extraText;  // ANSI
};

// "WIL_HEAD_TOP" and so on; "UNKNOWN" for any other value.
const char* Web_insert_location_name(DWORD location);
// The value of a name; WIL_NONE for a name it does not know.
DWORD Web_insert_location_value(const std::string& name);

// The set's order: host name, insert text, extra text, match text,
// description, location.
bool Web_insert_less(const WebInsertItem& a, const WebInsertItem& b);
bool Web_insert_equal(const WebInsertItem& a, const WebInsertItem& b);
// Host names compared as the page compares them (without case).
bool Same_insert_host(const std::u16string& a, const std::u16string& b);

// Cuts the host name and the description so that their UTF-8 forms with the
// NUL fit WEBDATA.BIN (50 and 200 bytes), never inside a character. True
// when the description had to be cut.
bool Fit_web_insert(WebInsertItem& item);

// All inserts of all hosts in the set's order; an insert equal to one held
// is not added twice. Items keep their address while they are held.
class WebInsertSet {
 public:
  // The item as held, or null when an equal one is held already.
  WebInsertItem* Add(const WebInsertItem& item);
  // Removes the first item equal to `item`; false when there is none.
  bool Remove(const WebInsertItem& item);
  // Removes every item of the host; how many went.
  int RemoveHost(const std::u16string& alias);
  // Gives every item of `from` the host name `to`; how many were renamed.
  int RenameHost(const std::u16string& from, const std::u16string& to);
  void Clear() { items_.clear(); }
  bool Empty() const { return items_.empty(); }
  const std::vector<std::unique_ptr<WebInsertItem>>& Items() const { return items_; }
  bool m_bModified = false;

 private:
  std::vector<std::unique_ptr<WebInsertItem>> items_;
};

// The set in WEBDATA.BIN form (version 2); items without a host name, with
// an empty insert text or with a location outside 1 to 4 are left out, and
// names and descriptions are cut to fit (Fit_web_insert).
std::vector<BYTE> Encode_web_inserts(const WebInsertSet& set);
// Adds the inserts of a WEBDATA.BIN image (version 1 or 2) up to the first
// record that breaks a rule (a description of more than 200 bytes among
// them) or the end of the bytes; how many were read.
int Decode_web_inserts(const BYTE* bytes, size_t size, WebInsertSet& set);

// The .wif form of one insert.
std::vector<BYTE> Encode_wif(const WebInsertItem& item);
// False for a file that is not a whole .wif image: the wrong magic, a
// length that points past the end, a text whose NUL is not where its length
// says, an empty insert text or a location that cannot be stored.
bool Decode_wif(const BYTE* bytes, size_t size, WebInsertItem* item);

// The bytes of a text file as UTF-8 behind EF BB BF (or empty): UTF-8 with
// its mark as it stands, UTF-16 big- or little-endian with a mark, UTF-16
// little-endian without one, anything else as code page 1252. Surrogate
// pairs become 4-byte sequences, a lone surrogate "?".
std::string Insert_text_to_utf8(const std::string& bytes);
// What the insert dialog proposes for a text (without its mark): the first
// line after leading white space (at most 200 units) and location 2 for a
// script or meta tag, else 4.
void Propose_web_insert(const std::string& utf8, std::u16string* description, DWORD* location);

// UTF-16 units to UTF-8, NUL units kept; UTF-8 to UTF-16 up to the first NUL.
std::string Insert_utf8(const std::u16string& text);
std::u16string Insert_utf16(const std::string& text);

}  // namespace yarrowby
