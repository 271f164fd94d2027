// Counting semaphores for scripts: semaphore makes a semaphore value, of this process when
// it has no name and of the desktop (shared with every process that names it) otherwise;
// pee takes a unit, vee gives one back, peewait takes one within a time limit,
// getsemaphorecount reads the count and closesemaphore lets the semaphore go. wakeup has
// the current window give a semaphore a unit at a moment and again after each step.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV SemaphoreNode(Operand* operand, Operand*);
RV PeeNode(Operand* operand, Operand*);
RV VeeNode(Operand* operand, Operand*);
RV PeeWaitNode(Operand* operand, Operand*);
RV GetSemaphoreCountNode(Operand* operand, Operand*);
RV CloseSemaphoreNode(Operand* operand, Operand*);
RV WakeupNode(Operand* operand, Operand*);
