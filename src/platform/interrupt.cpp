/*
 * Raises the noted interrupt as an Interrupted exception at a safe point.
 */
#include "platform/interrupt.h"

namespace platform {

void StopIfInterrupted() {
  if (const int signal = InterruptSignal(); signal != 0) throw Interrupted(signal);
}

}  // namespace platform
