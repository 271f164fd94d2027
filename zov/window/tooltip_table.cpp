// The tooltip table's AVL tree: insertion with rotations, look-up and freeing.
#include "zov/window/tooltip_table.h"

namespace {

// The subtree at *link leans too far to the left after its left side grew: one rotation
// (the left child leans left too) or two (it leans right) make it balanced again.
void RebalanceLeft(AvlNode** link) {
  AvlNode* node = *link;
  AvlNode* child = node->left;
  if (child->balance == kAvlLeftTaller) {
    node->left = child->right;
    child->right = node;
    node->balance = child->balance = kAvlBalanced;
    *link = child;
    return;
  }
  AvlNode* grandchild = child->right;
  child->right = grandchild->left;
  grandchild->left = child;
  node->left = grandchild->right;
  grandchild->right = node;
  child->balance = grandchild->balance == kAvlRightTaller ? kAvlLeftTaller : kAvlBalanced;
  node->balance = grandchild->balance == kAvlLeftTaller ? kAvlRightTaller : kAvlBalanced;
  grandchild->balance = kAvlBalanced;
  *link = grandchild;
}

void RebalanceRight(AvlNode** link) {
  AvlNode* node = *link;
  AvlNode* child = node->right;
  if (child->balance == kAvlRightTaller) {
    node->right = child->left;
    child->left = node;
    node->balance = child->balance = kAvlBalanced;
    *link = child;
    return;
  }
  AvlNode* grandchild = child->left;
  child->left = grandchild->right;
  grandchild->right = child;
  node->right = grandchild->left;
  grandchild->left = node;
  child->balance = grandchild->balance == kAvlLeftTaller ? kAvlRightTaller : kAvlBalanced;
  node->balance = grandchild->balance == kAvlRightTaller ? kAvlLeftTaller : kAvlBalanced;
  grandchild->balance = kAvlBalanced;
  *link = grandchild;
}

}  // namespace

void ReleaseTooltipImage(TooltipEntry* entry) {
  entry->picture = platform::Bitmap();
  entry->has_picture = false;
}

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
  bool inserted = tree->count == before + 1;
  AvlUnlock(tree);
  if (!inserted) delete node;
  return inserted;
}

bool AvlInsertAt(AvlTree* tree, AvlNode** link, AvlNode* node) {
  AvlNode* here = *link;
  if (!here) {
    node->balance = kAvlBalanced;
    *link = node;
    ++tree->count;
    return true;
  }
  int order = tree->compare(node->item, here->item);
  if (order == 0) return false;
  if (order < 0) {
    if (!AvlInsertAt(tree, &here->left, node)) return false;
    if (here->balance == kAvlBalanced) {
      here->balance = kAvlLeftTaller;
      return true;
    }
    if (here->balance == kAvlRightTaller) here->balance = kAvlBalanced;
    else RebalanceLeft(link);
    return false;
  }
  if (!AvlInsertAt(tree, &here->right, node)) return false;
  if (here->balance == kAvlBalanced) {
    here->balance = kAvlRightTaller;
    return true;
  }
  if (here->balance == kAvlLeftTaller) here->balance = kAvlBalanced;
  else RebalanceRight(link);
  return false;
}

TooltipEntry* AvlFind(AvlTree* tree, int32_t key) {
  TooltipEntry wanted;
  wanted.key = key;
  AvlLock(tree);
  AvlNode* node = tree->root;
  while (node) {
    int order = tree->compare(&wanted, node->item);
    if (order == 0) break;
    node = order < 0 ? node->left : node->right;
  }
  TooltipEntry* found = node ? node->item : nullptr;
  AvlUnlock(tree);
  return found;
}

void AvlFreeNodes(AvlNode* node) {
  if (!node) return;
  AvlFreeNodes(node->left);
  AvlFreeNodes(node->right);
  delete node->item;
  delete node;
}

void AvlDestroy(AvlTree* tree) {
  AvlLock(tree);
  AvlFreeNodes(tree->root);
  tree->root = nullptr;
  tree->count = 0;
  AvlUnlock(tree);
  delete tree;
}
