// The items and records of one terminal configuration file, apart from the
// window classes: the catalogue (XML) and its CSV listing, the file's
// records read and written in the terminal configuration layout, and the
// hand-over of each read record to its item.
#pragma once

#include <string>
#include <vector>

#include "desktop/cfgmanager/item_type.h"

namespace drovel {

using ItemList = std::vector<std::unique_ptr<CItemType>>;

// Reads the catalogue at `path` into items appended to `items` and fills
// the translation table; false (nothing appended) when the file is missing,
// not XML or has no "ConfigurationManager" root.
bool LoadItemDescriptions(const std::string& path, ItemList* items);
// Writes the catalogue (UTF-8 with a byte-order mark) to a temporary file
// beside `path` and then replaces `path`; false, and `path` as before, when
// that fails.
bool SaveItemDescriptions(const std::string& path, const ItemList& items);
// The CSV listing; false when the file cannot be written.
bool SaveItemCsv(const std::string& path, const ItemList& items);

// Empties every default that is not a valid value of its item's type (a
// catalogue's mistake, which would otherwise be encoded unchecked); the
// names of those items, for the log.
std::vector<Text> Clear_invalid_defaults(ItemList* items);

// The catalogue file of a user-interface language.
const char* Catalogue_file_name(unsigned language);

enum class ReadResult { kRead, kBadVersion, kCutShort };

class RecordSet {
 public:
  ItemList items;
  std::vector<Text> scopes;
  bool makerMode = false;
  bool defaultsLoading = false;
  bool haveDefaultsFile = false;

  // Reads a whole file's bytes. kBadVersion: no records taken (a file
  // shorter than the header, or a version other than 1.00 or 1.01).
  // kCutShort: the total overran the data or missed a record boundary; the
  // whole records before that were taken.
  ReadResult Read(const Bytes& file);
  // The byte at which the last kCutShort read stopped.
  size_t stoppedAt = 0;
  // The file's bytes; false when its records total more than 99999 bytes,
  // which the header cannot hold.
  bool Write(Bytes* file) const;
  void AttachRecord(std::unique_ptr<CRawType> record);
  void DeleteRecords();
  bool IsInScope(const CItemType& item) const { return drovel::IsInScope(item.scope, scopes); }
  // The item has a place in the tree: in scope and not hidden, or any item
  // in maker mode.
  bool Shows(const CItemType& item) const { return makerMode || (!item.hidden && IsInScope(item)); }
  // Records from the defaults file that no item can take as its default;
  // they are dropped, and counted for the log.
  int droppedDefaults = 0;
};

}  // namespace drovel
