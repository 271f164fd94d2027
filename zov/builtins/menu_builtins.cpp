// The menu builtins, on the current output window under its display lock.
#include "zov/builtins/menu_builtins.h"

#include <string>

#include "platform/window/menus.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"
#include "zov/core/output.h"
#include "zov/window/window_menus.h"

namespace {

// Paths of the tray menu start with these letters, which are not part of the item's path.
constexpr char kTrayPrefix[] = "TNA";
constexpr size_t kTrayPrefixLength = sizeof kTrayPrefix - 1;

RV MakeMenuValue(uint32_t menu, int32_t id) {
  auto* v = static_cast<MenuValue*>(Alloc(static_cast<int32_t>(sizeof(MenuValue))));
  v->type = MENU_RV;
  v->menu = menu;
  v->id = id;
  return v;
}

MenuValue* MenuArgument(Operand* operand, const char* message) {
  RV argument = EvalOperand(operand);
  if (argument->type != MENU_RV) ArgumentError(operand, message);
  return static_cast<MenuValue*>(argument);
}

uint32_t AddItem(const std::string& path, int32_t id) {
  OWindow* w = DrawingWindow();
  DisplayLock lock(w);
  if (path.size() > kTrayPrefixLength && path.compare(0, kTrayPrefixLength, kTrayPrefix) == 0)
    return AddPopupMenuItem(w, path.substr(kTrayPrefixLength), id);
  return AddMenuBarItem(w, path, id);
}

// The viewer has no word for greying an item: disabling writes the enable line too.
void SetItemState(MenuValue* item, uint32_t state) {
  OWindow* w = DrawingWindow();
  if (OutputIsRemote()) {
    WriteEscLine("enable %d\n", item->id);
  } else {
    DisplayLock lock(w);
    if (item->menu) platform::EnableMenuItem(item->menu, static_cast<uint32_t>(item->id), state);
  }
  if (w->hwnd) platform::DrawMenuBar(w->hwnd);
}

}  // namespace

RV MenuNode(Operand* operand, Operand*) {
  RV arguments = Shaped(EvalOperand(operand), {{STRING_RV, REF_RV}});
  if (!arguments) ArgumentError(operand, "menu requires (string, ref)");
  std::string path = StringOf(ItemValue(arguments, 0));
  int32_t id = IntegerOf(ItemValue(arguments, 1));
  if (OutputIsRemote()) {
    WriteEscLine("menu %s %d\n", path.c_str(), id);
    return MakeMenuValue(0, id);
  }
  return MakeMenuValue(AddItem(path, id), id);
}

RV EnableNode(Operand* operand, Operand*) {
  SetItemState(MenuArgument(operand, "enable requires menu type"), platform::MF_ENABLED);
  return UnitValue;
}

RV DisableNode(Operand* operand, Operand*) {
  SetItemState(MenuArgument(operand, "disable requires menu type"), platform::MF_GRAYED);
  return UnitValue;
}
