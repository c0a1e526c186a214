/*
 * Puts the calling thread under SCHED_IDLE, which requires a static priority of 0.
 */
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace marivelle::platform {

void lowerCurrentThreadToIdle() {
  sched_param param{};
  param.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

}  // namespace marivelle::platform
