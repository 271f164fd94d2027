// The grammar actions. For now each rule hands its first value on, as a rule without an
// action does.
#include "tarvowin/qfm/actions.h"

#include "tarvowin/qfm/compileerror.h"

namespace {

// The grammar's action numbers: 0-151, 154-213 and 215-217.
bool IsGrammarAction(int32_t action) {
  return (action >= 0 && action <= 151) || (action >= 154 && action <= 213) || (action >= 215 && action <= 217);
}

}  // namespace

QfmValue QfmAction(int32_t action, std::initializer_list<QfmValue> values) {
  TabrixAssert(IsGrammarAction(action));
  return values.size() == 0 ? QfmValue{} : *values.begin();
}
