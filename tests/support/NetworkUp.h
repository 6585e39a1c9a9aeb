// Whether this machine has a network up beside the loopback, as the launched application
// asks before it downloads or syncs.
#pragma once

#include <ifaddrs.h>
#include <net/if.h>

namespace testsupport {

// The application downloads and syncs only while a network other than the loopback is up,
// as a phone in flight mode would not; a machine without one cannot run those tests.
inline bool ANetworkIsUp() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* entry = list; entry && !up; entry = entry->ifa_next)
    up = entry->ifa_addr && !(entry->ifa_flags & IFF_LOOPBACK) && (entry->ifa_flags & IFF_UP) &&
         (entry->ifa_flags & IFF_RUNNING);
  freeifaddrs(list);
  return up;
}

}  // namespace testsupport
