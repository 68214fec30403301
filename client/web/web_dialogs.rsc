// The WEB session's dialogs in the client's resource module.

// The message overlay laid over a page ("Network Out of Range", "-- Session
// Locked --", the screen view's messages): a bordered box without a caption
// holding six centred lines of at most 20 characters.
dialog IDD_WEB_MESSAGE {
  position 0 0 110 82
  style WS_POPUP | WS_BORDER
  font 9 "Tahoma"
  control IDC_WEB_MESSAGE_LINE1 "Static" "" 2 4 106 12
    style WS_CHILD | WS_VISIBLE | SS_CENTER
  control IDC_WEB_MESSAGE_LINE2 "Static" "" 2 16 106 12
    style WS_CHILD | WS_VISIBLE | SS_CENTER
  control IDC_WEB_MESSAGE_LINE3 "Static" "" 2 28 106 12
    style WS_CHILD | WS_VISIBLE | SS_CENTER
  control IDC_WEB_MESSAGE_LINE4 "Static" "" 2 40 106 12
    style WS_CHILD | WS_VISIBLE | SS_CENTER
  control IDC_WEB_MESSAGE_LINE5 "Static" "" 2 52 106 12
    style WS_CHILD | WS_VISIBLE | SS_CENTER
  control IDC_WEB_MESSAGE_LINE6 "Static" "" 2 64 106 12
    style WS_CHILD | WS_VISIBLE | SS_CENTER
}
