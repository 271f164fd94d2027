// A window's tooltips: entries keyed by the mouse id of the items they describe, in a
// balanced (AVL) search tree under its own lock, because the script adds and removes
// entries while the window thread looks them up on every hover.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gdi/picture_library.h"

struct OWindow;

// What a tip shows: its text, its bold title and its picture, each of them optional. The
// picture is shared, never changed, so a tip being shown keeps it while the script replaces
// the entry's.
struct TipContent {
  std::string text;
  std::string title;
  std::shared_ptr<const platform::PictureImage> picture;

  bool IsEmpty() const { return text.empty() && title.empty() && !picture; }
};

struct TooltipEntry {
  int32_t key = 0;  // the mouse id
  OWindow* window = nullptr;
  TipContent content;
};

// Drops the entry's picture (the picture library's image goes with its last holder).
void ReleaseTooltipImage(TooltipEntry* entry);

// A node's balance: which subtree is one level taller, or neither.
constexpr int16_t kAvlLeftTaller = 0, kAvlBalanced = 1, kAvlRightTaller = 2;

struct AvlNode {
  AvlNode* left = nullptr;
  AvlNode* right = nullptr;
  TooltipEntry* item = nullptr;
  int16_t balance = kAvlLeftTaller;
};

using AvlCompare = int (*)(const TooltipEntry*, const TooltipEntry*);

struct AvlTree {
  int32_t count = 0;
  AvlCompare compare = nullptr;
  AvlNode* root = nullptr;
  std::mutex lock;
};

AvlTree* AvlCreate();
// -1, 0 or 1 as a's key is less than, equal to or greater than b's.
int CompareTooltipKeys(const TooltipEntry* a, const TooltipEntry* b);
void AvlLock(AvlTree* tree);
void AvlUnlock(AvlTree* tree);
// Inserts the item; false (the item stays the caller's) when its key is present already.
bool AvlInsert(AvlTree* tree, TooltipEntry* item);
// Inserts a node at or below the link; answers whether the subtree there grew taller.
bool AvlInsertAt(AvlTree* tree, AvlNode** link, AvlNode* node);
// The item with the key, or null.
TooltipEntry* AvlFind(AvlTree* tree, int32_t key);
// The same, for a caller that holds the tree's lock.
TooltipEntry* AvlFindHeld(AvlTree* tree, int32_t key);
// A copy of the content of the entry with the key, taken under the lock; false when there
// is no such entry.
bool CopyTooltipContent(AvlTree* tree, int32_t key, TipContent* content);
// Frees the node, both its subtrees and their items.
void AvlFreeNodes(AvlNode* node);
// The window's table, null while the script has made none. The script makes it while the
// window thread may be reading, so both go through these.
AvlTree* TooltipTable(OWindow* w);
// The window's table, made on first use.
AvlTree* MakeTooltipTable(OWindow* w);
// Gives the entry of the key the content, releasing its old picture, or inserts a new entry
// of the window with it; all under the lock, as the window thread may be copying it.
void SetTooltip(AvlTree* tree, int32_t key, OWindow* window, TipContent content);
// Frees every node and item under the lock; the tree stays, empty, because a look-up of
// the window thread may be waiting for the lock.
void AvlEmpty(AvlTree* tree);
// Frees every node and item, then the tree: only once no other thread can reach it.
void AvlDestroy(AvlTree* tree);
