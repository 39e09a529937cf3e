// Where an installed program finds its files: the data folder beside its
// executable (bin/../share/...). In the build tree there is none.
#pragma once

#include <string>

namespace host {

// The installed data folder, or empty when the program does not run from an
// installation.
std::string installedDataDir();

}  // namespace host
