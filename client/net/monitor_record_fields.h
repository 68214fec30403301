// One field of `record` into `image` by its table entry of the same name:
// the writers of the records the session monitor sends use these, whatever
// layer owns the record.
#pragma once

#include <iterator>

#include "client/net/record_image.h"

#define QX_NUMBER(table, name) image.Put(Image_field(table, #name), uint64_t(record->name))
#define QX_BYTES(table, name) image.Put_bytes(Image_field(table, #name), record->name, sizeof record->name)
#define QX_POINTER(table, name) image.Put_pointer(Image_field(table, #name), record->name)
#define QX_ARRAY(table, name) \
  image.Put_array(Image_field(table, #name), record->name, std::size(record->name), sizeof record->name[0])
