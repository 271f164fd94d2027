// The menu builtins: `menu` adds an item to the current window's menu bar, or to its tray
// menu for a path that starts "TNA"; `enable` and `disable` enable and grey it. With remote
// output they write the viewer's menu lines instead.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// What `menu` answers: the menu that received the item (0 when none did) and the item's
// command id.
struct MenuValue : Value {
  uint32_t menu;
  int32_t id;
};

RV MenuNode(Operand* operand, Operand*);
RV EnableNode(Operand* operand, Operand*);
RV DisableNode(Operand* operand, Operand*);
