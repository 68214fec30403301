// Our VT parser with its screen against libvterm (state and screen layers)
// on the same in-memory streams, 80 x 24, fed in 4 KiB chunks:
//   plain      ASCII lines, each scrolling the screen
//   ls_color   `ls -lR --color` output (ls_lR_color.bin beside this file)
//   sgr        one SGR colour per character
//   cursor     random cursor addressing, one character per position
//   utf8       Latin text in UTF-8 (accents, quotes, dashes, ellipses);
//              ours in UTF-8 host mode, libvterm with UTF-8 on
//   prose      English paragraphs, lines cut at words, a blank line between
//   curses     a full-screen program: a title bar, rows rewritten in place
//              with colours and erase-to-end, the body scrolled in a region
//              and a status line in reverse
//   cjk        Chinese text in UTF-8; ours in UTF-8 host mode on the GBK
//              display page
//   insert     insert mode on, each line typed into the middle of the row
//              ahead of what stood there
//   sgr_mixed  renditions as programs send them: one to three parameters
//              every one to six characters, a tenth of them 256-colour
//              (38;5;n or 48;5;n), lines of 80 columns
//   edit       a full-screen editor's controls: relative cursor moves
//              (CUU, CUD, CUF, CUB), EL, ECH, DCH, ICH, a scroll region
//              with RI and IND, IL, DL, DECSC and DECRC among short texts
//   cjk_mixed  Chinese with ASCII words and numbers in UTF-8, lines of
//              20-78 columns; ours on the GBK display page
//   source     real source text (source_text.txt beside this file: C++
//              of this project, lines of 38 bytes on average), LF as CR LF
//   cjk_all    CJK ideographs drawn evenly over the whole repertoire of
//              the Basic Multilingual Plane (Extension A, U+3400-U+4DBF,
//              and the unified block, U+4E00-U+9FFF), words of one to
//              four and a blank: nearly every character is one not met
//              before in its block. Ours in UTF-8 host mode on the GBK
//              display page, which lacks Extension A and the newest
//              unified ideographs: they show as "??"
// Each stream runs through both in one binary; the "same_screen" counter
// is 1 when both left the same final text on the screen.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/vthp_bench_session.h"
#include "client/emulation/codepage.h"

namespace {

constexpr size_t kChunk = 4096;
constexpr size_t kStreamSize = 2 << 20;
const std::string kAutoWrap = "\x1b[?7h";

std::string Plain_stream() {
  std::string out = kAutoWrap;
  for (int line = 0; out.size() < kStreamSize; ++line) {
    for (int i = 0; i < 79; ++i) out += static_cast<char>('!' + (line + i) % 94);
    out += "\r\n";
  }
  return out;
}

std::string Ls_stream() {
  std::ifstream in(VT_BENCH_DATA "/ls_lR_color.bin", std::ios::binary);
  std::string once((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out = kAutoWrap;
  if (once.empty()) return out;
  while (out.size() < kStreamSize) out += once;
  return out;
}

std::string Sgr_stream() {
  std::mt19937 random(7);
  std::string out = kAutoWrap;
  char text[32];
  for (int i = 0; out.size() < kStreamSize; ++i) {
    snprintf(text, sizeof text, "\x1b[%u;%um%c", static_cast<unsigned>(30 + random() % 8),
             static_cast<unsigned>(40 + random() % 8),
             static_cast<char>('A' + i % 26));
    out += text;
    if (i % 80 == 79) out += "\r\n";
  }
  return out;
}

std::string Cursor_stream() {
  std::mt19937 random(11);
  std::string out = kAutoWrap;
  char text[32];
  for (int i = 0; out.size() < kStreamSize; ++i) {
    snprintf(text, sizeof text, "\x1b[%u;%uH%c", static_cast<unsigned>(1 + random() % 24),
             static_cast<unsigned>(1 + random() % 80),
             static_cast<char>('a' + i % 26));
    out += text;
  }
  return out;
}

// The words in turn, each with a blank after it, a line ended before a
// word that would pass column 79; `width` counts a word's columns.
std::string Word_lines(const char* const* words, int count, size_t (*width)(const std::string&)) {
  std::string out = kAutoWrap;
  size_t column = 0;
  for (int i = 0; out.size() < kStreamSize; ++i) {
    const std::string word = std::string(words[i % count]) + " ";
    const size_t columns = width(word);
    if (column + columns > 79) {
      out += "\r\n";
      column = 0;
    }
    out += word;
    column += columns;
  }
  return out;
}

std::string Utf8_stream() {
  static const char* const kWords[] = {"caf\xC3\xA9", "na\xC3\xAFve", "\xC2\xAB" "d\xC3\xA9j\xC3\xA0\xC2\xBB",
                                       "\xE2\x80\x94", "\xE2\x80\xA6", "\xE2\x80\xBAsoir\xE2\x80\xB9",
                                       "gar\xC3\xA7on", "\xC3\x9C" "bung", "stra\xC3\x9F" "e", "fen\xC3\xAAtre",
                                       "\xE2\x82\xAC" "5", "ni\xC3\xB1o", "\xC5\x93uvre", "text"};
  return Word_lines(kWords, 14, [](const std::string& word) {
    size_t width = 0;  // characters, not bytes
    for (unsigned char c : word) width += (c & 0xC0) != 0x80 ? 1 : 0;
    return width;
  });
}

std::string Prose_stream() {
  static const char* const kWords[] = {"the", "terminal", "writes", "each", "line", "of", "text", "as",
                                       "it", "comes,", "and", "a", "reader", "follows", "paragraphs",
                                       "that", "scroll", "up", "from", "the", "bottom", "row."};
  std::string out = kAutoWrap;
  std::string line;
  for (int i = 0; out.size() < kStreamSize; ++i) {
    const std::string word = kWords[(i * 7 + i / 5) % 22];
    if (line.size() + word.size() + 1 > 72) {
      out += line + "\r\n";
      line.clear();
      if (i % 61 == 0) out += "\r\n";
    }
    line += word + " ";
  }
  return out;
}

std::string Curses_stream() {
  std::mt19937 random(13);
  std::string out = kAutoWrap + "\x1b[H\x1b[2J\x1b[7m title \x1b[K\x1b[0m";
  char text[96];
  for (int frame = 0; out.size() < kStreamSize; ++frame) {
    for (int k = 0; k < 6; ++k) {
      snprintf(text, sizeof text, "\x1b[%u;%uH\x1b[%u;1m%5u\x1b[0m item %u value %u\x1b[K",
               static_cast<unsigned>(2 + random() % 21), static_cast<unsigned>(1 + random() % 20),
               static_cast<unsigned>(31 + random() % 7), static_cast<unsigned>(random() % 100000),
               static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 1000000));
      out += text;
    }
    // A new line at the foot of the body, the rest moving up in the region.
    snprintf(text, sizeof text, "\x1b[2;23r\x1b[23;1H\n\x1b[32mline %d\x1b[0m of the log\x1b[r",
             frame);
    out += text;
    snprintf(text, sizeof text, "\x1b[24;1H\x1b[7m frame %d \x1b[K\x1b[0m", frame);
    out += text;
  }
  return out;
}

std::string Cjk_stream() {
  static const char* const kWords[] = {"\xE4\xB8\xAD\xE6\x96\x87", "\xE7\xBB\x88\xE7\xAB\xAF",
                                       "\xE6\x98\xBE\xE7\xA4\xBA", "\xE6\x96\x87\xE5\xAD\x97",
                                       "\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82",
                                       "\xE6\x95\xB0\xE6\x8D\xAE\xEF\xBC\x8C"};
  // Wide characters and the blank.
  return Word_lines(kWords, 6, [](const std::string& word) { return (word.size() - 1) / 3 * 2 + 1; });
}

std::string Insert_stream() {
  std::string out = kAutoWrap + "\x1b[4h";
  for (int line = 0; out.size() < kStreamSize; ++line) {
    out += "\r\x1b[21G";
    for (int i = 0; i < 50; ++i) out += static_cast<char>('!' + (line + i) % 94);
    out += "\r\n";
    for (int i = 0; i < 79; ++i) out += static_cast<char>('a' + (line + i) % 26);
  }
  return out;
}

std::string Sgr_mixed_stream() {
  std::mt19937 random(17);
  static const unsigned kRenditions[] = {0, 1, 4, 7, 22, 24, 27, 39, 49, 2, 5, 25};
  std::string out = kAutoWrap;
  char text[48];
  int column = 0;
  while (out.size() < kStreamSize) {
    out += "\x1b[";
    const unsigned count = 1 + random() % 3;
    for (unsigned i = 0; i < count; ++i) {
      if (i) out += ';';
      const unsigned kind = random() % 10;
      if (kind == 0) {
        snprintf(text, sizeof text, "%u;5;%u", random() % 2 ? 38u : 48u, static_cast<unsigned>(random() % 256));
      } else if (kind < 4) {
        snprintf(text, sizeof text, "%u", kRenditions[random() % 12]);
      } else {
        static const unsigned kBases[] = {30, 40, 90, 100};
        snprintf(text, sizeof text, "%u", kBases[random() % 4] + static_cast<unsigned>(random() % 8));
      }
      out += text;
    }
    out += 'm';
    const int characters = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < characters; ++i) {
      out += static_cast<char>('a' + random() % 26);
      if (++column == 80) {
        out += "\r\n";
        column = 0;
      }
    }
  }
  return out;
}

std::string Edit_stream() {
  std::mt19937 random(19);
  std::string out = kAutoWrap + "\x1b[H\x1b[2J";
  char text[48];
  auto Number = [&](unsigned most) { return static_cast<unsigned>(1 + random() % most); };
  while (out.size() < kStreamSize) {
    switch (random() % 12) {
      case 0: snprintf(text, sizeof text, "\x1b[%uA", Number(5)); break;
      case 1: snprintf(text, sizeof text, "\x1b[%uB", Number(5)); break;
      case 2: snprintf(text, sizeof text, "\x1b[%uC", Number(10)); break;
      case 3: snprintf(text, sizeof text, "\x1b[%uD", Number(10)); break;
      case 4: snprintf(text, sizeof text, "\x1b[%uK", static_cast<unsigned>(random() % 3)); break;
      case 5: snprintf(text, sizeof text, "\x1b[%uX", Number(8)); break;
      case 6: snprintf(text, sizeof text, "\x1b[%uP", Number(4)); break;
      case 7: snprintf(text, sizeof text, "\x1b[%u@", Number(4)); break;
      case 8: {
        // A region, a line scrolled in at its top or its foot, the region
        // taken off again.
        const unsigned top = Number(12);
        const unsigned bottom = top + Number(10);
        if (random() % 2) {
          snprintf(text, sizeof text, "\x1b[%u;%ur\x1b[%u;1H\x1bM\x1b[r", top, bottom, top);
        } else {
          snprintf(text, sizeof text, "\x1b[%u;%ur\x1b[%u;1H\x1b" "D\x1b[r", top, bottom, bottom);
        }
        break;
      }
      // IL and DL take the cursor to the first column in xterm and here
      // (libvterm keeps it): the CR makes both sides stand alike.
      case 9: snprintf(text, sizeof text, "\x1b[%u%c\r", Number(3), random() % 2 ? 'L' : 'M'); break;
      case 10: snprintf(text, sizeof text, "\x1b" "7\x1b[%u;%uHstatus\x1b" "8", Number(24), Number(70)); break;
      default: snprintf(text, sizeof text, "\x1b[%u;%uH", Number(24), Number(80)); break;
    }
    out += text;
    const int characters = static_cast<int>(random() % 12);
    for (int i = 0; i < characters; ++i) out += static_cast<char>('a' + random() % 26);
  }
  return out;
}

std::string Cjk_mixed_stream() {
  std::mt19937 random(23);
  static const char* const kHan[] = {"\xE4\xB8\xAD\xE6\x96\x87", "\xE7\xBB\x88\xE7\xAB\xAF",
                                     "\xE6\x98\xBE\xE7\xA4\xBA", "\xE6\x96\x87\xE5\xAD\x97",
                                     "\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82", "\xE6\x95\xB0\xE6\x8D\xAE\xEF\xBC\x8C"};
  static const char* const kAscii[] = {"ssh", "2024-05-01", "OK", "error:", "v1.2", "(42)", "http"};
  std::string out = kAutoWrap;
  while (out.size() < kStreamSize) {
    const int width = 20 + static_cast<int>(random() % 59);
    int column = 0;
    for (;;) {
      std::string word;
      int columns = 0;
      if (random() % 3) {
        word = kHan[random() % 6];
        columns = static_cast<int>(word.size() / 3 * 2);
      } else {
        word = kAscii[random() % 7];
        columns = static_cast<int>(word.size());
      }
      if (column + columns + 1 > width) break;
      out += word + " ";
      column += columns + 1;
    }
    out += "\r\n";
  }
  return out;
}

std::string Cjk_all_stream() {
  std::mt19937 random(29);
  std::string out = kAutoWrap;
  int column = 0;
  while (out.size() < kStreamSize) {
    const int characters = 1 + static_cast<int>(random() % 4);
    if (column + characters * 2 + 1 > 79) {
      out += "\r\n";
      column = 0;
    }
    for (int i = 0; i < characters; ++i) {
      // Extension A, then the unified block after the hexagrams between.
      unsigned code = 0x3400 + static_cast<unsigned>(random() % (0x4DC0 - 0x3400 + 0xA000 - 0x4E00));
      if (code >= 0x4DC0) code += 0x4E00 - 0x4DC0;
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    out += ' ';
    column += characters * 2 + 1;
  }
  return out;
}

std::string Source_stream() {
  std::ifstream in(VT_BENCH_DATA "/source_text.txt", std::ios::binary);
  std::string once;
  for (char c; in.get(c);) {
    if (c == '\n') once += '\r';
    once += c;
  }
  std::string out = kAutoWrap;
  if (once.empty()) return out;
  while (out.size() < kStreamSize) out += once;
  return out;
}

constexpr int kUtf8Stream = 4;
constexpr int kCjkStream = 7;
constexpr int kCjkMixedStream = 11;
constexpr int kCjkAllStream = 13;
constexpr int kStreams = 14;

const std::string& Stream(int which) {
  static const std::string streams[] = {Plain_stream(),  Ls_stream(),       Sgr_stream(),    Cursor_stream(),
                                        Utf8_stream(),   Prose_stream(),    Curses_stream(), Cjk_stream(),
                                        Insert_stream(), Sgr_mixed_stream(), Edit_stream(),  Cjk_mixed_stream(),
                                        Source_stream(), Cjk_all_stream()};
  return streams[which];
}

bool Cjk(int which) { return which == kCjkStream || which == kCjkMixedStream || which == kCjkAllStream; }
bool Utf8_host(int which) { return which == kUtf8Stream || Cjk(which); }

int g_nStream = 0;

// Ours in UTF-8 host mode for the UTF-8 streams; every other stream on the
// default pair, whatever stream ran before it in the process.
ScreenVthp* New_session() {
  ScreenVthp* record = qx::bench::New_vthp_bench_session();
  Session_select_code_page_pair(0, Cjk(g_nStream) ? 936 : 0, 0, 18);
  if (Utf8_host(g_nStream)) {
    if (CodePageState* page = Get_session_code_page_state(0)) Set_server_code_page(page, kCodePageUtf8);
  }
  return record;
}

void Run_ours(const std::string& stream) { qx::bench::Feed_vthp_bench_session(stream); }

VTerm* New_vterm() {
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, Utf8_host(g_nStream) ? 1 : 0);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  return vt;
}

void Run_vterm(VTerm* vt, const std::string& stream) {
  for (size_t offset = 0; offset < stream.size(); offset += kChunk) {
    size_t n = stream.size() - offset < kChunk ? stream.size() - offset : kChunk;
    vterm_input_write(vt, stream.data() + offset, n);
  }
  vterm_screen_flush_damage(vterm_obtain_screen(vt));
}

std::string Vterm_text(VTerm* vt) {
  std::string text;
  VTermScreen* screen = vterm_obtain_screen(vt);
  for (int r = 0; r < 24; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      row += cell.chars[0] && cell.chars[0] < 0x80 ? static_cast<char>(cell.chars[0]) : ' ';
      if (cell.width == 2 && c + 1 < 80) {
        row += ' ';
        ++c;
      }
    }
    text += row + "\n";
  }
  return text;
}

std::string Our_text(const ScreenVthp* record) {
  std::string text;
  for (int r = 0; r < 24; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      BYTE b = record->cells[Vthp_cell(record, r, c) * 2];
      // No CJK stream has a "?" of its own: there it is a column of a
      // character the page lacks.
      row += b && b < 0x80 && !(b == '?' && Cjk(g_nStream)) ? static_cast<char>(b) : ' ';
      // A double-byte character's second byte may look like ASCII.
      if (b >= 0x80 && Cjk(g_nStream) && c + 1 < 80) {
        row += ' ';
        ++c;
      }
    }
    text += row + "\n";
  }
  return text;
}

bool Same_screen(int which) {
  g_nStream = which;
  ScreenVthp* record = New_session();
  Run_ours(Stream(which));
  VTerm* vt = New_vterm();
  Run_vterm(vt, Stream(which));
  bool same = Our_text(record) == Vterm_text(vt);
  vterm_free(vt);
  return same;
}

void BM_ours(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  const std::string& stream = Stream(which);
  bool same = Same_screen(which);
  New_session();
  for (auto _ : state) Run_ours(stream);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["same_screen"] = same ? 1 : 0;
}

void BM_libvterm(benchmark::State& state) {
  g_nStream = static_cast<int>(state.range(0));
  const std::string& stream = Stream(g_nStream);
  VTerm* vt = New_vterm();
  for (auto _ : state) Run_vterm(vt, stream);
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// Controls inside one long sequence (800,000 times "CSI 1 ; CR", never
// ended) fed in blocks of the given size: the time must not grow with the
// block, as it would if each control moved the rest of the block.
void BM_ControlsInsideASequence(benchmark::State& state) {
  std::string stream;
  for (int i = 0; i < 800000; ++i) stream += "\x1b[1;\r";
  const size_t block = static_cast<size_t>(state.range(0));
  std::vector<BYTE> bytes(block);
  for (auto _ : state) {
    g_nStream = 0;
    New_session();
    for (size_t offset = 0; offset < stream.size(); offset += block) {
      const size_t n = std::min(block, stream.size() - offset);
      memcpy(bytes.data(), stream.data() + offset, n);
      Process_vthp_data(0, bytes.data(), static_cast<int>(n));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ControlsInsideASequence)->ArgName("block")->Arg(4096)->Arg(1 << 20)->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);

void Streams(benchmark::internal::Benchmark* bench) {
  bench->ArgName("stream");
  for (int i = 0; i < kStreams; ++i) bench->Arg(i);
  bench->Unit(benchmark::kMillisecond);
}

}  // namespace

// stream 0 plain, 1 ls_color, 2 sgr, 3 cursor, 4 utf8, 5 prose, 6 curses, 7 cjk, 8 insert,
// 9 sgr_mixed, 10 edit, 11 cjk_mixed, 12 source, 13 cjk_all
BENCHMARK(BM_ours)->Apply(Streams);
BENCHMARK(BM_libvterm)->Apply(Streams);
