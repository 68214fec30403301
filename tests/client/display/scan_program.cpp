// A program of the device beside the client, for the scan tests. Run with
// QX_DEVICE_ROOT set:
//   qx_scan_program MARKER OUT [NUMBER IDENTIFIER TEXT]
// It shows a window with an edit control and takes the device's
// foreground. With a block: writes the shared scan page "QXScanPage" and
// NUMBER (hexadecimal) as an outside scanner driver does (identifier, the
// text's length, the text) and broadcasts "Quorvane Telnet Scan Data" with
// NUMBER. Then it creates MARKER and handles messages; each Enter or Tab
// typed into it writes the edit's text and "<ENTER>" or "<TAB>" as a line
// of OUT and empties the edit. "QxScanProgramStop" ends it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/windows.h"

namespace {

constexpr int kEditId = 100;

LRESULT CALLBACK Frame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

HANDLE Write_scan_page(unsigned number, int identifier, const char* text) {
  WCHAR name[32];
  StringCchPrintfW(name, 32, u"QXScanPage%08X", number);
  HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
  if (!block) return nullptr;
  BYTE* page = static_cast<BYTE*>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0));
  if (!page) return nullptr;
  const uint32_t length = static_cast<uint32_t>(strlen(text));
  for (int i = 0; i < 4; ++i) {
    page[i] = static_cast<BYTE>(static_cast<uint32_t>(identifier) >> (8 * i));
    page[4 + i] = static_cast<BYTE>(length >> (8 * i));
  }
  memcpy(page + 8, text, length < 4088 ? length : 4088);
  UnmapViewOfFile(page);
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) return 99;
  InitCommonControls();
  WNDCLASSW frameClass{};
  frameClass.lpfnWndProc = Frame;
  frameClass.lpszClassName = u"QxScanProgram";
  RegisterClassW(&frameClass);
  HWND frame = CreateWindowExW(0, u"QxScanProgram", u"Scan program", WS_VISIBLE, 0, 0, 200, 60, nullptr,
                               nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, WC_EDIT, u"", WS_CHILD | WS_VISIBLE, 4, 4, 190, 24, frame,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), nullptr, nullptr);
  if (!frame || !edit) return 97;
  SetForegroundWindow(frame);
  SetFocus(edit);
  HANDLE block = nullptr;
  if (argc == 6) {
    const unsigned number = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 16));
    block = Write_scan_page(number, std::atoi(argv[4]), argv[5]);
    if (!block) return 96;
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(u"Quorvane Telnet Scan Data"), 0, static_cast<LPARAM>(number));
  }
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 98;
  const int marker = open(argv[1], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (marker >= 0) close(marker);
  const UINT stop = RegisterWindowMessageW(u"QxScanProgramStop");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == stop) break;
    if (message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_TAB)) {
      WCHAR text[256] = {};
      GetWindowTextW(edit, text, 256);
      for (const WCHAR* c = text; *c; ++c) std::fputc(*c < 0x80 ? static_cast<int>(*c) : '?', out);
      std::fputs(message.wParam == VK_RETURN ? "<ENTER>\n" : "<TAB>\n", out);
      std::fflush(out);
      SetWindowTextW(edit, u"");
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  std::fclose(out);
  if (block) CloseHandle(block);
  DestroyWindow(frame);
  return 0;
}
