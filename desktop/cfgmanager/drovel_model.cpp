/*
 * Converts the XML catalogue to and from items in memory, and the binary configuration file to and
 * from the raw records hung on those items. The catalogue has to be loaded before a file is read,
 * because each record read is handed to AttachRecord, which looks for an item with the same
 * command and subcommand. While defaultsLoading is set, that same path changes the items' default
 * texts and stores no record. Write walks the items, so records leave grouped by item and not in
 * the order they were read.
 */
#include "desktop/cfgmanager/drovel_model.h"

#include <cstdio>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

namespace drovel {

namespace {

constexpr char kHeader[] = "TERMINAL CONFIG FILE - VERSION ";
// Length of kHeader without its terminator. The four version characters start here, then a space
// and 0x1A fill bytes 35 and 36, so the length digits start at byte 37.
constexpr size_t kHeaderText = 31;
// The largest total that five decimal digits can hold.
constexpr size_t kMaxTotal = 99999;

Text Child_text(const pugi::xml_node& node, const char* name) { return Widen(node.child(name).text().get()); }
Text Attribute_text(const pugi::xml_node& node, const char* name) { return Widen(node.attribute(name).value()); }
int32_t Attribute_number(const pugi::xml_node& node, const char* name) {
  return static_cast<int32_t>(Leading_decimal(Attribute_text(node, name)));
}
Text Trim_end(Text text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n'))
    text.pop_back();
  return text;
}
bool Starts_with(const char* name, const char* prefix) {
  // substr stops at the end of a short name, so a name shorter than the prefix compares unequal.
  return std::string_view(name).substr(0, std::char_traits<char>::length(prefix)) == prefix;
}

// Builds one item from its element. SaveItemDescriptions writes the same names, so a field added
// here has to be added there too, or it is lost at the next save.
std::unique_ptr<CItemType> Item_from(const pugi::xml_node& node) {
  auto item = std::make_unique<CItemType>();
  // Command and subcommand take one byte each in a record, hence the narrowing.
  item->command = static_cast<uint8_t>(Attribute_number(node, "command"));
  item->subcommand = static_cast<uint8_t>(Attribute_number(node, "subcommand"));
  item->type = Attribute_number(node, "type");
  item->max = Attribute_number(node, "max");
  item->min = Attribute_number(node, "min");
  item->order = Attribute_number(node, "order");
  item->multiple = Attribute_number(node, "multiple") != 0;
  item->hidden = Attribute_number(node, "hidden") != 0;
  item->required = Attribute_number(node, "required") != 0;
  item->scope = Attribute_text(node, "scope");
  item->defaultText = Attribute_text(node, "default");
  item->name = Child_text(node, "name");
  item->prompt = Child_text(node, "prompt");
  item->path.clear();
  if (const pugi::xml_node path = node.child("path")) {
    // Joins path0, path1 and so on with backslashes, up to the first number missing: path0 "A" and
    // path1 "B" give "A\B", and a path3 without a path2 is not reached.
    for (int i = 0;; ++i) {
      const std::string part = "path" + std::to_string(i);
      const pugi::xml_node child = path.child(part.c_str());
      if (!child) break;
      if (i) item->path += u'\\';
      item->path += Widen(child.text().get());
    }
  }
  for (const pugi::xml_node& option : node.child("options").children()) {
    if (option.type() != pugi::node_element) continue;
    // Kept as "text=value": an element with text On and value 1 becomes "On=1". The element's own
    // name plays no part.
    item->options.push_back(Widen(option.text().get()) + u"=" + Attribute_text(option, "value"));
  }
  for (const pugi::xml_node& part : node.child("help").children()) {
    if (part.type() != pugi::node_element) continue;
    const char* name = part.name();
    const Text text = Trim_end(Widen(part.text().get()));
    ItemHelp& help = item->help;
    if (std::string_view(name) == "title") help.title = text;
    else if (Starts_with(name, "body")) help.body.push_back(text);
    else if (Starts_with(name, "example")) help.examples.push_back(text);
    else if (Starts_with(name, "option")) help.options.push_back(text);
    else if (std::string_view(name) == "range") help.range = text;
    else if (std::string_view(name) == "reference") help.reference = text;
    else if (std::string_view(name) == "default") help.defaultText = text;
    else if (std::string_view(name) == "copyright") help.copyright = text;
  }
  return item;
}

void Add_text(pugi::xml_node parent, const char* name, const Text& text) {
  parent.append_child(name).text().set(Narrow(text).c_str());
}
void Add_lines(pugi::xml_node parent, const char* prefix, const std::vector<Text>& lines) {
  // Gives body0, body1 and so on, which Item_from finds again by their prefix.
  for (size_t i = 0; i < lines.size(); ++i) Add_text(parent, (prefix + std::to_string(i)).c_str(), lines[i]);
}

// A CSV field in double quotes, a quote inside doubled.
std::string Quoted(const Text& text) {
  std::string out = "\"";
  for (char c : Narrow(text)) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The old file stays untouched until the rename, so a failed write costs only the temporary file,
// which is then removed.
bool Replace_file(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".saving";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closed before the check because closing flushes the buffer: a full disk may show only now.
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::vector<Text> Clear_invalid_defaults(ItemList* items) {
  std::vector<Text> names;
  for (auto& item : *items) {
    // Empty defaults and items of type kNoEdit are passed over and keep what they have.
    if (item->defaultText.empty() || item->EffectiveType() == kNoEdit) continue;
    if (item->ValidateValueText(item->defaultText)) continue;
    names.push_back(item->name);
    item->defaultText.clear();
  }
  return names;
}

const char* Catalogue_file_name(unsigned language) {
  // A Windows language identifier has the primary language in its low 10 bits and the sublanguage
  // above. 0x0804 gives 4 and 2, the CHS file; 0x0404 gives 4 and 1, the CHT file.
  switch (language & 0x3FF) {
    case 4: return (language >> 10) == 2 ? "CHSTermCfg.xml" : "CHTTermCfg.xml";
    case 7: return "DEUTermCfg.xml";
    case 10: return "ESPTermCfg.xml";
    case 12: return "FRATermCfg.xml";
    case 16: return "ITATermCfg.xml";
    case 17: return "JPNTermCfg.xml";
    case 18: return "KORTermCfg.xml";
    case 22: return "PTBTermCfg.xml";
    case 25: return "RUSTermCfg.xml";
    case 30: return "THATermCfg.xml";
    default: return "ENUTermCfg.xml";
  }
}

bool LoadItemDescriptions(const std::string& path, ItemList* items) {
  pugi::xml_document document;
  if (!document.load_file(path.c_str())) return false;
  const pugi::xml_node root = document.child("ConfigurationManager");
  if (!root) return false;
  // A catalogue without translations is accepted: pugixml returns an empty node, and the loop runs
  // zero times. The element's name is the key and its content the text.
  for (const pugi::xml_node& entry : root.child("translations").children()) {
    if (entry.type() == pugi::node_element) Translations().Insert(Widen(entry.name()), Widen(entry.text().get()));
  }
  // Items are appended in document order, which matters later: AttachRecord prefers the earlier of
  // two items that fit equally well.
  for (const pugi::xml_node& node : root.children("item")) items->push_back(Item_from(node));
  return true;
}

bool SaveItemDescriptions(const std::string& path, const ItemList& items) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = document.append_child("ConfigurationManager");
  pugi::xml_node translations = root.append_child("translations");
  for (const auto& [key, text] : Translations().Entries()) Add_text(translations, Narrow(key).c_str(), text);
  for (const auto& pointer : items) {
    const CItemType& item = *pointer;
    pugi::xml_node node = root.append_child("item");
    node.append_attribute("command") = unsigned(item.command);
    node.append_attribute("subcommand") = unsigned(item.subcommand);
    node.append_attribute("type") = item.type;
    node.append_attribute("scope") = Narrow(item.scope).c_str();
    node.append_attribute("max") = item.max;
    node.append_attribute("min") = item.min;
    node.append_attribute("order") = item.order;
    node.append_attribute("multiple") = item.multiple ? 1 : 0;
    node.append_attribute("hidden") = item.hidden ? 1 : 0;
    node.append_attribute("required") = item.required ? 1 : 0;
    // defaultText may hold a value that AttachRecord took from the defaults file, so it is not
    // written directly.
    node.append_attribute("default") = Narrow(item.NormalDefault()).c_str();
    Add_text(node, "name", item.name);
    pugi::xml_node path = node.append_child("path");
    size_t start = 0;
    // The reverse of the loop in Item_from: "A\B" gives path0 "A" and path1 "B". At the last part
    // slash is npos, and substr then takes all that is left. An empty path still writes an empty
    // path0, which reads back as an empty path.
    for (int i = 0;; ++i) {
      const size_t slash = item.path.find(u'\\', start);
      Add_text(path, ("path" + std::to_string(i)).c_str(), item.path.substr(start, slash - start));
      if (slash == Text::npos) break;
      start = slash + 1;
    }
    Add_text(node, "prompt", item.prompt);
    pugi::xml_node options = node.append_child("options");
    for (const Text& option : item.options) {
      // Splits at the first equals sign; an entry without one has no value to write and is left
      // out.
      const size_t equals = option.find(u'=');
      if (equals == Text::npos) continue;
      pugi::xml_node child = options.append_child("option");
      child.text().set(Narrow(option.substr(0, equals)).c_str());
      child.append_attribute("value") = Narrow(option.substr(equals + 1)).c_str();
    }
    pugi::xml_node help = node.append_child("help");
    if (!item.help.title.empty()) Add_text(help, "title", item.help.title);
    Add_lines(help, "body", item.help.body);
    Add_lines(help, "example", item.help.examples);
    Add_lines(help, "option", item.help.options);
    const std::pair<const char*, const Text*> texts[] = {{"reference", &item.help.reference},
                                                          {"range", &item.help.range},
                                                          {"default", &item.help.defaultText},
                                                          {"copyright", &item.help.copyright}};
    for (const auto& [name, text] : texts) {
      if (!text->empty()) Add_text(help, name, *text);
    }
  }
  // The whole document is built in memory first, so Replace_file receives complete content.
  std::ostringstream out;
  document.save(out, "\t", pugi::format_default | pugi::format_write_bom, pugi::encoding_utf8);
  return Replace_file(path, out.str());
}

bool SaveItemCsv(const std::string& path, const ItemList& items) {
  std::string out = "Order,Command,Subcommand,Name,Path,Scope,Type,Hidden\r\n";
  for (const auto& item : items) {
    // to_string widens the one-byte command to an int, so it prints as digits and not as a
    // character.
    out += std::to_string(item->order) + "," + std::to_string(item->command) + "," +
           std::to_string(item->subcommand) + "," + Quoted(item->name) + "," + Quoted(item->path) + "," +
           Quoted(item->scope) + "," + Quoted(Type_name(item->type)) + "," + (item->hidden ? "\"Y\"" : "\"N\"") +
           "\r\n";
  }
  return Replace_file(path, out);
}

// Adds to the records already held; call DeleteRecords first to replace them. Records taken before
// a kCutShort stay attached.
ReadResult RecordSet::Read(const Bytes& file) {
  // 31 bytes of header text, 4 of version and 2 more before the digits; this check also keeps the
  // version slice below inside the file.
  if (file.size() < 37) return ReadResult::kBadVersion;
  const std::string version(file.begin() + 31, file.begin() + 35);
  size_t digits = 0;
  // Version 1.00 writes the total in three digits, 1.01 in five.
  if (version == "1.00") digits = 3;
  else if (version == "1.01") digits = 5;
  else return ReadResult::kBadVersion;
  // 37 bytes, then the digits.
  if (file.size() < 37 + digits) return ReadResult::kBadVersion;
  size_t remaining = 0;
  for (size_t i = 0; i < digits; ++i) {
    const uint8_t c = file[37 + i];
    // A length that is not decimal is no header of this format.
    if (c < '0' || c > '9') return ReadResult::kBadVersion;
    // "00123" gives 123. With five digits at most the sum cannot overflow.
    remaining = remaining * 10 + (c - '0');
  }
  size_t at = 37 + digits;
  stoppedAt = 0;
  // The declared total and the file's real size may disagree, so each step is checked against
  // both. at never passes the end of the file, so the unsigned subtractions cannot wrap. Bytes
  // after the declared total are ignored.
  while (remaining != 0) {
    stoppedAt = at;
    if (remaining < 3 || file.size() - at < 3) return ReadResult::kCutShort;
    auto record = std::make_unique<CRawType>();
    record->command = file[at];
    // The length byte sits between command and subcommand and counts the data alone: a length of 2
    // takes 5 bytes in all, and 0 is a valid empty record.
    const uint8_t length = file[at + 1];
    record->subcommand = file[at + 2];
    if (remaining - 3 < length || file.size() - at - 3 < length) return ReadResult::kCutShort;
    record->data.assign(file.begin() + static_cast<long>(at + 3), file.begin() + static_cast<long>(at + 3 + length));
    at += 3 + length;
    remaining -= 3 + length;
    AttachRecord(std::move(record));
  }
  return ReadResult::kRead;
}

// Runs over the items twice, because the header in front carries the total of everything after it.
// *file is left alone when the total is too large.
bool RecordSet::Write(Bytes* file) const {
  size_t total = 0;
  // Runs parallel to items and is null where no default is due. Made once in the first pass, so
  // the size counted is the size written.
  std::vector<std::unique_ptr<CRawType>> defaults(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const CItemType& item = *items[i];
    // A required item without a value is written with its default, unless a defaults file is in
    // use.
    if (item.records.empty() && item.required && !haveDefaultsFile) {
      defaults[i] = item.MakeDefaultRecord();
      total += 3 + defaults[i]->data.size();
    }
    for (const auto& record : item.records) total += 3 + record->data.size();
  }
  if (total > kMaxTotal) return false;
  Bytes out(kHeader, kHeader + kHeaderText);
  for (char c : std::string("1.01 \x1A")) out.push_back(static_cast<uint8_t>(c));
  // Zero-padded to five characters, so a total of 42 becomes "00042"; the terminator is not
  // copied.
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05zu", total);
  out.insert(out.end(), digits, digits + 5);
  auto put = [&out](const CRawType& record) {
    out.push_back(record.command);
    out.push_back(record.Length());
    out.push_back(record.subcommand);
    out.insert(out.end(), record.data.begin(), record.data.end());
  };
  for (size_t i = 0; i < items.size(); ++i) {
    if (defaults[i]) put(*defaults[i]);
    for (const auto& record : items[i]->records) put(*record);
  }
  *file = std::move(out);
  return true;
}

// Takes ownership of the record and finds its item. The first match that has subcommand 0, or is
// visible and in scope, wins; failing that, the first match that is not multiple.
void RecordSet::AttachRecord(std::unique_ptr<CRawType> record) {
  CItemType* taker = nullptr;
  CItemType* fallback = nullptr;
  for (const auto& item : items) {
    if (item->command != record->command || item->subcommand != record->subcommand) continue;
    // Items may share a command and subcommand and differ in scope, so for a subcommand other than
    // 0 the scope decides between them.
    if (item->subcommand == 0 || (!item->hidden && IsInScope(*item))) {
      taker = item.get();
      break;
    }
    if (!fallback && !item->multiple) fallback = item.get();
  }
  if (!taker) taker = fallback;
  if (defaultsLoading) {
    // The defaults file gives defaults, never stored values: a record no
    // single-valued item can take is dropped.
    if (taker && !taker->multiple) {
      // Only the text is kept; the record itself is destroyed on return.
      taker->defaultText = taker->FormatValueText(*record);
      taker->defaultFromFile = true;
    } else {
      ++droppedDefaults;
    }
    return;
  }
  // A record no item takes gets a hidden item of its own, so Write puts it back into the file.
  // Later records with the same numbers join that item if the subcommand is 0. With any other
  // subcommand each gets a new item, since a hidden, multiple one fits neither test above.
  if (!taker) {
    auto item = std::make_unique<CItemType>();
    item->hidden = true;
    item->multiple = true;
    item->command = record->command;
    item->subcommand = record->subcommand;
    char name[24];
    // Command 0x12 with subcommand 0x34 is named "Unknown 1234".
    std::snprintf(name, sizeof name, "Unknown %04x", unsigned(record->command) * 256 + record->subcommand);
    item->name = Widen(name);
    taker = item.get();
    items.push_back(std::move(item));
  }
  taker->records.push_back(std::move(record));
}

void RecordSet::DeleteRecords() {
  // The items stay, including those made for unknown records. Bare pointers to the records, such
  // as the data of value nodes in the tree, are dead after this, so the tree has to be rebuilt.
  for (const auto& item : items) item->records.clear();
}

}  // namespace drovel
