// VisitorTrail: the path that a visitor's latest line took below its finger (see HostTable), so
// that the visitor's next line can resume its descent at the end of that path instead of walking
// it again. On a big log a busy visitor's visits sit many levels below its finger, and each level
// costs a comparison with a visit.
//
// The next line takes exactly the same steps when three things hold:
//  - no node on the path has changed: the sum of their change counts stands (counts only grow);
//  - the visits on the path with the visitor's own texts are unchanged: only the visitor's lines
//    can merge into them, and each of its lines makes the trail anew;
//  - the line's time gives the same answer against each of those visits as before: after every
//    visit it was after (more than the session gap past its last hit), before every visit it was
//    before. Visits of other texts are passed by their texts alone.
// Then the last node of the path is where that descent would arrive, and the descent may go on
// from there.
//
// Change counts are 32 bits a node: one would need over four billion insertions through a single
// node to come round, far beyond what memory holds.
#pragma once

#include <cstdint>

#include "AVisits.h"
#include "B23Node.h"
#include "LogTime.h"

namespace vt {

class VisitorTrail {
 public:
  // Starts a trail at the finger.
  void Start() { steps_ = 0, sides_ = 0, changes_ = 0, after_ = before_ = false; }
  void Drop() { steps_ = kUnusable; }

  // Told of each node the descent leaves, with the candidate's key and host hint.
  void Went(const B23Node<AVisits>* n, b23detail::Side side, const VisitKey& key, uint64_t hint) {
    if (steps_ >= kMaxSteps) {
      steps_ = kUnusable;
      return;
    }
    sides_ |= static_cast<uint32_t>(side) << (2 * steps_);
    ++steps_;
    changes_ += n->Changes;
    // The keys the step tested, and what the candidate was to each. A key of another hint has
    // another host, so its texts answered.
    bool first = n->Hint1 == hint, second = n->Key2 && n->Hint2 == hint;
    if (side == b23detail::Side::kLeft) {
      if (first) NoteBefore(*n->Key1, key);
      return;
    }
    if (first) NoteAfter(*n->Key1, key);
    if (second && side == b23detail::Side::kMiddle) NoteBefore(*n->Key2, key);
    if (second && side == b23detail::Side::kRight) NoteAfter(*n->Key2, key);
  }

  // Where a descent from `finger` for a one-hit candidate at `time` may begin: the end of the
  // trail when the trail still holds for it, else the finger itself.
  B23Node<AVisits>* ResumeAt(B23Node<AVisits>* finger, LogTime time) const {
    if (steps_ == 0 || steps_ == kUnusable) return finger;
    if (after_ && !(time > afterFirst_ && MoreThanApart(time, afterLast_, SessionGap)))
      return finger;
    if (before_ && !MoreThanApart(beforeFirst_, time, SessionGap)) return finger;
    B23Node<AVisits>* n = finger;
    uint64_t changes = 0;
    for (unsigned i = 0; i < steps_ && n; ++i) {
      changes += n->Changes;
      n = b23detail::ChildAt(n, static_cast<b23detail::Side>((sides_ >> (2 * i)) & 3));
    }
    return n && changes == changes_ ? n : finger;
  }

 private:
  static constexpr uint8_t kMaxSteps = 16;  // two bits a step in sides_
  static constexpr uint8_t kUnusable = 255;

  // Visits with the candidate's texts answer by time; the others by their texts alone.
  void NoteAfter(const AVisits& v, const VisitKey& key) {
    if (CompareVisitTexts(key, KeyOf(v)) != 0) return;
    if (!after_ || v.FirstTime > afterFirst_) afterFirst_ = v.FirstTime;
    if (!after_ || v.LastTime > afterLast_) afterLast_ = v.LastTime;
    after_ = true;
  }
  void NoteBefore(const AVisits& v, const VisitKey& key) {
    if (CompareVisitTexts(key, KeyOf(v)) != 0) return;
    if (!before_ || v.FirstTime < beforeFirst_) beforeFirst_ = v.FirstTime;
    before_ = true;
  }

  uint32_t sides_ = 0;
  uint8_t steps_ = kUnusable;
  bool after_ = false, before_ = false;
  uint64_t changes_ = 0;
  LogTime afterFirst_, afterLast_;  // the latest first and last times of visits it was after
  LogTime beforeFirst_;             // the earliest first time of visits it was before
};

}  // namespace vt
