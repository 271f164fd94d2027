// A window's tooltips: entries keyed by the mouse id of the items they describe, in a
// balanced (AVL) search tree under its own lock, because the script adds and removes
// entries while the window thread looks them up on every hover.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/gdi/bitmap.h"

struct OWindow;

struct TooltipEntry {
  int32_t key = 0;  // the mouse id
  OWindow* window = nullptr;
  std::string text;
  std::string title;
  platform::Bitmap picture;
  bool has_picture = false;
};

// Drops the entry's picture.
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
// Frees the node, both its subtrees and their items.
void AvlFreeNodes(AvlNode* node);
// Frees every node and item, then the tree.
void AvlDestroy(AvlTree* tree);
