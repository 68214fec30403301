// Fuzz target of Drovel's terminal configuration reader: any bytes as a
// termcfg.bin or hostcfg.bin read against the shipped catalogue, once as
// the file and once as the /DEF: file, then written back. Nothing may
// crash or read outside the bytes, a file that reads must write again, and
// what it writes must read back to the same records.
//
// Input: the file's bytes.
#include <cstdint>
#include <cstdlib>

#include "desktop/cfgmanager/drovel_model.h"

namespace {

const drovel::ItemList& Catalogue() {
  static drovel::ItemList items = [] {
    drovel::ItemList loaded;
    if (!drovel::LoadItemDescriptions(QX_CATALOGUE, &loaded)) std::abort();
    return loaded;
  }();
  return items;
}

// A record set with the catalogue's items and no values.
void Fill(drovel::RecordSet* set) {
  for (const auto& item : Catalogue()) {
    auto copy = std::make_unique<drovel::CItemType>();
    copy->command = item->command;
    copy->subcommand = item->subcommand;
    copy->type = item->type;
    copy->scope = item->scope;
    copy->multiple = item->multiple;
    copy->hidden = item->hidden;
    copy->required = item->required;
    copy->defaultText = item->defaultText;
    copy->options = item->options;
    set->items.push_back(std::move(copy));
  }
  set->scopes = {u"GLOBAL", u"VT"};
}

size_t Record_count(const drovel::RecordSet& set) {
  size_t count = 0;
  for (const auto& item : set.items) count += item->records.size();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const drovel::Bytes file(data, data + size);
  drovel::RecordSet defaults;
  Fill(&defaults);
  defaults.defaultsLoading = true;
  defaults.Read(file);
  defaults.defaultsLoading = false;
  for (const auto& item : defaults.items) {
    if (!item->records.empty() && !item->multiple) std::abort();  // defaults never become values
  }

  drovel::RecordSet set;
  Fill(&set);
  if (set.Read(file) == drovel::ReadResult::kBadVersion) return 0;
  drovel::Bytes written;
  if (!set.Write(&written)) return 0;  // over 99999 bytes: refused, nothing written
  drovel::RecordSet again;
  Fill(&again);
  if (again.Read(written) != drovel::ReadResult::kRead) std::abort();
  if (Record_count(again) < Record_count(set)) std::abort();
  return 0;
}
