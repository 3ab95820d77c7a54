// A small engine for the tests of a sound server that goes away: it plays a
// looping voice, a stream voice and music through the two shared libraries
// as a game would, and reports on standard output when things happen, in
// seconds since its start:
//   outage_engine FOLDER LOOP.wav STREAM.wav MUSIC.mid SECONDS STREAM_AT
// prints "started", "stream <t>" when the stream voice is played, "ended <t>"
// when its end is reported, "music ended <t>" once the music no longer plays,
// and at the end "slowest call <ms>": the longest any engine call took, then
// exits 0 after SECONDS.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sonomix/dsWrapApi.h"
#include "tunebox/TuneboxApi.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<unsigned int> s_Ended{0};

void OnStreamEnd(unsigned int handle) {
  s_Ended.store(handle, std::memory_order_release);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const std::string folder = std::string(argv[1]) + "/";
  const double seconds = std::atof(argv[5]), streamAt = std::atof(argv[6]);
  const auto start = Clock::now();
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  double slowest = 0;
  // Every engine call is timed: none may wait for the sound server.
  auto timed = [&](auto call) {
    const auto before = Clock::now();
    call();
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
  };

  dsWrapApi* mixer = dsWrapGetApi(folder.c_str());
  mixer->SetFormat(44100, 16, 2);
  mixer->SetStreamCallback(OnStreamEnd);
  if (!mixer->Init()) std::printf("no mixer device\n");
  const unsigned int loop = mixer->CreateBufferAndSource(argv[2], 0);
  mixer->Play(loop, 1);
  TuneboxApi* music = TuneboxGetApi();
  if (!music->LoadFile(argv[4]) || !music->Play()) std::printf("no music\n");
  std::printf("started\n");
  std::fflush(stdout);

  unsigned int stream = 0;
  bool musicEnded = false;
  while (since() < seconds) {
    if (stream == 0 && since() >= streamAt) {
      timed([&] { stream = mixer->CreateBufferAndSource(argv[3], 1); });
      timed([&] { mixer->Play(stream, 0); });
      std::printf("stream %.3f\n", since());
      std::fflush(stdout);
    }
    const unsigned int ended = s_Ended.exchange(0, std::memory_order_acquire);
    if (ended != 0 && ended == stream) {
      std::printf("ended %.3f\n", since());
      std::fflush(stdout);
      timed([&] { mixer->FreeBuffer(ended); });
    }
    if (!musicEnded) {
      bool playing = true;
      timed([&] { playing = music->IsPlaying(); });
      if (!playing) {
        musicEnded = true;
        std::printf("music ended %.3f\n", since());
        std::fflush(stdout);
      }
    }
    int status = 0;
    timed([&] { status = mixer->GetStatus(loop); });
    if (status > 0) timed([&] { mixer->SetVolume(loop, 1.0f); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  music->Unload();
  music->Release();
  mixer->Shutdown();
  mixer->Release();
  std::printf("slowest call %.3f\n", slowest);
  return 0;
}
