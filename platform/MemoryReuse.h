#pragma once
// The allocator's handling of large blocks. By default freed blocks of a few
// megabytes go back to the kernel at once, and the next save or reopen of a
// note asks for them again: each page then faults in and is zeroed anew,
// which on a virtual machine cost several times the work itself. Keeping up
// to a few hundred megabytes for reuse makes repeated archive work run in
// memory the process already holds.
//
// Call once, at the start of main, before other threads exist. Safe to call
// again; a failure to tune is logged and changes nothing else.

namespace sx {

void keepLargeBlocksForReuse();

}  // namespace sx
