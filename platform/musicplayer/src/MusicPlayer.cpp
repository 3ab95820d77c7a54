/*
 * The synthesizer engine drives each player through ServicePlayer, which is registered when the
 * player is made. While a player plays, the engine's millisecond clock becomes seconds of music
 * through the anchor set at start, and every performed event that has come due is sent, with the
 * cursor marking the next one. Stop saves the position and releases notes. Start replays the
 * controls before the cursor and sets a new anchor. A player and its sequence point at each other,
 * and MusicPlayerSetSequence keeps both links in step.
 */
#include <algorithm>
#include <new>

#include "PlayerModel.h"
#include "SequenceModel.h"
#include "SynthEngine.h"

namespace {

using Guard = std::lock_guard<std::mutex>;

bool IsNote(const PerformedEvent& ev) {
  // Matches status 0x80 to 0x9F, note-off and note-on on any channel: 0x93 & 0xE0 is 0x80, while
  // 0xB0 gives 0xA0.
  return (ev.status & 0xE0) == 0x80;
}

// The engine's service of one player: sends every event that has come due.
void ServicePlayer(void* client, uint32_t nowMs) {
  OpaqueMusicPlayer& player = *static_cast<OpaqueMusicPlayer*>(client);
  if (!player.playing || player.sequence == nullptr) return;
  const OpaqueMusicSequence& seq = *player.sequence;
  double now = PlayerSecondsAt(player, nowMs);
  SynthEngine& engine = *SynthEngine::IfCreated();
  // The performance is sorted by seconds, so a late call sends everything due at once: at now =
  // 2.0 with events at 1.9, 2.0 and 2.1 left, the first two go out and the cursor stops on the
  // third.
  while (player.cursor < seq.performance.size() && seq.performance[player.cursor].seconds <= now)
    engine.Send(seq.performance[player.cursor++], seq.sysexBytes.data());
}

}  // namespace

double PlayerSecondsAt(const OpaqueMusicPlayer& player, uint32_t nowMs) {
  // Unsigned subtraction keeps elapsed time right across the clock's wrap: anchorMs 4294967000 and
  // nowMs 704 give 1000 ms, one second past the anchor.
  return player.anchorSeconds + double(uint32_t(nowMs - player.anchorMs)) / 1000.0;
}

OSStatus NewMusicPlayer(MusicPlayer* outPlayer) {
  if (outPlayer == nullptr) return kMusicErr_BadParameter;
  SynthEngine& engine = SynthEngine::Get();
  MusicPlayer player = new (std::nothrow) OpaqueMusicPlayer();
  if (player == nullptr) return kMusicErr_OutOfMemory;
  Guard lock(engine.Lock());
  engine.Register(ServicePlayer, player);
  *outPlayer = player;
  return noErr;
}

OSStatus DisposeMusicPlayer(MusicPlayer player) {
  if (player == nullptr) return kMusicErr_BadParameter;
  MusicPlayerSetSequence(player, nullptr);
  SynthEngine& engine = SynthEngine::Get();
  {
    Guard lock(engine.Lock());
    // Unregistering under the lock before the delete leaves the engine no pointer to the freed
    // player.
    engine.Unregister(player);
  }
  delete player;
  return noErr;
}

OSStatus MusicPlayerSetSequence(MusicPlayer player, MusicSequence sequence) {
  if (player == nullptr) return kMusicErr_BadParameter;
  // Stopping first keeps the rule that `sequence` changes only while the player is stopped.
  MusicPlayerStop(player);
  // A sequence belongs to one player at a time; the nested call detaches it from the other player
  // and ends there because it passes no sequence.
  if (sequence && sequence->player && sequence->player != player)
    MusicPlayerSetSequence(sequence->player, nullptr);
  if (player->sequence && player->sequence != sequence) player->sequence->player = nullptr;
  {
    Guard lock(SynthEngine::Get().Lock());
    player->sequence = sequence;
    // Setting the same sequence again also rewinds to time 0.
    player->positionSeconds = 0.0;
    player->cursor = 0;
  }
  if (sequence) sequence->player = player;
  return noErr;
}

OSStatus MusicPlayerGetSequence(MusicPlayer player, MusicSequence* outSequence) {
  if (player == nullptr || outSequence == nullptr) return kMusicErr_BadParameter;
  *outSequence = player->sequence;
  return player->sequence ? noErr : kMusicErr_NoSequence;
}

OSStatus MusicPlayerPreroll(MusicPlayer player) {
  if (player == nullptr) return kMusicErr_BadParameter;
  // The synthesizer and its soundfont are loaded once per process, so there
  // is nothing left to prepare.
  return player->sequence ? noErr : kMusicErr_NoSequence;
}

OSStatus MusicPlayerStart(MusicPlayer player) {
  if (player == nullptr) return kMusicErr_BadParameter;
  if (player->sequence == nullptr) return kMusicErr_NoSequence;
  SynthEngine& engine = SynthEngine::Get();
  size_t cursor;
  {
    Guard lock(engine.Lock());
    if (player->playing) return noErr;
    cursor = player->cursor;
  }
  // The synthesizer starts from its initial state, brought to where the music
  // stands by the programs and controls that came before.
  const OpaqueMusicSequence& seq = *player->sequence;
  engine.ResetChannels();
  // Notes before the cursor are left out because they would sound stale; programs, controls and
  // system-exclusive messages bring the channels to where the music stands.
  for (size_t i = 0; i < cursor; ++i)
    if (!IsNote(seq.performance[i])) engine.Send(seq.performance[i], seq.sysexBytes.data());
  const OpaqueAudioUnit* output = seq.graph.OutputUnit();
  engine.FollowGraph(&seq.graph, output ? output->volume : 1.0f);

  // The anchor is set last, under the lock, so the service sends nothing until the channels are up
  // to date.
  Guard lock(engine.Lock());
  player->anchorMs = engine.NowMs();
  player->anchorSeconds = player->positionSeconds;
  player->playing = true;
  return noErr;
}

OSStatus MusicPlayerStop(MusicPlayer player) {
  if (player == nullptr) return kMusicErr_BadParameter;
  SynthEngine& engine = SynthEngine::Get();
  {
    Guard lock(engine.Lock());
    if (!player->playing) return noErr;
    player->positionSeconds = PlayerSecondsAt(*player, engine.NowMs());
    player->playing = false;
  }
  // Runs after `playing` is false, so the service sends no new note behind this release.
  engine.ReleaseNotes();
  return noErr;
}

OSStatus MusicPlayerIsPlaying(MusicPlayer player, Boolean* outIsPlaying) {
  if (player == nullptr || outIsPlaying == nullptr) return kMusicErr_BadParameter;
  Guard lock(SynthEngine::Get().Lock());
  *outIsPlaying = player->playing;
  return noErr;
}

OSStatus MusicPlayerGetTime(MusicPlayer player, MusicTimeStamp* outTime) {
  if (player == nullptr || outTime == nullptr) return kMusicErr_BadParameter;
  if (player->sequence == nullptr) {
    *outTime = 0.0;
    return noErr;
  }
  SynthEngine& engine = SynthEngine::Get();
  double seconds;
  {
    Guard lock(engine.Lock());
    seconds = player->playing ? PlayerSecondsAt(*player, engine.NowMs()) : player->positionSeconds;
  }
  *outTime = player->sequence->tempo.BeatsForSeconds(seconds);
  return noErr;
}
