// reformat_dump FILE [COPY]
//
// Lists the screens of a REFORMAT.BIN (host path) with every item as the
// designer describes it, and with COPY writes them to a new file. Exit
// status: 0 read to its end, 1 read in part (what came before the error is
// listed and copied), 2 FILE or COPY could not be read or written.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "shared/reformat/reformat_screen.h"
#include "shared/text/text.h"

namespace {

// Takes the place of a message box during the run: the text goes to stderr, so it does not mix
// with the listing on stdout, and IDOK is returned at once without waiting for anyone.
int Print_box(HWND, const WCHAR* text, const WCHAR* caption, UINT) {
  char line[2048], title[256];
  Utf16_to_utf8(line, sizeof line, text, -1);
  Utf16_to_utf8(title, sizeof title, caption, -1);
  std::fprintf(stderr, "%s: %s\n", title, line);
  return IDOK;
}

void Print(const char* indent, const WCHAR* text) {
  char line[16000];
  Utf16_to_utf8(line, sizeof line, text, -1);
  std::printf("%s%s\n", indent, line);
}

// A template, so that one body serves lists of different item types; it relies only on Empty,
// m_pHead, m_pNext and Describe. A null or empty list prints nothing, not even its title.
template <class List>
void Print_list(const char* title, const List* list) {
  if (!list || list->Empty()) return;
  std::printf("  %s\n", title);
  WCHAR line[5000];
  for (auto* item = list->m_pHead; item; item = item->m_pNext) {
    item->Describe(line, 5000);
    Print("    ", line);
  }
}

// Parts that a screen lacks leave no line. The layout items hang directly under the Layout line,
// so they are walked here and not through Print_list, which would add a title.
void Print_screen(const CReformatScreen& screen) {
  if (screen.m_szName[0]) Print("  Name: ", screen.m_szName);
  if (screen.m_szComment[0]) Print("  Comment: ", screen.m_szComment);
  if (const CScreenModifications* layout = screen.m_pModifications) {
    std::printf("  Layout: %u rows, %u columns, font size %u, background %u\n", layout->m_wRows,
                layout->m_wColumns, layout->m_wFontSize, layout->m_bBackground);
    WCHAR line[5000];
    for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
      item->Describe(line, 5000);
      Print("    ", line);
    }
  }
  Print_list("Verification:", screen.m_pVerification);
  Print_list("Support actions:", screen.m_pSupport);
  Print_list("Closing actions:", screen.m_pClosing);
  Print_list("Speech results:", screen.m_pSpeechResults);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: reformat_dump FILE [COPY]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s cannot be read\n", argv[1]);
    return 2;
  }
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Has to be set before the read, so that messages raised there reach Print_box.
  Set_reformat_message_box_hook(Print_box);
  ReformatScreens screens;
  ReformatMemoryStream stream(bytes.data(), bytes.size());
  const ReformatReadResult result = Read_reformat_data(stream, nullptr, nullptr, &screens);
  int number = 0;
  for (const CReformatScreen* screen = screens.m_pHead; screen; screen = screen->m_pNext) {
    std::printf("Screen %d\n", ++number);
    Print_screen(*screen);
  }
  // The global screen has its own pointer beside the list, so it is printed separately, last and
  // without a number.
  if (screens.m_pGlobal) {
    std::printf("Global\n");
    Print_screen(*screens.m_pGlobal);
  }
  if (result != kReformatReadComplete) std::printf("Reading stopped at an error.\n");
  int status = result == kReformatReadComplete ? 0 : 1;
  if (argc == 3) {
    ReformatStringSink out;
    std::ofstream copy(argv[2], std::ios::binary);
    // The screens are built in memory first and written in one call. A COPY that could not be
    // opened needs no check of its own, because write on a failed stream tests false. Status 2
    // then replaces a 1 from a partial read.
    if (!Write_reformat_data(screens, out) || !copy.write(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()))) {
      std::fprintf(stderr, "%s cannot be written\n", argv[2]);
      status = 2;
    }
  }
  Free_reformat_screens(&screens);
  return status;
}
