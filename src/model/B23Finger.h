// Fingers into a 2-3 tree (B23Tree.h): places to go on with a search from instead of the root,
// which hold while the nodes they point at stand. A tree whose policy takes fingers keeps a
// version in every node and an epoch of its own; only it hands fingers out.
#pragma once

#include <atomic>
#include <cstdint>

#include "B23Insert.h"
#include "B23Node.h"

namespace vt {

template <class T>
class B23Tree;

namespace b23detail {

// Each tree's fingers carry the tree's epoch, which changes whenever nodes may have gone (a
// removal, a clear, a move), so that no finger outlives its node.
inline std::atomic<uint32_t> nextEpoch{1};
inline uint32_t NewEpoch() {
  return nextEpoch.fetch_add(1, std::memory_order_relaxed);
}
// Only trees with fingers keep an epoch; other trees (a visit's hits, by the million) spend no
// bytes on it.
template <class T, bool = B23Uses<T>::kFingers>
struct Epoch {
  void Renew() {}
};
template <class T>
struct Epoch<T, true> {
  uint32_t value = NewEpoch();
  void Renew() { value = NewEpoch(); }
};

template <class T>
struct FingerWalk;

}  // namespace b23detail

// A place in a tree to resume searches from: a node and its version when the place was taken.
// Only the tree that handed it out may be asked about it; it then tells whether the place still
// holds. An empty finger holds nowhere.
template <class T>
class B23Finger {
 public:
  B23Finger() = default;
  bool empty() const { return node_ == nullptr; }

 private:
  friend struct b23detail::FingerWalk<T>;
  B23Finger(B23Node<T>* node, uint32_t version, uint32_t epoch)
      : node_(node), version_(version), epoch_(epoch) {}
  B23Node<T>* node_ = nullptr;
  uint32_t version_ = 0;
  uint32_t epoch_ = 0;
};

namespace b23detail {

// The descents that start at a finger, for B23Tree's FingerAt, Holds and MergeFrom (see there).
// Without fingers no finger is handed out and none holds.
template <class T>
struct FingerWalk {
  static constexpr bool kOn = B23Uses<T>::kFingers;

  template <class Order>
  static B23Finger<T> At(B23Node<T>* root, const Epoch<T>& epoch, Order& order) {
    if constexpr (!kOn) {
      (void)root, (void)epoch, (void)order;
      return {};
    } else {
      B23Node<T>* n = root;
      for (bool top = true; n; top = false) {
        int c = order(n->Key1, KeyHint(n, false));
        if (c > 0 && n->Key2) {
          c = order(n->Key2, KeyHint(n, true));
          if (c < 0) {
            n = n->MiddleChild;
            continue;
          }
        }
        if (c == 0) return top ? B23Finger<T>() : B23Finger<T>(n, n->Version, epoch.value);
        n = c < 0 ? n->LeftChild : (n->Key2 ? n->RightChild : n->MiddleChild);
      }
      return {};
    }
  }

  static bool Holds(const B23Finger<T>& finger, const Epoch<T>& epoch) {
    if constexpr (!kOn) {
      (void)finger, (void)epoch;
      return false;
    } else {
      return finger.node_ && finger.epoch_ == epoch.value &&
             finger.node_->Version == finger.version_;
    }
  }

  // The descent of MergeFrom from a finger that holds; `land(same)` merges the candidate into the
  // key it is Same with.
  template <class C, class Land>
  static T* Merge(C& candidate, const B23Finger<T>& finger, Land&& land) {
    if constexpr (!kOn) {
      (void)candidate, (void)finger, (void)land;
      return nullptr;
    } else {
      for (B23Node<T>* n = finger.node_; n;) {
        Step<T> step = StepAt(candidate, n);
        if (step.same) return land(*step.same);
        n = ChildAt(n, step.side);
      }
      return nullptr;
    }
  }

  static B23Node<T>* NodeOf(const B23Finger<T>& finger) { return finger.node_; }
};

}  // namespace b23detail
}  // namespace vt
