// How a box or dialog is answered where nobody can see it. Dialogs and boxes drawn on the X
// display are shown; otherwise (TARVO_HEADLESS set, no DISPLAY, or a display that cannot be
// opened) the answer policy decides. The policy file is $TARVO_BOX_POLICY, else "box-policy"
// in the desktop folder; each line is
//   caption PATTERN => ANSWER [| NAME=VALUE | NAME ...]    or    text PATTERN => ...
// ANSWER a button name ("ok", "cancel", "yes" ...) or "open" (leave the window open for the
// test kit); the values after it fill a dialog's fields (a NAME alone means NAME=1). `*` and
// `?` match as in file names, letters in either case; '#' starts a comment. The first rule
// that matches wins.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct UnseenAnswer {
  bool show = false;   // shown as a modal window (on the screen, or left open by the policy)
  int32_t button = 0;  // when not shown: the rule's button, 0 when no rule matched
  std::vector<std::pair<std::string, std::string>> values;
  // The value of a name (the last one given), or the fallback.
  std::string Value(const std::string& name, const std::string& fallback) const;
};
UnseenAnswer AnswerWhenUnseen(const std::string& caption, const std::string& text);

// "OK", "Cancel", ... "Try Again", "Continue"; empty for other numbers.
std::string ButtonName(int32_t button);
// The answer a name gives ("ok", "Yes", "try again", "tryagain" ...), or 0.
int32_t ButtonByName(const std::string& name);

}  // namespace platform
