#include "DeviceOutput.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "SilentRender.h"

namespace {

using Clock = SilentRender::Clock;

constexpr auto kWatchEvery = std::chrono::milliseconds(100);
constexpr auto kRetryEvery = std::chrono::milliseconds(250);
// While rendering into nothing: how often real time is caught up with.
constexpr auto kSilentNap = std::chrono::milliseconds(5);

// The driver's thread and the keeper say nothing through FluidSynth's log:
// the driver's last words ("Error writing to PulseAudio connection"), every
// failed attempt to reconnect and each new driver's greeting would otherwise
// reach standard error, where the caller says it once.  A first driver that
// cannot open may be kept from reporting why.  Other threads' messages pass
// as before.
enum Quiet { kTalkative, kNoFailures, kSilent };
thread_local Quiet t_Quiet = kTalkative;
fluid_log_function_t s_PreviousLog[LAST_LOG_LEVEL] = {};

void QuietLog(int level, const char* message, void* data) {
  if (t_Quiet == kSilent || (t_Quiet == kNoFailures && level <= FLUID_WARN)) return;
  if (level >= 0 && level < LAST_LOG_LEVEL && s_PreviousLog[level] != nullptr)
    s_PreviousLog[level](level, message, data);
}

void InstallQuietLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO})
      s_PreviousLog[level] = fluid_set_log_function(level, QuietLog, nullptr);
  });
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

DeviceOutput::DeviceOutput(fluid_settings_t* settings, fluid_synth_t* synth, unsigned periodsAhead,
                           Notify notify)
    : m_pSettings(settings), m_pSynth(synth), m_nPeriodsAhead(periodsAhead), m_pNotify(notify) {}

DeviceOutput::~DeviceOutput() {
  Close();
}

bool DeviceOutput::Open(bool quiet) {
  InstallQuietLog();
  // Nothing else renders yet: the first driver may start at once.
  m_bDriverRenders.store(true, std::memory_order_release);
  m_pDriver = NewDriver(quiet ? Quietness::kFirstQuiet : Quietness::kFirst);
  if (m_pDriver == nullptr) return false;
  m_Keeper = std::thread([this] { Keep(); });
  return true;
}

void DeviceOutput::Close() {
  if (m_Keeper.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_WakeLock);
      m_bClosing = true;
    }
    m_Wake.notify_all();
    m_Keeper.join();
  }
  if (m_pDriver) {
    delete_fluid_audio_driver(m_pDriver);
    m_pDriver = nullptr;
  }
}

// The driver's thread.  Its buffers come zeroed; fluid_synth_process adds
// into them.
int DeviceOutput::Render(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
  auto* self = static_cast<DeviceOutput*>(data);
  t_Quiet = kSilent;
  static thread_local const pid_t tid = pid_t(syscall(SYS_gettid));
  self->m_nDriverThread.store(tid, std::memory_order_relaxed);
  self->m_nAsks.fetch_add(1, std::memory_order_relaxed);
  if (!self->m_bDriverRenders.load(std::memory_order_acquire)) return FLUID_OK;
  self->m_nLastPullNs.store(NowNs(), std::memory_order_release);
  // A driver without effects buffers gets the effects mixed into its output,
  // as FluidSynth's own rendering does.
  if (fx == nullptr || nfx == 0) return fluid_synth_process(self->m_pSynth, len, nout, out, nout, out);
  return fluid_synth_process(self->m_pSynth, len, nfx, fx, nout, out);
}

fluid_audio_driver_t* DeviceOutput::NewDriver(Quietness quiet) {
  const Quiet was = t_Quiet;
  t_Quiet = std::max(was, quiet == Quietness::kReopen       ? kSilent
                          : quiet == Quietness::kFirstQuiet ? kNoFailures
                                                            : kTalkative);
  m_nDriverThread.store(0, std::memory_order_relaxed);
  m_nAsks.store(0, std::memory_order_relaxed);
  m_nLastPullNs.store(NowNs(), std::memory_order_relaxed);
  fluid_audio_driver_t* driver = new_fluid_audio_driver2(m_pSettings, Render, this);
  t_Quiet = was;
  return driver;
}

// A driver's thread that has ended will not pull again.  (A thread still
// there but stalled, on a server that stopped answering, is left alone:
// deleting its driver would wait for it.)
bool DeviceOutput::DriverEnded() const {
  const pid_t tid = m_nDriverThread.load(std::memory_order_relaxed);
  if (tid == 0) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d", int(tid));
  return access(path, F_OK) != 0;
}

bool DeviceOutput::Nap(std::chrono::milliseconds length) {
  std::unique_lock<std::mutex> lock(m_WakeLock);
  return !m_Wake.wait_for(lock, length, [this] { return m_bClosing; });
}

void DeviceOutput::Keep() {
  double rate = 44100.0;
  fluid_settings_getnum(m_pSettings, "synth.sample-rate", &rate);
  // A new stream asks for its whole buffer at once and then, on a
  // PulseAudio server, waits a second or so before the server plays it: the
  // new driver renders only once it asks for more than its buffer holds, and
  // music time goes on here until then.
  const unsigned handOverAfter = std::max(m_nPeriodsAhead, 1u) + 1;
  while (Nap(kWatchEvery)) {
    if (!DriverEnded()) continue;
    // Its thread is gone, so nothing else renders now.
    delete_fluid_audio_driver(m_pDriver);
    m_pDriver = nullptr;
    m_bDriverRenders.store(false, std::memory_order_relaxed);
    if (m_pNotify) m_pNotify(false);

    // Music time goes on from the driver's last pull.
    const auto lastPull =
        Clock::time_point(std::chrono::nanoseconds(m_nLastPullNs.load(std::memory_order_acquire)));
    SilentRender silent(m_pSynth, rate, lastPull);
    auto nextTry = Clock::now();
    for (;;) {
      silent.CatchUp();
      if (m_pDriver == nullptr) {
        if (Clock::now() >= nextTry) {
          m_pDriver = NewDriver(Quietness::kReopen);
          nextTry = Clock::now() + kRetryEvery;
          // Connecting took time that the music must not lose.
          silent.CatchUp();
        }
      } else if (DriverEnded()) {
        // Lost again before it played.
        delete_fluid_audio_driver(m_pDriver);
        m_pDriver = nullptr;
      } else if (m_nAsks.load(std::memory_order_relaxed) > handOverAfter) {
        break;
      }
      if (!Nap(kSilentNap)) return;
    }
    m_nLastPullNs.store(NowNs(), std::memory_order_relaxed);
    m_bDriverRenders.store(true, std::memory_order_release);
    if (m_pNotify) m_pNotify(true);
  }
}
