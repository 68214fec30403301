// The framework's own texts and its message box.
#pragma once

#include <string>

#include "platform/windows.h"

namespace qx::mfc {

// Numbers of the framework's texts, kept in its own string table
// (framework_strings.rsc) in this order.
enum : UINT {
  kTextUnknownError = 0xF000,
  kTextFileGeneric,
  kTextFileNotFound,
  kTextFileBadPath,
  kTextFileTooManyOpen,
  kTextFileAccessDenied,
  kTextFileInvalid,
  kTextFileBadSeek,
  kTextFileHardIo,
  kTextFileSharing,
  kTextFileDiskFull,
  kTextFileEndOfFile,
  kTextArchiveGeneric,
  kTextArchiveReadOnly,
  kTextArchiveEndOfFile,
  kTextArchiveWriteOnly,
  kTextArchiveBadIndex,
  kTextArchiveBadClass,
  kTextArchiveBadSchema,
  kTextEnterInteger,
  kTextEnterUnsigned,
  kTextIntegerRange,
  kTextMaxChars,
  kTextAskToSave,
  kTextCreateDocumentFailed,
  kTextReady,
  kTextUntitled,
  kTextAllFilesFilter,
  kTextIndicatorCaps,
  kTextIndicatorNum,
  kTextIndicatorScroll,
  kTextPrintFailed,
  kTextNoPrinter,
  kTextLast = kTextNoPrinter,
  // Numbered as the programs' own tables number it, so that a program
  // without the text finds the framework's.
  kTextFailedToLaunchHelp = 61703,
};

// The text with that number ("%1" stands for a file name where one is
// named); empty for an unknown number.
std::u16string FrameworkText(UINT id);

// A message box owned by the main window (when there is one) with the
// application's name as caption; returns the answer.
int ShowFrameworkMessage(const std::u16string& text, UINT type);

}  // namespace qx::mfc
