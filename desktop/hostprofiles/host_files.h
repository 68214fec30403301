// The files that travel with the editor's host list: the per-host
// terminal configuration blobs (hostcfgs.bin, and hostcfg.bin exchanged
// with Drovel), the terminal type list termtype.dat and the older host
// file s24cfg.dat. Every function reports by its value and never raises.
#pragma once

#include "desktop/hostprofiles/host_body.h"
#include "shared/blocklist/block_list.h"
#include "shared/hostprofile/s24cfg_file.h"

namespace yarrowby {

// Blob list: one complete terminal configuration file per host, or an
// empty blob, in host-list order.
//
// Frees the list and reads hostcfgs.bin; the number of blobs (0 for a
// missing file). A cut blob ends the reading; those before it are kept.
int ReadHostCfgsFile(const char* path, BlockList* list);
// The number of blobs written (0 for an empty list), -3 when the file
// cannot be created or put in place, -2 when a length and -1 when bytes
// could not be written. Written to a temporary file first: on failure the
// old file is left as it was.
int WriteHostCfgsFile(const char* path, const BlockList* list);
// Blob n (the list grows to it) becomes the file's contents, or empty
// without a path. 0, -1 no memory, -2 no memory for the bytes, -3 read
// failed, -4 the file cannot be opened, -5 the file holds 65536 bytes or
// more (the old blob is kept), -6 no list. On other failures the blob is
// empty.
int LoadHostCfgBlob(BlockList* list, int n, const char* path);
// Writes blob n as the whole file. 0, -1 cannot create, -2 no blob n (the
// file is made empty), -3 write failed, -6 no list.
int SaveHostCfgBlob(const BlockList* list, int n, const char* path);
// 0 (also from == to), -2 an index is not below the count, -6 no list.
int MoveHostCfgBlob(BlockList* list, int from, int to);
// Empty blobs appended until the list has `count`; false without memory.
bool Pad_host_cfg_blobs(BlockList* list, int count);
// The blobs past the first `count` removed: they belong to no host, and a
// host added later would take the first of them as its own. The number of
// those removed that held a configuration.
int Trim_host_cfg_blobs(BlockList* list, int count);

// termtype.dat: one name per line; the line ends are removed and empty
// lines skipped unless `keepEmpty`. A NUL-terminated array of strings, or
// null for a missing file, no line or no memory.
char** ReadTermTypeFile(const char* path, bool keepEmpty);
int Term_type_count(char* const* types);
void Free_term_types(char*** types);

// s24cfg.dat. One version-14 record per host, field by field as the
// client reads it (texts in code page 1252, cut to the record's widths).
S24cfgRecord* ConvertToS24CfgList(const HostNode* head);
// 0 written; -1 a record could not be written or the file not put in
// place, -2 the header could not be written, -3 the file cannot be created. Written
// to a temporary file first; a failure leaves the old file.
int WriteS24CfgFile(const char* path, const S24cfgRecord* records);
// Hosts from records as Read_s24cfg_file delivers them. A first record
// whose byte 75 is 0 marks a file of an earlier editor, which wrote UTF-16
// images of its hosts; such files are decoded from that layout. (A
// current record whose terminal type is shorter than two characters has
// a zero there too and is read as current.)
HostNode* ConvertS24CfgList(const S24cfgRecord* records);

}  // namespace yarrowby
