/*
 * Handles length-prefixed records in two forms: a linked chain in memory that is loaded, edited
 * and saved whole, and the file itself, from which one record can be dropped or extracted by
 * streaming, without building the chain. Records carry no index, so block n is found by walking
 * from the start. Dropping a record on disk goes through a temporary file, which takes the
 * original's place only after it has been written and closed.
 */
#include "shared/blocklist/block_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs/fs.h"
#include "shared/log/shared_log.h"

namespace {

bool ReadLength(FILE* file, WORD* length) {
  BYTE bytes[2];
  if (std::fread(bytes, 1, 2, file) != 2) return false;
  *length = WORD(bytes[0] | (bytes[1] << 8));
  return true;
}

bool WriteLength(FILE* file, WORD length) {
  // Low byte first, whatever the machine's own order: 300 is 0x012C and is written as 2C 01.
  const BYTE bytes[2] = {BYTE(length), BYTE(length >> 8)};
  return std::fwrite(bytes, 1, 2, file) == 2;
}

// Copies `count` bytes from one stream to the other (or skips them when
// `to` is null); false on a short read or a failed write.
bool CopyBytes(FILE* from, FILE* to, size_t count, bool* writeFailed) {
  // Skipping reads the bytes instead of seeking, because a seek past the end can succeed and would
  // hide a record cut short. The flag is set here but not cleared, so callers start it as false.
  BYTE buffer[4096];
  while (count) {
    const size_t piece = count < sizeof buffer ? count : sizeof buffer;
    if (std::fread(buffer, 1, piece, from) != piece) return false;
    if (to && std::fwrite(buffer, 1, piece, to) != piece) {
      *writeFailed = true;
      return false;
    }
    count -= piece;
  }
  return true;
}

void FreeNode(BlockNode* node) {
  std::free(node->data);
  std::free(node);
}

void DeleteTemporary(const char* tempPath) { DeleteFileW(qx::Widen(tempPath).c_str()); }

}  // namespace

void Free_block_list(BlockList* list) {
  if (!list) return;
  for (BlockNode* node = list->head; node;) {
    BlockNode* next = node->next;
    FreeNode(node);
    node = next;
  }
  list->head = nullptr;
}

int Load_block_list(const char* path, BlockList* list) {
  Free_block_list(list);
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return 0;
  int count = 0;
  BlockNode** tail = &list->head;
  // The tail is the link to fill next, so the first node needs no special case. A node is linked
  // only once its blob is complete: a record cut short is freed, the ones before it stay, and
  // calloc's zeroed next ends the chain.
  for (WORD length; ReadLength(file, &length);) {
    auto* node = static_cast<BlockNode*>(std::calloc(1, sizeof(BlockNode)));
    if (!node) break;
    node->length = length;
    if (length) {
      node->data = static_cast<BYTE*>(std::malloc(length));
      if (!node->data || std::fread(node->data, 1, length, file) != length) {
        FreeNode(node);
        break;
      }
    }
    *tail = node;
    tail = &node->next;
    ++count;
  }
  std::fclose(file);
  return count;
}

int Save_list_to_file(const char* path, const BlockList* list) {
  if (!list) return 0;
  FILE* file = qx::fs::OpenFile(path, "wb");
  if (!file) return -3;
  int count = 0, result = 0;
  for (const BlockNode* node = list->head; node; node = node->next, ++count) {
    if (!WriteLength(file, node->length)) {
      result = -2;
      break;
    }
    if (node->length && (!node->data || std::fwrite(node->data, 1, node->length, file) != node->length)) {
      result = -1;
      break;
    }
  }
  // Buffered bytes may be written only by fclose, so its failure counts too, but it does not
  // replace an earlier error.
  if (std::fclose(file) != 0 && result == 0) result = -1;
  return result ? result : count;
}

int Load_file_into_list(BlockList* list, int n, const char* path) {
  if (!list) return -6;
  BlockNode** link = &list->head;
  // With 2 nodes and n = 5 the walk stops at the end link, and the single node added there becomes
  // block 2, not block 5.
  for (int k = 0; *link && k < n; ++k) link = &(*link)->next;
  if (!*link) {
    *link = static_cast<BlockNode*>(std::calloc(1, sizeof(BlockNode)));
    if (!*link) return -1;
  }
  BlockNode* node = *link;
  // The old blob goes before the file is opened, so a failed load does not bring it back. With a
  // null path this is the whole job: the block is emptied.
  std::free(node->data);
  node->data = nullptr;
  node->length = 0;
  if (!path) return 0;

  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return -4;
  int result = 0;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    result = -3;
  } else if (size > long(kMaxBlockSize)) {
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL,
               "%s holds %ld bytes; a block holds at most %u, so it is not taken", path, size,
               kMaxBlockSize);
    result = -5;
  } else if (size > 0) {
    node->data = static_cast<BYTE*>(std::malloc(size_t(size)));
    if (!node->data) {
      result = -2;
    } else if (std::fread(node->data, 1, size_t(size), file) != size_t(size)) {
      std::free(node->data);
      node->data = nullptr;
      result = -3;
    } else {
      // The length is set only after a full read, so it stays 0 whenever the blob is null. The
      // size test above makes the value fit 16 bits.
      node->length = WORD(size);
    }
  }
  std::fclose(file);
  return result;
}

int Touch_block_file(const char* path) {
  // This mode needs an existing file and keeps its contents; the two zero bytes added at the end
  // are a complete record without a blob.
  FILE* file = qx::fs::OpenFile(path, "r+b");
  if (!file) return -1;
  const bool ok = std::fseek(file, 0, SEEK_END) == 0 && WriteLength(file, 0);
  const bool closed = std::fclose(file) == 0;
  return ok && closed ? 0 : -1;
}

int Write_blocks_except(const char* path, int n, const char* tempPath) {
  FILE* source = qx::fs::OpenFile(path, "rb");
  if (!source) return -1;
  FILE* temp = qx::fs::OpenFile(tempPath, "wb");
  if (!temp) {
    std::fclose(source);
    return -2;
  }
  bool readFailed = false, writeFailed = false;
  for (int index = 0;; ++index) {
    // The length is read byte by byte, not with ReadLength, to tell a clean end between records
    // from a cut inside one. An n that matches no record drops nothing, and the copy is then
    // complete.
    BYTE first;
    if (std::fread(&first, 1, 1, source) != 1) {
      readFailed = std::ferror(source) != 0;
      break;
    }
    BYTE second;
    if (std::fread(&second, 1, 1, source) != 1) {
      readFailed = true;  // a record cut inside its length
      break;
    }
    const WORD length = WORD(first | (second << 8));
    const bool kept = index != n;
    if (kept && !WriteLength(temp, length)) {
      writeFailed = true;
      break;
    }
    if (!CopyBytes(source, kept ? temp : nullptr, length, &writeFailed)) {
      readFailed = !writeFailed;
      break;
    }
  }
  std::fclose(source);
  // Both streams are closed before the temporary file is deleted or moved, since Windows may
  // refuse either while a file is open.
  if (std::fclose(temp) != 0) writeFailed = true;
  if (readFailed || writeFailed) {
    DeleteTemporary(tempPath);
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL, "%s: block %d not removed (%s)", path, n,
               readFailed ? "the file cannot be read to its end" : "the copy cannot be written");
    return readFailed ? -3 : -4;
  }
  return 0;
}

int Replace_with_temporary(const char* path, const char* tempPath) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, so both paths must be on the
  // same one.
  if (MoveFileExW(qx::Widen(tempPath).c_str(), qx::Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING))
    return 0;
  if (Shared_log_enabled(LOG_WARNING))
    Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL, "%s cannot be replaced by %s (error %u)", path, tempPath,
             GetLastError());
  DeleteTemporary(tempPath);
  return -4;
}

int Copy_block_file(const char* path, int n, const char* tempPath) {
  const int result = Write_blocks_except(path, n, tempPath);
  // A result of -4 can come from either step.
  return result ? result : Replace_with_temporary(path, tempPath);
}

int Extract_host_record(const char* path, int n, const char* outputPath) {
  FILE* source = qx::fs::OpenFile(path, "rb");
  if (!source) return -1;
  FILE* output = qx::fs::OpenFile(outputPath, "wb");
  if (!output) {
    std::fclose(source);
    return -2;
  }
  int result = -3;
  bool writeFailed = false;
  // A negative n skips the loop and keeps -3. Earlier records are read through because their
  // lengths are the only way to reach record n; later ones are not looked at.
  for (int index = 0; n >= 0; ++index) {
    WORD length;
    if (!ReadLength(source, &length)) break;
    if (index == n) {
      if (CopyBytes(source, output, length, &writeFailed)) result = 0;
      break;
    }
    if (!CopyBytes(source, nullptr, length, &writeFailed)) break;
  }
  std::fclose(source);
  if (std::fclose(output) != 0 || writeFailed) result = -2;
  return result;
}

namespace {

// Gives the link that points to node n, not the node itself, so unlinking the head and unlinking a
// later node are the same assignment.
BlockNode** LinkOf(BlockList* list, int n) {
  if (n < 0) return nullptr;
  BlockNode** link = &list->head;
  for (int k = 0; *link && k < n; ++k) link = &(*link)->next;
  return *link ? link : nullptr;
}

}  // namespace

int Block_count(const BlockList* list) {
  int count = 0;
  for (const BlockNode* node = list ? list->head : nullptr; node; node = node->next) ++count;
  return count;
}

int Save_block_to_file(const BlockList* list, int n, const char* path) {
  if (!list) return -6;
  FILE* file = qx::fs::OpenFile(path, "wb");
  if (!file) return -1;
  const BlockNode* node = list->head;
  for (int k = 0; node && k < n; ++k) node = node->next;
  int result = 0;
  // A negative n leaves the walk above at the head, so it has to be tested separately.
  if (n < 0 || !node) result = -2;
  else if (node->length && (!node->data || std::fwrite(node->data, 1, node->length, file) != node->length))
    result = -3;
  if (std::fclose(file) != 0 && result == 0) result = -3;
  return result;
}

bool Append_empty_block(BlockList* list) {
  BlockNode** tail = &list->head;
  while (*tail) tail = &(*tail)->next;
  *tail = static_cast<BlockNode*>(std::calloc(1, sizeof(BlockNode)));
  return *tail != nullptr;
}

bool Remove_block(BlockList* list, int n) {
  BlockNode** link = LinkOf(list, n);
  if (!link) return false;
  BlockNode* node = *link;
  *link = node->next;
  FreeNode(node);
  return true;
}

int Move_block(BlockList* list, int from, int to) {
  if (!list) return -6;
  const int count = Block_count(list);
  // With both indexes below the count, the links followed further down cannot be null.
  if (from < 0 || to < 0 || from >= count || to >= count) return -2;
  if (from == to) return 0;
  BlockNode** link = LinkOf(list, from);
  BlockNode* node = *link;
  *link = node->next;
  link = &list->head;
  // The target is counted in the chain without the node, so moving forward needs no adjustment: in
  // A B C D, moving 0 to 2 leaves B C D, passes two links and gives B C A D.
  for (int k = 0; k < to; ++k) link = &(*link)->next;
  node->next = *link;
  *link = node;
  return 0;
}
