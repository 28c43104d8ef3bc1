// The host side of BAGHAUL.COM: answers the requests it leaves in the
// machine's folder C:\BAGHAUL (see request.h for their contents).
//
// A request's life, for the unique name N that BAGHAUL.COM picked:
//   N.RPY  made empty by the DOS program first: someone waits for a reply;
//   N.REQ  the whole request, put there by a rename;
//   N.RUN  the request once taken: the bridge renames N.REQ so, so that the
//          DOS program, should it give up waiting, finds N.REQ gone and
//          knows that the run is under way;
//   N.TMP  the reply as it is written; renamed over N.RPY when whole.
// The bridge erases N.RUN once the reply is in place; BAGHAUL.COM erases
// N.RPY once it has read it.
//
// A request is answered by one run of the native BAGHAUL on this machine,
// started as a shell would start it: its parameters are the options the
// request chose (PKZ1, DEBUG, NODAT, nothing else), GTPATH is the
// request's, DOSROOT, COMSPEC, PATH and the rest come from the bridge's
// own environment, and its console bytes go into the reply. The router
// takes its run lock and reads and writes its state file itself. Requests
// are answered one at a time.
//
// A request that is refused (see parse_request), or one from an emulator
// whose current drive is not the machine's, gets a reply of one line,
// "baghaul-bridge: ...", and status kRefusedStatus; nothing is run. A
// request whose N.RPY is missing has nobody waiting: it is erased unread.
// Each request gets one line on standard error: what was run, and its
// status, or why nothing was.
#pragma once

namespace bridge {

// The requests' folder, in the machine.
constexpr char kFolder[] = "C:\\BAGHAUL";
// How often the folder is looked at for new requests.
constexpr int kPollMs = 20;

// Makes the folder when it is missing, takes the bridge's lock in it (one
// bridge per machine) and answers what a bridge that stopped left taken
// but unanswered, with kRefusedStatus. kOk; kLockViolation when another
// bridge serves the machine; the DOS error that stopped it otherwise.
[[nodiscard]] int start_bridge();

// Answers the requests waiting now (at most 64, in the order of their
// names; the rest at the next call), by running the router at host path
// `router`. The number taken and answered.
int answer_waiting(const char* router);

}  // namespace bridge
