// The screens of REFORMAT.BIN and the file as a whole. The file is a
// sequence of records up to the end tag 0x0000: 0xFFF0 starts a screen, and
// the sections that follow (header, modifications, verification, support,
// closing and speech-result lists) belong to it; after 0xFF91 they belong
// to the one global screen record, of which the client uses only the
// speech results.
//
// This is the one reader and writer of the file, for the client and the
// designer alike.
#pragma once

#include "platform/windows.h"
#include "shared/reformat/reformat_actions.h"
#include "shared/reformat/reformat_io.h"
#include "shared/reformat/screen_modifications.h"
#include "shared/reformat/verify_tests.h"

class CReformatScreen {
 public:
  CReformatScreen() = default;
  ~CReformatScreen();
  CReformatScreen(const CReformatScreen&) = delete;
  CReformatScreen& operator=(const CReformatScreen&) = delete;

  // The deleting destructor: frees the members, and the screen itself when
  // bit 0 of the flags is set. Returns the screen.
  CReformatScreen* Destroy(unsigned flags);

  // Each owned; null when absent.
  CScreenModifications* m_pModifications = nullptr;
  VerificationList* m_pVerification = nullptr;
  SupportActionList* m_pSupport = nullptr;
  ClosingActionList* m_pClosing = nullptr;
  SpeechResultList* m_pSpeechResults = nullptr;
  WCHAR m_szName[300]{};
  WCHAR m_szComment[1000]{};
  CReformatScreen* m_pNext = nullptr;

 private:
  void FreeMembers();
};

// What a file holds: the screens in file order and the global record.
struct ReformatScreens {
  CReformatScreen* m_pHead = nullptr;
  CReformatScreen* m_pTail = nullptr;
  CReformatScreen* m_pGlobal = nullptr;
};

// Deletes every screen and the global record.
void Free_reformat_screens(ReformatScreens* screens);

enum ReformatReadResult : int {
  kReformatReadComplete = 0,  // up to the end tag
  kReformatReadPartial = 1,   // stopped at an error; what came before it stays
};

// Reads the records of a stream into `screens` (appending). Messages of
// their own (a record of a newer version, an unknown verification item) go
// to `owner`; the general error message is the caller's. New layouts use
// `services` for their texts.
ReformatReadResult Read_reformat_data(ReformatStream& in, HWND owner, const ReformatServices* services,
                                      ReformatScreens* screens);
// Writes the file as the designer does: every screen with at least one
// verification test (0xFFF0, the header when it has a name, then each
// non-empty section), the global record's non-empty sections after 0xFF91
// (when it has any), and the end tag. False on a write failure.
bool Write_reformat_data(const ReformatScreens& screens, ReformatSink& out);

// The file at a device path: 0 when it cannot be opened, else 1 with
// `result` telling whether it was read to its end.
int Read_reformat_file(const WCHAR* path, HWND owner, const ReformatServices* services,
                       ReformatScreens* screens, ReformatReadResult* result);
// Writes the file (replacing it); false when it cannot be written.
bool Write_reformat_file(const WCHAR* path, const ReformatScreens& screens);

// Whether a screen goes into a written file, and whether two screens have
// the same header and the same sections (empty and absent alike).
bool Reformat_screen_written(const CReformatScreen* screen);
bool Reformat_screens_equal(const CReformatScreen* a, const CReformatScreen* b);
