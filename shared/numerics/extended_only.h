// A switch for the tests: while it is set, every routine with a double form
// (SCI, ZZ, MUTUAL, IMPED, the free-space impedance, ERFC, UP, DOWN) runs its
// extended path alone on this thread, the inner routines it calls included,
// so that an oracle never checks a double form against itself.  Nothing in
// the programs sets it.
#pragma once

namespace num::fast {

inline constinit thread_local bool extended_only = false;

// Sets the switch for the lifetime of the guard.
class ExtendedOnly {
 public:
  ExtendedOnly() : old_(extended_only) { extended_only = true; }
  ~ExtendedOnly() { extended_only = old_; }
  ExtendedOnly(const ExtendedOnly&) = delete;
  ExtendedOnly& operator=(const ExtendedOnly&) = delete;

 private:
  bool old_;
};

}  // namespace num::fast
