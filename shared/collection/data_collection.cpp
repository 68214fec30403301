/*
 * Reads and writes the collection layout through a cursor that checks what is left before every
 * step. Reading verifies the whole header, then hands each complete entry to the callback; the
 * three fields are views into the caller's bytes, nothing is copied, so they last only as long as
 * those bytes. Writing emits the same fields in the same order.
 */
#include "shared/collection/data_collection.h"

#include <cstdint>

namespace {

// The text fills 24 of the 28 bytes and the language zero-fills the rest; sizeof therefore covers
// the four zeros when comparing and writing.
constexpr char kSignature[28] = "Quorvane Data Collection";
constexpr uint32_t kNameLimit = 1000;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(uint32_t* value) {
    // The cursor never passes the end, so this subtraction cannot wrap, whereas adding a large
    // length to the cursor might.
    if (bytes_.size() - at_ < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
    *value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    at_ += 4;
    return true;
  }
  bool Bytes(uint32_t length, std::string_view* out) {
    if (bytes_.size() - at_ < length) return false;
    *out = bytes_.substr(at_, length);
    at_ += length;
    return true;
  }
  // A length-prefixed field.
  bool Field(std::string_view* out) {
    uint32_t length = 0;
    return Number(&length) && Bytes(length, out);
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

void Put_number(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

bool Read_data_collection(std::string_view bytes, const std::function<void(const CollectionEntry&)>& each) {
  Reader reader(bytes);
  std::string_view signature;
  uint32_t version = 0, count = 0;
  if (!reader.Bytes(sizeof kSignature, &signature) || signature != std::string_view(kSignature, sizeof kSignature) ||
      !reader.Number(&version) || version != 1 || !reader.Number(&count))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameLength = 0;
    CollectionEntry entry;
    if (!reader.Number(&nameLength) || nameLength >= kNameLimit || !reader.Bytes(nameLength, &entry.name) ||
        !reader.Field(&entry.skipped) || !reader.Field(&entry.data))
      break;
    each(entry);
  }
  return true;
}

std::string Write_data_collection(const std::vector<CollectionEntry>& entries) {
  std::string out(kSignature, sizeof kSignature);
  Put_number(&out, 1);
  Put_number(&out, static_cast<uint32_t>(entries.size()));
  for (const CollectionEntry& entry : entries) {
    // This order must match the order in which the reading loop consumes the fields.
    for (std::string_view field : {entry.name, entry.skipped, entry.data}) {
      Put_number(&out, static_cast<uint32_t>(field.size()));
      out.append(field);
    }
  }
  return out;
}
