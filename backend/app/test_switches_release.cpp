// The release program: the command line is not read at all.
#include "app/test_switches.h"

namespace tessera {

bool is_test_program() { return false; }

Expected<TestSwitches, std::string> read_test_switches(int, char**) { return TestSwitches{}; }

AssetPack test_page_pack() { return AssetPack{}; }

}  // namespace tessera
