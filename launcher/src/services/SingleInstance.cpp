#include <cstring>
#include <memory>
#include <string>

#include "launcher/HostServices.h"
#include "platform/preferences/PrefsStore.h"
#include "platform/process/InterProcessLock.h"
#include "platform/process/ProcessSerial.h"
#include "services/Forwarding.h"
#include "services/PreferenceAppID.h"
#include "services/RunningRecord.h"

namespace {

const char kRecordKey[] = "PSN";
constexpr size_t kRecordDigits = 2 * sizeof(ProcessSerialNumber);

bool SameProcess(const ProcessSerialNumber& a, const ProcessSerialNumber& b) {
  return a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
}

enum class Holder {
  kNobody,            // no record, a malformed one, an ended process, or this one
  kThisUsersCopy,     // another live copy this user runs
  kAnotherUsersCopy,  // a live copy of another user, who shares the all-users store
};

Holder RecordHolder(const char* record) {
  if (record == nullptr || strlen(record) != kRecordDigits) return Holder::kNobody;
  ProcessSerialNumber psn;
  if (HexToBytes(record, reinterpret_cast<unsigned char*>(&psn), sizeof psn, kRecordDigits) != sizeof psn) {
    return Holder::kNobody;
  }
  // Our own record (a restart pass whose removal failed) is not another copy.
  ProcessSerialNumber self;
  if (GetCurrentProcess(&self) == kProcessNoErr && SameProcess(psn, self)) return Holder::kNobody;
  if (GetProcessInformation(&psn, nullptr) == kProcessNoErr) return Holder::kThisUsersCopy;
  return IsLiveProcessOfAnyUser(&psn) ? Holder::kAnotherUsersCopy : Holder::kNobody;
}

const char* RunningRecord(int scope) {
  return GetSystemPreference(scope, g_AppNameLong, kRecordKey, nullptr);
}

// Copies started at the same moment take turns from reading the record to
// writing their own, so that exactly one of them finds no running copy.
std::unique_ptr<InterProcessLock> LockRunningRecord() {
  char appID[kPreferenceAppIDSize];
  std::string store;
  if (!BuildPreferenceAppID(g_AppNameLong, appID) ||
      !PrefsDomainFile(appID, kPrefsCurrentUser, true, &store)) {
    return nullptr;
  }
  return std::make_unique<InterProcessLock>((store + ".running.lock").c_str());
}

}  // namespace

int AlreadyRunning() {
  std::unique_ptr<InterProcessLock> lock = LockRunningRecord();

  // Both scopes are asked: a stale record that this user cannot overwrite in
  // the all-users store must not hide a live one in the user's own.  Another
  // user's copy is no running copy for this user (it could not take this
  // user's command line), and its record is left to it.
  bool sharedRecordTaken = false;
  for (int scope : {1, 0}) {
    const Holder holder = RecordHolder(RunningRecord(scope));
    if (holder == Holder::kThisUsersCopy) return 1;
    if (holder == Holder::kAnotherUsersCopy && scope == 1) sharedRecordTaken = true;
  }

  g_HaveLock = 1;
  // Still under the lock: a copy that finds this record finds the socket too.
  ListenForOtherCopies();
  ProcessSerialNumber self;
  if (GetCurrentProcess(&self) != kProcessNoErr) return 0;
  char record[256];
  BytesToHex(reinterpret_cast<const unsigned char*>(&self), sizeof self, record, sizeof record);
  if (sharedRecordTaken || !SetSystemPreference(1, g_AppNameLong, kRecordKey, record)) {
    SetSystemPreference(0, g_AppNameLong, kRecordKey, record);
  }
  return 0;
}

void ForgetRunningCopy() {
  std::unique_ptr<InterProcessLock> lock = LockRunningRecord();
  for (int scope : {1, 0}) {
    // Another user's live copy keeps its record in a store both may write.
    if (RecordHolder(RunningRecord(scope)) != Holder::kAnotherUsersCopy) {
      RemoveSystemPreference(scope, g_AppNameLong, kRecordKey);
    }
  }
}

void SendToInstance(const char* message) {
  if (message != nullptr) ForwardToRunningCopy({message});
}
