#pragma once

#include <atomic>

// The random seed every mux draws from; 0 means "seed from the clock at the
// next draw".  Internal to the library (not exported): selection may run on
// the audio thread and on the engine's thread (decoded copies), hence atomic.
extern std::atomic<unsigned int> s_nMuxSeed;
