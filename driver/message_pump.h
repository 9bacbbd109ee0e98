// pump_messages: removes every waiting window message of the thread,
// offering each to the wizard sheet's dialog handling first. Long work
// calls it between items; cancel_requested may be set by the handlers.
#pragma once

void pump_messages();
