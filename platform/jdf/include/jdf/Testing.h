// Test-only switches of the JDF document layer. They act on the calling thread only.
#pragma once

namespace JDF {
namespace testing {

// Documents created from now on throw JDF::Exception at their k-th library operation
// (k >= 1); 0 switches the fault off.
void SetFailAtOperation(long long k);
// The number of library operations of the last document destroyed on this thread, up to and
// including its serialisation (ToString), after which no fault is injected.
long long LastOperationCount();
// Makes PlatformUtils::Initialize fail (true) or work again (false).
void SetPlatformInitializeFailure(bool fail);
// Lets documents created from now on run threads that fault their memory in ahead (true) or not
// (false), whatever JDFENC_PREFAULT says.
void SetFaultingThreads(bool on);

}  // namespace testing
}  // namespace JDF
