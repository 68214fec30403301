// Block-list files: binary blobs one after another, each a 16-bit
// little-endian length and that many bytes, with no header. Block i of
// HostCfgs.bin and HostDffs.bin belongs to host profile i. In memory a
// block list is a chain of nodes in file order that owns its blobs. Paths
// are narrow device paths.
#pragma once

#include "platform/windows.h"

constexpr DWORD kMaxBlockSize = 0xFFFF;

struct BlockNode {
  WORD length;
  BYTE* data;  // null when the block is empty
  BlockNode* next;
};

struct BlockList {
  BlockNode* head;
};

// Frees what the list holds, then reads every record; the number read (0
// when the file cannot be opened). A short read ends the reading.
int Load_block_list(const char* path, BlockList* list);
// Creates or truncates the file and writes every node; the number of
// records written, 0 for no list, -1 when a blob or the closing of the file
// failed, -2 when a length could not be written, -3 when the file cannot be
// created.
int Save_list_to_file(const char* path, const BlockList* list);
void Free_block_list(BlockList* list);
// Selects node n (a new empty node appended at the end when the list is
// shorter) and frees its blob; with a path, the whole file becomes the
// blob. 0 done; -6 no list; -1 no memory for a node; -4 the file cannot be
// opened; -2 no memory for the blob; -3 read failure; -5 the file is larger
// than a block can hold (logged). On failure the node stays empty.
int Load_file_into_list(BlockList* list, int n, const char* path);
// Appends an empty record to an existing file; 0, or -1 when it cannot be
// opened.
int Touch_block_file(const char* path);

// Writes every record but record n into the temporary file. 0 done, -1 the
// source cannot be opened, -2 the temporary file cannot be created, -3 the
// source cannot be read to its end (cut records included), -4 the
// temporary file cannot be written. On failure the temporary file is
// removed.
int Write_blocks_except(const char* path, int n, const char* tempPath);
// Puts the temporary file in the place of the file in one step; 0, or -4.
int Replace_with_temporary(const char* path, const char* tempPath);
// Both steps: the source file without record n, replaced atomically; the
// results of the two.
int Copy_block_file(const char* path, int n, const char* tempPath);
// Writes the blob of record n, without its length, as the whole output
// file. 0 done, -1 the source cannot be opened, -2 the output cannot be
// created, -3 the file has no complete record n (the output stays empty or
// partial).
int Extract_host_record(const char* path, int n, const char* outputPath);

// The number of blocks in the list.
int Block_count(const BlockList* list);
// Writes block n's bytes, without its length, as the whole file (empty for
// an empty block). 0 done, -1 the file cannot be created, -2 no block n
// (the file is still made, empty), -3 the write failed, -6 no list.
int Save_block_to_file(const BlockList* list, int n, const char* path);
// An empty block at the end; false without memory.
bool Append_empty_block(BlockList* list);
// Unlinks and frees block n; false when there is none.
bool Remove_block(BlockList* list, int n);
// Unlinks block `from` and puts it back so that it becomes block `to`. 0
// done (also when they are equal), -2 an index is not below the count, -6
// no list.
int Move_block(BlockList* list, int from, int to);
