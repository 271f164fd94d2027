// Inside the window layer: what the common dialogs share: their error code, the line an
// unanswered dialog leaves on standard error, and the layout helpers of their templates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/answer_policy.h"
#include "platform/window/dialog.h"

namespace platform {

void SetCommDlgError(uint32_t code);

// Decides a dialog nobody sees: IDOK or IDCANCEL from the policy's rule, or a line on
// standard error and IDCANCEL when no rule matched. Not called for a dialog to be shown.
int32_t UnseenDialogAnswer(const std::string& caption, const UnseenAnswer& unseen);

// A number among the policy's values (decimal), or the fallback when it is not given.
int32_t ValueNumber(const UnseenAnswer& unseen, const std::string& name, int32_t fallback);

// Runs the dialog modally; true for OK. A dialog that cannot be made fails with
// CDERR_DIALOGFAILURE.
bool RunCommonDialog(HWND owner, const DialogTemplate& dialog, DialogProc proc);

// A template item at (x, y) of the given size.
DialogItem Item(const char* className, const std::string& text, int32_t id, uint32_t style, int32_t x, int32_t y,
                int32_t width, int32_t height);

// Fills a list box with the lines, in order, in place of what it held.
void FillList(HWND list, const std::vector<std::string>& lines);
// A list box's selected text, or empty.
std::string SelectedListText(HWND list);

}  // namespace platform
