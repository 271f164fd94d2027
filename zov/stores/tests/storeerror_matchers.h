// Runs a store call that must fail and hands back its StoreError.
#pragma once
#include <gtest/gtest.h>

#include "zov/stores/storeerror.h"

template <typename Call>
StoreError FailureOf(Call call) {
  try {
    call();
  } catch (const StoreError& error) {
    return error;
  }
  ADD_FAILURE() << "the call did not fail";
  return StoreError("", false, false, 0);
}
