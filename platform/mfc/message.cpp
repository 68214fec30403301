#include "platform/mfc/message.h"

#include "platform/mfc/app.h"

namespace qx::mfc {

namespace {

struct Text {
  UINT id;
  const char16_t* text;
};

constexpr Text kTexts[] = {
    {kTextUnknownError, u"An unexpected error occurred."},
    {kTextFileGeneric, u"The file %1 could not be used."},
    {kTextFileNotFound, u"The file %1 was not found."},
    {kTextFileBadPath, u"The path of %1 is not valid."},
    {kTextFileTooManyOpen, u"Too many files are open to open %1."},
    {kTextFileAccessDenied, u"Access to %1 was denied."},
    {kTextFileInvalid, u"The file handle of %1 is not valid."},
    {kTextFileBadSeek, u"Moving within %1 failed."},
    {kTextFileHardIo, u"A device error occurred on %1."},
    {kTextFileSharing, u"%1 is in use by another program."},
    {kTextFileDiskFull, u"The disk is full; %1 could not be written."},
    {kTextFileEndOfFile, u"The end of %1 was reached unexpectedly."},
    {kTextArchiveGeneric, u"The file %1 could not be read or written."},
    {kTextArchiveReadOnly, u"%1 was opened for reading and cannot be written."},
    {kTextArchiveEndOfFile, u"%1 ends before the data it should hold."},
    {kTextArchiveWriteOnly, u"%1 was opened for writing and cannot be read."},
    {kTextArchiveBadIndex, u"%1 is not in the expected format."},
    {kTextArchiveBadClass, u"%1 holds an object of an unexpected kind."},
    {kTextArchiveBadSchema, u"%1 was written by another version of the program."},
    {kTextEnterInteger, u"Please enter a whole number."},
    {kTextEnterUnsigned, u"Please enter a whole number of 0 or more."},
    {kTextIntegerRange, u"Please enter a whole number from %1 to %2."},
    {kTextMaxChars, u"Please enter no more than %1 characters."},
};

}  // namespace

std::u16string FrameworkText(UINT id) {
  for (const Text& text : kTexts) {
    if (text.id == id) return text.text;
  }
  return {};
}

int ShowFrameworkMessage(const std::u16string& text, UINT type) {
  HWND owner = nullptr;
  const WCHAR* caption = u"";
  if (CWinApp* app = AfxGetApp()) {
    if (app->m_pMainWnd != nullptr) owner = app->m_pMainWnd->GetSafeHwnd();
    if (app->m_pszAppName != nullptr) caption = app->m_pszAppName;
  }
  return MessageBoxW(owner, text.c_str(), caption, type);
}

}  // namespace qx::mfc
