// qxgallery: every standard control in each of its states, a menu bar with
// accelerators, a context menu, a message box and a property sheet, in one
// dialog. What a person (and the display tests) try the platform's
// controls on.
#pragma once

#include "platform/windows.h"

namespace qx::gallery {

// Control ids, for tests and automation.
enum : int {
  kPush = 101, kDefault = 102, kDisabledPush = 103, kPicturePush = 104,
  kCheck = 105, kThreeState = 106, kDisabledCheck = 107,
  kRed = 108, kGreen = 109, kBlue = 110,
  kNameLabel = 120, kName = 121, kPasswordLabel = 122, kPassword = 123, kReadOnlyLabel = 124, kReadOnly = 125,
  kNotesLabel = 126, kNotes = 127, kDisabledEdit = 128,
  kFruitLabel = 140, kFruit = 141, kSizeLabel = 142, kSize = 143, kColourLabel = 144, kColour = 145,
  kTable = 160, kProgress = 161, kScroll = 162, kEtched = 170, kBlack = 171, kGreyFrame = 172, kPicture = 173,
  kSheet = 180, kMessage = 181, kStatus = 190,
};
// Menu commands.
enum : int {
  kOpen = 201, kRecent = 202, kExit = 203, kShowSheet = 204, kChecked = 205, kGreyed = 206, kAsk = 207, kCommon = 208
};
// The common controls window's controls and its toolbar's commands.
enum : int {
  kToolbar = 301, kTree = 302, kSpinEdit = 303, kSpin = 304, kSlider = 305, kCommonStatus = 306, kZoom = 307,
  kSpinLabel = 308, kSliderLabel = 309, kHelpPane = 310,
  kToolNew = 320, kToolOpen = 321, kToolSave = 322, kToolCut = 323, kToolCopy = 324, kToolPaste = 325,
  kToolBold = 326, kToolHelp = 327,
};

// The gallery dialog, shown, without owner; null when it cannot be made.
// The status line (kStatus) tells the last command it took.
HWND OpenGallery();
// The common controls window (toolbar with tips and a combo box, tree view
// with pictures, up-down with its edit, trackbar, a rich edit help pane for
// the selected item, status bar), shown, owned
// by `owner`; the same window again while it is open. The gallery opens it
// with F7 or View > Common controls.
HWND OpenCommonControls(HWND owner);
// A message of the gallery's thread: accelerators and the dialog's keys
// first; true when taken (else translate and dispatch it).
bool GalleryMessage(HWND gallery, MSG& msg);
// Handles every message the thread has waiting, as the gallery's loop does.
void HandleWaiting(HWND gallery);

}  // namespace qx::gallery
