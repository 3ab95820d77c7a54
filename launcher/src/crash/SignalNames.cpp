/*
 * Maps a signal number and its si_code to the words the crash report prints, returning null for
 * anything outside its tables so that the caller prints a plain word instead. Five signals have
 * names: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT.
 */
#include "crash/SignalNames.h"

#include <signal.h>

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return nullptr;
  }
}

const char* SignalCodeText(int signalNumber, int code) {
  // The codes of a signal sent by a process or by the program itself apply to any signal, so they
  // are checked before the signal's own table.
  switch (code) {
    case SI_USER: return "SI_USER: sent by a process";
    case SI_TKILL: return "SI_TKILL: sent by the program itself";
    case SI_QUEUE: return "SI_QUEUE: sent by a process";
    default: break;
  }
  // The remaining codes only mean something together with the signal, because the same small
  // numbers stand for different causes under SIGSEGV, SIGBUS, SIGFPE and SIGILL, so each signal
  // has its own switch.
  if (signalNumber == SIGSEGV) {
    switch (code) {
      case SEGV_MAPERR: return "SEGV_MAPERR: address not mapped";
      case SEGV_ACCERR: return "SEGV_ACCERR: access not permitted";
      default: return nullptr;
    }
  }
  if (signalNumber == SIGBUS) {
    switch (code) {
      case BUS_ADRALN: return "BUS_ADRALN: misaligned address";
      case BUS_ADRERR: return "BUS_ADRERR: no such physical address (a mapped file was cut short?)";
      case BUS_OBJERR: return "BUS_OBJERR: hardware error";
      default: return nullptr;
    }
  }
  if (signalNumber == SIGFPE) {
    switch (code) {
      case FPE_INTDIV: return "FPE_INTDIV: integer division by zero";
      case FPE_INTOVF: return "FPE_INTOVF: integer overflow";
      case FPE_FLTDIV: return "FPE_FLTDIV: floating-point division by zero";
      case FPE_FLTOVF: return "FPE_FLTOVF: floating-point overflow";
      case FPE_FLTUND: return "FPE_FLTUND: floating-point underflow";
      case FPE_FLTRES: return "FPE_FLTRES: floating-point inexact result";
      case FPE_FLTINV: return "FPE_FLTINV: invalid floating-point operation";
      default: return nullptr;
    }
  }
  if (signalNumber == SIGILL) {
    switch (code) {
      case ILL_ILLOPC: return "ILL_ILLOPC: illegal opcode";
      case ILL_ILLOPN: return "ILL_ILLOPN: illegal operand";
      case ILL_PRVOPC: return "ILL_PRVOPC: privileged opcode";
      case ILL_BADSTK: return "ILL_BADSTK: internal stack error";
      default: return nullptr;
    }
  }
  // SIGABRT and any other signal have no table of their own, so only the sender codes above name
  // their code.
  return nullptr;
}
