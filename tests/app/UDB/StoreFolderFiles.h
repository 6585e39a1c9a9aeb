// The files beside a store, for the tests that stop a process between the store's write
// and the list's.
#pragma once

#include <map>
#include <string>

namespace udbtest {

// The files the facade keeps in a store's folder beside the store's own (the list of
// saved objects), by name with their bytes.
std::map<std::string, std::string> FilesBesideTheStore(const std::string& folder);
// Puts those files back as they were; one made since goes.
void PutBackFilesBesideTheStore(const std::string& folder, const std::map<std::string, std::string>& files);

}  // namespace udbtest
