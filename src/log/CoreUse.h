// How many threads a load takes when the user chose no number: the cores free now. The count is
// a pure function of what the machine reports, so that it is tested by table; reading the machine
// is one function of its own, which callers (the report tool, the window's platform) call when a
// load starts. Nothing in the loading code reads the machine.
#pragma once

namespace vt {

// What the machine reports when a load starts.
struct CoreUse {
  int allowed = 1;  // cores this process may run on (its affinity)
  int online = 1;   // cores of the machine
  double busy = 0;  // threads the machine keeps running, of other processes
};

// The cores free now (online less busy), within the cores allowed; at least half the allowed
// cores, and at most kMaxLoadThreads.
int DefaultThreads(const CoreUse& use);

// The process's affinity, the online cores, and the smaller of the one-minute load average and
// the threads running at this moment (less the caller's own). Either alone misleads: the
// average still counts a load that just ended, such as the previous run of the same script, and
// the moment may fall on a passing burst. A machine that does not report a figure is taken as
// one of 1 core or as idle.
CoreUse ReadCoreUse();

}  // namespace vt
