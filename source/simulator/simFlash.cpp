#include "simulator/simulatedZolt.h"

namespace sim {

void RegisterFlashCommands(CommandTable& table) { (void)table; }

}  // namespace sim
