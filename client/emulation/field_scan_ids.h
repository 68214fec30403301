// The per-field scan settings of the active 5250 screen: text the host
// writes in parentheses before or after a field names the Data IDs (scan
// prefixes) and symbologies that pick the field for a scan, strip rules,
// appending, the field's own scan prefix and the Com Data Field. One set of
// 250 slots, one per field index, rebuilt after each screen update of the
// active session; scripts read and change them through the accessors.
//
// Settings text (markers taken out): Data IDs joined by "|", then "\" and a
// symbology letter for each symbology (B-Z types 0-24, a-z 25-50, 0-7
// 51-58, 8 type 102, A any). A "|" right before the first "\" (or a text
// that starts with "\") means a scan matches by Data ID or symbology,
// otherwise by both. Markers: "\&" append, "\@" Com Data Field, "\*" and a
// text up to the next "\" the field's scan prefix; "\+" or "\-", one or
// two digits and a letter strip that many characters from the start or
// the end of a scan of that symbology.
#pragma once

#include <string>

#include "client/emulation/screen5250.h"
#include "platform/windows.h"

constexpr int kFieldScanSlots = kMaxFields5250;
constexpr int kFieldScanPoolSize = 500;

// Rebuilds the slots for the session's screen (the active session's only).
void Refresh_5250_field_ids(int session);
// The rebuild's steps: the markers of one text taken out with their
// effects, the rest kept as the slot's settings; and the settings texts
// around one field of a plane (`columns` positions a row; row and column
// of its first data position, 0-based). The pool's bytes still free.
void Parse_5250_field_scan_text(int index, const char* text, int length);
void Read_5250_field_scan_settings(const BYTE* plane, int columns, int rows, int row, int column,
                                   int length, int index);

// For the scan entry: whether any slot has settings; the field whose
// settings take the scan (the current one first), with the matched Data ID
// taken off the front of `scan`; 1 with the index, else 0.
bool Any_5250_field_scan_settings();
int Find_5250_field_for_scan(const Screen5250* screen, std::string* scan, int barcodeType, int* index);
// 1 when the slot's settings take a scan of that type (the Data ID that
// matched taken off `scan`), else 0.
int Match_5250_field_scan_ids(int index, std::string* scan, int barcodeType);
bool Field_5250_appends_scan(int index);
// The field's scan prefix; empty for none.
std::string Field_5250_scan_prefix(int index);
// The characters the slot's strip rules take from the start and the end of
// a scan of that type.
void Field_5250_strip_counts(int index, int barcodeType, int* fromStart, int* fromEnd);

// The letter of a bar-code type in settings texts (0 for none), and the
// type of a letter (-1 any, -2 none).
char Symbology_letter_of_type(int barcodeType);
int Barcode_type_of_letter(char letter);

// Accessors for scripts (session, field index first). Refused, with the
// result given, while the scan-settings are off, without a screen, or for
// an index outside the field count.
int Get_5250_field_data_id_count(int session, int index);  // -1 refused
// The n-th Data ID (0-based) into the buffer (terminated); its length, 0
// when there is none.
int Get_5250_field_data_id(int session, int index, int n, char* buffer, int size);
int Get_5250_field_symbology_count(int session, int index);  // -1 refused
// The name of the n-th symbology ("ANY" without settings); its length, 0
// for none.
int Get_5250_field_symbology_id(int session, int index, int n, char* buffer, int size);
// 1 when Data ID and symbology must both match (and when refused), 0 or.
int Get_5250_field_id_and_or(int session, int index);
// 1 done, 0 refused.
int Set_5250_field_data_id(int session, int index, const char* text);
int Set_5250_field_symbology_id(int session, int index, const char* name, int andOr);
int Get_5250_field_append_scan(int session, int index);  // -1 refused
int Set_5250_field_append_scan(int session, int index, int value);
int Get_5250_com_data_field(int session);  // -1 none or refused
int Set_5250_com_data_field(int session, int index, int on);
int Get_5250_field_scan_prefix(int session, int index, char* buffer, int size);
int Set_5250_field_scan_prefix(int session, int index, const char* text);

// Clears the settings (and owned texts) of every slot, and every prefix:
// at each rebuild and at emulation shutdown.
void Clear_5250_field_ids();
void Clear_5250_field_scan_prefixes();
