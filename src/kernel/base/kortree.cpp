/*
 * Keeps caller-owned nodes sorted in a red-black tree: no red node has a red child, and each path
 * down passes equally many black nodes. Missing children and the root's parent are the sentinel
 * inside the tree record, so links and colours are read without null tests. Insertion and removal
 * relink first, then a fix-up restores the colour rules by recolouring and rotating. Key lookups
 * share descend, whose last comparison tells on which side of the key the node lies. kortreeInit
 * must run first, and the record must not move afterwards, since nodes point into it.
 */
#include "kernel/base/kortree.h"

// Written by fail alone: a passing check leaves the previous value, and so does the -1 for a null
// tree.
kortreeNode* kortreeCheckFaultNode = nullptr;

namespace {

constexpr uint8_t kRed = 1;
constexpr uint8_t kBlack = 0;

// The sentinel is recognisable from any node without the tree record,
// which is what lets an iterator advance on its own.
bool isSentinel(const kortreeNode* n) { return n->left == n; }

// Default order, with a node address as the key. Comparing instead of subtracting keeps the sign
// right, as an address difference can exceed int.
int compareAddress(const void* key, kortreeNode* node, uintptr_t) {
  uintptr_t k = reinterpret_cast<uintptr_t>(key);
  uintptr_t n = reinterpret_cast<uintptr_t>(node);
  return k < n ? -1 : (k > n ? 1 : 0);
}

kortreeNode* createFromData(const void*, void* data, uintptr_t) {
  return static_cast<kortreeNode*>(data);
}

kortreeNode* minimum(kortreeNode* n) {
  while (!isSentinel(n->left)) n = n->left;
  return n;
}

kortreeNode* maximum(kortreeNode* n) {
  while (!isSentinel(n->right)) n = n->right;
  return n;
}

// Both answer the sentinel past the ends (the root's parent is the
// sentinel), so callers can tell the end without the tree record.
kortreeNode* successor(kortreeNode* n) {
  if (!isSentinel(n->right)) return minimum(n->right);
  kortreeNode* p = n->parent;
  while (!isSentinel(p) && n == p->right) {
    n = p;
    p = p->parent;
  }
  return p;
}

kortreeNode* predecessor(kortreeNode* n) {
  if (!isSentinel(n->left)) return maximum(n->left);
  kortreeNode* p = n->parent;
  while (!isSentinel(p) && n == p->left) {
    n = p;
    p = p->parent;
  }
  return p;
}

kortreeNode* orNull(kortreeNode* n) { return isSentinel(n) ? nullptr : n; }

void replaceChild(kortree* t, kortreeNode* parent, kortreeNode* old, kortreeNode* child) {
  // The root's parent is the sentinel, whose child links must stay on itself for isSentinel to
  // work, so the root pointer changes instead.
  if (isSentinel(parent))
    t->root = child;
  else if (parent->left == old)
    parent->left = child;
  else
    parent->right = child;
}

void rotateLeft(kortree* t, kortreeNode* x) {
  kortreeNode* y = x->right;
  x->right = y->left;
  if (!isSentinel(y->left)) y->left->parent = x;
  y->parent = x->parent;
  replaceChild(t, x->parent, x, y);
  y->left = x;
  x->parent = y;
}

void rotateRight(kortree* t, kortreeNode* x) {
  kortreeNode* y = x->left;
  x->left = y->right;
  if (!isSentinel(y->right)) y->right->parent = x;
  y->parent = x->parent;
  replaceChild(t, x->parent, x, y);
  y->right = x;
  x->parent = y;
}

void insertFixup(kortree* t, kortreeNode* z) {
  // z is red and may sit under a red parent, the one rule broken. The root's parent is the black
  // sentinel, which ends the loop; a red parent is never the root, so g is a real node.
  while (z->parent->colour == kRed) {
    kortreeNode* g = z->parent->parent;
    if (z->parent == g->left) {
      kortreeNode* uncle = g->right;
      if (uncle->colour == kRed) {
        z->parent->colour = kBlack;
        uncle->colour = kBlack;
        g->colour = kRed;
        z = g;
        continue;
      }
      // An inner grandchild is first turned outward, since rotating g with it inside would leave
      // red under red.
      if (z == z->parent->right) {
        z = z->parent;
        rotateLeft(t, z);
      }
      z->parent->colour = kBlack;
      g->colour = kRed;
      rotateRight(t, g);
    } else {
      kortreeNode* uncle = g->left;
      if (uncle->colour == kRed) {
        z->parent->colour = kBlack;
        uncle->colour = kBlack;
        g->colour = kRed;
        z = g;
        continue;
      }
      if (z == z->parent->left) {
        z = z->parent;
        rotateRight(t, z);
      }
      // Inserting 10, 20, 30 gets here with z = 30 and g = 10: 20 turns black, 10 red, and the
      // rotation makes 20 the root above 10 and 30.
      z->parent->colour = kBlack;
      g->colour = kRed;
      rotateLeft(t, g);
    }
  }
  t->root->colour = kBlack;
}

void removeFixup(kortree* t, kortreeNode* x) {
  // Paths through x are one black node short. x may be the sentinel, whose parent kortreeRemove
  // has set; its sibling w is a real node, because the other side still has that extra black.
  while (x != t->root && x->colour == kBlack) {
    kortreeNode* p = x->parent;
    if (x == p->left) {
      kortreeNode* w = p->right;
      // A red sibling is rotated above p, which gives x a black sibling and a red parent for the
      // cases below.
      if (w->colour == kRed) {
        w->colour = kBlack;
        p->colour = kRed;
        rotateLeft(t, p);
        w = p->right;
      }
      // Reddening w shortens its side as well, so the shortage moves up to p. Removing 10 from a
      // black 20 with black children 10 and 30 turns 30 red and stops at the root.
      if (w->left->colour == kBlack && w->right->colour == kBlack) {
        w->colour = kRed;
        x = p;
        continue;
      }
      if (w->right->colour == kBlack) {
        w->left->colour = kBlack;
        w->colour = kRed;
        rotateRight(t, w);
        w = p->right;
      }
      // w takes p's place and colour while p goes down black on x's side, supplying the lacking
      // black node; setting x to the root then ends the loop.
      w->colour = p->colour;
      p->colour = kBlack;
      w->right->colour = kBlack;
      rotateLeft(t, p);
      x = t->root;
    } else {
      kortreeNode* w = p->left;
      if (w->colour == kRed) {
        w->colour = kBlack;
        p->colour = kRed;
        rotateRight(t, p);
        w = p->left;
      }
      if (w->right->colour == kBlack && w->left->colour == kBlack) {
        w->colour = kRed;
        x = p;
        continue;
      }
      if (w->left->colour == kBlack) {
        w->right->colour = kBlack;
        w->colour = kRed;
        rotateLeft(t, w);
        w = p->left;
      }
      w->colour = p->colour;
      p->colour = kBlack;
      w->left->colour = kBlack;
      rotateRight(t, p);
      x = t->root;
    }
  }
  x->colour = kBlack;
}

// Last node compared on the way down and the sign of that comparison;
// `node` is null only for an empty tree.
struct Descent {
  kortreeNode* node;
  int result;
};

Descent descend(kortree* t, const void* key) {
  Descent d{nullptr, 0};
  kortreeNode* n = t->root;
  while (!isSentinel(n)) {
    d.node = n;
    d.result = t->compare(key, n, t->user);
    // Equality ends the descent at the topmost match, which among duplicates need not be the first
    // in order.
    if (d.result == 0) break;
    n = d.result < 0 ? n->left : n->right;
  }
  return d;
}

// Equal keys are contiguous in order, so stepping over them reaches the
// first node that really differs.
kortreeNode* stepPastEqual(kortree* t, const void* key, kortreeNode* n, kortreeNode* (*step)(kortreeNode*)) {
  n = step(n);
  if (t->duplicates)
    while (!isSentinel(n) && t->compare(key, n, t->user) == 0) n = step(n);
  return n;
}

int fail(const char** message, const char* text, kortreeNode* node) {
  kortreeCheckFaultNode = node;
  if (message) *message = text;
  return -1;
}

// Recurses on right children only and loops down left children, so the
// stack stays bounded by the depth budget whatever shape a damaged tree
// has. Every node must name the node it was reached from as its parent,
// which also rules out cycles: no node can be reached twice. The sentinel
// is known by address here, as a damaged node may point left at itself.
int checkSubtree(const kortreeNode* s, kortreeNode* n, kortreeNode* from, int budget, const char** message) {
  while (n != s) {
    if (budget < 0) return fail(message, "Nesting too deep!", n);
    if (n->parent == n || n->left == n || n->right == n) return fail(message, "Node is pointing to itself!", n);
    if (from != s) {
      if (n->parent != from || (from->left == n) == (from->right == n))
        return fail(message, "Pointer to parent is strange!", n);
    } else if (n->parent != s) {
      return fail(message, "Pointer to parent is strange!", n);
    }
    if (n->colour == kRed && (n->left->colour == kRed || n->right->colour == kRed))
      return fail(message, "Red node followed by red node!", n);
    if (checkSubtree(s, n->right, n, budget - 1, message) != 0) return -1;
    from = n;
    n = n->left;
  }
  return 0;
}

void walk(kortreeNode* n, int depth, kortreeVisitor visitor, void* user) {
  if (isSentinel(n)) return;
  // Nothing here reads n after the order 4 call, so a visitor may release the node then, but not
  // at order 1 or 2.
  visitor(n, 1, depth, user);
  walk(n->left, depth + 1, visitor, user);
  visitor(n, 2, depth, user);
  walk(n->right, depth + 1, visitor, user);
  visitor(n, 4, depth, user);
}

}  // namespace

kortree* kortreeInit(kortree* tree, kortreeCompare compare, kortreeCreate create, uintptr_t user, uint32_t flags) {
  if (!tree) return nullptr;
  kortreeNode* s = &tree->sentinel;
  s->parent = s->left = s->right = s;
  s->colour = kBlack;
  tree->root = s;
  tree->compare = compare ? compare : compareAddress;
  tree->create = create ? create : createFromData;
  tree->user = user;
  tree->duplicates = flags & KORTREE_DUPLICATES;
  return tree;
}

kortreeNode* kortreeFind(kortree* tree, const void* key) {
  if (!tree) return nullptr;
  Descent d = descend(tree, key);
  return d.node && d.result == 0 ? d.node : nullptr;
}

kortreeNode* kortreeInsert(kortree* tree, const void* key, void* data) {
  if (!tree) return nullptr;
  kortreeNode* s = &tree->sentinel;
  kortreeNode* parent = s;
  int result = 0;
  for (kortreeNode* n = tree->root; !isSentinel(n);) {
    parent = n;
    result = tree->compare(key, n, tree->user);
    // Without duplicates the existing node comes back and create is not called. With them an equal
    // key goes right, behind its equals, which keeps insertion order.
    if (result == 0 && !tree->duplicates) return n;
    n = result < 0 ? n->left : n->right;
  }
  // Creation waits until the place is known, so a refusal leaves the tree unchanged. The callback
  // must not alter the tree, as parent and result are used below.
  kortreeNode* z = tree->create(key, data, tree->user);
  if (!z) return nullptr;
  z->parent = parent;
  z->left = z->right = s;
  z->colour = kRed;
  if (isSentinel(parent))
    tree->root = z;
  else if (result < 0)
    parent->left = z;
  else
    parent->right = z;
  insertFixup(tree, z);
  return z;
}

kortreeNode* kortreeRemove(kortree* tree, kortreeNode* node) {
  if (!tree || !node) return nullptr;
  kortreeNode* s = &tree->sentinel;
  kortreeNode* x;
  // node has to be linked in this tree. The colour that counts is that of the place vacated: the
  // node's own, or its successor's when that moves up.
  uint8_t removedColour = node->colour;
  if (isSentinel(node->left)) {
    x = node->right;
    x->parent = node->parent;  // may set the sentinel's parent for the fix-up
    replaceChild(tree, node->parent, node, x);
  } else if (isSentinel(node->right)) {
    x = node->left;
    x->parent = node->parent;
    replaceChild(tree, node->parent, node, x);
  } else {
    // Relink the successor into the node's place rather than copying its
    // contents: records must keep their addresses.
    kortreeNode* y = minimum(node->right);
    removedColour = y->colour;
    x = y->right;
    // x may be the sentinel, so its parent is set explicitly. A successor directly below node
    // keeps its right child; giving it node->right would make it its own child.
    if (y->parent == node) {
      x->parent = y;
    } else {
      x->parent = y->parent;
      y->parent->left = x;
      y->right = node->right;
      y->right->parent = y;
    }
    y->parent = node->parent;
    replaceChild(tree, node->parent, node, y);
    y->left = node->left;
    y->left->parent = y;
    y->colour = node->colour;
  }
  if (removedColour == kBlack) removeFixup(tree, x);
  s->parent = s;
  return node;
}

kortreeNode** kortreeIterBegin(kortree* tree, kortreeNode** iterator) {
  if (!tree || !iterator) return nullptr;
  *iterator = isSentinel(tree->root) ? tree->root : minimum(tree->root);
  return iterator;
}

kortreeNode* kortreeIterNext(kortreeNode** iterator) {
  if (!iterator || !*iterator || isSentinel(*iterator)) return nullptr;
  // The iterator moves on before n is handed out, so the caller may remove n.
  kortreeNode* n = *iterator;
  *iterator = successor(n);
  return n;
}

kortreeNode* kortreeSearch(kortree* tree, int mode, const void* key) {
  if (!tree) return nullptr;
  kortreeNode* root = tree->root;
  if (mode == KORTREE_FIRST) return isSentinel(root) ? nullptr : minimum(root);
  if (mode == KORTREE_LAST) return isSentinel(root) ? nullptr : maximum(root);
  if (mode < KORTREE_EQ || mode > KORTREE_BEFORE_EQ) return nullptr;
  Descent d = descend(tree, key);
  if (!d.node) return nullptr;
  kortreeNode* n = d.node;
  if (d.result == 0) {
    switch (mode) {
      // PREV and NEXT skip all nodes equal to the key, while the AFTER and BEFORE modes take one
      // step and can answer another duplicate.
      case KORTREE_PREV: return orNull(stepPastEqual(tree, key, n, predecessor));
      case KORTREE_NEXT: return orNull(stepPastEqual(tree, key, n, successor));
      case KORTREE_AFTER_EQ: return orNull(successor(n));
      case KORTREE_BEFORE_EQ: return orNull(predecessor(n));
      default: return n;
    }
  }
  // Without a match the last node compared is a neighbour of the key. With 20 above 10 and 30, key
  // 25 ends at 30 with a negative result, so NEXT answers 30 and PREV its predecessor 20.
  switch (mode) {
    case KORTREE_EQ_OR_NEXT:
    case KORTREE_NEXT: return d.result < 0 ? n : orNull(successor(n));
    case KORTREE_EQ_OR_PREV:
    case KORTREE_PREV: return d.result > 0 ? n : orNull(predecessor(n));
    default: return nullptr;
  }
}

void kortreeWalk(kortree* tree, kortreeVisitor visitor, void* user) {
  if (!tree || !visitor) return;
  walk(tree->root, 0, visitor, user);
}

int kortreeCheck(kortree* tree, int depthLimit, const char** message) {
  if (!tree) return -1;
  kortreeNode* s = &tree->sentinel;
  kortreeNode* root = tree->root;
  if (root == s) return 0;
  if (root->colour != kBlack) return fail(message, "Root is not black!", root);
  return checkSubtree(s, root, s, depthLimit, message);
}
