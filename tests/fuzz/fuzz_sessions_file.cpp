// Fuzz target of the resume list's file: the bytes as a sessions.dat image
// read at a fixed time; the entries it gives must keep their keys and ids
// within their fields and be no more than the file may hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/net/session_resume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 400000) return 0;
  FILETIME now{0xFC87A000, 0x01DA6BCF};  // 2024-03-01 12:00 UTC
  ResumeEntry* list = nullptr;
  Parse_sessions_file(data, size, now, &list);
  int count = 0;
  while (ResumeEntry* entry = list) {
    if (++count > kMaxResumeRecords) abort();
    size_t key = 0;
    while (key <= size_t(kResumeKeyLength) && entry->key[key]) ++key;
    if (key > size_t(kResumeKeyLength) || strnlen(entry->session_id, kResumeIdSize) == size_t(kResumeIdSize)) abort();
    list = entry->next;
    free(entry);
  }
  return 0;
}
