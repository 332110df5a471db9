#include "simulator/simulatedZolt.h"

namespace sim {

void RegisterActionCommands(CommandTable& table) { (void)table; }

}  // namespace sim
