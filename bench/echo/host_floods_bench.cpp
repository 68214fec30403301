// Hosts that write without pause what costs the client most for its bytes,
// drained by the real client (Sablirox beside the bench program) on the
// text display of a pseudo-terminal:
//
// Flood3270EraseWrites (arguments: MB, records a write): a TN3270 host of
// the bench's own sends 30-byte Erase/Write records (a field and 21
// characters each) as fast as the client reads them, one record or 4096 a
// send, then a Read Buffer; the client's answer stops the clock.
// QX_BENCH_LOG_LEVEL=0 runs the client with its verbose log on.
//
// SizeChurn (argument: KB): a VT host of the bench's own writes window-size
// (`ESC [ 8;r;c t`) and column-mode (`ESC [ ? 3 h/l`) changes without pause,
// ends on 132 columns with a line of text and asks for the cursor's place;
// the report stops the clock.
//
// Counters: mb_s / kb_s (the bytes over the time from the first byte sent
// to the answer), after_host_ms (from the host's last byte taken by its
// socket to the answer: how long the client stays busy after the host
// stops), client_cpu_ms, load (one-minute load at the start).
// Whole-process benchmark only.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bench/client_run.h"
#include "bench/tn3270_host.h"

namespace {

using qx::bench::Clock;
using qx::bench::Ms;

double Load_now() {
  double load[1] = {-1};
  getloadavg(load, 1);
  return load[0];
}

// The times a flooding host keeps.
struct FloodTimes {
  std::atomic<bool> go{false}, done{false};
  long bytes = 0;
  long records_a_write = 1;  // the 3270 host's records given to each send
  Clock::time_point start{}, sent{}, answered{};
};

// 30-byte Erase/Write records, each a new screen: WCC, SBA to row 2, a
// field, 21 characters with the record's number, IAC EOR.
std::string Erase_write_records(long from, long count) {
  std::string records;
  records.reserve(static_cast<size_t>(count) * 30);
  for (long n = from; n < from + count; ++n) {
    records += "\xF5\xC3\x11" + qx::bench::Address_3270(80) + "\x1D\x60";
    records += "\xD9\xC5\xC3\xD6\xD9\xC4\x40\xD5\xE4\xD4\xC2\xC5\xD9\x40";  // RECORD NUMBER
    for (long rest = n, i = 0; i < 7; ++i, rest /= 10) records += static_cast<char>(0xF0 + rest % 10);
    records += "\xFF\xEF";
  }
  return records;
}

// The host's part of Flood3270EraseWrites: waits for the bench's word,
// floods, asks for the buffer and waits for it, then shows FINISHED.
qx::bench::Tn3270Host::After Erase_write_flood(FloodTimes& times) {
  return [&times](qx::bench::Tn3270Host& host, const std::atomic<bool>& stopping) {
    while (!times.go && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    times.start = Clock::now();
    const long each = times.records_a_write;
    for (long n = 0; n * 30 < times.bytes && !stopping; n += each)
      if (!host.Send_all(Erase_write_records(n, each))) return;
    times.sent = Clock::now();
    if (!host.Send_all("\xF2\xFF\xEF") || !host.Read_until("\xFF\xEF")) return;
    times.answered = Clock::now();
    times.done = true;
    host.Send_all("\xF5\xC3\x11" + qx::bench::Address_3270(0) + "\xC6\xC9\xD5\xC9\xE2\xC8\xC5\xC4\xFF\xEF");
  };
}

void Report(benchmark::State& state, const FloodTimes& times, double cpuMs, double load, const char* rate,
            double scale) {
  const double ms = Ms(times.start, times.answered);
  state.counters[rate] = static_cast<double>(times.bytes) / scale / (ms / 1000);
  state.counters["after_host_ms"] = Ms(times.sent, times.answered);
  state.counters["drain_ms"] = ms;
  if (cpuMs >= 0) state.counters["client_cpu_ms"] = cpuMs;
  state.counters["load"] = load;
}

// QX_BENCH_LOG_LEVEL (0 verbose to 4): the client logs at that level into
// its log file, as a person's qxlogcfg.txt beside the program asks.
void Write_log_settings(const std::string& root) {
  const char* level = getenv("QX_BENCH_LOG_LEVEL");
  if (!level || !*level) return;
  std::ofstream(root + "/device/Program Files/Sablirox/qxlogcfg.txt")
      << "level=" << level << "\r\n";
}

void Flood3270EraseWrites(benchmark::State& state) {
  for (auto _ : state) {
    const double load = Load_now();
    FloodTimes times;
    times.bytes = state.range(0) << 20;
    times.records_a_write = state.range(1);
    qx::bench::Tn3270Host host(Erase_write_flood(times));
    qx::bench::ClientRun run(state);
    if (!run.Prepare({}) || !host.Listen()) return;
    std::ofstream(run.Root() + "/device/Program Files/Sablirox/Config/profiles.dat")
        << "[profile]\r\nserver_ip_address=127.0.0.1\r\nserver_alias_name=Host1\r\nport_number=" << host.Port()
        << "\r\ntelnet_terminal_type=IBM-3278-2\r\nnAutoLaunchSession=1\r\n";
    Write_log_settings(run.Root());
    Clock::time_point exec;
    if (!run.Exec(exec) || !run.Wait_for("INPUT:")) return;
    const double cpuBefore = qx::bench::Cpu_ms(run.Pid());
    times.go = true;
    if (!run.Wait_for("FINISHED") || !times.done) return;
    Report(state, times, qx::bench::Cpu_ms(run.Pid()) - cpuBefore, load, "mb_s", 1 << 20);
  }
}
BENCHMARK(Flood3270EraseWrites)
    ->ArgNames({"mb", "records_a_write"})
    ->Args({10, 1})
    ->Args({10, 4096})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A VT host of the bench's own, no telnet options: once told, it writes
// the churn, then 132 columns, a line and a cursor-place request, and
// waits for the report.
class ChurnHost {
 public:
  explicit ChurnHost(FloodTimes& times) : times_(times) {}
  ~ChurnHost() { Stop(); }

  bool Listen() { return host_.Listen([this] { Serve(); }); }
  unsigned short Port() const { return host_.Port(); }
  void Stop() { host_.Stop(); }

 private:
  bool Send_all(const std::string& bytes) { return host_.Send_all(bytes); }

  void Serve() {
    Send_all("churn host ready\r\n");
    while (!times_.go && !host_.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The client's own telnet options and answers are read and dropped
    // as they come, so that its writes never wait on this host.
    std::thread reader([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t got = recv(host_.Connection(), buffer, sizeof buffer, 0);
        if (got <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<size_t>(got));
      }
    });
    const std::string steps[] = {"\x1b[8;9999;9999t", "\x1b[?3h", "\x1b[8;24;80t", "\x1b[?3l", "\x1b[8;30;100t"};
    std::string churn;
    for (size_t i = 0; churn.size() < 65536; ++i) churn += steps[i % std::size(steps)];
    times_.start = Clock::now();
    for (long sent = 0; sent < times_.bytes && !host_.Stopping(); sent += static_cast<long>(churn.size()))
      if (!Send_all(churn)) break;
    times_.sent = Clock::now();
    Send_all("\x1b[?3h\x1b[8;26;132tCHURN-FINISHED-132\x1b[6n");
    for (; !host_.Stopping(); std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
      std::lock_guard<std::mutex> lock(mutex_);
      const size_t report = received_.rfind("\x1b[");
      if (report != std::string::npos && received_.find('R', report) != std::string::npos) break;
    }
    times_.answered = Clock::now();
    times_.done = !host_.Stopping();
    shutdown(host_.Connection(), SHUT_RD);
    reader.join();
  }

  FloodTimes& times_;
  std::mutex mutex_;
  std::string received_;
  qx::bench::LoopbackHost host_;  // last: stopped first, before what its thread uses goes
};

void SizeChurn(benchmark::State& state) {
  for (auto _ : state) {
    const double load = Load_now();
    FloodTimes times;
    times.bytes = state.range(0) << 10;
    ChurnHost host(times);
    qx::bench::ClientRun run(state);
    if (!run.Prepare({}) || !host.Listen()) return;
    std::ofstream(run.Root() + "/device/Program Files/Sablirox/Config/profiles.dat")
        << "[profile]\r\nserver_ip_address=127.0.0.1\r\nserver_alias_name=Host1\r\nport_number=" << host.Port()
        << "\r\ntelnet_terminal_type=VT220\r\nnAutoLaunchSession=1\r\n";
    Clock::time_point exec;
    if (!run.Exec(exec) || !run.Wait_for("churn host ready")) return;
    const double cpuBefore = qx::bench::Cpu_ms(run.Pid());
    times.go = true;
    if (!run.Wait_for("CHURN-FINISHED-132") || !times.done) return;
    Report(state, times, qx::bench::Cpu_ms(run.Pid()) - cpuBefore, load, "kb_s", 1 << 10);
  }
}
BENCHMARK(SizeChurn)->ArgNames({"kb"})->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
