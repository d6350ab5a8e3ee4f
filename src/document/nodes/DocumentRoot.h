#pragma once

#include "document/nodes/DocumentNode.h"

class TDocumentListBase;
class TObservableListBase;

// The node at the top of a document. It decides which changes become undo
// steps and receives them from the nodes' forwarders through the recorder
// operations below (Begin... before and End... after each change); the
// undo history that stores them is built on top of this class.
class TDocumentRoot : public TDocumentNode {
 public:
  TDocumentRoot();
  ~TDocumentRoot() override;

  bool IsDocumentRoot() const override { return true; }

  // A load replaces the content: the history goes. Successful loads and
  // saves leave the document unmodified.
  void LoadingEnds(bool success) override;
  void SavingEnds(bool success) override;

  // ---- steps

  virtual void BeginManeuver();
  virtual void EndManeuver();
  bool IsManeuverOpen() const { return mManeuverOpen; }
  virtual void SetUndoActionName(const TString& name, bool merge, float mergeWindowMs);
  virtual void ClearUndoHistory() {}

  void SuspendUndo() { ++mSuspendCount; }
  void ResumeUndo() { --mSuspendCount; }
  bool IsUndoSuspended() const { return mSuspendCount != 0; }

  // True when a step is open, undo is not suspended, the change comes from
  // the GUI role and every link from the node up to the top is undoable.
  bool IsUndoableChange(const TDocumentNode* node) const;

  // ---- recorders

  virtual void BeginValueChange(TObservable* /*member*/) {}
  virtual void EndValueChange(TObservable* /*member*/) {}
  virtual void BeginListInsert(TObservableListBase*, int /*index*/, TSerializable*) {}
  virtual void EndListInsert(TObservableListBase*, int /*index*/, TSerializable*) {}
  virtual void BeginListRemove(TObservableListBase*, int /*index*/, TSerializable*) {}
  virtual void EndListRemove(TObservableListBase*, int /*index*/, TSerializable*) {}
  virtual void BeginListSwap(TObservableListBase*, int /*i*/, int /*j*/) {}
  virtual void EndListSwap(TObservableListBase*, int /*i*/, int /*j*/) {}
  virtual void BeginNodeInsert(TDocumentListBase*, int /*index*/, TDocumentNode*) {}
  virtual void EndNodeInsert(TDocumentListBase*, int /*index*/, TDocumentNode*) {}
  virtual void BeginNodeRemove(TDocumentListBase*, int /*index*/, TDocumentNode*) {}
  virtual void EndNodeRemove(TDocumentListBase*, int /*index*/, TDocumentNode*) {}
  virtual void BeginNodeSwap(TDocumentListBase*, int /*i*/, int /*j*/) {}
  virtual void EndNodeSwap(TDocumentListBase*, int /*i*/, int /*j*/) {}

 private:
  bool mManeuverOpen = false;
  int mSuspendCount = 0;
};
