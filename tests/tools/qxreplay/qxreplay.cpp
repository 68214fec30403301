// qxreplay: replays a recorded host trace into one emulation and prints the
// screen it leaves.
//
//   qxreplay [--emulation 5250|3270|vt] [--tn3270e] [--steps N] [--replies]
//            [--attributes] [--vt-class hp|vt100|vt220|xterm] [--utf8]
//            [--raw | --telnet] TRACE
//
// A .yml trace is a recorded flow: the host's steps are unwrapped from
// telnet and handed over block by block. Any other file is raw host bytes,
// handed over as one block (with --telnet it is unwrapped first). The
// emulation is taken from the option, else from the trace's folder name
// (tn5250, tn3270), else VT. --steps stops after that many host steps;
// --replies prints what the emulation sent back, one line per send;
// --attributes adds the per-cell attributes to a VT screen; --vt-class
// chooses the VT terminal class (VT220 by default) and --utf8 the UTF-8
// host mode, as a VT session's settings would.
//
// Exit codes: 0 done, 2 bad command line, 3 trace unreadable, 4 emulation
// not available.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/emulation/vt_config.h"
#include "client/net/host_send.h"
#include "client/runtime/session.h"
#include "tests/tools/qxreplay/replay_adapter.h"
#include "tests/tools/qxreplay/trace.h"

namespace {

using qx::replay::EmulationAdapter;

struct CommandLine {
  std::string emulation;
  std::string path;
  bool tn3270e = false;
  bool replies = false;
  bool attributes = false;
  bool raw = false;
  bool telnet = false;
  long steps = -1;
  int vtClass = -1;
  bool utf8 = false;
};

// The terminal classes by the names a person uses.
bool Vt_class_of(const std::string& name, int* vtClass) {
  static const struct {
    const char* name;
    int value;
  } kClasses[] = {{"hp", VT_CLASS_HP}, {"vt100", VT_CLASS_VT100}, {"vt220", VT_CLASS_VT220}, {"xterm", VT_CLASS_XTERM}};
  for (const auto& entry : kClasses) {
    if (name == entry.name) {
      *vtClass = entry.value;
      return true;
    }
  }
  return false;
}

void Usage() {
  fprintf(stderr,
          "usage: qxreplay [--emulation 5250|3270|vt] [--tn3270e] [--steps N] [--replies] [--attributes]\n"
          "                [--vt-class hp|vt100|vt220|xterm] [--utf8] [--raw | --telnet] TRACE\n");
}

bool Parse_command_line(int argc, char** argv, CommandLine* line) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--emulation" && i + 1 < argc) {
      line->emulation = argv[++i];
    } else if (arg == "--steps" && i + 1 < argc) {
      char* end = nullptr;
      line->steps = strtol(argv[++i], &end, 10);
      if (!end || *end || line->steps < 0) return false;
    } else if (arg == "--vt-class" && i + 1 < argc) {
      if (!Vt_class_of(argv[++i], &line->vtClass)) return false;
    } else if (arg == "--utf8") {
      line->utf8 = true;
    } else if (arg == "--tn3270e") {
      line->tn3270e = true;
    } else if (arg == "--attributes") {
      line->attributes = true;
    } else if (arg == "--replies") {
      line->replies = true;
    } else if (arg == "--raw") {
      line->raw = true;
    } else if (arg == "--telnet") {
      line->telnet = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return false;
    } else if (line->path.empty()) {
      line->path = arg;
    } else {
      return false;
    }
  }
  if (line->emulation.empty()) {
    if (line->path.find("tn5250") != std::string::npos) line->emulation = "5250";
    else if (line->path.find("tn3270") != std::string::npos) line->emulation = "3270";
    else line->emulation = "vt";
  }
  return !line->path.empty() && !(line->raw && line->telnet);
}

std::unique_ptr<EmulationAdapter> Make_adapter(const std::string& name) {
  if (name == "5250") return qx::replay::Make_5250_adapter();
  if (name == "3270") return qx::replay::Make_3270_adapter();
  if (name == "vt" || name == "VT") return qx::replay::Make_vt_adapter();
  return nullptr;
}

void Print_reply(void* context, int session, int appendEor, const BYTE* data, int length) {
  if (!*static_cast<bool*>(context)) return;
  printf("reply %d%s: %s\n", session, appendEor ? " EOR" : "",
         qx::replay::Hex_text(data, static_cast<size_t>(length)).c_str());
}

// The session runtime as a connected session 0 would find it.
void Set_up_runtime() {
  Reset_session_runtime();
  Alloc_session_records();
  g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
  g_nActiveSession = 0;
  if (SessionRecord* record = Get_session_record(0)) {
    record->connect_state = kConnectStateConnected;
    record->record_mode = 1;
    record->send_block_size = 1024;
  }
  g_bEmulationReady = 1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (!Parse_command_line(argc, argv, &line)) {
    Usage();
    return 2;
  }
  std::unique_ptr<EmulationAdapter> adapter = Make_adapter(line.emulation);
  if (!adapter) {
    fprintf(stderr, "qxreplay: unknown emulation %s\n", line.emulation.c_str());
    return 2;
  }
  std::string contents;
  if (!qx::replay::Read_file(line.path, &contents)) {
    fprintf(stderr, "qxreplay: cannot read %s\n", line.path.c_str());
    return 3;
  }

  bool flow = !line.raw && line.path.size() > 4 &&
              line.path.compare(line.path.size() - 4, 4, ".yml") == 0;
  std::vector<qx::replay::TraceStep> steps;
  if (flow) {
    std::string error;
    if (!qx::replay::Read_flow(contents, &steps, &error)) {
      fprintf(stderr, "qxreplay: %s: %s\n", line.path.c_str(), error.c_str());
      return 3;
    }
  } else {
    steps.push_back({true, std::vector<uint8_t>(contents.begin(), contents.end())});
  }

  bool recordMode = line.emulation != "vt" && line.emulation != "VT";
  bool unwrap = flow || line.telnet;
  qx::replay::TelnetUnwrapper telnet(recordMode);
  qx::replay::ReplayOptions options;
  options.tn3270e = line.tn3270e;
  options.attributes = line.attributes;
  options.vtClass = line.vtClass;
  options.utf8Host = line.utf8;
  if (flow && !line.tn3270e) {
    // The client's answer to the host's TN3270E offer tells the mode, unless
    // the host withdraws it afterwards.
    for (const auto& step : steps) {
      const std::vector<uint8_t>& b = step.bytes;
      for (size_t i = 0; i + 2 < b.size(); ++i) {
        if (b[i] != 0xFF || b[i + 2] != 0x28) continue;
        if (!step.fromServer && b[i + 1] == 0xFB) options.tn3270e = true;
        if (step.fromServer && (b[i + 1] == 0xFE || b[i + 1] == 0xFC)) options.tn3270e = false;
      }
    }
  }

  Set_up_runtime();
  Set_host_data_sink(Print_reply, &line.replies);
  std::string reason;
  if (!adapter->Start(0, options, &reason)) {
    fprintf(stderr, "qxreplay: %s\n", reason.c_str());
    return 4;
  }

  long hostSteps = 0;
  for (const auto& step : steps) {
    if (!step.fromServer) continue;
    if (line.steps >= 0 && hostSteps >= line.steps) break;
    ++hostSteps;
    if (!unwrap) {
      adapter->Feed(0, step.bytes.data(), static_cast<int>(step.bytes.size()), false);
      continue;
    }
    for (const auto& block : telnet.Push(step.bytes.data(), step.bytes.size())) {
      if (block.bytes.empty() && !block.endOfRecord) continue;
      adapter->Feed(0, block.bytes.data(), static_cast<int>(block.bytes.size()),
                    block.endOfRecord);
    }
  }
  fputs(adapter->DumpScreen(0).c_str(), stdout);
  adapter->Stop(0);
  Set_host_data_sink(nullptr, nullptr);
  Reset_session_runtime();
  return 0;
}
