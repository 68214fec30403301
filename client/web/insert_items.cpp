/*
 * Turns the WEBDATA.BIN records of one host profile into a linked list of heap items.
 * LoadWebInsertItems reads all records and closes the file before it builds anything, then hands
 * each matching record to New_insert_item, which copies the fields so that the records can go.
 * Delete_insert_item releases one item, finished or half built, and Free_insert_items a whole
 * list.
 */
#include "client/web/insert_items.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "client/runtime/folder_paths.h"
#include "shared/log/logging.h"
#include "platform/fs/fs.h"
#include "shared/text/text.h"
#include "shared/web/webdata_file.h"

namespace {

// The length alone says where the bytes end, so they may contain zeros; the terminator comes on
// top of it. An empty text still gets one byte, so null means only that memory ran out.
char* Copy_bytes(const char* bytes, DWORD length) {
  char* copy = new (std::nothrow) char[size_t(length) + 1];
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, bytes, length);
  copy[length] = 0;
  return copy;
}

// An insert text is inserted whole into every page: one larger than this
// is refused as the reader refuses any item it will not hold.
constexpr DWORD kLargestItem = 1024u * 1024;

}  // namespace

InsertItem* New_insert_item(const char* text, DWORD textLength, DWORD position, const char* urlPattern,
                            DWORD urlPatternLength, const char* pageText, DWORD pageTextLength) {
  InsertItem* item = new (std::nothrow) InsertItem;
  if (!item) return nullptr;
  item->position = position;
  item->textLength = textLength;
  item->text = Copy_bytes(text, textLength);
  bool ok = item->text != nullptr;
  if (ok && urlPattern && urlPatternLength) {
    // UTF-16 never takes more units than UTF-8 has bytes, so a 20-byte pattern, given 120 places,
    // cannot outgrow them.
    const size_t capacity = size_t(urlPatternLength) + 100;
    item->urlMatch = new (std::nothrow) WCHAR[capacity];
    if (item->urlMatch) {
      item->urlMatchLength = DWORD(
          Utf8_to_utf16(item->urlMatch, int(capacity), urlPattern, int(urlPatternLength)));
      if (!item->urlMatchLength) {
        delete[] item->urlMatch;
        item->urlMatch = nullptr;
      }
    }
  }
  if (ok && pageText && pageTextLength) {
    item->contentMatch = Copy_bytes(pageText, pageTextLength);
    ok = item->contentMatch != nullptr;
    if (ok) item->contentMatchLength = pageTextLength;
  }
  // Fields not reached yet are still null from the struct's initialisers, so a half-built item can
  // be deleted like a finished one.
  if (!ok) {
    Delete_insert_item(item);
    return nullptr;
  }
  return item;
}

void Delete_insert_item(InsertItem* item) {
  if (!item) return;
  delete[] item->text;
  delete[] item->urlMatch;
  delete[] item->contentMatch;
  delete item;
}

void Free_insert_items(InsertItem** first) {
  while (*first) {
    // The link lies inside the item, so it is read before the item goes.
    InsertItem* next = (*first)->next;
    Delete_insert_item(*first);
    *first = next;
  }
}

void LoadWebInsertItems(InsertItem** first, const char* hostName) {
  if (!first || !hostName) return;
  char path[kFolderPathSize];
  if (!Config_folder_path("WEBDATA.BIN", path, sizeof path)) return;
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return;
  WebDataFileInput input(file);
  DWORD version = 0;
  std::vector<WebInsertRecord> records;
  const WebDataStatus status = Read_webdata(input, &version, records, kLargestItem);
  std::fclose(file);
  if (status != WebDataStatus::Ok && Log_enabled(LOG_INFO))
    Log_line(LOG_INFO, LOGMOD_WEB, "WEBDATA.BIN read up to a damaged record (%d), %u records kept", int(status),
             unsigned(records.size()));

  // The tail is the address of the null link itself, so an empty list needs no case of its own and
  // file order is kept.
  InsertItem** tail = first;
  while (*tail) tail = &(*tail)->next;
  for (const WebInsertRecord& record : records) {
    if (!Webdata_name_matches(record.hostName, hostName)) continue;
    InsertItem* item = New_insert_item(record.insertText.data(), DWORD(record.insertText.size()), record.position,
                                       record.urlPattern.data(), DWORD(record.urlPattern.size()),
                                       record.pageText.data(), DWORD(record.pageText.size()));
    // Out of memory ends the loading; the items already linked stay in the caller's list.
    if (!item) return;
    *tail = item;
    tail = &item->next;
  }
}
