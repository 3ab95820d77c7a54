#pragma once

// Ends this copy's claim to be the running copy: the record is removed from
// both preference scopes, except where it names a live copy of another user
// (a record in an all-users store that this user may also write).
void ForgetRunningCopy();
