// The platform's reference time: seconds since 2001-01-01 00:00:00 UTC.
//
// Thread safety: callable from any thread.
#pragma once

// Now, read from the platform's clock (a test's virtual clock when one is installed).
double CurrentReferenceTime();
