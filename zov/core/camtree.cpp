// The cam tree: an AVL tree of value-heap nodes. A map's keys share the type of its first
// key; any other key type met on the way ends the run with the map's messages.
#include "zov/core/camtree.h"

#include <algorithm>
#include <cstring>

#include "zov/core/execerror.h"
#include "zov/core/heap.h"

namespace {

CamValue* AsCam(RV cam) { return static_cast<CamValue*>(cam); }

bool IsKeyType(int32_t type) { return type == REF_RV || type == STRING_RV; }

// Both keys have the map's key type.
int32_t CompareKeys(RV a, RV b) {
  if (a->type == REF_RV) {
    int32_t x = IntegerOf(a), y = IntegerOf(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return strcmp(StringText(a), StringText(b));
}

// Every key of a map has the type of its root's key, so checking against the root is
// checking against each node a search meets.
void CheckKey(CamNode* root, RV key) {
  if (!IsKeyType(key->type)) ExecError("cam invalid type %s", TypeName(key->type));
  if (key->type != root->key->type) ExecError("cam type mismatch %s", TypeName(root->key->type));
}

CamNode* Find(CamNode* node, RV key) {
  while (node) {
    int32_t order = CompareKeys(key, node->key);
    if (order == 0) return node;
    node = order < 0 ? node->first : node->second;
  }
  return nullptr;
}

int32_t Height(const CamNode* node) { return node ? node->height : 0; }
void UpdateHeight(CamNode* node) { node->height = 1 + std::max(Height(node->first), Height(node->second)); }

CamNode* RotateRight(CamNode* node) {
  CamNode* top = node->first;
  node->first = top->second;
  top->second = node;
  UpdateHeight(node);
  UpdateHeight(top);
  return top;
}

CamNode* RotateLeft(CamNode* node) {
  CamNode* top = node->second;
  node->second = top->first;
  top->first = node;
  UpdateHeight(node);
  UpdateHeight(top);
  return top;
}

CamNode* Rebalance(CamNode* node) {
  UpdateHeight(node);
  int32_t balance = Height(node->first) - Height(node->second);
  if (balance > 1) {
    if (Height(node->first->first) < Height(node->first->second)) node->first = RotateLeft(node->first);
    return RotateRight(node);
  }
  if (balance < -1) {
    if (Height(node->second->second) < Height(node->second->first)) node->second = RotateRight(node->second);
    return RotateLeft(node);
  }
  return node;
}

// Attaches a node whose key is not in the subtree; the depth is the tree's height.
CamNode* Attach(CamNode* node, CamNode* fresh) {
  if (!node) return fresh;
  if (CompareKeys(fresh->key, node->key) < 0)
    node->first = Attach(node->first, fresh);
  else
    node->second = Attach(node->second, fresh);
  return Rebalance(node);
}

}  // namespace

RV MakeCam() {
  auto* cam = static_cast<CamValue*>(Alloc(sizeof(CamValue)));
  cam->type = CAM_RV;
  cam->root = nullptr;
  return cam;
}

RV CamLookup(RV cam, RV key) {
  CamNode* root = AsCam(cam)->root;
  if (!root) return MakeUndef();
  CheckKey(root, key);
  CamNode* node = Find(root, key);
  return node ? node->data : MakeUndef();
}

void CamInsert(RV cam, RV key, RV data) {
  CamNode* root = AsCam(cam)->root;
  if (root) {
    CheckKey(root, key);
    if (CamNode* node = Find(root, key)) {
      node->data = data;
      return;
    }
  } else if (!IsKeyType(key->type)) {
    ExecError("cam invalid type %s", TypeName(key->type));
  }
  Protect(cam);
  Protect(key);
  Protect(data);
  auto* fresh = static_cast<CamNode*>(Alloc(sizeof(CamNode)));
  Pop();
  Pop();
  Pop();
  fresh->first = fresh->second = nullptr;
  fresh->key = key;
  fresh->data = data;
  fresh->height = 1;
  AsCam(cam)->root = Attach(AsCam(cam)->root, fresh);
}

void CamRemove(RV cam, RV key) {
  CamNode* root = AsCam(cam)->root;
  if (!root) return;
  CheckKey(root, key);
  CamNode* node = Find(root, key);
  if (!node) return;
  Protect(cam);
  node->data = MakeUndef();
  Pop();
}

CamNode* CamSmallest(RV cam) {
  CamNode* node = AsCam(cam)->root;
  while (node && node->first) node = node->first;
  return node;
}

CamNode* CamAfter(RV cam, RV key) {
  CamNode* best = nullptr;
  for (CamNode* node = AsCam(cam)->root; node;) {
    if (CompareKeys(key, node->key) < 0) {
      best = node;
      node = node->first;
    } else {
      node = node->second;
    }
  }
  return best;
}

CamNode* CamStringCeiling(RV cam, const char* text) {
  CamNode* best = nullptr;
  for (CamNode* node = AsCam(cam)->root; node;) {
    if (strcmp(text, StringText(node->key)) <= 0) {
      best = node;
      node = node->first;
    } else {
      node = node->second;
    }
  }
  return best;
}
