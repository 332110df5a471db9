#include "simulator/simulatedZolt.h"

namespace sim {

void RegisterFirmwareCommands(CommandTable& table) { (void)table; }

}  // namespace sim
