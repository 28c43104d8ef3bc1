// Internal to the layer: reading a host folder's entries without the heap
// (getdents64 into a static buffer), so the router's peak heap stays tiny.
#pragma once

namespace dos {

enum class HostType { kFile, kDir, kOther, kUnknown };

// Calls fn for every entry of the host folder but "." and "..". fn returns
// false to stop early. The callback must not scan another folder. Returns
// the DOS error of opening the folder, kOk otherwise. `whole`, when given,
// tells whether every entry was seen: fn never stopped and no read failed.
[[nodiscard]] int scan_host_dir(const char* host_dir,
                                bool (*fn)(void* ctx, const char* name, HostType type), void* ctx,
                                bool* whole = nullptr);

}  // namespace dos
