#pragma once

// SDL 1.2 keeps its event queue in plain globals.  A quit event may be posted
// from the signal watcher thread while the main thread starts or stops SDL;
// both sides go through these functions, which share one lock, so the queue
// is never used while it is being created or torn down.  The run sequence's
// SdlMainInit and SdlQuit (launcher/LaunchSequence.h) are defined beside
// them, so that whoever changes how SDL starts or stops sees the lock.

// SDL_Init for the given subsystems; its result.
int SdlStartLocked(unsigned flags);
// Stops SDL video, then SDL_Quit.
void SdlStopLocked();
// Posts an SDL quit event; false when SDL video is not running (no queue).
bool SdlPostQuitLocked();
