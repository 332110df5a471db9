#include "simulator/simulatedZolt.h"

namespace sim {

void RegisterSettingsCommands(CommandTable& table) { (void)table; }

}  // namespace sim
