// Taking a record out of a 2-3 tree (B23Tree.h) while every leaf stays at one depth: the way to
// the record, and the mending of the node it leaves without keys.
#pragma once

#include "B23Node.h"

namespace vt {
namespace b23detail {

// The way from the root to a record: the nodes, and the child taken at each (0 left, 1 middle,
// 2 right); the last node holds the record.
inline constexpr int kWayDepth = 64;
template <class T>
struct Way {
  B23Node<T>* node[kWayDepth];
  int child[kWayDepth];
  int depth = -1;  // the index of the node holding the record
  int key = 0;     // 0: Key1, 1: Key2
};
// Finds the way by the order; a record the order does not lead to (a damaged record of a
// project file) is looked for everywhere.
template <class T>
bool WayTo(B23Node<T>* root, const T* r, Way<T>& w) {
  int d = 0;
  for (B23Node<T>* n = root; n && d < kWayDepth; ++d) {
    w.node[d] = n;
    if (n->Key1 == r || n->Key2 == r) {
      w.depth = d, w.key = n->Key1 == r ? 0 : 1;
      return true;
    }
    int c = Before(*r, *n->Key1) ? 0 : (!n->Key2 || Before(*r, *n->Key2)) ? 1 : 2;
    w.child[d] = c;
    n = Read(n).kid[c];
  }
  return Search(root, r, w, 0);
}
template <class T>
bool Search(B23Node<T>* n, const T* r, Way<T>& w, int d) {
  if (!n || d >= kWayDepth) return false;
  w.node[d] = n;
  if (n->Key1 == r || n->Key2 == r) {
    w.depth = d, w.key = n->Key1 == r ? 0 : 1;
    return true;
  }
  Flat<T> f = Read(n);
  for (int c = 0; c <= f.keys; ++c) {
    w.child[d] = c;
    if (Search(f.kid[c], r, w, d + 1)) return true;
  }
  return false;
}

// Takes the record out of the tree (it stays alive: the caller owns it from then on).
template <class T>
void Remove(B23Node<T>*& root, const T* r) {
  Way<T> w;
  if (!WayTo(root, r, w)) return;
  int d = w.depth, k = w.key;
  B23Node<T>* n = w.node[d];
  if (n->LeftChild) {
    // An inner record changes places with the last record of the subtree before it, a leaf's.
    Flat<T> at = Read(n);
    w.child[d] = k;
    for (B23Node<T>* m = at.kid[k]; m; m = Read(m).kid[m->Key2 ? 2 : 1]) {
      w.node[++d] = m;
      w.child[d] = m->Key2 ? 2 : 1;
    }
    Flat<T> leaf = Read(w.node[d]);
    at.key[k] = leaf.key[leaf.keys - 1], at.hint[k] = leaf.hint[leaf.keys - 1];
    Write(n, at);
    n = w.node[d];
    k = leaf.keys - 1;
  }
  Flat<T> leaf = Read(n);
  Erase(leaf, k, k + 1);
  Write(n, leaf);
  if (leaf.keys == 0) Refill(root, w, d);
}
// Mends the node at w.node[d], left without keys (and with at most its LeftChild), by borrowing
// from a sibling or by merging with one, upward as far as needed.
template <class T>
void Refill(B23Node<T>*& root, Way<T>& w, int d) {
  for (; d > 0; --d) {
    B23Node<T>* hole = w.node[d];
    B23Node<T>* parent = w.node[d - 1];
    int j = w.child[d - 1];
    Flat<T> p = Read(parent);
    B23Node<T>* orphan = hole->LeftChild;
    bool left = j > 0;
    int sep = left ? j - 1 : 0;
    B23Node<T>* sibling = p.kid[left ? j - 1 : 1];
    Flat<T> s = Read(sibling);
    Flat<T> h;
    if (s.keys == 2) {  // borrow through the parent
      h.keys = 1;
      h.key[0] = p.key[sep], h.hint[0] = p.hint[sep];
      if (left) {
        h.kid[0] = s.kid[2], h.kid[1] = orphan;
        p.key[sep] = s.key[1], p.hint[sep] = s.hint[1];
        s.keys = 1, s.kid[2] = nullptr;
      } else {
        h.kid[0] = orphan, h.kid[1] = s.kid[0];
        p.key[sep] = s.key[0], p.hint[sep] = s.hint[0];
        s.key[0] = s.key[1], s.hint[0] = s.hint[1];
        s.kid[0] = s.kid[1], s.kid[1] = s.kid[2], s.kid[2] = nullptr;
        s.keys = 1;
      }
      Write(hole, h);
      Write(sibling, s);
      Write(parent, p);
      return;
    }
    // The sibling takes the parent's separating key and the orphan.
    if (left) {
      s.key[1] = p.key[sep], s.hint[1] = p.hint[sep], s.kid[2] = orphan;
    } else {
      s.key[1] = s.key[0], s.hint[1] = s.hint[0];
      s.key[0] = p.key[sep], s.hint[0] = p.hint[sep];
      s.kid[2] = s.kid[1], s.kid[1] = s.kid[0], s.kid[0] = orphan;
    }
    s.keys = 2;
    Write(sibling, s);
    delete hole;
    Erase(p, sep, j);
    if (p.keys == 0) {  // the parent is the hole now, its one child the sibling
      p.kid[0] = sibling;
      p.kid[1] = p.kid[2] = nullptr;
    }
    Write(parent, p);
    if (p.keys > 0) return;
  }
  B23Node<T>* old = w.node[0];
  root = old->LeftChild;
  delete old;
}

}  // namespace b23detail
}  // namespace vt
