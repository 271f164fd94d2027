// The tooltip table's AVL tree: insertion with rotations, look-up and freeing.
#include "zov/window/tooltip_table.h"

#include <atomic>

#include "zov/window/owindow.h"

namespace {

// A node's child on one side: left when `left`, else right.
AvlNode*& Child(AvlNode* node, bool left) { return left ? node->left : node->right; }

// The balance code of a node whose taller side is that one.
int16_t TallerOn(bool left) { return left ? kAvlLeftTaller : kAvlRightTaller; }

// The subtree at *link leans two levels to one side after that side grew: one rotation
// (its child there leans the same way) or two (it leans the other way) balance it again.
void Rebalance(AvlNode** link, bool left) {
  const int16_t same = TallerOn(left), other = TallerOn(!left);
  AvlNode* node = *link;
  AvlNode* child = Child(node, left);
  // A child leaning the same way needs one rotation. Inserting 30, 20, 10 leaves 30 leaning left
  // over 20: 20's right subtree moves under 30, 30 becomes 20's right child, and 20 takes the
  // link.
  if (child->balance == same) {
    Child(node, left) = Child(child, !left);
    Child(child, !left) = node;
    node->balance = child->balance = kAvlBalanced;
    *link = child;
    return;
  }
  // Inserting 30, 10, 20 takes the double rotation: 20 rises to the link, 10 gets its left subtree
  // and 30 its right one, which keeps the keys in order.
  AvlNode* grandchild = Child(child, !left);
  Child(child, !left) = Child(grandchild, left);
  Child(grandchild, left) = child;
  Child(node, left) = Child(grandchild, !left);
  Child(grandchild, !left) = node;
  // Whoever receives the grandchild's shorter subtree ends up uneven: the child when the
  // grandchild leaned to the other side, the node when it leaned to the same side. A level
  // grandchild leaves both balanced.
  child->balance = grandchild->balance == other ? same : kAvlBalanced;
  node->balance = grandchild->balance == same ? other : kAvlBalanced;
  grandchild->balance = kAvlBalanced;
  *link = grandchild;
}

}  // namespace

void ReleaseTooltipImage(TooltipEntry* entry) { entry->content.picture.reset(); }

AvlTree* AvlCreate() {
  auto* tree = new AvlTree();
  tree->compare = CompareTooltipKeys;
  return tree;
}

int CompareTooltipKeys(const TooltipEntry* a, const TooltipEntry* b) {
  if (a->key < b->key) return -1;
  return a->key > b->key ? 1 : 0;
}

void AvlLock(AvlTree* tree) { tree->lock.lock(); }
void AvlUnlock(AvlTree* tree) { tree->lock.unlock(); }

bool AvlInsert(AvlTree* tree, TooltipEntry* item) {
  auto* node = new AvlNode();
  node->item = item;
  AvlLock(tree);
  int32_t before = tree->count;
  AvlInsertAt(tree, &tree->root, node);
  // AvlInsertAt answers whether the height grew, not whether the node went in, so the count tells
  // that; both readings fall under one hold of the lock.
  bool inserted = tree->count == before + 1;
  AvlUnlock(tree);
  if (!inserted) delete node;
  return inserted;
}

bool AvlInsertAt(AvlTree* tree, AvlNode** link, AvlNode* node) {
  AvlNode* here = *link;
  if (!here) {
    // A new AvlNode starts as left taller, so a leaf has to be marked balanced here.
    node->balance = kAvlBalanced;
    *link = node;
    ++tree->count;
    return true;
  }
  int order = tree->compare(node->item, here->item);
  if (order == 0) return false;
  const bool left = order < 0;
  // The child's own link is passed down so that a rotation below can replace the node it points
  // to. False means the height there is unchanged, so the balances from here up stay valid.
  if (!AvlInsertAt(tree, &Child(here, left), node)) return false;
  if (here->balance == kAvlBalanced) {
    here->balance = TallerOn(left);
    return true;
  }
  // Growth on the shorter side levels the node, and a rotation restores the subtree's former
  // height; either way the nodes above need no change.
  if (here->balance == TallerOn(!left)) here->balance = kAvlBalanced;
  else Rebalance(link, left);
  return false;
}

TooltipEntry* AvlFind(AvlTree* tree, int32_t key) {
  AvlLock(tree);
  TooltipEntry* found = AvlFindHeld(tree, key);
  AvlUnlock(tree);
  return found;
}

TooltipEntry* AvlFindHeld(AvlTree* tree, int32_t key) {
  TooltipEntry wanted;
  wanted.key = key;
  AvlNode* node = tree->root;
  while (node) {
    int order = tree->compare(&wanted, node->item);
    if (order == 0) return node->item;
    node = order < 0 ? node->left : node->right;
  }
  return nullptr;
}

bool CopyTooltipContent(AvlTree* tree, int32_t key, TipContent* content) {
  std::lock_guard<std::mutex> held(tree->lock);
  // The lock is already held and a std::mutex cannot be taken twice by one thread, so AvlFind
  // would not do here.
  TooltipEntry* entry = AvlFindHeld(tree, key);
  if (entry) *content = entry->content;
  return entry != nullptr;
}

void AvlFreeNodes(AvlNode* node) {
  if (!node) return;
  AvlFreeNodes(node->left);
  AvlFreeNodes(node->right);
  delete node->item;
  delete node;
}

AvlTree* TooltipTable(OWindow* w) { return std::atomic_ref<AvlTree*>(w->tooltip_table).load(); }

AvlTree* MakeTooltipTable(OWindow* w) {
  std::atomic_ref<AvlTree*> table(w->tooltip_table);
  if (!table.load()) table.store(AvlCreate());
  return table.load();
}

void SetTooltip(AvlTree* tree, int32_t key, OWindow* window, TipContent content) {
  AvlLock(tree);
  if (TooltipEntry* entry = AvlFindHeld(tree, key)) {
    ReleaseTooltipImage(entry);
    entry->content = std::move(content);
    AvlUnlock(tree);
    return;
  }
  // AvlInsert takes the lock itself, so it must be released first.
  AvlUnlock(tree);
  auto* entry = new TooltipEntry{key, window, std::move(content)};
  // A refused entry still belongs to this function.
  if (!AvlInsert(tree, entry)) delete entry;
}

void AvlEmpty(AvlTree* tree) {
  AvlLock(tree);
  AvlFreeNodes(tree->root);
  tree->root = nullptr;
  tree->count = 0;
  AvlUnlock(tree);
}

void AvlDestroy(AvlTree* tree) {
  // AvlEmpty has released the lock by the time it returns; a mutex must not be destroyed while
  // held.
  AvlEmpty(tree);
  delete tree;
}
