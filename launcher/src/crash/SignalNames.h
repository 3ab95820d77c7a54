#pragma once

// Names for the report: "SIGSEGV", and for the signal's code what it means
// ("SEGV_MAPERR: address not mapped").  Null when unknown.
const char* SignalName(int signalNumber);
const char* SignalCodeText(int signalNumber, int code);
