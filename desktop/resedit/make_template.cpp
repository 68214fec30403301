// Writes the empty RESOURCE.BIN that Lumquist keeps as its template for a
// new file: a 2048-byte resource-only DLL for the device (ARM), with an
// empty resource directory and one empty relocation block, field by field.
//
//   lumquist_template output-file
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/loader/resource_bytes.h"

namespace {

using namespace qx::resource::bytes;

constexpr size_t kPeOffset = 192;
constexpr size_t kHeadersSize = 1024;
constexpr size_t kSectionSize = 512;
constexpr DWORD kResourceRva = 0x1000;
constexpr DWORD kRelocationRva = 0x2000;

void PutName(std::vector<BYTE>& out, const char (&name)[9]) {
  for (int i = 0; i < 8; ++i) Put8(out, static_cast<BYTE>(name[i]));
}

void PutSection(std::vector<BYTE>& out, const char (&name)[9], DWORD virtualSize, DWORD rva, DWORD rawOffset,
                DWORD characteristics) {
  PutName(out, name);
  Put32(out, virtualSize);
  Put32(out, rva);
  Put32(out, kSectionSize);
  Put32(out, rawOffset);
  Put32(out, 0);  // relocations
  Put32(out, 0);  // line numbers
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, characteristics);
}

std::vector<BYTE> Template() {
  std::vector<BYTE> out(kPeOffset, 0);
  Set16(out, 0, 0x5A4D);  // "MZ"
  Set32(out, 60, kPeOffset);
  Put32(out, 0x00004550);  // "PE\0\0"
  Put16(out, 0x01C0);      // ARM
  Put16(out, 2);           // sections
  Put32(out, 0);           // time stamp
  Put32(out, 0);           // symbols
  Put32(out, 0);
  Put16(out, 224);     // optional header
  Put16(out, 0x210E);  // DLL, 32-bit, stripped, executable
  Put16(out, 0x10B);   // PE32
  Put8(out, 6);        // linker version
  Put8(out, 0);
  Put32(out, 0);                  // code
  Put32(out, 2 * kSectionSize);   // initialised data
  Put32(out, 0);                  // uninitialised data
  Put32(out, 0);                  // entry point: none
  Put32(out, kResourceRva);       // base of code
  Put32(out, kResourceRva);       // base of data
  Put32(out, 0x100000);           // image base
  Put32(out, 0x1000);             // section alignment
  Put32(out, 0x200);              // file alignment
  Put16(out, 4);                  // operating system 4.10
  Put16(out, 10);
  Put16(out, 0);  // image version
  Put16(out, 0);
  Put16(out, 4);  // subsystem 4.10
  Put16(out, 10);
  Put32(out, 0);
  Put32(out, 12288);  // image size
  Put32(out, kHeadersSize);
  Put32(out, 0);  // checksum
  Put16(out, 9);  // Windows CE graphical
  Put16(out, 0);
  Put32(out, 0x10000);   // stack reserve
  Put32(out, 0x1000);    // stack commit
  Put32(out, 0x100000);  // heap reserve
  Put32(out, 0x1000);    // heap commit
  Put32(out, 0);
  Put32(out, 16);
  for (int i = 0; i < 16; ++i) {
    Put32(out, i == 2 ? kResourceRva : i == 5 ? kRelocationRva : 0);
    Put32(out, i == 2 ? 16 : i == 5 ? 8 : 0);
  }
  PutSection(out, ".rsrc\0\0\0", 16, kResourceRva, kHeadersSize, 0x40000040);
  PutSection(out, ".reloc\0\0", 8, kRelocationRva, kHeadersSize + kSectionSize, 0x42000040);
  out.resize(kHeadersSize, 0);
  out.resize(kHeadersSize + kSectionSize, 0);  // the empty resource directory
  Put32(out, 0);  // relocation block of page 0
  Put32(out, 8);  // holding no entries
  out.resize(kHeadersSize + 2 * kSectionSize, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumquist_template output-file\n");
    return 2;
  }
  const std::vector<BYTE> image = Template();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "lumquist_template: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
